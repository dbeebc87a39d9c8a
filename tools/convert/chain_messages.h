// What a broken chain of image file directories is said to be (TIFF 6.0,
// section 2), in the same words whichever reader walks it: the converter's,
// with libtiff, or the program's own where libtiff is not in the build.
#ifndef TOOLS_CONVERT_CHAIN_MESSAGES_H
#define TOOLS_CONVERT_CHAIN_MESSAGES_H

#include <cstdint>
#include <string>

namespace chainmessages {

inline std::string DirectoryName(size_t number) { return "directory " + std::to_string(number); }

inline std::string FileBytes(uint64_t fileSize) { return " (" + std::to_string(fileSize) + " bytes)"; }

inline std::string NotTiff(const std::string& path) {
    return path + " is not a TIFF file (it does not begin with II or MM)";
}

inline std::string Loops(size_t number, size_t again, uint64_t offset) {
    return DirectoryName(number) + " would be " + DirectoryName(again) + " again (offset " + std::to_string(offset) +
           "): the chain loops";
}

// A directory whose offset lies inside the header or past the end.
inline std::string OutsideTheFile(size_t number, uint64_t offset, bool insideHeader, uint64_t fileSize) {
    return DirectoryName(number) + " would be at offset " + std::to_string(offset) + ", " +
           (insideHeader ? "inside the header" : "past the end of the file") + FileBytes(fileSize);
}

// A directory whose entries or next offset run past the end.
inline std::string RunsPastTheEnd(size_t number, uint64_t offset, uint64_t fileSize) {
    return DirectoryName(number) + " at offset " + std::to_string(offset) + " runs past the end of the file" +
           FileBytes(fileSize);
}

}  // namespace chainmessages

#endif

// A TIFF file read by offset in its own byte order, and its header (TIFF
// 6.0, section 2).  The program's own looks at a source (its page chain
// where libtiff is not in the build, whether it is BigTIFF, whether it has
// more than one directory) read through this, not each on its own.
#ifndef TOOLS_CLI_PAGES_TIFF_FILE_H
#define TOOLS_CLI_PAGES_TIFF_FILE_H

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace cli {

// TIFF 6.0 header and directory layout; BigTIFF's version number.
inline constexpr uint32_t TiffHeaderSize = 8;
inline constexpr uint32_t TiffEntrySize = 12;
inline constexpr uint16_t TiffClassicVersion = 42;
inline constexpr uint16_t TiffBigTiffVersion = 43;

struct TiffHeader {
    bool bigEndian = false;
    uint16_t version = 0;
    uint32_t firstDirectory = 0;  // classic TIFF only
};

class TiffFile {
public:
    explicit TiffFile(const std::string& path);
    [[nodiscard]] bool Open() const { return static_cast<bool>(in_); }
    [[nodiscard]] uint64_t Size() const { return size_; }

    // The header, which also sets the byte order of U16 and U32; none when
    // the file does not begin with II or MM.
    [[nodiscard]] std::optional<TiffHeader> ReadHeader();
    // Bytes at offset; false when the file holds fewer.
    bool Read(uint64_t offset, void* buffer, uint32_t count);
    [[nodiscard]] uint16_t U16(const uint8_t* b) const;
    [[nodiscard]] uint32_t U32(const uint8_t* b) const;

private:
    std::ifstream in_;
    uint64_t size_ = 0;
    bool bigEndian_ = false;
};

// Whether path begins with a BigTIFF header (TIFF version 43).
[[nodiscard]] bool IsBigTiffFile(const std::string& path);

// Whether path is classic TIFF whose first directory is its last (the
// offset of the next one, after its entries, is 0).
[[nodiscard]] bool HasOneClassicDirectory(const std::string& path);

}  // namespace cli

#endif

// The page chain as libtiff walks it, through the conversion library: the
// same reader that converts the pages lists them, BigTIFF included.
#include "tools/cli/pages/convert_library.h"
#include "tools/cli/pages/page_chain.h"

namespace cli {

std::optional<PageChain> ReadPageChain(const std::string& path, std::string* error) {
    const ConvertLibrary& lib = LoadConvertLibrary();
    if (!lib.loadError.empty()) {
        *error = "cannot list the pages of " + path + ": " + lib.loadError;
        return std::nullopt;
    }
    char broken[1024];
    char message[1024];
    size_t count = 0;
    unsigned flags = 0;
    std::vector<TiffPageEntry> entries(16);
    // A second call when the first had too little room.
    for (int round = 0; round < 2; ++round) {
        if (lib.listPages(path.c_str(), entries.data(), entries.size(), &count, &flags, broken, sizeof broken, message,
                          sizeof message) != TIFF_CONVERT_OK) {
            *error = message;
            return std::nullopt;
        }
        if (count <= entries.size()) break;
        entries.resize(count);
    }
    PageChain chain;
    chain.bigEndian = (flags & TIFF_LIST_BIG_ENDIAN) != 0;
    chain.bigTiff = (flags & TIFF_LIST_BIG_TIFF) != 0;
    for (size_t i = 0; i < count && i < entries.size(); ++i) {
        const TiffPageEntry& e = entries[i];
        chain.pages.push_back({e.directoryOffset, e.width, e.height, e.bitsPerSample, e.samplesPerPixel, e.photometric,
                               e.compression, e.fillOrder, e.planarConfiguration, e.tiled != 0, e.stripsOrTiles});
    }
    if (broken[0] != '\0') chain.brokenAt = std::string(broken);
    return chain;
}

}  // namespace cli

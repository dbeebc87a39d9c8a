// The chain of image file directories of a TIFF file (TIFF 6.0, section 2):
// where each page's directory is, what it says about the page, and, when
// the chain is broken, where.  The filter reads the first directory only;
// the program uses this to hand it the others, and to list them.  Where
// the build has libtiff, libtiff walks the chain (page_chain_libtiff.cpp,
// BigTIFF too); elsewhere the program's own reader does (page_chain.cpp,
// classic TIFF only).
#ifndef TOOLS_CLI_PAGE_CHAIN_H
#define TOOLS_CLI_PAGE_CHAIN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What one directory says, as far as listing a page needs it.  Values the
// directory leaves out are TIFF 6.0's defaults; photometric is 0xFFFF when
// it is absent.
struct PageFacts {
    uint64_t directoryOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;  // the first sample's
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0xFFFF;
    uint16_t compression = 1;
    uint16_t fillOrder = 1;
    uint16_t planarConfiguration = 1;
    bool tiled = false;
    uint32_t stripsOrTiles = 0;  // values of StripOffsets or TileOffsets
};

struct PageChain {
    bool bigEndian = false;
    bool bigTiff = false;                 // TIFF version 43 (the own reader leaves pages empty)
    std::vector<PageFacts> pages;         // the pages before the end or the break
    std::optional<std::string> brokenAt;  // why the chain ends early, if it does
};

// Reads the chain of the file at path; none, with *error set, when the file
// cannot be read or has no TIFF header.
[[nodiscard]] std::optional<PageChain> ReadPageChain(const std::string& path, std::string* error);

}  // namespace cli

#endif

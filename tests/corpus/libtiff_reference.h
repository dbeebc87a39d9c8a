// libtiff's reading of a TIFF file, and the colour every pixel must have
// after the import's documented conversion.  libtiff is the independent
// decoder the imports are checked against.
#ifndef TESTS_CORPUS_LIBTIFF_REFERENCE_H
#define TESTS_CORPUS_LIBTIFF_REFERENCE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/document/document_reader.h"

namespace corpus {

struct ReferenceImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    std::vector<std::vector<uint8_t>> rows;  // TIFFReadScanline's bytes
    std::vector<uint16_t> colorMap;          // red, green, blue values, 2^bits each
};

// Reads the pixels of a directory (0: the first); a test fails when libtiff
// cannot.
[[nodiscard]] ReferenceImage ReadWithLibtiff(const std::string& path, uint16_t directory = 0);

// The colour of (x, y) after the import: RGB narrowed to 5 bits per channel
// and widened back, grey as a grey ramp, bilevel by its photometric
// interpretation, palette by the high byte of its colour map, Modified
// Huffman with code-white runs white.
[[nodiscard]] std::array<uint8_t, 3> ExpectedColour(const ReferenceImage& ref, uint32_t x, uint32_t y);

// Sample value of (x, y) for one-sample images of 1, 4 or 8 bits.
[[nodiscard]] unsigned Sample(const ReferenceImage& ref, uint32_t x, uint32_t y);

// Compares image `index` of the document, pixel by pixel, with libtiff's
// reading of the directory of source (0: the first).
void ExpectImageMatches(const document::Document& doc, size_t index, const std::string& source, uint16_t directory = 0);

// Compares image `index` of the document with libtiff's picture of page
// `page` (0: the first) of source, as convertpages::ReadSeenPage gives it:
// RGB within the document's 5 bits per channel, grey, bilevel and palette
// colours exactly.  For pages the filter takes as they are and pages
// converted through libtiff alike.  Returns whether every pixel matched.
bool ExpectImageShowsPage(const document::Document& doc, size_t index, const std::string& source, uint32_t page = 0);

}  // namespace corpus

#endif

// libtiff's own decoding of one page, as the page is meant to be seen: the
// independent decoder that converted pages are checked against.
#ifndef TESTS_CONVERT_PAGES_SEEN_PAGE_H
#define TESTS_CONVERT_PAGES_SEEN_PAGE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace convertpages {

struct SeenPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::array<uint8_t, 3>> rgb;  // rows top to bottom, alpha over white
    std::string warning;                      // libtiff's first warning while decoding, if any
    [[nodiscard]] const std::array<uint8_t, 3>& At(uint32_t x, uint32_t y) const { return rgb[size_t{y} * width + x]; }
};

// Page `page` through TIFFReadRGBAImageOriented in its stored order (going
// on past a strip that fails with warnings only, as tiff2rgba does), alpha
// composited over white, then turned by its Orientation (TIFF 6.0 table);
// signed and floating-point grey through TIFFReadScanline, 8-bit signed by
// its stored bytes, wider signed over its range and floating point with 0
// to 1 as black to white.  Empty when libtiff cannot decode the page or
// reports an error while decoding it.
[[nodiscard]] std::optional<SeenPage> ReadSeenPage(const std::string& path, uint32_t page);

// Pages in the file as libtiff counts them (0 when it cannot open it).
[[nodiscard]] uint32_t PageCount(const std::string& path);

struct WrittenFacts {
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
};

// What a converted file holds, read back with libtiff.
[[nodiscard]] WrittenFacts ReadWrittenFacts(const std::string& path);

}  // namespace convertpages

#endif

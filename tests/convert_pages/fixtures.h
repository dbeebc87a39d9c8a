// Small TIFF files written with libtiff for what the shared files lack:
// every orientation, signed and floating-point samples, alpha, a page too
// wide for the filter, compression 2 in reversed bit order, fax pages to
// damage.
#ifndef TESTS_CONVERT_PAGES_FIXTURES_H
#define TESTS_CONVERT_PAGES_FIXTURES_H

#include <cstdint>
#include <string>

namespace convertpages {

enum class Fixture {
    Rgb,                 // 7 x 5, every pixel a different colour, LZW
    RgbAlpha,            // 6 x 4 RGBA with unassociated alpha from 0 to 255
    Bilevel,             // 13 x 6 MinIsBlack, Group 4
    GreySigned,          // 9 x 3, 8-bit signed samples
    GreySigned16,        // 9 x 3, 16-bit signed samples from -32768 to 32767
    GreyFloat,           // 9 x 3, 32-bit floating point from -0.5 to 1.5
    ModifiedHuffmanLsb,  // 40 x 10 compression 2, FillOrder 2
    WideGrey,            // 70000 x 2, LZW: wider than the filter's largest image
    TallGreyAlpha,       // 4096 x 1100 grey and alpha in one LZW strip: more than one band of RGBA
    TallGrey,            // 2048 x 2052 grey in one LZW strip: more than the converter decodes at once
    LargeBlank,          // 30000 x 30000 Group 4, one black pixel a row: slow enough to interrupt
    FaxGroup3,           // 160 x 48 MinIsWhite Group 3 1D (EOL before each line), one strip
    FaxGroup4,           // 160 x 48 MinIsWhite Group 4, one strip
};

// Writes the fixture to path with the given Orientation (1 to 8).
void WriteFixture(Fixture fixture, const std::string& path, uint16_t orientation = 1);

}  // namespace convertpages

#endif

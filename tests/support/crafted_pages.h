// Pages written byte by byte for the filter's strip and rule-order checks,
// shared by the filter's own tests and by the check that the converter's
// idea of what the filter takes agrees with the filter.
#ifndef TESTS_SUPPORT_CRAFTED_PAGES_H
#define TESTS_SUPPORT_CRAFTED_PAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/tiff_builder.h"

namespace testsupport {

// How a page's StripByteCounts are written.
enum class ByteCounts {
    Exact,      // each strip's bytes as stored
    Missing,    // no entry
    Fewer,      // one value fewer than there are strips
    WithGaps,   // each count takes in the gap after its strip
    ShortLast,  // the last strip's count one byte short of its rows
    Zero,       // the first strip's count 0
};

// Where a value array of the directory points beyond the end of the file.
enum class PastTheEnd { None, ColorMap, BitsPerSample, MinSampleValue, StripOffsets, StripByteCounts };

// One page: its directory and its pixel data, strips one after another
// with `gaps[i]` bytes after strip i (missing entries mean none).
struct PageSpec {
    ByteOrder order = ByteOrder::Little;
    int orderMark = -1;  // header byte 0 when not -1
    uint32_t width = 8;
    uint32_t height = 4;
    bool longSizes = false;  // ImageWidth and ImageLength as LONG
    uint16_t bits = 8;
    uint16_t samples = 1;
    uint16_t photometric = 1;
    uint16_t compression = 1;  // 2: every row is a white run (width 8 only)
    uint16_t planar = 1;
    uint16_t fillOrder = 0;              // 0: no entry
    uint16_t orientation = 0;            // 0: no entry
    uint16_t maxSampleValue = 0;         // 0: no entry
    std::vector<uint16_t> sampleFormat;  // empty: no entry
    uint32_t rowsPerStrip = 2;           // 0: no entry
    uint32_t statedRowsPerStrip = 0;     // the entry's value when not 0, instead of rowsPerStrip
    bool stripOffsets = true;
    bool shortOffsets = false;  // StripOffsets of type SHORT
    uint32_t extraStrips = 0;   // offsets beyond what RowsPerStrip gives
    std::vector<uint32_t> gaps;
    ByteCounts byteCounts = ByteCounts::Exact;
    PastTheEnd pastTheEnd = PastTheEnd::None;
};

[[nodiscard]] std::vector<uint8_t> BuildPage(const PageSpec& spec);

struct CraftedPage {
    std::string name;
    PageSpec spec;
    Status status;  // what ImportTIFF returns for it: 0, a shown filter status, or a host status
};

// Strips back to back or not: gaps of a byte and of a row, in both byte
// orders, for each layout the filter imports, and the StripByteCounts
// variants.
[[nodiscard]] std::vector<CraftedPage> StripLayoutPages();

// Each rule that the filter added to its original ones, alone and paired
// with each original rule, whose status the pair must keep.
[[nodiscard]] std::vector<CraftedPage> RuleOrderPages();

// Pages of SampleFormat 4 ("undefined"), which import as unsigned.
[[nodiscard]] std::vector<CraftedPage> UndefinedSampleFormatPages();

}  // namespace testsupport

#endif

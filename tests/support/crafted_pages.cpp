/*
 * Turns a description of a TIFF page into the bytes of a file, and lists such pages with the
 * status that importing each should give. BuildPage lays out the strips once, then writes the
 * directory twice: first to learn where the pixel data begins, then with the real strip offsets.
 * The page lists start from a default PageSpec, a grey page of 8 by 4 pixels in two strips, and
 * apply small changes to it, so an entry states only what sets it apart. They hold specs, not
 * bytes: a caller passes each spec to BuildPage.
 */
#include "tests/support/crafted_pages.h"

#include <algorithm>
#include <functional>

#include "base/filter_status.h"
#include "velmora/velmora.h"

namespace testsupport {
namespace {

// 15,728,640 bytes. The largest pixel data in the lists is 70000 rows of 33 bytes, 2,310,000 in
// all; a bigger page must stay below this offset.
constexpr uint32_t kFarOffset = 0x00F00000;  // far beyond every page here
constexpr uint8_t kGapByte = 0xEE;
// ITU-T T.4 white run of 8 (10011), padded to a byte: a white row of 8 pixels.
constexpr uint8_t kWhiteRowOf8 = 0x98;

// The statuses the pages end with, as ImportTIFF returns them: the filter's
// own shown, the host's as they are.
constexpr Status kUnsupportedFormat = StatusShownBit | StatusUnsupportedFormat;
constexpr Status kInvalidTIFF = StatusShownBit | StatusInvalidTIFF;
constexpr Status kBadOrientation = StatusShownBit | StatusBadOrientation;
constexpr Status kBadBitsPerSample = StatusShownBit | StatusBadBitsPerSample;
constexpr Status kTooBig = StatusShownBit | StatusBitmapTooBig;
constexpr Status kUnsupportedElement = StatusShownBit | StatusUnsupportedElement;
constexpr Status kBadCompression = StatusShownBit | StatusBadCompression;
// A host status, so it carries no shown bit.
constexpr Status kEndOfFile = VelmoraEndOfFile;

// Gives the four bytes of v as they stand in the file, for entries whose value field is written
// raw: kFarOffset is 00 F0 00 00 in big-endian order and 00 00 F0 00 in little-endian.
std::vector<uint8_t> FileOrder32(ByteOrder order, uint32_t v) {
    if (order == ByteOrder::Big)
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v)};
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The strips as stored: their bytes, where each begins relative to the
// pixel data, and the count each is given.
struct Strips {
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;  // from the start of the pixel data
    std::vector<uint32_t> sizes;
};

// Bytes in one stored row, rounded up to a whole byte. RGB of 4 pixels and 8 bits takes 12; with
// planar 2 a row holds one sample only, so 8 pixels of 1 bit take 1. The product is taken in 64
// bits so that a large width does not wrap.
uint32_t RowBytes(const PageSpec& s) {
    if (s.compression == 2) return 1;
    const uint32_t samples = s.planar == 2 ? 1 : s.samples;
    return static_cast<uint32_t>((uint64_t{s.width} * s.bits * samples + 7) / 8);
}

Strips LayOutStrips(const PageSpec& s) {
    // No RowsPerStrip, or one beyond the height, means a single strip of all rows.
    const uint32_t rowsPerStrip = s.rowsPerStrip == 0 || s.rowsPerStrip > s.height ? s.height : s.rowsPerStrip;
    // Rounds up: 5 rows at 2 to a strip make 3 strips. The inner max avoids a division by zero
    // when the height is 0, and the outer one still gives one strip then.
    const uint32_t perPlane =
        std::max<uint32_t>(1, (s.height + rowsPerStrip - 1) / std::max<uint32_t>(1, rowsPerStrip));
    const uint32_t planes = s.planar == 2 ? s.samples : 1;
    const uint32_t rowBytes = RowBytes(s);
    Strips strips;
    const uint32_t count = perPlane * planes + s.extraStrips;
    for (uint32_t k = 0; k < count; ++k) {
        // Row numbers begin again with each plane: at 2 strips a plane and 2 rows a strip, strip 3
        // is the second of plane 1 and starts at row 2.
        const uint32_t firstRow = k % perPlane * rowsPerStrip;
        // The last strip of a plane takes just the rows that remain. An extra strip has one row.
        const uint32_t rows = k < perPlane * planes ? std::min(rowsPerStrip, s.height - firstRow) : 1;
        strips.offsets.push_back(static_cast<uint32_t>(strips.data.size()));
        // Bytes by plane, row and place in the row, so that the same rows
        // read the same however they are cut into strips.
        const uint32_t plane = k / perPlane;
        // For width 0 the row is 0 bytes and the loop does not run, so the divisions by rowBytes
        // are never reached.
        for (uint32_t i = 0; i < rows * rowBytes; ++i) {
            const uint32_t row = firstRow + i / rowBytes;
            // Plane 0, row 2, byte 3 gives 62 + 21 + 1 = 84. Larger sums keep their low 8 bits.
            strips.data.push_back(
                s.compression == 2 ? kWhiteRowOf8 : static_cast<uint8_t>(plane * 97 + row * 31 + i % rowBytes * 7 + 1));
        }
        uint32_t size = rows * rowBytes;
        const uint32_t gap = k < s.gaps.size() ? s.gaps[k] : 0;
        // The gap goes in after the strip's own bytes, so it moves the next strip's offset but not
        // this one's.
        strips.data.insert(strips.data.end(), gap, kGapByte);
        if (s.byteCounts == ByteCounts::WithGaps) size += gap;
        strips.sizes.push_back(size);
    }
    // These three alter the stated counts alone; data and offsets stay as laid out. On the default
    // page ShortLast states 15 for a strip of 16 bytes.
    if (s.byteCounts == ByteCounts::ShortLast) --strips.sizes.back();
    if (s.byteCounts == ByteCounts::Fewer) strips.sizes.pop_back();
    if (s.byteCounts == ByteCounts::Zero) strips.sizes.front() = 0;
    return strips;
}

// A SHORT keeps the low 16 bits, so 70000 would be written as 4464. Sizes beyond 65535 need
// longSizes.
void Size(TiffBuilder& b, const PageSpec& s, uint16_t tag, uint32_t value) {
    if (s.longSizes)
        b.Long(tag, {value});
    else
        b.Short(tag, {static_cast<uint16_t>(value)});
}

// Adds the entries in ascending tag order, as TIFF asks, so a new one belongs at its tag's place.
// Which entries appear must depend on the spec and strips alone, not on dataOffset, or the two
// passes of BuildPage would disagree on where the data begins.
void Directory(TiffBuilder& b, const PageSpec& s, const Strips& strips, uint32_t dataOffset) {
    const auto far = FileOrder32(s.order, kFarOffset);
    Size(b, s, TagImageWidth, s.width);
    Size(b, s, TagImageLength, s.height);
    // A value field holds 4 bytes, so an array is reached through an offset only when it is
    // longer. The page that uses this therefore has 3 samples: three SHORTs take 6 bytes.
    if (s.pastTheEnd == PastTheEnd::BitsPerSample)
        b.Raw(TagBitsPerSample, TypeShort, s.samples, far);
    else if (s.samples > 2)
        b.Short(TagBitsPerSample, std::vector<uint16_t>(s.samples, s.bits));
    else
        b.Short(TagBitsPerSample, {s.bits});
    b.Short(TagCompression, {s.compression}).Short(TagPhotometric, {s.photometric});
    if (s.fillOrder != 0) b.Short(TagFillOrder, {s.fillOrder});
    // Counted from the offsets, because the sizes may be one fewer.
    const auto count = static_cast<uint32_t>(strips.offsets.size());
    // Tested before stripOffsets, so a page changed by both rules still has the entry and fails on
    // reading past the end.
    if (s.pastTheEnd == PastTheEnd::StripOffsets) {
        b.Raw(TagStripOffsets, TypeLong, count, far);
    } else if (s.stripOffsets) {
        std::vector<uint32_t> offsets;
        // The file needs offsets from its own start, while the strips were laid out from the start
        // of the pixel data.
        for (uint32_t o : strips.offsets) offsets.push_back(dataOffset + o);
        if (s.shortOffsets)
            b.Short(TagStripOffsets, std::vector<uint16_t>(offsets.begin(), offsets.end()));
        else
            b.Long(TagStripOffsets, offsets);
    }
    if (s.orientation != 0) b.Short(TagOrientation, {s.orientation});
    b.Short(TagSamplesPerPixel, {s.samples});
    // A stated value of its own lets the entry disagree with the layout: 1 stated for 4 rows calls
    // for 4 strips where only 2 offsets exist.
    if (s.rowsPerStrip != 0)
        b.Long(TagRowsPerStrip, {s.statedRowsPerStrip != 0 ? s.statedRowsPerStrip : s.rowsPerStrip});
    if (s.pastTheEnd == PastTheEnd::StripByteCounts)
        b.Raw(TagStripByteCounts, TypeLong, count, far);
    else if (s.byteCounts != ByteCounts::Missing)
        b.Long(TagStripByteCounts, strips.sizes);
    // Three values, 6 bytes, so that they too lie behind an offset.
    if (s.pastTheEnd == PastTheEnd::MinSampleValue) b.Raw(TagMinSampleValue, TypeShort, 3, far);
    if (s.maxSampleValue != 0) b.Short(TagMaxSampleValue, {s.maxSampleValue});
    if (s.planar != 1) b.Short(TagPlanarConfiguration, {s.planar});
    if (s.photometric == 3) {
        // Red, green and blue for each possible pixel value: 48 entries for 4 bits, 768 for 8. The
        // cap keeps the shift in range when bits is larger.
        const uint32_t entries = 3u << std::min<uint16_t>(s.bits, 8);
        if (s.pastTheEnd == PastTheEnd::ColorMap)
            b.Raw(TagColorMap, TypeShort, entries, far);
        else
            b.ColorMap(std::vector<uint16_t>(entries, 0x8000));
    }
    if (!s.sampleFormat.empty()) b.Short(TagSampleFormat, s.sampleFormat);
    if (s.orderMark >= 0) b.OrderMark(static_cast<uint8_t>(s.orderMark));
    b.Data(strips.data);
}

const char* OrderName(ByteOrder order) { return order == ByteOrder::Big ? "big-endian" : "little-endian"; }

using Change = std::function<void(PageSpec&)>;

struct Rule {
    const char* name;
    Change change;
    Status status;
};

// Applies the changes in order to a copy of base, so where two set the same field the last one
// wins.
PageSpec Changed(const PageSpec& base, const std::vector<const Change*>& changes) {
    PageSpec spec = base;
    for (const Change* change : changes) (*change)(spec);
    return spec;
}

}  // namespace

std::vector<uint8_t> BuildPage(const PageSpec& spec) {
    const Strips strips = LayOutStrips(spec);
    // The directory's size does not depend on the offsets it holds.
    TiffBuilder sizing(spec.order);
    Directory(sizing, spec, strips, 0);
    TiffBuilder builder(spec.order);
    // Uses the same spec and strips as the sizing pass, so the offset found there holds for this
    // directory too.
    Directory(builder, spec, strips, sizing.DataOffset());
    return builder.Build();
}

std::vector<CraftedPage> StripLayoutPages() {
    struct Kind {
        const char* name;
        Change shape;
    };
    // Bilevel is 16 pixels wide to give a row of 2 bytes; at 8 pixels a gap of a row would be the
    // same as a gap of one byte.
    const Kind kinds[] = {
        {"grey 8", [](PageSpec&) {}},
        {"grey 4", [](PageSpec& s) { s.bits = 4; }},
        {"bilevel", [](PageSpec& s) { s.bits = 1, s.width = 16, s.photometric = 0; }},
        {"RGB 24", [](PageSpec& s) { s.width = 4, s.samples = 3, s.photometric = 2; }},
        {"palette 8", [](PageSpec& s) { s.photometric = 3; }},
        {"planar RGB of 1 bit",
         [](PageSpec& s) { s.bits = 1, s.samples = 3, s.photometric = 2, s.planar = 2, s.maxSampleValue = 1; }},
        {"compression 2", [](PageSpec& s) { s.bits = 1, s.compression = 2, s.photometric = 0; }},
    };
    std::vector<CraftedPage> pages;
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const std::string suffix = std::string(", ") + OrderName(order);
        for (const Kind& kind : kinds) {
            PageSpec spec;
            spec.order = order;
            kind.shape(spec);
            const uint32_t row = RowBytes(spec);
            pages.push_back({std::string(kind.name) + ", back to back" + suffix, spec, 0});
            PageSpec byte = spec;
            // One byte after strip 0. For grey of 8 bits the second strip then begins at 17
            // instead of 16.
            byte.gaps = {1};
            pages.push_back({std::string(kind.name) + ", a gap of 1 byte" + suffix, byte, kUnsupportedFormat});
            if (row == 1) continue;  // the same gap as a byte's
            PageSpec wholeRow = spec;
            wholeRow.gaps = {row};
            pages.push_back({std::string(kind.name) + ", a gap of a row" + suffix, wholeRow, kUnsupportedFormat});
        }
        // Starts each variant from the default grey page, whose two strips take 16 bytes each.
        const auto grey = [order](const Change& change) {
            PageSpec spec;
            spec.order = order;
            change(spec);
            return spec;
        };
        const std::vector<CraftedPage> variants = {
            {"planar RGB, a gap between planes", grey([](PageSpec& s) {
                 // Each plane has 2 strips, so the gap after strip 1 falls exactly between the
                 // first plane and the second.
                 s.bits = 1, s.samples = 3, s.photometric = 2, s.planar = 2, s.maxSampleValue = 1, s.gaps = {0, 1};
             }),
             kUnsupportedFormat},
            {"a gap after the last strip", grey([](PageSpec& s) {
                 // Strip 1 is the last one, so the 5 bytes trail the pixel data and no two strips
                 // are parted.
                 s.gaps = {0, 5};
             }),
             0},
            {"no StripByteCounts, back to back", grey([](PageSpec& s) { s.byteCounts = ByteCounts::Missing; }), 0},
            {"no StripByteCounts, a gap", grey([](PageSpec& s) { s.byteCounts = ByteCounts::Missing, s.gaps = {3}; }),
             kUnsupportedFormat},
            {"StripByteCounts one short, back to back", grey([](PageSpec& s) { s.byteCounts = ByteCounts::Fewer; }), 0},
            {"StripByteCounts that take in the gaps", grey([](PageSpec& s) {
                 // Each count is 18 for 16 bytes of rows. Offset plus count lands exactly on the
                 // next strip, so the gap shows only against the size worked out from the rows.
                 s.byteCounts = ByteCounts::WithGaps, s.gaps = {2, 2};
             }),
             kUnsupportedFormat},
            {"a last strip shorter than its rows", grey([](PageSpec& s) { s.byteCounts = ByteCounts::ShortLast; }),
             kUnsupportedFormat},
            {"a strip beyond those RowsPerStrip gives, passed over", grey([](PageSpec& s) { s.extraStrips = 1; }), 0},
            {"fewer strips than RowsPerStrip gives", grey([](PageSpec& s) { s.statedRowsPerStrip = 1; }),
             kUnsupportedFormat},
            {"a StripByteCounts of 0", grey([](PageSpec& s) { s.byteCounts = ByteCounts::Zero; }), 0},
            {"SHORT offsets, back to back", grey([](PageSpec& s) { s.shortOffsets = true; }), 0},
            {"SHORT offsets, a gap", grey([](PageSpec& s) { s.shortOffsets = true, s.gaps = {1}; }),
             kUnsupportedFormat},
            {"100 strips, back to back", grey([](PageSpec& s) { s.height = 100, s.rowsPerStrip = 1; }), 0},
            {"100 strips, a gap after strip 70", grey([](PageSpec& s) {
                 // Index 70 is the 71st strip, so strip 71 begins at 576 instead of 568. The gap
                 // equals one row and comes late in the list, which a check of just the first
                 // strips would pass over.
                 s.height = 100, s.rowsPerStrip = 1, s.gaps = std::vector<uint32_t>(71, 0), s.gaps[70] = 8;
             }),
             kUnsupportedFormat},
            {"one strip, no RowsPerStrip", grey([](PageSpec& s) { s.rowsPerStrip = 0; }), 0},
            {"compression 2, no StripByteCounts", grey([](PageSpec& s) {
                 // The strips adjoin here, yet a refusal is expected: the length of compressed
                 // rows cannot be worked out from the width, as it can for the uncompressed page
                 // without counts.
                 s.bits = 1, s.compression = 2, s.photometric = 0, s.byteCounts = ByteCounts::Missing;
             }),
             kUnsupportedFormat},
            {"StripByteCounts past the end of the file",
             grey([](PageSpec& s) { s.pastTheEnd = PastTheEnd::StripByteCounts; }), kEndOfFile},
        };
        for (const CraftedPage& page : variants) pages.push_back({page.name + suffix, page.spec, page.status});
    }
    return pages;
}

// Lists each rule alone, then all 99 pairs of a later and an original rule. Changes keep clear of
// other rules: 30000 RGB pixels make a row of 90000 bytes while the width itself still fits 16
// bits, and 70000 rows are cut at 35000 so that there are still two strips.
std::vector<CraftedPage> RuleOrderPages() {
    // The filter's later rules, each refusing an 8 by 4 grey page that the
    // original rules take.
    const Rule later[] = {
        {"a LONG width beyond 65535", [](PageSpec& s) { s.longSizes = true, s.width = 70000; }, kTooBig},
        {"a LONG length beyond 65535",
         [](PageSpec& s) { s.longSizes = true, s.height = 70000, s.rowsPerStrip = 35000; }, kTooBig},
        {"width 0", [](PageSpec& s) { s.width = 0; }, kInvalidTIFF},
        {"no StripOffsets", [](PageSpec& s) { s.stripOffsets = false; }, kUnsupportedElement},
        {"a row beyond 65535 bytes", [](PageSpec& s) { s.width = 30000, s.samples = 3, s.photometric = 2; }, kTooBig},
        {"signed samples", [](PageSpec& s) { s.sampleFormat = {2}; }, kUnsupportedFormat},
        {"floating-point samples", [](PageSpec& s) { s.sampleFormat = {3}; }, kUnsupportedFormat},
        {"FillOrder 2 on 4 bits", [](PageSpec& s) { s.fillOrder = 2, s.bits = 4; }, kUnsupportedFormat},
        {"a gap between strips", [](PageSpec& s) { s.gaps = {1}; }, kUnsupportedFormat},
    };
    // The original rules, in the order they decide.
    const Rule original[] = {
        {"a byte-order mark X", [](PageSpec& s) { s.orderMark = 'X'; }, kInvalidTIFF},
        {"StripOffsets past the end", [](PageSpec& s) { s.pastTheEnd = PastTheEnd::StripOffsets; }, kEndOfFile},
        {"MinSampleValue past the end", [](PageSpec& s) { s.pastTheEnd = PastTheEnd::MinSampleValue; }, kEndOfFile},
        {"Orientation 3", [](PageSpec& s) { s.orientation = 3; }, kBadOrientation},
        {"BitsPerSample past the end",
         [](PageSpec& s) { s.samples = 3, s.photometric = 2, s.pastTheEnd = PastTheEnd::BitsPerSample; }, kEndOfFile},
        {"33 bits per sample", [](PageSpec& s) { s.bits = 33; }, kBadBitsPerSample},
        {"LZW", [](PageSpec& s) { s.compression = 5; }, kBadCompression},
        {"RGB of 32 bits", [](PageSpec& s) { s.samples = 4, s.photometric = 2, s.bits = 8; }, kUnsupportedFormat},
        {"grey of 16 bits", [](PageSpec& s) { s.bits = 16; }, kUnsupportedFormat},
        {"a palette of 2 bits", [](PageSpec& s) { s.photometric = 3, s.bits = 2; }, kUnsupportedFormat},
        {"a colour map past the end",
         [](PageSpec& s) {
             s.photometric = 3;
             // Keeps the 4 bits that "FillOrder 2 on 4 bits" sets, so that in their pair both
             // rules stay broken. The map of 48 entries is still far too long for the value field.
             if (s.bits != 4) s.bits = 8;
             s.pastTheEnd = PastTheEnd::ColorMap;
         },
         kEndOfFile},
    };
    const PageSpec base;
    std::vector<CraftedPage> pages;
    // The single pages show that each rule gives its own status by itself; without them a pair's
    // result would not tell which rule decided.
    for (const Rule& rule : later) pages.push_back({rule.name, Changed(base, {&rule.change}), rule.status});
    for (const Rule& rule : original) pages.push_back({rule.name, Changed(base, {&rule.change}), rule.status});
    // The expected status is the original rule's: a later rule that decided first would show up
    // here wherever the two statuses differ.
    for (const Rule& added : later) {
        for (const Rule& kept : original) {
            // The original rule's change last, so that it holds whatever the
            // added one changed.
            pages.push_back({std::string(kept.name) + " and " + added.name,
                             Changed(base, {&added.change, &kept.change}), kept.status});
        }
    }
    return pages;
}

std::vector<CraftedPage> UndefinedSampleFormatPages() {
    PageSpec grey;
    // One SHORT fits in the entry's value field, while the three of the RGB pages take 6 bytes and
    // lie behind an offset, so both ways of storing the value are covered.
    grey.sampleFormat = {4};
    PageSpec rgb;
    rgb.width = 4, rgb.samples = 3, rgb.photometric = 2, rgb.sampleFormat = {4, 4, 4};
    PageSpec bigRgb = rgb;
    bigRgb.order = ByteOrder::Big;
    return {{"grey 8, SampleFormat 4", grey, 0},
            {"RGB 24, SampleFormat 4 for each sample", rgb, 0},
            {"RGB 24, SampleFormat 4 for each sample, big-endian", bigRgb, 0}};
}

}  // namespace testsupport

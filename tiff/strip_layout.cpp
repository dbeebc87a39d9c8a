#include "tiff/strip_layout.h"

#include <algorithm>

#include "base/filter_status.h"
#include "tiff/entry_values.h"

namespace {

// The strips of one plane, by RowsPerStrip (TIFF 6.0: StripsPerImage).  A
// RowsPerStrip of 0, which TIFF 6.0 does not allow, is taken as absent.
uint32_t StripsPerPlane(const TIFFInfo& info) {
    const uint32_t rows = info.rowsPerStrip;
    if (rows == 0 || rows >= info.height) return 1;
    return (info.height + rows - 1) / rows;
}

// The bytes of the rows that strip k of an uncompressed page holds.
uint64_t StripRowBytes(const TIFFInfo& info, uint32_t perPlane, uint32_t k) {
    const uint32_t rowsPerStrip = perPlane == 1 ? info.height : info.rowsPerStrip;
    const uint32_t firstRow = k % perPlane * rowsPerStrip;
    const uint32_t rows = std::min(rowsPerStrip, info.height - firstRow);
    const uint16_t plane = info.planeCount > 1 ? static_cast<uint16_t>(k / perPlane) : 0;
    return uint64_t{rows} * info.plane[plane].bytesPerRow;
}

// What one strip holds and where the next one must begin.
struct StripWalk {
    const TIFFInfo& info;
    uint32_t strips;
    uint32_t perPlane;
    bool uncompressed;
    bool counted;  // StripByteCounts give every strip's size (0: unknown, uncompressed)
    uint64_t nextOffset = 0;

    // Whether strip k, at offset with byteCount (when counted), lies right.
    [[nodiscard]] bool Takes(uint32_t k, uint32_t offset, uint32_t byteCount) {
        if (k > 0 && offset != nextOffset) return false;
        const uint64_t rowBytes = uncompressed ? StripRowBytes(info, perPlane, k) : 0;
        // A count of 0 says nothing of an uncompressed strip's rows; libtiff
        // takes the rows' size for it too.
        if (uncompressed && counted && byteCount == 0) byteCount = static_cast<uint32_t>(rowBytes);
        if (uncompressed && counted) {
            // Bytes beyond a strip's rows would be read as the next strip's.
            const bool last = k + 1 == strips;
            if (last ? byteCount < rowBytes : byteCount != rowBytes) return false;
        }
        nextOffset = uint64_t{offset} + (counted ? byteCount : rowBytes);
        return true;
    }
};

}  // namespace

Status CheckStripsBackToBack(HostFile source, const TIFFInfo& info) {
    if (info.stripOffsets.count <= 1) return 0;
    const uint32_t perPlane = StripsPerPlane(info);
    const uint64_t expected = uint64_t{perPlane} * (info.planeCount > 1 ? info.planeCount : 1);
    // Rows that no strip holds cannot be placed; strips beyond those that
    // RowsPerStrip gives hold no row of the page, and are passed over as
    // libtiff passes them over.
    if (info.stripOffsets.count < expected) return StatusUnsupportedFormat;
    const auto strips = static_cast<uint32_t>(expected);
    const bool uncompressed = info.compression == CompressionNone;
    const bool counted =
        HoldsShortsOrLongs(info.stripByteCounts) && info.stripByteCounts.count >= info.stripOffsets.count;
    if (!counted && !uncompressed) return StatusUnsupportedFormat;

    StripWalk walk{info, strips, perPlane, uncompressed, counted};
    uint32_t offsets[MaxEntryValuesRead];
    uint32_t byteCounts[MaxEntryValuesRead] = {};
    for (uint32_t first = 0; first < strips; first += MaxEntryValuesRead) {
        const uint32_t count = std::min(MaxEntryValuesRead, strips - first);
        const Status readOffsets = ReadEntryValues(source, info, info.stripOffsets, first, count, offsets);
        if (readOffsets != 0) return readOffsets;
        if (counted) {
            const Status readCounts = ReadEntryValues(source, info, info.stripByteCounts, first, count, byteCounts);
            if (readCounts != 0) return readCounts;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!walk.Takes(first + i, offsets[i], byteCounts[i])) return StatusUnsupportedFormat;
    }
    return 0;
}

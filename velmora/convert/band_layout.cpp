#include "velmora/convert/band_layout.h"

#include <algorithm>

#include "velmora/convert/le_bytes.h"

namespace velmora::convert {

BandPlan PlanBands(uint16_t height, uint32_t outputRowBytes) {
    BandPlan plan;
    plan.outputRowBytes = outputRowBytes;
    plan.height = height;
    if (height == 0 || outputRowBytes == 0) {
        return plan;
    }
    plan.rowsPerBand = std::clamp(kBandTargetBytes / outputRowBytes, uint32_t{1}, kMaxRowsPerBand);
    plan.bandCount = (uint32_t{height} + plan.rowsPerBand - 1) / plan.rowsPerBand;
    return plan;
}

Band BandAt(const BandPlan& plan, uint32_t index) {
    // firstRow < height <= 65535, so both fields fit their 16 bits.
    const uint32_t first = index * plan.rowsPerBand;
    const uint32_t rows = std::min(plan.rowsPerBand, uint32_t{plan.height} - first);
    return Band{static_cast<uint16_t>(first), static_cast<uint16_t>(rows)};
}

uint32_t RecordLength(const BandPlan& plan, uint32_t rows) {
    // At most 14 + max(32768, 131070): the widest row is 65535 pixels of 2 bytes.
    return kPixelRecordPrefixBytes + rows * plan.outputRowBytes;
}

uint64_t OutputEnd(uint64_t start, const BandPlan& plan) {
    uint64_t position = start;
    for (uint32_t i = 0; i < plan.bandCount; ++i) {
        position += position & 1u;
        position += RecordLength(plan, BandAt(plan, i).rows);
    }
    return position;
}

void EncodeRecordPrefix(std::span<uint8_t, kPixelRecordPrefixBytes> out, uint32_t length,
                        Band band, uint32_t bytesPerRow) {
    uint8_t* p = out.data();
    PutU16LE(p + 0, kPixelRecordSignature);
    PutU32LE(p + 2, length);
    PutU16LE(p + 6, band.firstRow);
    PutU16LE(p + 8, band.rows);
    PutU32LE(p + 10, bytesPerRow);
}

void EncodeDirectoryEntry(std::span<uint8_t, kDirectoryEntryBytes> out, const DirectoryEntry& entry) {
    uint8_t* p = out.data();
    PutU32LE(p + 0, entry.offset);
    PutU32LE(p + 4, entry.length);
    PutU16LE(p + 8, entry.band.firstRow);
    PutU16LE(p + 10, entry.band.rows);
    PutU32LE(p + 12, entry.bytesPerRow);
    PutU32LE(p + 16, entry.crc);
    PutU32LE(p + 20, 0);
}

}  // namespace velmora::convert

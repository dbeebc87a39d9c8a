/*
 * Splits an image's rows into bands, one per pixel record, and encodes the fields that describe
 * them. PlanBands fixes the split once, and the other calculations derive from that plan, so the
 * end foretold by OutputEnd matches records laid out with BandAt and RecordLength.
 */
#include "velmora/convert/band_layout.h"

#include <algorithm>

#include "host/document_records.h"

namespace velmora::convert {

BandPlan PlanBands(uint16_t height, uint32_t outputRowBytes) {
    BandPlan plan;
    plan.outputRowBytes = outputRowBytes;
    plan.height = height;
    // Leaves bandCount at 0 and keeps the division below from dividing by zero.
    if (height == 0 || outputRowBytes == 0) { return plan; }
    // Rows of 100 bytes give 327 per band; rows of 40000 bytes give 0, raised to 1.
    plan.rowsPerBand = std::clamp(kBandTargetBytes / outputRowBytes, uint32_t{1}, kMaxRowsPerBand);
    // Rounds up: 1000 rows at 327 per band make 4 bands, the last with 19 rows.
    plan.bandCount = (uint32_t{height} + plan.rowsPerBand - 1) / plan.rowsPerBand;
    return plan;
}

Band BandAt(const BandPlan& plan, uint32_t index) {
    // firstRow < height <= 65535, so both fields fit their 16 bits.
    const uint32_t first = index * plan.rowsPerBand;
    // An index of bandCount or more could make this subtraction wrap.
    const uint32_t rows = std::min(plan.rowsPerBand, uint32_t{plan.height} - first);
    return Band{static_cast<uint16_t>(first), static_cast<uint16_t>(rows)};
}

uint32_t RecordLength(const BandPlan& plan, uint32_t rows) {
    // At most 14 + max(32768, 131070): the widest row is 65535 pixels of 2 bytes.
    return PixelRecordPrefixSize + rows * plan.outputRowBytes;
}

uint64_t OutputEnd(uint64_t start, const BandPlan& plan) {
    uint64_t position = start;
    for (uint32_t i = 0; i < plan.bandCount; ++i) {
        // A pad byte precedes a record only at an odd position: from 2, two records of 15 bytes
        // end at 17 and 33. None follows the last record.
        position += position & 1u;
        position += RecordLength(plan, BandAt(plan, i).rows);
    }
    return position;
}

void EncodeRecordPrefix(std::span<uint8_t, PixelRecordPrefixSize> out, uint32_t length, Band band,
                        uint32_t bytesPerRow) {
    uint8_t* p = out.data();
    PutRecordPrefix(p, PixelRecordSignature, length);
    PutLittleEndian16(p + 6, band.firstRow);
    PutLittleEndian16(p + 8, band.rows);
    PutLittleEndian32(p + 10, bytesPerRow);
}

void EncodeDirectoryEntry(std::span<uint8_t, SecondaryTableEntrySize> out, const DirectoryEntry& entry) {
    uint8_t* p = out.data();
    PutLittleEndian32(p + 0, entry.offset);
    PutLittleEndian32(p + 4, entry.length);
    PutLittleEndian16(p + 8, entry.band.firstRow);
    PutLittleEndian16(p + 10, entry.band.rows);
    PutLittleEndian32(p + 12, entry.bytesPerRow);
    PutLittleEndian32(p + 16, entry.crc);
    // Clears the entry's last four bytes, whatever the memory held before.
    PutLittleEndian32(p + 20, 0);
}

}  // namespace velmora::convert

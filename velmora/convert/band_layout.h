// How the converter cuts an image into pixel records, and the encoding of a
// pixel record's prefix and of a band directory entry (their layout is in
// host/document_records.h).
#ifndef VELMORA_CONVERT_BAND_LAYOUT_H
#define VELMORA_CONVERT_BAND_LAYOUT_H

#include <cstdint>
#include <span>

#include "host/document_records.h"

namespace velmora::convert {

// About this much pixel data per record: large enough that the per-record
// cost vanishes, small enough that a reader can fetch one band cheaply.
inline constexpr uint32_t kBandTargetBytes = 32768;
// The rows field of a record is 16 bits.
inline constexpr uint32_t kMaxRowsPerBand = 65535;

struct BandPlan {
    uint32_t outputRowBytes = 0;
    uint32_t rowsPerBand = 0;
    uint32_t bandCount = 0;  // 0 for an empty image (no rows or no bytes per row)
    uint16_t height = 0;
};

struct Band {
    uint16_t firstRow;
    uint16_t rows;
};

// Rows per band = max(1, 32768 / bytes per row), at most 65535.
[[nodiscard]] BandPlan PlanBands(uint16_t height, uint32_t outputRowBytes);
// Band `index` (< bandCount); the last band takes the rows that are left.
[[nodiscard]] Band BandAt(const BandPlan& plan, uint32_t index);
// Length of the pixel record of a band of `rows` rows.
[[nodiscard]] uint32_t RecordLength(const BandPlan& plan, uint32_t rows);
// Where the output ends when the records are appended from `start`,
// counting the pad bytes; 64-bit so that passing 4 GiB can be seen.
[[nodiscard]] uint64_t OutputEnd(uint64_t start, const BandPlan& plan);

void EncodeRecordPrefix(std::span<uint8_t, PixelRecordPrefixSize> out, uint32_t length, Band band,
                        uint32_t bytesPerRow);

struct DirectoryEntry {
    uint32_t offset;
    uint32_t length;
    Band band;
    uint32_t bytesPerRow;
    uint32_t crc;
};

void EncodeDirectoryEntry(std::span<uint8_t, SecondaryTableEntrySize> out, const DirectoryEntry& entry);

}  // namespace velmora::convert

#endif

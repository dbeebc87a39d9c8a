// How the converter cuts an image into pixel records, and the byte layout of
// a pixel record's prefix and of a band directory entry.
//
// Pixel record (signature 150), all numbers little-endian:
//   offset 0  u16  signature 150
//          2  u32  length of the whole record (14 + rows * bytes per row)
//          6  u16  first row of the band (0 is the top row)
//          8  u16  rows in the band
//         10  u32  bytes per row; rows are packed, nothing after a row's last byte
//         14       the rows, top to bottom
// Every record begins at an even file offset; when the position is odd one
// pad byte '?' (0x3F) comes first, as between the filter's own records.
//
// Band directory entry (24 bytes, one per pixel record, in file order):
//   offset 0  u32  file offset of the pixel record (of its signature, after any pad)
//          4  u32  length of the record
//          8  u16  first row
//         10  u16  rows
//         12  u32  bytes per row
//         16  u32  CRC-32 (crc32.h) of the band's pixel bytes (not the prefix)
//         20  u32  zero, reserved
#ifndef VELMORA_CONVERT_BAND_LAYOUT_H
#define VELMORA_CONVERT_BAND_LAYOUT_H

#include <cstdint>
#include <span>

namespace velmora::convert {

inline constexpr uint16_t kPixelRecordSignature = 150;
inline constexpr uint32_t kPixelRecordPrefixBytes = 14;
inline constexpr uint32_t kDirectoryEntryBytes = 24;
inline constexpr uint8_t kPadByte = '?';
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

void EncodeRecordPrefix(std::span<uint8_t, kPixelRecordPrefixBytes> out, uint32_t length,
                        Band band, uint32_t bytesPerRow);

struct DirectoryEntry {
    uint32_t offset;
    uint32_t length;
    Band band;
    uint32_t bytesPerRow;
    uint32_t crc;
};

void EncodeDirectoryEntry(std::span<uint8_t, kDirectoryEntryBytes> out, const DirectoryEntry& entry);

}  // namespace velmora::convert

#endif

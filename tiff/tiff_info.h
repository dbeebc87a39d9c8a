// The image description that the directory reader fills and every later
// stage of the import reads.
#ifndef TIFF_TIFF_INFO_H
#define TIFF_TIFF_INFO_H

#include <cstdint>

#include "host/host_services.h"

// Room for 16 planes: the plane table and the reader's buffer of
// bits-per-sample values are both this size.
inline constexpr uint16_t MaxTIFFPlanes = 16;

// TIFF 6.0 photometric interpretations the filter names.
enum : uint16_t { PhotometricWhiteIsZero = 0, PhotometricBlackIsZero = 1, PhotometricRGB = 2, PhotometricPalette = 3 };
// TIFF 6.0 field types the filter takes values of.
enum : uint16_t { FieldTypeShort = 3, FieldTypeLong = 4 };
// TIFF 6.0 compressions the filter reads.
enum : uint16_t { CompressionNone = 1, CompressionModifiedHuffman = 2 };
// TIFF 6.0 FillOrder and SampleFormat values the filter tells apart.
enum : uint16_t { FillOrderMsbFirst = 1, FillOrderLsbFirst = 2 };
// SampleFormat 4 ("undefined") carries data that readers take as unsigned.
enum : uint16_t { SampleFormatUnsigned = 1, SampleFormatUndefined = 4 };

// The layout of one plane of sample data.
struct TIFFPlane {
    uint16_t bitsPerSample;
    uint16_t bytesPerRow;  // row bits brought up to whole storage units
    uint32_t planeSize;    // height * bytesPerRow
    uint16_t storageBits;  // storage unit of a row: 8, 16 or 32 bits
    uint32_t dataOffset;   // file offset of this plane's data
};

// A directory entry whose values only the rules after the acceptance stage
// read: its type (0 when the directory has none), its count and its 4-byte
// value field as stored, which holds the values themselves when they fit
// (TIFF 6.0, section 2) and their offset otherwise.
struct TIFFEntryValues {
    uint16_t type;
    uint32_t count;
    uint8_t field[4];
};

struct TIFFInfo {
    TIFFPlane plane[MaxTIFFPlanes];
    uint16_t width;
    uint16_t height;
    uint16_t planeCount;
    uint16_t samplesPerPixel;
    uint16_t photometric;  // 255 while no PhotometricInterpretation was seen
    uint16_t compression;
    uint16_t bitsPerPixel;
    uint32_t bitsPerSampleOffset;
    uint32_t stripOffset;
    bool bigEndian;
    uint32_t colorMapOffset;
    // What the rules after the acceptance stage need beyond the layout.
    uint16_t fillOrder;            // FillOrder; 1 (most significant bit first) when absent
    TIFFEntryValues sampleFormat;  // SampleFormat; the first value stands for all samples
    TIFFEntryValues stripOffsets;  // all strips; stripOffset above is the first
    TIFFEntryValues stripByteCounts;
    uint32_t rowsPerStrip;   // RowsPerStrip; 2**32 - 1 (one strip) when absent
    bool dimensionTooLarge;  // ImageWidth or ImageLength given as a LONG beyond 65535
    bool noStripOffsets;     // no StripOffsets of type SHORT or LONG (tiles, for one)
    bool rowTooLong;         // a plane's row beyond 65535 bytes; its bytesPerRow is not valid
    // A directory the reader cannot lay out (its plane count).  The reader
    // returns 0 and leaves the refusal here, so that the acceptance rules
    // report an unsupported compression first; the layout fields are then
    // not valid.
    Status deferredRefusal;
};

// A 16- or 32-bit number from file bytes, in the byte order of the file.
[[nodiscard]] inline uint16_t GetTIFFShort(const uint8_t* bytes, const TIFFInfo& info) {
    return info.bigEndian ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                          : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

[[nodiscard]] inline uint32_t GetTIFFLong(const uint8_t* bytes, const TIFFInfo& info) {
    return info.bigEndian ? uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3]
                          : uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

#endif

// Reads a document file as the import writes it: the leading word, then a
// stream of records (u16 signature, u32 length of the whole record,
// little-endian), each at an even offset with a '?' pad byte before a record
// that would start odd.  The records are grouped into images, one per
// GraphicRecord.  A document is outside input like any TIFF file: every
// damage is reported as a Problem naming the record and its offset; nothing
// is read outside the file's bytes.  docs/output-format.md describes the
// format in full.
#ifndef TOOLS_DOCUMENT_DOCUMENT_READER_H
#define TOOLS_DOCUMENT_DOCUMENT_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace document {

enum : uint16_t {
    SignatureBitmapHeader = 149,
    SignaturePixels = 150,
    SignatureColorTable = 151,
    SignatureBandDirectory = 152,  // the SecondaryTableRecord
    SignatureGraphic = 153,
};

inline constexpr uint32_t RecordPrefixSize = 6;
inline constexpr uint32_t GraphicRecordSize = 28;
inline constexpr uint32_t BitmapHeaderSize = 38;
inline constexpr uint32_t PixelRecordPrefixSize = 14;
inline constexpr uint32_t BandEntrySize = 24;
inline constexpr uint8_t PadByte = '?';

// What went wrong, in words that name the record or band and its offset.
struct Problem {
    std::string message;
};

struct Record {
    uint32_t offset = 0;
    uint16_t signature = 0;
    uint32_t length = 0;
};

// "GraphicRecord", "BitmapHeaderRecord", "PixelRecord", "ColorTableRecord",
// "SecondaryTableRecord", or "UnknownRecord".
[[nodiscard]] const char* RecordName(uint16_t signature);

// The fields of a BitmapHeaderRecord (offsets 22 to 36).
struct BitmapHeader {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t bitsPerSample = 0;
    uint16_t conversionCount = 0;
    uint16_t colorCount = 0;
    uint16_t secondaryCount = 0;
};

// How the pixel records hold the pixels, from the header's format fields.
enum class PixelFormat {
    Bilevel,   // 1 bit per pixel, most significant bit first, 2-entry colour table
    Indexed,   // 8-bit index into the colour table
    Rgb555,    // 16 bits little-endian: 0rrrrrgggggbbbbb
    Unknown,   // a combination this project never writes
};

[[nodiscard]] const char* PixelFormatName(PixelFormat format);

// One pixel record (band) as found in the stream, with its directory entry
// if the image has a band directory.
struct Band {
    uint32_t offset = 0;  // of the pixel record
    uint32_t length = 0;
    uint16_t firstRow = 0;
    uint16_t rows = 0;
    uint32_t bytesPerRow = 0;
    uint32_t crc = 0;  // computed over the band's pixel bytes
    bool hasDirectoryEntry = false;
    uint32_t directoryCrc = 0;
    [[nodiscard]] bool CrcOk() const { return hasDirectoryEntry && crc == directoryCrc; }
};

struct Image {
    uint32_t graphicOffset = 0;
    std::optional<uint32_t> headerOffset;
    BitmapHeader header;
    PixelFormat format = PixelFormat::Unknown;
    std::vector<Band> bands;
    std::optional<uint32_t> colorTableOffset;
    std::vector<uint8_t> colorTable;  // r, g, b per entry
    std::optional<uint32_t> directoryOffset;
    // The first inconsistency found in the image (counts, directory entries,
    // rows not covering the image), if any.  A CRC mismatch is not one: it is
    // kept per band so that a listing can show which band is damaged.
    std::optional<Problem> problem;
};

struct Document {
    std::vector<uint8_t> bytes;
    std::vector<Record> records;  // every record read before any damage
    std::vector<Image> images;
    // Damage of the record stream itself; records after it are unknown.
    std::optional<Problem> damage;
};

// Parses a whole document held in memory.  Always returns what could be
// read; damage and per-image problems are recorded in the result.
[[nodiscard]] Document ParseDocument(std::vector<uint8_t> bytes);

// Reads and parses the file; a file that cannot be read is reported as
// damage naming the file.
[[nodiscard]] Document ReadDocumentFile(const std::string& path);

// Bytes of one pixel row in the given format.
[[nodiscard]] uint64_t BytesPerRow(PixelFormat format, uint16_t width);

}  // namespace document

#endif

// Reads a document file as the import writes it: the leading word, then a
// stream of records (u16 signature, u32 length of the whole record,
// little-endian), each at an even offset with a '?' pad byte before a record
// that would start odd.  The records are grouped into images, one per
// GraphicRecord.  A document is outside input like any TIFF file: every
// damage is reported as a Finding naming the record and its offset; nothing
// is read outside the file's bytes.  docs/output-format.md describes the
// format in full.
//
// The reader streams: it holds one 64 KiB buffer and the image it is
// reading (at most 65535 bands and a 256-entry colour table), never the
// document, so that a document of any size, or a hostile one, is read in
// bounded memory.
#ifndef TOOLS_DOCUMENT_DOCUMENT_READER_H
#define TOOLS_DOCUMENT_DOCUMENT_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/document_records.h"
#include "tools/document/byte_source.h"

namespace document {

// No pixel format has more colours than an 8-bit index can name.
inline constexpr uint32_t MaxColors = 256;

// What went wrong, in words that name the record or band and its offset,
// and the offset of the record (or byte) at fault.
struct Problem {
    uint64_t offset = 0;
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
    uint16_t conversionCount = 0;  // pixel records (bands)
    uint16_t colorCount = 0;       // entries of the colour table
    uint16_t secondaryCount = 0;   // entries of the band directory
};

// How the pixel records hold the pixels, from the header's format fields.
enum class PixelFormat {
    Bilevel,  // 1 bit per pixel, most significant bit first, 2-entry colour table
    Indexed,  // 8-bit index into the colour table
    Rgb555,   // 16 bits little-endian: 0rrrrrgggggbbbbb
    Unknown,  // a combination this project never writes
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
    uint32_t end = 0;  // the offset after its last record
    std::optional<uint32_t> headerOffset;
    BitmapHeader header;
    PixelFormat format = PixelFormat::Unknown;
    std::vector<Band> bands;
    std::optional<uint32_t> colorTableOffset;
    std::vector<uint8_t> colorTable;  // r, g, b per entry
    std::optional<uint32_t> directoryOffset;
    // The first thing wrong with the image: records that disagree, a band
    // whose CRC-32 differs from its directory entry, an index past the colour
    // table, or the document ending or breaking off inside it.  An image
    // without one is complete and can be rendered.
    std::optional<Problem> problem;
};

// One thing wrong with a document, where it was found.
struct Finding {
    uint64_t offset = 0;
    std::optional<size_t> image;  // 0-based; none for damage outside any image
    std::string message;
};

// The finding in words, "image 3: " before it when it is inside an image.
[[nodiscard]] std::string Described(const Finding& finding);

// Receives what the reader finds, in file order.  Returning false from
// Image or Found stops the reading.
class DocumentVisitor {
public:
    virtual ~DocumentVisitor() = default;
    virtual void OnRecord(const Record&) {}
    // Called for each problem as it is found; an image's problems come
    // before the image itself.
    virtual bool Found(const Finding&) { return true; }
    // Called once an image's records have ended.
    virtual bool OnImage(size_t /*index*/, const Image&) { return true; }
};

struct ReadSummary {
    uint64_t size = 0;
    uint64_t records = 0;
    uint64_t images = 0;
    uint64_t findings = 0;
    std::optional<Finding> first;  // the first thing wrong, if any
    // Damage of the record stream itself: nothing after it could be read.
    std::optional<Problem> damage;
    bool stopped = false;  // the visitor stopped the reading
};

// Reads the whole document from source, telling visitor what it finds.
[[nodiscard]] ReadSummary ReadDocument(ByteSource& source, DocumentVisitor& visitor);
// The same from offset `from` on, where an earlier read found an image to
// begin (a '?' pad byte before it when it is odd); image indexes count
// from there.  The caller makes sure a GraphicRecord is the first record.
[[nodiscard]] ReadSummary ReadDocumentFrom(ByteSource& source, uint32_t from, DocumentVisitor& visitor);

// Reads only the record stream: each record's prefix, no body.  The cheap
// pass for counting and listing records; damage of the stream is reported
// as by ReadDocument, nothing inside an image is checked.
[[nodiscard]] ReadSummary ReadRecords(ByteSource& source, DocumentVisitor& visitor);

// ---- A whole document in memory (tests and small tools) ----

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

// Reads the whole file into memory and parses it; for tests and small
// documents only (the program streams).  A file that cannot be read is
// reported as damage naming the file.
[[nodiscard]] Document ReadDocumentFile(const std::string& path);

// Bytes of one pixel row in the given format.
[[nodiscard]] uint64_t BytesPerRow(PixelFormat format, uint16_t width);

}  // namespace document

#endif

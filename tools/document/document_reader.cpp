#include "tools/document/document_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tools/document/crc32.h"
#include "tools/document/little_endian_reader.h"

namespace document {
namespace {

std::string At(uint32_t offset) { return "at offset " + std::to_string(offset); }

std::string Named(const Record& r) { return std::string(RecordName(r.signature)) + " " + At(r.offset); }

// ---- The record stream -------------------------------------------------

// Reads records from offset 2 to the end, stopping at the first damage.
void ReadRecordStream(Document& doc) {
    std::span<const uint8_t> bytes(doc.bytes);
    // Offsets in a document are unsigned 32-bit; a bigger file is not one.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        doc.damage = Problem{"the file is larger than 4 GiB, which no document can be"};
        return;
    }
    const auto size = static_cast<uint32_t>(bytes.size());
    if (size < 2 || bytes[0] != 0x01 || bytes[1] != 0x00) {
        doc.damage = Problem{"not a document: it does not begin with the leading word 01 00"};
        return;
    }
    uint32_t pos = 2;
    while (pos < size) {
        if (pos % 2 != 0) {
            if (bytes[pos] != PadByte) {
                doc.damage = Problem{"a record would start at odd offset " + std::to_string(pos) +
                                     " without the '?' pad byte before it (found byte " +
                                     std::to_string(bytes[pos]) + ")"};
                return;
            }
            ++pos;
            if (pos == size) {
                doc.damage = Problem{"the document ends after the pad byte " + At(pos - 1) +
                                     ": the record after it is missing (truncated file)"};
                return;
            }
        }
        if (size - pos < RecordPrefixSize) {
            doc.damage = Problem{"truncated record prefix " + At(pos) + ": only " +
                                 std::to_string(size - pos) + " of 6 bytes remain"};
            return;
        }
        Record r{pos, Get16(bytes, pos), Get32(bytes, pos + 2)};
        if (r.length < RecordPrefixSize) {
            doc.damage = Problem{Named(r) + " has length " + std::to_string(r.length) +
                                 ", less than its own 6-byte prefix"};
            return;
        }
        if (r.length > size - pos) {
            doc.damage = Problem{Named(r) + " is truncated: its length is " + std::to_string(r.length) +
                                 " but only " + std::to_string(size - pos) + " bytes remain"};
            return;
        }
        doc.records.push_back(r);
        pos += r.length;
    }
}

// ---- Grouping records into images --------------------------------------

// Where an image's records have got to; each record kind may only follow
// the ones before it in this order.
enum class Stage { Graphic, Header, Pixels, ColorTable, Directory };

struct DirectoryEntry {
    uint32_t offset, length;
    uint16_t firstRow, rows;
    uint32_t bytesPerRow, crc;
};

class ImageAssembler {
public:
    explicit ImageAssembler(Document& doc) : doc_(doc), bytes_(doc.bytes) {}

    void Add(const Record& r) {
        if (r.signature == SignatureGraphic) {
            Finish();
            StartImage(r);
            return;
        }
        if (!open_) {
            if (!doc_.damage)
                doc_.damage = Problem{Named(r) + " belongs to no image: no GraphicRecord comes before it"};
            return;
        }
        switch (r.signature) {
        case SignatureBitmapHeader: AddHeader(r); break;
        case SignaturePixels: AddPixels(r); break;
        case SignatureColorTable: AddColorTable(r); break;
        case SignatureBandDirectory: AddDirectory(r); break;
        default:
            Fail("unknown record signature " + std::to_string(r.signature) + " " + At(r.offset));
        }
    }

    void Finish() {
        if (!open_) return;
        CheckImage();
        doc_.images.push_back(std::move(image_));
        image_ = Image{};
        directory_.clear();
        open_ = false;
    }

private:
    void Fail(std::string message) {
        if (!image_.problem) image_.problem = Problem{std::move(message)};
    }

    // Moves the image on to stage; false (with a problem) if the record
    // comes out of order.
    bool Advance(const Record& r, Stage stage, bool repeatable) {
        bool inOrder = stage > stage_ || (stage == stage_ && repeatable);
        // Pixels and tables mean nothing without the header that sizes them.
        if (stage != Stage::Header && stage_ == Stage::Graphic) inOrder = false;
        if (!inOrder) {
            Fail(Named(r) + " is out of order in the image whose GraphicRecord is " +
                 At(image_.graphicOffset));
            return false;
        }
        stage_ = stage;
        return true;
    }

    void StartImage(const Record& r) {
        open_ = true;
        stage_ = Stage::Graphic;
        image_.graphicOffset = r.offset;
        if (r.length != GraphicRecordSize)
            Fail(Named(r) + " has length " + std::to_string(r.length) + " instead of 28");
    }

    void AddHeader(const Record& r) {
        if (!Advance(r, Stage::Header, false)) return;
        if (r.length != BitmapHeaderSize) {
            Fail(Named(r) + " has length " + std::to_string(r.length) + " instead of 38");
            return;
        }
        const auto b = bytes_.subspan(r.offset, r.length);
        image_.headerOffset = r.offset;
        BitmapHeader& h = image_.header;
        h.width = Get16(b, 22);
        h.height = Get16(b, 24);
        h.bitsPerPixel = Get16(b, 26);
        h.samplesPerPixel = Get16(b, 28);
        h.bitsPerSample = Get16(b, 30);
        h.conversionCount = Get16(b, 32);
        h.colorCount = Get16(b, 34);
        h.secondaryCount = Get16(b, 36);
        image_.format = FormatOf(h);
    }

    static PixelFormat FormatOf(const BitmapHeader& h) {
        if (h.bitsPerPixel == 1 && h.samplesPerPixel == 1 && h.bitsPerSample == 1) return PixelFormat::Bilevel;
        if (h.bitsPerPixel == 8 && h.samplesPerPixel == 1 && h.bitsPerSample == 8) return PixelFormat::Indexed;
        if (h.bitsPerPixel == 16 && h.samplesPerPixel == 3 && h.bitsPerSample == 5) return PixelFormat::Rgb555;
        return PixelFormat::Unknown;
    }

    void AddPixels(const Record& r) {
        if (!Advance(r, Stage::Pixels, true)) return;
        if (r.length < PixelRecordPrefixSize) {
            Fail(Named(r) + " has length " + std::to_string(r.length) + ", less than its 14-byte prefix");
            return;
        }
        const auto b = bytes_.subspan(r.offset, r.length);
        Band band;
        band.offset = r.offset;
        band.length = r.length;
        band.firstRow = Get16(b, 6);
        band.rows = Get16(b, 8);
        band.bytesPerRow = Get32(b, 10);
        // 64-bit: rows times bytes per row can pass 32 bits in a damaged record.
        const uint64_t pixelBytes = uint64_t{band.rows} * band.bytesPerRow;
        if (pixelBytes != r.length - PixelRecordPrefixSize) {
            Fail(Named(r) + " holds " + std::to_string(r.length - PixelRecordPrefixSize) +
                 " pixel bytes but says " + std::to_string(band.rows) + " rows of " +
                 std::to_string(band.bytesPerRow) + " bytes");
            return;
        }
        band.crc = Crc32(b.subspan(PixelRecordPrefixSize));
        image_.bands.push_back(band);
    }

    void AddColorTable(const Record& r) {
        if (!Advance(r, Stage::ColorTable, false)) return;
        if ((r.length - RecordPrefixSize) % 3 != 0) {
            Fail(Named(r) + " has length " + std::to_string(r.length) + ", not 6 plus 3 bytes per colour");
            return;
        }
        const auto entries = bytes_.subspan(r.offset + RecordPrefixSize, r.length - RecordPrefixSize);
        image_.colorTableOffset = r.offset;
        image_.colorTable.assign(entries.begin(), entries.end());
    }

    void AddDirectory(const Record& r) {
        if (!Advance(r, Stage::Directory, false)) return;
        if ((r.length - RecordPrefixSize) % BandEntrySize != 0) {
            Fail(Named(r) + " has length " + std::to_string(r.length) + ", not 6 plus 24 bytes per band");
            return;
        }
        image_.directoryOffset = r.offset;
        const uint32_t count = (r.length - RecordPrefixSize) / BandEntrySize;
        for (uint32_t i = 0; i < count; ++i) {
            const auto e = bytes_.subspan(r.offset + RecordPrefixSize + i * BandEntrySize, BandEntrySize);
            directory_.push_back({Get32(e, 0), Get32(e, 4), Get16(e, 8), Get16(e, 10), Get32(e, 12), Get32(e, 16)});
        }
    }

    // ---- Consistency of a complete image ----

    void CheckImage() {
        const std::string where = "the image whose GraphicRecord is " + At(image_.graphicOffset);
        if (!image_.headerOffset) {
            Fail(where + " has no BitmapHeaderRecord");
            return;
        }
        const BitmapHeader& h = image_.header;
        if (image_.format == PixelFormat::Unknown)
            Fail("BitmapHeaderRecord " + At(*image_.headerOffset) + " has an unknown pixel format (bits per pixel " +
                 std::to_string(h.bitsPerPixel) + ", samples per pixel " + std::to_string(h.samplesPerPixel) +
                 ", bits per sample " + std::to_string(h.bitsPerSample) + ")");
        if (image_.bands.size() != h.conversionCount)
            Fail("BitmapHeaderRecord " + At(*image_.headerOffset) + " counts " + std::to_string(h.conversionCount) +
                 " pixel records but " + where + " has " + std::to_string(image_.bands.size()));
        CheckBands();
        CheckColorTable();
        CheckDirectory();
    }

    void CheckBands() {
        const BitmapHeader& h = image_.header;
        const uint64_t rowBytes = BytesPerRow(image_.format, h.width);
        uint32_t nextRow = 0;
        for (size_t i = 0; i < image_.bands.size(); ++i) {
            const Band& band = image_.bands[i];
            const std::string name = "band " + std::to_string(i + 1) + " (PixelRecord " + At(band.offset) + ")";
            if (image_.format != PixelFormat::Unknown && band.bytesPerRow != rowBytes)
                Fail(name + " has " + std::to_string(band.bytesPerRow) + " bytes per row; a row of " +
                     std::to_string(h.width) + " pixels in this format takes " + std::to_string(rowBytes));
            if (band.rows == 0) Fail(name + " holds no rows");
            if (band.firstRow != nextRow)
                Fail(name + " starts at row " + std::to_string(band.firstRow) + " where row " +
                     std::to_string(nextRow) + " was expected");
            nextRow = band.firstRow + uint32_t{band.rows};
        }
        if (nextRow != h.height)
            Fail("the bands of the image whose GraphicRecord is " + At(image_.graphicOffset) + " cover " +
                 std::to_string(nextRow) + " rows but the image has " + std::to_string(h.height));
    }

    void CheckColorTable() {
        const BitmapHeader& h = image_.header;
        const size_t entries = image_.colorTable.size() / 3;
        if (h.colorCount != 0 && !image_.colorTableOffset)
            Fail("BitmapHeaderRecord " + At(*image_.headerOffset) + " counts " + std::to_string(h.colorCount) +
                 " colours but the image has no ColorTableRecord");
        if (image_.colorTableOffset && entries != h.colorCount)
            Fail("ColorTableRecord " + At(*image_.colorTableOffset) + " holds " + std::to_string(entries) +
                 " colours but the header counts " + std::to_string(h.colorCount));
        const bool fits = (image_.format == PixelFormat::Bilevel && h.colorCount == 2) ||
                          (image_.format == PixelFormat::Indexed && h.colorCount >= 1 && h.colorCount <= 256) ||
                          (image_.format == PixelFormat::Rgb555 && h.colorCount == 0) ||
                          image_.format == PixelFormat::Unknown;
        if (!fits)
            Fail("BitmapHeaderRecord " + At(*image_.headerOffset) + " counts " + std::to_string(h.colorCount) +
                 " colours, which does not fit its " + PixelFormatName(image_.format) + " pixels");
    }

    void CheckDirectory() {
        const BitmapHeader& h = image_.header;
        if (h.secondaryCount == 0) {
            if (image_.directoryOffset)
                Fail("SecondaryTableRecord " + At(*image_.directoryOffset) +
                     " is present but the header counts no entries");
            return;
        }
        if (!image_.directoryOffset) {
            Fail("BitmapHeaderRecord " + At(*image_.headerOffset) + " counts " + std::to_string(h.secondaryCount) +
                 " band directory entries but the image has no SecondaryTableRecord");
            return;
        }
        const std::string dir = "SecondaryTableRecord " + At(*image_.directoryOffset);
        if (directory_.size() != h.secondaryCount || directory_.size() != image_.bands.size()) {
            Fail(dir + " lists " + std::to_string(directory_.size()) + " bands; the header counts " +
                 std::to_string(h.secondaryCount) + " and the image has " + std::to_string(image_.bands.size()));
            return;
        }
        for (size_t i = 0; i < directory_.size(); ++i) {
            const DirectoryEntry& e = directory_[i];
            Band& band = image_.bands[i];
            if (e.offset != band.offset || e.length != band.length || e.firstRow != band.firstRow ||
                e.rows != band.rows || e.bytesPerRow != band.bytesPerRow) {
                Fail(dir + ": entry " + std::to_string(i + 1) + " says offset " + std::to_string(e.offset) +
                     ", length " + std::to_string(e.length) + ", rows " + std::to_string(e.firstRow) + "+" +
                     std::to_string(e.rows) + " but band " + std::to_string(i + 1) + " is the PixelRecord " +
                     At(band.offset) + ", length " + std::to_string(band.length) + ", rows " +
                     std::to_string(band.firstRow) + "+" + std::to_string(band.rows));
                continue;
            }
            band.hasDirectoryEntry = true;
            band.directoryCrc = e.crc;
        }
    }

    Document& doc_;
    std::span<const uint8_t> bytes_;
    bool open_ = false;
    Stage stage_ = Stage::Graphic;
    Image image_;
    std::vector<DirectoryEntry> directory_;
};

}  // namespace

const char* RecordName(uint16_t signature) {
    switch (signature) {
    case SignatureGraphic: return "GraphicRecord";
    case SignatureBitmapHeader: return "BitmapHeaderRecord";
    case SignaturePixels: return "PixelRecord";
    case SignatureColorTable: return "ColorTableRecord";
    case SignatureBandDirectory: return "SecondaryTableRecord";
    default: return "UnknownRecord";
    }
}

const char* PixelFormatName(PixelFormat format) {
    switch (format) {
    case PixelFormat::Bilevel: return "bilevel";
    case PixelFormat::Indexed: return "indexed";
    case PixelFormat::Rgb555: return "rgb555";
    case PixelFormat::Unknown: break;
    }
    return "unknown";
}

uint64_t BytesPerRow(PixelFormat format, uint16_t width) {
    switch (format) {
    case PixelFormat::Bilevel: return (uint64_t{width} + 7) / 8;
    case PixelFormat::Indexed: return width;
    case PixelFormat::Rgb555: return uint64_t{width} * 2;
    case PixelFormat::Unknown: break;
    }
    return 0;
}

Document ParseDocument(std::vector<uint8_t> bytes) {
    Document doc;
    doc.bytes = std::move(bytes);
    ReadRecordStream(doc);
    ImageAssembler assembler(doc);
    for (const Record& r : doc.records) assembler.Add(r);
    assembler.Finish();
    return doc;
}

Document ReadDocumentFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        Document doc;
        doc.damage = Problem{"cannot open " + path + ": " + std::strerror(errno)};
        return doc;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        Document doc;
        doc.damage = Problem{"cannot read " + path + ": " + std::strerror(readError)};
        return doc;
    }
    return ParseDocument(std::move(bytes));
}

}  // namespace document

/*
 * Reads a document in one forward pass, groups its records into images and checks that each image
 * agrees with itself. ReadStream takes records from a RecordStream, shows each to the visitor and
 * then gives it to ImageAssembler, which keeps one image open until the next GraphicRecord or the
 * end of the stream. Closing an image runs the checks that need all its records and hands it to
 * the visitor. Findings go to the visitor as they arise, and a false answer from Found or OnImage
 * sets summary.stopped, which ends the reading. Pixels are not kept: a band holds its position,
 * shape and CRC.
 */
#include "tools/document/document_reader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/document/crc32.h"
#include "tools/document/little_endian_reader.h"
#include "tools/document/record_stream.h"

namespace document {
namespace {

std::string At(uint64_t offset) { return "at offset " + std::to_string(offset); }

std::string Named(const Record& r) { return std::string(RecordName(r.signature)) + " " + At(r.offset); }

// Where an image's records have got to; each record kind may only follow
// the ones before it in this order.
enum class Stage { Graphic, Header, Pixels, ColorTable, Directory };

// A directory entry as stored, held back until CheckDirectory compares it with the band at the
// same position.
struct DirectoryEntry {
    uint32_t offset, length;
    uint16_t firstRow, rows;
    uint32_t bytesPerRow, crc;
};

// Groups records into images and checks each one as its records stream by.
class ImageAssembler {
public:
    ImageAssembler(RecordStream& stream, DocumentVisitor& visitor, ReadSummary& summary)
        : stream_(stream), visitor_(visitor), summary_(summary) {}

    // False once the visitor has stopped the reading.
    bool Add(const Record& r) {
        if (r.signature == GraphicRecordSignature) {
            // Images carry no end mark, so the next GraphicRecord is what closes the one before
            // it. This must come before StartImage, which overwrites image_.
            if (!Finish()) return false;
            StartImage(r);
            return !summary_.stopped;
        }
        if (!open_) return true;  // the record stream refuses a file that starts so
        // Moved on before the record is checked, so that end lies just past the last record given
        // to the image even when that record fails.
        image_.end = r.offset + r.length;
        switch (r.signature) {
        case BitmapHeaderSignature: AddHeader(r); break;
        case PixelRecordSignature: AddPixels(r); break;
        case ColorTableSignature: AddColorTable(r); break;
        case SecondaryTableSignature: AddDirectory(r); break;
        default: Fail(r.offset, "unknown record signature " + std::to_string(r.signature) + " " + At(r.offset));
        }
        return !summary_.stopped;
    }

    // The record stream broke off: the open image (if any) is incomplete.
    void StreamDamage(const Problem& damage) {
        summary_.damage = damage;
        // Damage right after an image's last record (a cut inside the next
        // GraphicRecord, say) leaves that image whole.
        if (open_ && !image_.problem && WouldPass()) {
            // WouldPass ran the checks silently; Finish runs them again for real and delivers the
            // image. The damage is then reported without an image number, because it belongs to
            // none.
            if (!Finish()) return;
            Report(Finding{damage.offset, std::nullopt, damage.message});
            return;
        }
        if (open_) {
            if (!image_.problem) image_.problem = damage;
            // Reported directly and not through Fail, which would swallow the stream damage if the
            // image already had a problem.
            Report(Finding{damage.offset, index_, damage.message});
            // Makes Finish skip CheckImage: its counts would only complain of records that the
            // break kept from being read.
            incomplete_ = true;
        } else {
            Report(Finding{damage.offset, std::nullopt, damage.message});
        }
    }

    // Ends the open image; false once the visitor has stopped the reading.
    bool Finish() {
        if (!open_) return !summary_.stopped;
        // CheckImage can itself stop the reading through Report. The image then still counts in
        // summary_.images but is not given to OnImage.
        if (!incomplete_) CheckImage();
        open_ = false;
        ++summary_.images;
        if (!summary_.stopped && !visitor_.OnImage(index_, image_)) summary_.stopped = true;
        // Counts from 0 and moves on only after OnImage, so findings made while closing an image
        // still carry its own number.
        ++index_;
        return !summary_.stopped;
    }

private:
    void Report(const Finding& f) {
        ++summary_.findings;
        // The first finding is kept here whatever the visitor does with it. After a stop, further
        // findings are still counted but no longer shown to the visitor.
        if (!summary_.first) summary_.first = f;
        if (!summary_.stopped && !visitor_.Found(f)) summary_.stopped = true;
    }

    // Whether the open image, as its records stand, is complete.
    bool WouldPass() {
        // While probing_ is set, Fail and FailAlways only raise probeFailed_, so this trial run
        // neither reports anything nor sets image_.problem. It must be cleared again before a real
        // check, or findings would vanish.
        probing_ = true;
        probeFailed_ = false;
        CheckImage();
        probing_ = false;
        return !probeFailed_;
    }

    // The image's first inconsistency; later ones would mostly restate it.
    void Fail(uint64_t offset, std::string message) {
        if (probing_) {
            probeFailed_ = true;
            return;
        }
        if (image_.problem) return;
        image_.problem = Problem{offset, message};
        Report(Finding{offset, index_, std::move(message)});
    }

    // Damage a listing shows however many there are: each damaged band.
    void FailAlways(uint64_t offset, std::string message) {
        if (probing_) {
            probeFailed_ = true;
            return;
        }
        if (!image_.problem) image_.problem = Problem{offset, message};
        Report(Finding{offset, index_, std::move(message)});
    }

    // Moves the image on to stage; false (with a problem) if the record
    // comes out of order.
    bool Advance(const Record& r, Stage stage, bool repeatable) {
        // Stages may be skipped but not revisited: a ColorTableRecord straight after the header
        // passes here, and CheckImage later finds the bands missing. A second header is refused
        // because its stage equals the current one and is not repeatable, while pixel records may
        // repeat. A refused record leaves stage_ where it was.
        bool inOrder = stage > stage_ || (stage == stage_ && repeatable);
        // Pixels and tables mean nothing without the header that sizes them.
        if (stage != Stage::Header && stage_ == Stage::Graphic) inOrder = false;
        if (!inOrder) {
            Fail(r.offset,
                 Named(r) + " is out of order in the image whose GraphicRecord is " + At(image_.graphicOffset));
            return false;
        }
        stage_ = stage;
        return true;
    }

    void StartImage(const Record& r) {
        open_ = true;
        incomplete_ = false;
        stage_ = Stage::Graphic;
        // A fresh Image drops the bands, offsets and problem of the last one. The directory
        // entries and the noted index live outside it and need their own reset, or they would be
        // checked against the new image.
        image_ = Image{};
        image_.graphicOffset = r.offset;
        image_.end = r.offset + r.length;
        directory_.clear();
        badIndex_.reset();
        // The image is already open at this point, so a GraphicRecord of the wrong length still
        // gathers the records after it, and the finding carries the image's number.
        if (r.length != GraphicRecordLength)
            Fail(r.offset, Named(r) + " has length " + std::to_string(r.length) + " instead of 28");
    }

    void AddHeader(const Record& r) {
        if (!Advance(r, Stage::Header, false)) return;
        if (r.length != BitmapHeaderLength) {
            Fail(r.offset, Named(r) + " has length " + std::to_string(r.length) + " instead of 38");
            return;
        }
        std::array<uint8_t, BitmapHeaderLength> b{};
        // A failed body read makes no finding here; ReadStream asks the stream for its damage once
        // the loop is over. The same holds for the other Body calls.
        if (!stream_.Body(r, 0, b)) return;
        // Set only once the body has been read, because CheckImage takes a missing offset to mean
        // that the image has no usable header.
        image_.headerOffset = r.offset;
        BitmapHeader& h = image_.header;
        // The body was read from position 0, so these positions count from the start of the
        // record, its prefix included. The last field takes bytes 36 and 37, the end of the
        // 38-byte record.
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

    // All three values must match. Any other mix gives Unknown, which does not stop the reading:
    // CheckImage reports it, and the checks that depend on the format then leave it alone.
    static PixelFormat FormatOf(const BitmapHeader& h) {
        if (h.bitsPerPixel == 1 && h.samplesPerPixel == 1 && h.bitsPerSample == 1) return PixelFormat::Bilevel;
        if (h.bitsPerPixel == 8 && h.samplesPerPixel == 1 && h.bitsPerSample == 8) return PixelFormat::Indexed;
        if (h.bitsPerPixel == 16 && h.samplesPerPixel == 3 && h.bitsPerSample == 5) return PixelFormat::Rgb555;
        return PixelFormat::Unknown;
    }

    void AddPixels(const Record& r) {
        if (!Advance(r, Stage::Pixels, true)) return;
        // Must come before the subtractions below, which are unsigned: a length of 10 less 14
        // would wrap to a huge pixel count.
        if (r.length < PixelRecordPrefixSize) {
            Fail(r.offset, Named(r) + " has length " + std::to_string(r.length) + ", less than its 14-byte prefix");
            return;
        }
        // The header counts at most 65535 bands; keeping more would let a
        // hostile document grow the reader without bound.
        if (image_.bands.size() >= image_.header.conversionCount) {
            Fail(r.offset, Named(r) + " is one pixel record more than the " +
                               std::to_string(image_.header.conversionCount) + " that BitmapHeaderRecord " +
                               At(*image_.headerOffset) + " counts");
            return;
        }
        std::array<uint8_t, 8> b{};
        // Here positions count from after the 6-byte record prefix. These 8 bytes complete the 14
        // that stand before the pixels.
        if (!stream_.Body(r, RecordPrefixSize, b)) return;
        Band band;
        band.offset = r.offset;
        band.length = r.length;
        band.firstRow = Get16(b, 0);
        band.rows = Get16(b, 2);
        band.bytesPerRow = Get32(b, 4);
        // 64-bit: rows times bytes per row can pass 32 bits in a damaged record.
        const uint64_t pixelBytes = uint64_t{band.rows} * band.bytesPerRow;
        // For example, 10 rows of 25 bytes need a record length of 264, which is 250 plus 14. The
        // equality also means that a band with 0 bytes per row has no pixel bytes, so the scan
        // never reaches the divisions by bytesPerRow in NoteBadIndex.
        if (pixelBytes != r.length - PixelRecordPrefixSize) {
            Fail(r.offset, Named(r) + " holds " + std::to_string(r.length - PixelRecordPrefixSize) +
                               " pixel bytes but says " + std::to_string(band.rows) + " rows of " +
                               std::to_string(band.bytesPerRow) + " bytes");
            return;
        }
        if (!ScanPixels(r, band)) return;
        image_.bands.push_back(band);
    }

    // Computes the band's CRC-32 and, for indexed pixels, notes the first
    // index past the colour count, reading the pixels a chunk at a time.
    bool ScanPixels(const Record& r, Band& band) {
        const uint32_t total = r.length - PixelRecordPrefixSize;
        const bool indexed = image_.format == PixelFormat::Indexed;
        uint32_t crc = 0;
        for (uint32_t done = 0; done < total;) {
            // With the 16 KiB chunk, 40000 pixel bytes are read as 16384, 16384 and 7232. The CRC
            // is carried from piece to piece, so the result does not depend on how the band is
            // cut; a band without pixels keeps 0.
            const uint32_t n = std::min<uint32_t>(total - done, static_cast<uint32_t>(chunk_.size()));
            const std::span<uint8_t> piece(chunk_.data(), n);
            if (!stream_.Body(r, PixelRecordPrefixSize + done, piece)) return false;
            crc = Crc32Update(crc, piece);
            // One bad index is noted for the whole image, so once it is found the later pieces and
            // bands are spared the search.
            if (indexed && !badIndex_) NoteBadIndex(band, done, piece);
            done += n;
        }
        band.crc = crc;
        return true;
    }

    void NoteBadIndex(const Band& band, uint32_t done, std::span<const uint8_t> piece) {
        for (size_t i = 0; i < piece.size(); ++i) {
            // The colour table follows the pixels in the stream, so its size is not known yet and
            // the header's count has to serve. CheckColorTable later holds the two against each
            // other.
            if (piece[i] < image_.header.colorCount) continue;
            const uint64_t at = uint64_t{done} + i;
            // An indexed pixel is one byte, so the position in the band gives column and row
            // directly. With 100 bytes per row, byte 20 of the piece at 16384 is at 16404: column
            // 4, 164 rows below the band's first. The offset adds the 14 bytes before the pixels
            // to point into the file.
            badIndex_ = BadIndex{band.offset + PixelRecordPrefixSize + at, static_cast<uint32_t>(at % band.bytesPerRow),
                                 band.firstRow + static_cast<uint32_t>(at / band.bytesPerRow), piece[i]};
            return;
        }
    }

    void AddColorTable(const Record& r) {
        if (!Advance(r, Stage::ColorTable, false)) return;
        const uint32_t bytes = r.length - RecordPrefixSize;
        if (bytes % 3 != 0) {
            Fail(r.offset, Named(r) + " has length " + std::to_string(r.length) + ", not 6 plus 3 bytes per colour");
            return;
        }
        // Checked before the vector is made, so the length a record claims cannot ask for more
        // than 768 bytes.
        if (bytes / 3 > MaxColors) {
            Fail(r.offset,
                 Named(r) + " holds " + std::to_string(bytes / 3) + " colours; no pixel format has more than 256");
            return;
        }
        std::vector<uint8_t> entries(bytes);
        if (!stream_.Body(r, RecordPrefixSize, entries)) return;
        image_.colorTableOffset = r.offset;
        image_.colorTable = std::move(entries);
    }

    void AddDirectory(const Record& r) {
        if (!Advance(r, Stage::Directory, false)) return;
        if ((r.length - RecordPrefixSize) % SecondaryTableEntrySize != 0) {
            Fail(r.offset, Named(r) + " has length " + std::to_string(r.length) + ", not 6 plus 24 bytes per band");
            return;
        }
        // Set before the count is compared, so that CheckDirectory does not call a record absent
        // that is there but lists the wrong number of bands.
        image_.directoryOffset = r.offset;
        const uint32_t count = (r.length - RecordPrefixSize) / SecondaryTableEntrySize;
        const BitmapHeader& h = image_.header;
        // Both counts must agree before any entry is read. This keeps directory_ no longer than
        // the list of bands, and lets entry i be paired with band i.
        if (count != h.secondaryCount || count != image_.bands.size()) {
            Fail(r.offset, "SecondaryTableRecord " + At(r.offset) + " lists " + std::to_string(count) +
                               " bands; the header counts " + std::to_string(h.secondaryCount) + " and the image has " +
                               std::to_string(image_.bands.size()));
            directoryCounted_ = false;
            return;
        }
        directoryCounted_ = true;
        for (uint32_t i = 0; i < count; ++i) {
            std::array<uint8_t, SecondaryTableEntrySize> e{};
            if (!stream_.Body(r, RecordPrefixSize + i * SecondaryTableEntrySize, e)) return;
            // The fields take the first 20 bytes of the 24-byte entry; the last 4 are read but not
            // looked at.
            directory_.push_back({Get32(e, 0), Get32(e, 4), Get16(e, 8), Get16(e, 10), Get32(e, 12), Get32(e, 16)});
        }
    }

    // ---- Consistency of a complete image ----

    void CheckImage() {
        // The order of these checks decides what is reported, since Fail keeps only an image's
        // first problem: header and counts come first, then bands, colours and directory, and last
        // the pixel values. Damaged bands are the exception, as they go through FailAlways.
        const std::string where = "the image whose GraphicRecord is " + At(image_.graphicOffset);
        if (!image_.headerOffset) {
            Fail(image_.graphicOffset, where + " has no BitmapHeaderRecord");
            // The checks below read *image_.headerOffset, so they cannot run without a header.
            return;
        }
        const BitmapHeader& h = image_.header;
        const uint32_t header = *image_.headerOffset;
        if (image_.format == PixelFormat::Unknown)
            Fail(header, "BitmapHeaderRecord " + At(header) + " has an unknown pixel format (bits per pixel " +
                             std::to_string(h.bitsPerPixel) + ", samples per pixel " +
                             std::to_string(h.samplesPerPixel) + ", bits per sample " +
                             std::to_string(h.bitsPerSample) + ")");
        if (image_.bands.size() != h.conversionCount)
            Fail(header, "BitmapHeaderRecord " + At(header) + " counts " + std::to_string(h.conversionCount) +
                             " pixel records but " + where + " has " + std::to_string(image_.bands.size()));
        CheckBands();
        CheckColorTable();
        CheckDirectory();
        // Left until last because its column and row hold only if the band's row size was right.
        // By then a table that disagrees with the header's count has already been reported, and so
        // has a missing one.
        if (badIndex_ && image_.colorTableOffset)
            Fail(badIndex_->offset, "pixel " + std::to_string(badIndex_->x) + " of row " +
                                        std::to_string(badIndex_->row) + " has index " +
                                        std::to_string(badIndex_->value) + " but the colour table holds " +
                                        std::to_string(image_.colorTable.size() / 3) + " colours");
    }

    void CheckBands() {
        const BitmapHeader& h = image_.header;
        const uint64_t rowBytes = BytesPerRow(image_.format, h.width);
        // The bands must cover the image from the top without gap or overlap, in file order. Bands
        // of 64, 64 and 22 rows must start at rows 0, 64 and 128, and nextRow ends at 150, which
        // has to be the height.
        uint32_t nextRow = 0;
        for (size_t i = 0; i < image_.bands.size(); ++i) {
            const Band& band = image_.bands[i];
            const std::string name = "band " + std::to_string(i + 1) + " (PixelRecord " + At(band.offset) + ")";
            if (image_.format != PixelFormat::Unknown && band.bytesPerRow != rowBytes)
                Fail(band.offset, name + " has " + std::to_string(band.bytesPerRow) + " bytes per row; a row of " +
                                      std::to_string(h.width) + " pixels in this format takes " +
                                      std::to_string(rowBytes));
            if (band.rows == 0) Fail(band.offset, name + " holds no rows");
            if (band.firstRow != nextRow)
                Fail(band.offset, name + " starts at row " + std::to_string(band.firstRow) + " where row " +
                                      std::to_string(nextRow) + " was expected");
            // Follows what the band says of itself. The sum is 32 bits wide because two 16-bit
            // values can reach 131070; in 16 bits it could wrap round to a row that looks right.
            nextRow = band.firstRow + uint32_t{band.rows};
        }
        if (nextRow != h.height)
            Fail(*image_.headerOffset, "the bands of the image whose GraphicRecord is " + At(image_.graphicOffset) +
                                           " cover " + std::to_string(nextRow) + " rows but the image has " +
                                           std::to_string(h.height));
    }

    void CheckColorTable() {
        const BitmapHeader& h = image_.header;
        const uint32_t header = *image_.headerOffset;
        const size_t entries = image_.colorTable.size() / 3;
        // A count of 0 with no table is in order here; whether the format allows it is decided by
        // fits below.
        if (h.colorCount != 0 && !image_.colorTableOffset)
            Fail(header, "BitmapHeaderRecord " + At(header) + " counts " + std::to_string(h.colorCount) +
                             " colours but the image has no ColorTableRecord");
        if (image_.colorTableOffset && entries != h.colorCount)
            Fail(*image_.colorTableOffset, "ColorTableRecord " + At(*image_.colorTableOffset) + " holds " +
                                               std::to_string(entries) + " colours but the header counts " +
                                               std::to_string(h.colorCount));
        // Bilevel needs exactly 2 colours, indexed 1 to 256, and rgb555 none. Unknown passes
        // because CheckImage has already reported the format.
        const bool fits = (image_.format == PixelFormat::Bilevel && h.colorCount == 2) ||
                          (image_.format == PixelFormat::Indexed && h.colorCount >= 1 && h.colorCount <= MaxColors) ||
                          (image_.format == PixelFormat::Rgb555 && h.colorCount == 0) ||
                          image_.format == PixelFormat::Unknown;
        if (!fits)
            Fail(header, "BitmapHeaderRecord " + At(header) + " counts " + std::to_string(h.colorCount) +
                             " colours, which does not fit its " + PixelFormatName(image_.format) + " pixels");
    }

    void CheckDirectory() {
        const BitmapHeader& h = image_.header;
        // The directory is optional: a count of 0 means there is none. The bands then have no
        // stored CRC, and their pixel bytes are not checked against one.
        if (h.secondaryCount == 0) {
            if (image_.directoryOffset)
                Fail(*image_.directoryOffset, "SecondaryTableRecord " + At(*image_.directoryOffset) +
                                                  " is present but the header counts no entries");
            return;
        }
        if (!image_.directoryOffset) {
            Fail(*image_.headerOffset, "BitmapHeaderRecord " + At(*image_.headerOffset) + " counts " +
                                           std::to_string(h.secondaryCount) +
                                           " band directory entries but the image has no SecondaryTableRecord");
            return;
        }
        if (!directoryCounted_ || directory_.size() != image_.bands.size()) return;  // already a problem
        const std::string dir = "SecondaryTableRecord " + At(*image_.directoryOffset);
        for (size_t i = 0; i < directory_.size(); ++i) {
            const DirectoryEntry& e = directory_[i];
            Band& band = image_.bands[i];
            if (e.offset != band.offset || e.length != band.length || e.firstRow != band.firstRow ||
                e.rows != band.rows || e.bytesPerRow != band.bytesPerRow) {
                Fail(*image_.directoryOffset,
                     dir + ": entry " + std::to_string(i + 1) + " says offset " + std::to_string(e.offset) +
                         ", length " + std::to_string(e.length) + ", rows " + std::to_string(e.firstRow) + "+" +
                         std::to_string(e.rows) + " but band " + std::to_string(i + 1) + " is the PixelRecord " +
                         At(band.offset) + ", length " + std::to_string(band.length) + ", rows " +
                         std::to_string(band.firstRow) + "+" + std::to_string(band.rows));
                // An entry that describes some other place or shape says nothing about this band's
                // bytes, so its CRC is not compared.
                continue;
            }
            // Written into the image itself, so the visitor sees the stored CRC beside the one
            // ScanPixels computed. Both must be in place before CrcOk is asked.
            band.hasDirectoryEntry = true;
            band.directoryCrc = e.crc;
            if (!band.CrcOk()) FailAlways(band.offset, CrcMessage(i, band));
        }
    }

    static std::string CrcMessage(size_t i, const Band& band) {
        // The text comes to 74 characters and its terminator, since each CRC prints as exactly
        // eight hex digits. A longer wording has to stay within this size, or snprintf cuts it
        // off.
        char text[96];
        std::snprintf(text, sizeof text, "the band directory says CRC-32 0x%08X, the pixel bytes give 0x%08X",
                      static_cast<unsigned>(band.directoryCrc), static_cast<unsigned>(band.crc));
        return "band " + std::to_string(i + 1) + " (PixelRecord " + At(band.offset) + ") is damaged: " + text;
    }

    // Where the first index past the colour count lies: its offset in the file, its column and row
    // in the image, and the index itself. Kept from the scan until CheckImage.
    struct BadIndex {
        uint64_t offset;
        uint32_t x, row;
        uint8_t value;
    };

    RecordStream& stream_;
    DocumentVisitor& visitor_;
    ReadSummary& summary_;
    bool open_ = false;
    bool incomplete_ = false;
    bool probing_ = false;
    bool probeFailed_ = false;
    size_t index_ = 0;
    Stage stage_ = Stage::Graphic;
    Image image_;
    std::vector<DirectoryEntry> directory_;
    // Whether the directory's count agreed with the header and the bands. It needs no reset in
    // StartImage: it is read only when directoryOffset is set, and AddDirectory then writes it as
    // well.
    bool directoryCounted_ = false;
    std::optional<BadIndex> badIndex_;
    // Shared by the scans of all bands, so memory does not grow with the size of a band.
    std::array<uint8_t, 16 * 1024> chunk_{};
};

// Counts records and images; reports only stream damage.
ReadSummary ReadStream(ByteSource& source, DocumentVisitor& visitor, bool assemble,
                       uint32_t from = DocumentLeadingWordSize) {
    ReadSummary summary;
    summary.size = source.Size();
    RecordStream stream(source);
    ImageAssembler images(stream, visitor, summary);
    if (stream.Start()) {
        stream.SkipTo(from);
        while (auto r = stream.Next()) {
            ++summary.records;
            // Comes before Add, so the visitor knows a record before it hears of any finding about
            // it.
            visitor.OnRecord(*r);
            if (assemble) {
                if (!images.Add(*r)) break;
            } else if (r->signature == GraphicRecordSignature) {
                // Without assembling, an image is simply a GraphicRecord, whether or not the
                // records after it are complete.
                ++summary.images;
            }
        }
    }
    // Reached in both modes. When records are not assembled no image is ever open, so the damage
    // is reported without an image number.
    if (stream.Damage() && !summary.damage && !summary.stopped) images.StreamDamage(*stream.Damage());
    // No GraphicRecord follows the last image, so it is closed here. If StreamDamage has already
    // closed it, this does nothing.
    if (assemble && !summary.stopped) (void)images.Finish();
    return summary;
}

}  // namespace

const char* RecordName(uint16_t signature) {
    switch (signature) {
    case GraphicRecordSignature: return "GraphicRecord";
    case BitmapHeaderSignature: return "BitmapHeaderRecord";
    case PixelRecordSignature: return "PixelRecord";
    case ColorTableSignature: return "ColorTableRecord";
    case SecondaryTableSignature: return "SecondaryTableRecord";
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

// Rows have no padding beyond the last byte: a bilevel row of 20 pixels takes (20 + 7) / 8 = 3
// bytes, an rgb555 row of 20 takes 40. Unknown gives 0, which CheckBands does not compare with
// anything.
uint64_t BytesPerRow(PixelFormat format, uint16_t width) {
    switch (format) {
    case PixelFormat::Bilevel: return (uint64_t{width} + 7) / 8;
    case PixelFormat::Indexed: return width;
    case PixelFormat::Rgb555: return uint64_t{width} * 2;
    case PixelFormat::Unknown: break;
    }
    return 0;
}

std::string Described(const Finding& f) {
    // A finding without an image is about the document as a whole. Image numbers count from 0
    // inside the reader and from 1 in messages, so index 0 reads "image 1: ...".
    if (!f.image) return f.message;
    return "image " + std::to_string(*f.image + 1) + ": " + f.message;
}

ReadSummary ReadDocument(ByteSource& source, DocumentVisitor& visitor) { return ReadStream(source, visitor, true); }

ReadSummary ReadDocumentFrom(ByteSource& source, uint32_t from, DocumentVisitor& visitor) {
    return ReadStream(source, visitor, true, from);
}

ReadSummary ReadRecords(ByteSource& source, DocumentVisitor& visitor) { return ReadStream(source, visitor, false); }

namespace {

class Collector final : public DocumentVisitor {
public:
    explicit Collector(Document& doc) : doc_(doc) {}
    void OnRecord(const Record& r) override { doc_.records.push_back(r); }
    bool OnImage(size_t, const Image& image) override {
        doc_.images.push_back(image);
        return true;
    }

private:
    Document& doc_;
};

}  // namespace

Document ParseDocument(std::vector<uint8_t> bytes) {
    Document doc;
    // The bytes must be in doc before the source is made, because MemorySource keeps a view of
    // them and not a copy. They must not change while the document is being read.
    doc.bytes = std::move(bytes);
    MemorySource source(doc.bytes);
    Collector collector(doc);
    // Only damage to the record stream ends up here. An inconsistency inside an image stays in
    // that image's own problem.
    doc.damage = ReadDocument(source, collector).damage;
    return doc;
}

Document ReadDocumentFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // Failures come back as a Document without records or images whose damage gives the reason
        // at offset 0, so a caller handles them like a damaged file.
        Document doc;
        doc.damage = Problem{0, "cannot open " + path + ": " + std::strerror(errno)};
        return doc;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; ferror tells the two apart, so
    // that a file read in part is not parsed as a short one.
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        Document doc;
        doc.damage = Problem{0, "cannot read " + path + ": " + std::strerror(readError)};
        return doc;
    }
    return ParseDocument(std::move(bytes));
}

}  // namespace document

// Documents built byte by byte in a test, record by record, following the
// even-offset rule, so that each test can damage exactly one thing.
#ifndef TESTS_TOOLS_DOCUMENT_BYTES_H
#define TESTS_TOOLS_DOCUMENT_BYTES_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/document/crc32.h"

namespace testsupport {

// Header() writes these fields in declaration order. Image() overwrites conversionCount,
// colorCount and secondaryCount, so values set there by a caller only matter when calling Header()
// directly.
struct HeaderFields {
    uint16_t width, height, bitsPerPixel, samplesPerPixel, bitsPerSample, conversionCount, colorCount, secondaryCount;
};

class DocumentBytes {
public:
    // The two starting bytes put the first record at offset 2, which is already even.
    DocumentBytes() : bytes_{0x01, 0x00} {}

    // Appends a record (pad byte first where the offset would be odd);
    // returns its offset.
    uint32_t Record(uint16_t signature, const std::vector<uint8_t>& body) {
        // The pad byte belongs to no record: the length field of the record before it does not
        // count it, and the returned offset points past it.
        if (bytes_.size() % 2 != 0) bytes_.push_back('?');
        const auto offset = static_cast<uint32_t>(bytes_.size());
        Put16(bytes_, signature);
        // The stored length includes the 6 bytes of signature and length themselves, so Graphic(),
        // with a 22-byte body, stores 28.
        Put32(bytes_, static_cast<uint32_t>(6 + body.size()));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        return offset;
    }

    uint32_t Graphic() { return Record(153, std::vector<uint8_t>(22, 0)); }

    uint32_t Header(const HeaderFields& h) {
        // Sixteen zero bytes come before the eight 16-bit fields, giving a 32-byte body and a
        // stored length of 38.
        std::vector<uint8_t> body(16, 0);
        for (uint16_t v : {h.width, h.height, h.bitsPerPixel, h.samplesPerPixel, h.bitsPerSample, h.conversionCount,
                           h.colorCount, h.secondaryCount})
            Put16(body, v);
        return Record(149, body);
    }

    uint32_t Pixels(uint16_t firstRow, uint16_t rows, uint32_t bytesPerRow, const std::vector<uint8_t>& pixels) {
        std::vector<uint8_t> body;
        Put16(body, firstRow);
        Put16(body, rows);
        Put32(body, bytesPerRow);
        body.insert(body.end(), pixels.begin(), pixels.end());
        return Record(150, body);
    }

    uint32_t ColorTable(const std::vector<uint8_t>& rgb) { return Record(151, rgb); }

    struct Entry {
        uint32_t offset, length;
        uint16_t firstRow, rows;
        uint32_t bytesPerRow, crc;
    };
    // Each entry takes 24 bytes, the last four always zero. Values are written as given, so a test
    // can pass an offset, length or checksum that disagrees with the records.
    uint32_t Directory(const std::vector<Entry>& entries) {
        std::vector<uint8_t> body;
        for (const Entry& e : entries) {
            Put32(body, e.offset);
            Put32(body, e.length);
            Put16(body, e.firstRow);
            Put16(body, e.rows);
            Put32(body, e.bytesPerRow);
            Put32(body, e.crc);
            Put32(body, 0);
        }
        return Record(152, body);
    }

    // A whole image as the import writes it: graphic record, header, one
    // pixel record per rowsPerBand rows, colour table, band directory.
    void Image(HeaderFields h, uint32_t bytesPerRow, const std::vector<uint8_t>& pixels,
               const std::vector<uint8_t>& palette, uint16_t rowsPerBand) {
        // Rounds up so a partial last band counts: 5 rows at 2 per band give (5 + 1) / 2 = 3.
        // rowsPerBand must not be zero unless the height is.
        const uint16_t bands = h.height == 0 ? 0 : static_cast<uint16_t>((h.height + rowsPerBand - 1) / rowsPerBand);
        h.conversionCount = bands;
        h.secondaryCount = bands;
        h.colorCount = static_cast<uint16_t>(palette.size() / 3);
        Graphic();
        Header(h);
        std::vector<Entry> entries;
        for (uint16_t first = 0; first < h.height; first = static_cast<uint16_t>(first + rowsPerBand)) {
            // The last band may be shorter: 5 rows at 2 per band give 2, 2 and 1. pixels must hold
            // at least height * bytesPerRow bytes.
            const auto rows = static_cast<uint16_t>(std::min<int>(rowsPerBand, h.height - first));
            const std::vector<uint8_t> band(pixels.begin() + first * bytesPerRow,
                                            pixels.begin() + (first + rows) * bytesPerRow);
            const uint32_t offset = Pixels(first, rows, bytesPerRow, band);
            // The 14 is the 6-byte record header plus the 8 bytes Pixels() puts before the data.
            // The checksum covers the pixel bytes alone.
            entries.push_back(
                {offset, static_cast<uint32_t>(14 + band.size()), first, rows, bytesPerRow, document::Crc32(band)});
        }
        if (!palette.empty()) ColorTable(palette);
        // Comes after the pixel records because their offsets are known only once they are
        // appended.
        if (bands != 0) Directory(entries);
    }

    // Gives write access to the buffer itself; lengths and checksums already stored are not
    // recomputed after an edit.
    std::vector<uint8_t>& Bytes() { return bytes_; }

    // Low byte first: 0x0102 is stored as 02 01.
    static void Put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace testsupport

#endif

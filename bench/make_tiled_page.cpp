// make_tiled_page IN OUT COLUMNS ROWS: decodes the bilevel page IN with
// libtiff and writes OUT, the page tiled COLUMNS x ROWS times, as one
// compression-2 image (CCITT Modified Huffman, TIFF 6.0 section 10) in
// strips of 64 rows.  Used by bench/compare.sh for a very large real page.
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Holds the decoded page between the two halves of the program: ReadPage fills it completely
// before WriteTiled opens the output. Each row is packed into (width + 7) / 8 bytes, and
// photometric travels with the bits, so they are copied without inversion whichever value means
// black.
struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    std::vector<std::vector<uint8_t>> rows;  // one bit per pixel, most significant first
};

bool ReadPage(const char* path, Page& page) {
    TIFF* in = TIFFOpen(path, "r");
    if (in == nullptr) return false;
    uint16_t bits = 0;
    uint16_t samples = 1;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &page.height);
    // An absent tag yields the TIFF default of 1 here, so a bilevel file that omits it is still
    // accepted.
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &page.photometric);
    // The size must match because TIFFReadScanline fills a buffer of exactly this length: a width
    // of 10 gives 2 bytes.
    bool ok = bits == 1 && samples == 1 && TIFFScanlineSize(in) == static_cast<tmsize_t>((page.width + 7) / 8);
    for (uint32_t y = 0; ok && y < page.height; ++y) {
        page.rows.emplace_back((page.width + 7) / 8);
        ok = TIFFReadScanline(in, page.rows.back().data(), y, 0) == 1;
    }
    TIFFClose(in);
    return ok;
}

// Can only set bits, never clear them, so the caller must zero the row first. For x = 10 it ORs
// 0x20 into byte 1.
void PutBit(std::vector<uint8_t>& row, uint32_t x, bool set) {
    if (set) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
}

bool WriteTiled(const char* path, const Page& page, uint32_t columns, uint32_t rows) {
    const uint32_t width = page.width * columns;
    const uint32_t height = page.height * rows;
    // Checked before the output is opened, since mode "w" would truncate an existing file. A page
    // 2480 wide fits 26 times (64480) but not 27 (66960).
    if (width > 0xFFFF || height > 0xFFFF) {
        std::fprintf(stderr, "make_tiled_page: %u x %u is more than 65535 pixels a side\n", width, height);
        return false;
    }
    TIFF* out = TIFFOpen(path, "w");
    if (out == nullptr) return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row((width + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        const std::vector<uint8_t>& source = page.rows[y % page.height];
        std::fill(row.begin(), row.end(), 0);
        // Goes bit by bit because a copy may start inside a byte. With a page 10 wide, x = 23
        // reads source pixel 3, bit 4 of byte 0, and lands in the lowest bit of output byte 2.
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t sx = x % page.width;
            PutBit(row, x, (source[sx >> 3] >> (7 - (sx & 7)) & 1u) != 0);
        }
        ok = TIFFWriteScanline(out, row.data(), y, 0) == 1;
    }
    TIFFClose(out);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_tiled_page IN OUT COLUMNS ROWS\n");
        return 2;
    }
    const long columns = std::strtol(argv[3], nullptr, 10);
    const long rows = std::strtol(argv[4], nullptr, 10);
    // Text without a number parses as 0 and is refused here too; the bounds also keep the later
    // casts to uint32_t lossless.
    if (columns < 1 || rows < 1 || columns > 64 || rows > 64) {
        std::fprintf(stderr, "make_tiled_page: COLUMNS and ROWS are 1 to 64\n");
        return 2;
    }
    Page page;
    if (!ReadPage(argv[1], page)) {
        std::fprintf(stderr, "make_tiled_page: cannot read a bilevel page from %s\n", argv[1]);
        return 1;
    }
    if (!WriteTiled(argv[2], page, static_cast<uint32_t>(columns), static_cast<uint32_t>(rows))) {
        std::fprintf(stderr, "make_tiled_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

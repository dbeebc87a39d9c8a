#include "tools/convert/page_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tiffconvert {
namespace {

// Packed rows as libtiff decodes them (samples in this machine's byte
// order, bits most significant first whatever the file's FillOrder).
class PackedRows {
public:
    PackedRows(TIFF* tif, const PageFacts& facts, const LibtiffMessages& messages)
        : tif_(tif), facts_(facts), messages_(messages) {
        rowBytes_ = static_cast<size_t>(TIFFScanlineSize64(tif));
        if (facts.tiled) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength_);
            tileRowBytes_ = static_cast<size_t>(TIFFTileRowSize64(tif));
            tile_.resize(static_cast<size_t>(TIFFTileSize64(tif)));
            band_.resize(rowBytes_ * tileLength_);
        } else {
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            const uint32_t rows = std::min(rowsPerStrip, facts.height);
            const uint64_t stripBytes = uint64_t{rows} * rowBytes_;
            // Only where libtiff's strip is exactly those rows (so not for
            // subsampled YCbCr, whose strips libtiff sizes otherwise).
            if (rows > 1 && stripBytes <= StripReadBytes && TIFFStripSize64(tif) == stripBytes) stripRows_ = rows;
            band_.resize(rowBytes_ * stripRows_);
        }
    }

    // TIFF 6.0 makes TileWidth a multiple of 16, so that the tiles of a row
    // meet at byte boundaries; libtiff reads other widths too, and those
    // are refused here rather than pieced together at the wrong bits.
    [[nodiscard]] bool Usable() const {
        if (rowBytes_ == 0) return false;
        if (!facts_.tiled) return true;
        const unsigned pixelBits =
            facts_.bitsPerSample * (facts_.planar == PLANARCONFIG_CONTIG ? facts_.samplesPerPixel : 1u);
        return tileWidth_ != 0 && tileLength_ != 0 && uint64_t{tileWidth_} * pixelBits == uint64_t{tileRowBytes_} * 8;
    }

    // The bytes of the next row, or null when libtiff failed.
    const uint8_t* Next() {
        if (!facts_.tiled && stripRows_ == 1) {
            if (!messages_.Usable(TIFFReadScanline(tif_, band_.data(), row_, 0) == 1)) return nullptr;
            ++row_;
            return band_.data();
        }
        const uint32_t bandRows = facts_.tiled ? tileLength_ : stripRows_;
        if (row_ % bandRows == 0 && !(facts_.tiled ? ReadTileRow() : ReadStrip())) return nullptr;
        const uint8_t* result = band_.data() + static_cast<size_t>(row_ % bandRows) * rowBytes_;
        ++row_;
        return result;
    }

private:
    // Decodes the strip that begins at row_ into band_.
    bool ReadStrip() {
        const uint32_t rows = std::min(stripRows_, facts_.height - row_);
        const auto bytes = static_cast<tmsize_t>(size_t{rows} * rowBytes_);
        const tmsize_t read = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, row_, 0), band_.data(), bytes);
        return messages_.Usable(read == bytes);
    }

    // Assembles the tiles across the page at row_ into band_; tile rows
    // hold whole bytes (TIFF 6.0: TileWidth is a multiple of 16).
    bool ReadTileRow() {
        const uint32_t rows = std::min(tileLength_, facts_.height - row_);
        for (uint32_t x = 0, column = 0; x < facts_.width; x += tileWidth_, ++column) {
            if (!messages_.Usable(TIFFReadTile(tif_, tile_.data(), x, row_, 0, 0) >= 0)) return false;
            const size_t at = column * tileRowBytes_;
            const size_t take = std::min(tileRowBytes_, rowBytes_ - at);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(band_.data() + r * rowBytes_ + at, tile_.data() + r * tileRowBytes_, take);
        }
        return true;
    }

    TIFF* tif_;
    PageFacts facts_;
    const LibtiffMessages& messages_;
    size_t rowBytes_ = 0;
    uint32_t tileWidth_ = 0;
    uint32_t tileLength_ = 0;
    size_t tileRowBytes_ = 0;
    uint32_t stripRows_ = 1;  // rows decoded at once from a strip page
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> band_;
    uint32_t row_ = 0;
};

unsigned PackedValue(const uint8_t* row, uint32_t x, unsigned bits) {
    const size_t bit = size_t{x} * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Unsigned samples the filter's kinds hold as they are.
class RawRows final : public PageRows {
public:
    RawRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan, const LibtiffMessages& messages)
        : packed_(tif, facts, messages), facts_(facts), plan_(plan) {}
    [[nodiscard]] bool Usable() const { return packed_.Usable(); }

    // Bilevel pages keep their photometric interpretation and 4-bit
    // palettes their map (page_layout.cpp), so equal depths mean equal bits.
    [[nodiscard]] bool KeepsPackedRows() const override {
        return plan_.outputSamples == 1 && plan_.outputBits < 8 && facts_.bitsPerSample == plan_.outputBits;
    }
    const uint8_t* NextPacked(std::string* why) override {
        const uint8_t* row = packed_.Next();
        if (row == nullptr) *why = DecodeFailure;
        return row;
    }

    bool Next(uint8_t* out, std::string* why) override {
        const uint8_t* row = packed_.Next();
        if (row == nullptr) {
            *why = DecodeFailure;
            return false;
        }
        if (facts_.bitsPerSample == 16) {
            const size_t samples = size_t{facts_.width} * plan_.outputSamples;
            for (size_t i = 0; i < samples; ++i) out[i] = Narrow16(row, i);
            return true;
        }
        if (plan_.kind == OutputKind::Rgb) {
            std::memcpy(out, row, size_t{facts_.width} * 3);
            return true;
        }
        if (facts_.bitsPerSample == 8) {
            std::memcpy(out, row, facts_.width);
            return true;
        }
        for (uint32_t x = 0; x < facts_.width; ++x)
            out[x] = static_cast<uint8_t>(PackedValue(row, x, facts_.bitsPerSample));
        return true;
    }

private:
    // 16 bits to 8 as libtiff's RGBA conversion does: grey keeps the high
    // byte, RGB rounds to the nearest of 256 levels.
    uint8_t Narrow16(const uint8_t* row, size_t i) const {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        if (plan_.kind == OutputKind::Grey) return static_cast<uint8_t>(v >> 8);
        return static_cast<uint8_t>((v + 128u) / 257u);
    }

    PackedRows packed_;
    PageFacts facts_;
    PagePlan plan_;
};

// Signed and floating-point samples mapped onto 0 to 255: 8-bit signed
// samples by their stored bytes, wider signed integers over their whole
// range, floating point as FindRange says.
class ScaledRows final : public PageRows {
public:
    ScaledRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan, const LibtiffMessages& messages)
        : tif_(tif), packed_(tif, facts, messages), facts_(facts), plan_(plan) {}
    [[nodiscard]] bool Usable() const { return packed_.Usable(); }

    // Floating point takes 0 to 1 as black to white, as image editors do,
    // unless the page gives its own SMinSampleValue and SMaxSampleValue.
    void FindRange() {
        if (facts_.sampleFormat != SAMPLEFORMAT_IEEEFP) return;
        double low = 0, high = 0;
        if (TIFFGetField(tif_, TIFFTAG_SMINSAMPLEVALUE, &low) == 1 &&
            TIFFGetField(tif_, TIFFTAG_SMAXSAMPLEVALUE, &high) == 1 && high > low) {
            low_ = low;
            high_ = high;
        }
    }

    bool Next(uint8_t* out, std::string* why) override {
        const uint8_t* row = packed_.Next();
        if (row == nullptr) {
            *why = DecodeFailure;
            return false;
        }
        const size_t samples = size_t{facts_.width} * plan_.outputSamples;
        for (size_t i = 0; i < samples; ++i) out[i] = Scale(row, i);
        return true;
    }

private:
    template <typename T>
    static T Load(const uint8_t* row, size_t i) {
        T v;
        std::memcpy(&v, row + i * sizeof(T), sizeof(T));
        return v;
    }

    uint8_t FromReal(double v) const {
        if (std::isnan(v)) return 0;
        const double scaled = std::clamp((v - low_) / (high_ - low_) * 255.0, 0.0, 255.0);
        return static_cast<uint8_t>(std::lround(scaled));
    }

    double Real(const uint8_t* row, size_t i) const {
        return facts_.bitsPerSample == 32 ? double{Load<float>(row, i)} : Load<double>(row, i);
    }

    uint8_t Scale(const uint8_t* row, size_t i) const {
        if (facts_.sampleFormat == SAMPLEFORMAT_IEEEFP) return FromReal(Real(row, i));
        // 8 bits: the stored byte, as libtiff's RGBA reading and image
        // editors show such pages (written by programs that stored unsigned
        // levels and labelled them signed); wider: offset to unsigned, then
        // the high byte, as image editors map 16-bit signed samples.
        switch (facts_.bitsPerSample) {
        case 8: return row[i];
        case 16: return static_cast<uint8_t>((Load<int16_t>(row, i) + 32768) >> 8);
        default: return static_cast<uint8_t>((int64_t{Load<int32_t>(row, i)} + 2147483648LL) >> 24);
        }
    }

    TIFF* tif_;
    PackedRows packed_;
    PageFacts facts_;
    PagePlan plan_;
    double low_ = 0;
    double high_ = 1;
};

// Most memory a block of RGBA pixels takes.
constexpr size_t RgbaBandBytes = size_t{16} << 20;

// libtiff's RGBA conversion, a strip or a row of tiles at a time, with
// alpha composited over white.
class RgbaRows final : public PageRows {
public:
    RgbaRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan, const LibtiffMessages& messages)
        : facts_(facts), plan_(plan), messages_(messages) {
        char reason[1024] = {};
        if (TIFFRGBAImageBegin(&image_, tif, 0, reason) != 1) {
            error_ = reason[0] != '\0' ? reason : "libtiff cannot convert the page to RGB";
            return;
        }
        begun_ = true;
        // The rows as stored: the orientation is applied afterwards, for
        // every kind alike.
        image_.req_orientation = image_.orientation;
        uint32_t rows = 0;
        if (facts.tiled)
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
        else
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        // A strip or row of tiles at a time, but never more than the band
        // below: a page stored as one tall strip is read a band at a time
        // (libtiff then decodes the strip up to each band's end again).
        const uint32_t bandRows = static_cast<uint32_t>(std::max<size_t>(1, RgbaBandBytes / (size_t{facts.width} * 4)));
        blockRows_ = std::clamp<uint32_t>(std::min(rows, bandRows), 1, facts.height);
        block_.resize(size_t{facts.width} * blockRows_);
    }
    ~RgbaRows() override {
        if (begun_) TIFFRGBAImageEnd(&image_);
    }
    RgbaRows(const RgbaRows&) = delete;
    RgbaRows& operator=(const RgbaRows&) = delete;

    [[nodiscard]] const std::string& Error() const { return error_; }

    bool Next(uint8_t* out, std::string* why) override {
        if (row_ == blockStart_ + blockCount_ && !ReadBlock(why)) return false;
        const uint32_t* pixels = block_.data() + size_t{row_ - blockStart_} * facts_.width;
        for (uint32_t x = 0; x < facts_.width; ++x) {
            // libtiff's samples are premultiplied by alpha, so white shows
            // through by what alpha leaves.
            const uint32_t p = pixels[x];
            const unsigned under = 255 - TIFFGetA(p);
            const auto over = [under](unsigned c) { return static_cast<uint8_t>(std::min(255u, c + under)); };
            if (plan_.kind == OutputKind::Rgb) {
                out[3 * x] = over(TIFFGetR(p));
                out[3 * x + 1] = over(TIFFGetG(p));
                out[3 * x + 2] = over(TIFFGetB(p));
            } else {
                out[x] = over(TIFFGetR(p));
            }
        }
        ++row_;
        return true;
    }

private:
    bool ReadBlock(std::string* why) {
        blockStart_ = row_;
        blockCount_ = std::min(blockRows_, facts_.height - row_);
        image_.row_offset = static_cast<int>(row_);
        image_.col_offset = 0;
        // Begun not to stop on errors, libtiff goes on past a strip it
        // cannot read; an error it reports fails the page all the same.
        if (!messages_.Usable(TIFFRGBAImageGet(&image_, block_.data(), facts_.width, blockCount_) == 1)) {
            *why = DecodeFailure;
            return false;
        }
        return true;
    }

    PageFacts facts_;
    PagePlan plan_;
    const LibtiffMessages& messages_;
    TIFFRGBAImage image_{};
    bool begun_ = false;
    std::string error_;
    uint32_t blockRows_ = 1;
    std::vector<uint32_t> block_;
    uint32_t blockStart_ = 0;
    uint32_t blockCount_ = 0;
    uint32_t row_ = 0;
};

}  // namespace

std::unique_ptr<PageRows> OpenPageRows(TIFF* tif, const PageFacts& facts, const PagePlan& plan,
                                       const LibtiffMessages& messages, std::string* why) {
    // Must come before any row size is taken: YCbCr rows become RGB rows.
    if (plan.path == DecodePath::Raw && facts.compression == COMPRESSION_JPEG && plan.kind == OutputKind::Rgb)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    switch (plan.path) {
    case DecodePath::Raw: {
        auto rows = std::make_unique<RawRows>(tif, facts, plan, messages);
        if (rows->Usable()) return rows;
        break;
    }
    case DecodePath::Scaled: {
        auto rows = std::make_unique<ScaledRows>(tif, facts, plan, messages);
        if (!rows->Usable()) break;
        rows->FindRange();
        return rows;
    }
    case DecodePath::Rgba: {
        auto rows = std::make_unique<RgbaRows>(tif, facts, plan, messages);
        if (rows->Error().empty()) return rows;
        *why = rows->Error();
        return nullptr;
    }
    }
    if (facts.tiled) {
        uint32_t tileWidth = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        *why = "its tiles are " + std::to_string(tileWidth) +
               " pixels wide, not a multiple of 16 as TIFF 6.0 requires, and do not meet at whole bytes";
    } else {
        *why = "libtiff gives the page no row size";
    }
    return nullptr;
}

}  // namespace tiffconvert

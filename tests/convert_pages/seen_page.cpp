/*
 * Decodes one TIFF page with libtiff into 8-bit RGB rows in the order a viewer sees them.
 * ReadSeenPage opens the file with handlers that record into a Said, fills a row-major array in
 * stored order through one of two readers, and then reorders it by Orientation. Integer and
 * floating-point sample formats go through scanlines, the rest through libtiff's RGBA reader. Both
 * readers leave the same layout, so a single turning loop serves them. PageCount and
 * ReadWrittenFacts use the same quiet opening but keep no messages.
 */
#include "tests/convert_pages/seen_page.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace convertpages {
namespace {

// unique_ptr skips its deleter for a null handle, so a failed open closes nothing.
struct Closer {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// What libtiff says while a page's pixels are read.
struct Said {
    // Stays false while the file is opened and the directory chosen, so messages from those steps
    // neither fail the page nor become its warning.
    bool counting = false;
    unsigned errors = 0;
    std::string firstWarning;
};

int CountError(TIFF*, void* user, const char*, const char*, va_list) {
    auto* said = static_cast<Said*>(user);
    if (said->counting) ++said->errors;
    // A nonzero return tells libtiff the message is dealt with, which keeps it from the global
    // handler and off stderr.
    return 1;
}

int KeepWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* said = static_cast<Said*>(user);
    if (!said->counting || !said->firstWarning.empty()) return 1;
    char text[512];
    // The text is cut to 511 characters if longer. It has to be formatted here, since args is
    // valid only during this call.
    std::vsnprintf(text, sizeof text, format, args);
    said->firstWarning = text;
    return 1;
}

std::unique_ptr<TIFF, Closer> OpenQuietly(const std::string& path, Said* said = nullptr) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Callers that pass no Said share this one. Its counting flag is never set, so the handlers
    // write nothing to it.
    static Said ignored;
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, said != nullptr ? said : &ignored);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepWarning, said != nullptr ? said : &ignored);
    std::unique_ptr<TIFF, Closer> tif(TIFFOpenExt(path.c_str(), "r", options));
    // libtiff copies the handlers into the handle at opening, so the options can go at once. The
    // Said is held by pointer and must outlive the returned handle.
    TIFFOpenOptionsFree(options);
    return tif;
}

// Stored (column, row) of the pixel seen at (x, y), TIFF 6.0 Orientation.
std::array<uint32_t, 2> StoredAt(uint16_t orientation, uint32_t w, uint32_t h, uint32_t x, uint32_t y) {
    switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    // w and h are the stored size, while x runs over the stored height here. With w = 7 and h = 5
    // the seen page is 5 x 7, and its top left pixel (0, 0) comes from stored column 0, row 4.
    case 6: return {y, h - 1 - x};
    case 7: return {w - 1 - y, h - 1 - x};
    case 8: return {w - 1 - y, x};
    default: return {x, y};
    }
}

// One grey sample of a signed or floating-point page, on 0 to 255: 8-bit
// signed samples by their stored bytes (as image editors show them), wider
// signed integers over their range, floating point from 0 to 1.
uint8_t ScaledGrey(const uint8_t* row, uint32_t x, uint16_t bits, uint16_t format) {
    if (format == SAMPLEFORMAT_INT && bits == 8) return row[x];
    if (format == SAMPLEFORMAT_INT) {
        int16_t v;
        std::memcpy(&v, row + 2 * size_t{x}, 2);
        // Shifts the range to 0..65535 and keeps the high byte: -32768 gives 0, 0 gives 128 and
        // 32767 gives 255.
        return static_cast<uint8_t>((v + 32768) >> 8);
    }
    double v = 0;
    if (bits == 32) {
        float f;
        std::memcpy(&f, row + 4 * size_t{x}, 4);
        v = f;
    } else {
        std::memcpy(&v, row + 8 * size_t{x}, 8);
    }
    // NaN is replaced first because clamp would pass it through and lround has no defined result
    // for it. Then -0.5 gives 0, 0.5 gives 127.5 rounded to 128, and 1.5 gives 255.
    return static_cast<uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255));
}

std::optional<std::vector<std::array<uint8_t, 3>>> StoredScaledGrey(TIFF* tif, uint32_t w, uint32_t h,
                                                                    uint16_t format) {
    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    std::vector<std::array<uint8_t, 3>> out;
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are read in ascending order, as compressed strips need. One failed row gives up the
        // whole page.
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1) return std::nullopt;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t g = ScaledGrey(row.data(), x, bits, format);
            out.push_back({g, g, g});
        }
    }
    return out;
}

}  // namespace

uint32_t PageCount(const std::string& path) {
    auto tif = OpenQuietly(path);
    return tif ? TIFFNumberOfDirectories(tif.get()) : 0;
}

std::optional<SeenPage> ReadSeenPage(const std::string& path, uint32_t page) {
    Said said;
    // said is declared before tif, so it is destroyed after it and the handlers stay valid through
    // TIFFClose.
    auto tif = OpenQuietly(path, &said);
    if (!tif || TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)) != 1) return std::nullopt;
    said.counting = true;
    uint32_t w = 0, h = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    if (w == 0 || h == 0) return std::nullopt;
    std::vector<std::array<uint8_t, 3>> stored;
    uint16_t photometric = 0;
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // LogL and LogLuv encode light themselves, whatever SampleFormat says.
    const bool logLuminance = photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV;
    if (!logLuminance && (format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_INT)) {
        auto grey = StoredScaledGrey(tif.get(), w, h, format);
        if (!grey) return std::nullopt;
        stored = std::move(*grey);
    } else {
        std::vector<uint32_t> raster(size_t{w} * h);
        // Asking for the file's own orientation gives the rows as stored;
        // past a read that fails with warnings only, as tiff2rgba does.
        if (TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), orientation, 0) != 1) return std::nullopt;
        for (uint32_t p : raster) {
            // libtiff's raster holds colour already multiplied by alpha, so white shows through by
            // adding 255 - alpha. White at alpha 128 is stored as 128, and 128 + 127 gives 255.
            // The min stops a colour larger than its alpha from wrapping round.
            const unsigned under = 255 - TIFFGetA(p);
            const auto over = [under](uint32_t c) { return static_cast<uint8_t>(std::min(255u, c + under)); };
            stored.push_back({over(TIFFGetR(p)), over(TIFFGetG(p)), over(TIFFGetB(p))});
        }
    }
    // The RGBA read was told not to stop on errors and can succeed after reporting some, so its
    // return value alone does not settle the matter.
    if (said.errors > 0) return std::nullopt;
    const bool turned = orientation >= 5 && orientation <= 8;
    SeenPage seen{turned ? h : w, turned ? w : h, {}, said.firstWarning};
    seen.rgb.reserve(stored.size());
    for (uint32_t y = 0; y < seen.height; ++y) {
        for (uint32_t x = 0; x < seen.width; ++x) {
            const auto [c, r] = StoredAt(orientation, w, h, x, y);
            // The index uses the stored width w, not seen.width, which differs when the page is
            // turned.
            seen.rgb.push_back(stored[size_t{r} * w + c]);
        }
    }
    return seen;
}

// A file that cannot be opened leaves all fields 0. An opened one without BitsPerSample or
// SamplesPerPixel reports libtiff's default of 1 for them.
WrittenFacts ReadWrittenFacts(const std::string& path) {
    WrittenFacts facts;
    auto tif = OpenQuietly(path);
    if (!tif) return facts;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &facts.bitsPerSample);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &facts.samplesPerPixel);
    TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &facts.photometric);
    return facts;
}

}  // namespace convertpages

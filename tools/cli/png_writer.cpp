#include "tools/cli/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cli {
namespace {

// What the setjmp-guarded part needs, all plain data: libpng reports errors
// by longjmp, which must not skip a C++ destructor, so everything with one
// lives in the caller.
struct PngJob {
    FILE* file;
    png_uint_32 width, height;
    int bitDepth, colorType;
    const png_color* palette;
    int paletteSize;
    png_bytep* rows;
    char error[200];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WriteWithLibpng(PngJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(job->error, sizeof job->error, "libpng could not start (out of memory)");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(job->error, sizeof job->error, "libpng could not start (out of memory)");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job->file);
    png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, job->palette, job->paletteSize);
    png_write_info(png, info);
    png_write_image(png, job->rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// 8-bit RGB rows from the document's 16-bit pixels.
std::vector<uint8_t> WidenedRgb(const document::Raster& r) {
    std::vector<uint8_t> rgb(size_t{r.width} * r.height * 3);
    size_t at = 0;
    for (uint16_t y = 0; y < r.height; ++y)
        for (uint16_t x = 0; x < r.width; ++x)
            for (uint8_t channel : document::PixelRgb(r, x, y)) rgb[at++] = channel;
    return rgb;
}

}  // namespace

std::optional<std::string> WritePng(const std::string& path, const document::Raster& raster) {
    if (raster.width == 0 || raster.height == 0) return "the image has no pixels (PNG needs at least one)";
    std::vector<uint8_t> rgb;
    const uint8_t* pixels = raster.pixels.data();
    size_t rowBytes = raster.bytesPerRow;
    PngJob job{};
    job.width = raster.width;
    job.height = raster.height;
    std::vector<png_color> palette;
    switch (raster.format) {
    case document::PixelFormat::Bilevel:
    case document::PixelFormat::Indexed:
        // PNG allows at most 256 palette entries (PNG 11.2.3); the reader
        // has checked the count and the indices against it.
        for (size_t i = 0; i + 2 < raster.palette.size(); i += 3)
            palette.push_back({raster.palette[i], raster.palette[i + 1], raster.palette[i + 2]});
        job.colorType = PNG_COLOR_TYPE_PALETTE;
        job.bitDepth = raster.format == document::PixelFormat::Bilevel ? 1 : 8;
        break;
    case document::PixelFormat::Rgb555:
        rgb = WidenedRgb(raster);
        pixels = rgb.data();
        rowBytes = size_t{raster.width} * 3;
        job.colorType = PNG_COLOR_TYPE_RGB;
        job.bitDepth = 8;
        break;
    case document::PixelFormat::Unknown: return "the image's pixel format cannot be rendered";
    }
    job.palette = palette.data();
    job.paletteSize = static_cast<int>(palette.size());
    std::vector<png_bytep> rows(raster.height);
    for (size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(pixels + y * rowBytes);
    job.rows = rows.data();

    job.file = std::fopen(path.c_str(), "wb");
    if (job.file == nullptr) return std::strerror(errno);
    bool ok = WriteWithLibpng(&job);
    if (std::fclose(job.file) != 0 && ok) {
        ok = false;
        std::snprintf(job.error, sizeof job.error, "%s", std::strerror(errno));
    }
    if (ok) return std::nullopt;
    std::remove(path.c_str());
    return std::string(job.error);
}

}  // namespace cli

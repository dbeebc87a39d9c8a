#include "tools/cli/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cli {
namespace {

// What the setjmp-guarded part needs, all plain data or pointers: libpng
// reports errors by longjmp, which must not skip a C++ destructor, so
// everything with one lives in the caller, and rows are fetched by a
// function whose own locals are gone before libpng runs again.
struct PngJob {
    FILE* file;
    png_uint_32 width, height;
    int bitDepth, colorType;
    const png_color* palette;
    int paletteSize;
    document::RowReader* rows;
    png_bytep row;  // the row as the document holds it
    png_bytep rgb;  // the row widened to 8-bit RGB, for RGB 5-5-5 images; else null
    size_t rowBytes, rgbBytes;
    char error[200];
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The next row to hand libpng, or null with job->error set.
png_bytep NextRow(PngJob* job) noexcept {
    try {
        if (auto problem = job->rows->Next(std::span(job->row, job->rowBytes))) {
            std::snprintf(job->error, sizeof job->error, "%s", problem->message.c_str());
            return nullptr;
        }
        if (job->rgb == nullptr) return job->row;
        document::WidenRgb555Row(std::span(job->row, job->rowBytes), std::span(job->rgb, job->rgbBytes));
        return job->rgb;
    } catch (...) {
        std::snprintf(job->error, sizeof job->error, "out of memory");
        return nullptr;
    }
}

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
    for (png_uint_32 y = 0; y < job->height; ++y) {
        png_bytep row = NextRow(job);
        if (row == nullptr) {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> WritePng(const std::string& path, const document::Image& image,
                                    document::RowReader& rows) {
    const auto& h = image.header;
    if (h.width == 0 || h.height == 0) return "the image has no pixels (PNG needs at least one)";
    PngJob job{};
    job.width = h.width;
    job.height = h.height;
    job.rows = &rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> row(rows.BytesPerRow());
    std::vector<uint8_t> rgb;
    switch (image.format) {
    case document::PixelFormat::Bilevel:
    case document::PixelFormat::Indexed:
        // PNG allows at most 256 palette entries (PNG 11.2.3); the reader
        // has checked the count and the indices against it.
        for (size_t i = 0; i + 2 < image.colorTable.size(); i += 3)
            palette.push_back({image.colorTable[i], image.colorTable[i + 1], image.colorTable[i + 2]});
        job.colorType = PNG_COLOR_TYPE_PALETTE;
        job.bitDepth = image.format == document::PixelFormat::Bilevel ? 1 : 8;
        break;
    case document::PixelFormat::Rgb555:
        rgb.resize(size_t{h.width} * 3);
        job.colorType = PNG_COLOR_TYPE_RGB;
        job.bitDepth = 8;
        break;
    case document::PixelFormat::Unknown: return "the image's pixel format cannot be rendered";
    }
    job.palette = palette.data();
    job.paletteSize = static_cast<int>(palette.size());
    job.row = row.data();
    job.rowBytes = row.size();
    job.rgb = rgb.empty() ? nullptr : rgb.data();
    job.rgbBytes = rgb.size();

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

#include "tools/cli/png_writer.h"

#include <dlfcn.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cli {
namespace {

// libpng is loaded when an image is first rendered, not when the program
// starts: every import would otherwise map it and zlib and resolve their
// symbols (about a tenth of the instructions of starting the program, and
// 300 KiB resident) for a command that never draws a pixel.  The soname
// is the one of the headers compiled against.
#define TIFFIMPORT_STRINGIFY2(x) #x
#define TIFFIMPORT_STRINGIFY(x) TIFFIMPORT_STRINGIFY2(x)
constexpr const char* kLibpngName = "libpng" TIFFIMPORT_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".so." TIFFIMPORT_STRINGIFY(
    PNG_LIBPNG_VER_SONUM);

// The libpng functions the writer calls, by their own types.
struct Libpng {
    decltype(&png_create_write_struct) createWriteStruct;
    decltype(&png_create_info_struct) createInfoStruct;
    decltype(&png_destroy_write_struct) destroyWriteStruct;
    decltype(&png_set_longjmp_fn) setLongjmpFn;
    decltype(&png_get_error_ptr) getErrorPtr;
    decltype(&png_init_io) initIo;
    decltype(&png_set_IHDR) setIhdr;
    decltype(&png_set_PLTE) setPlte;
    decltype(&png_write_info) writeInfo;
    decltype(&png_write_image) writeImage;
    decltype(&png_write_end) writeEnd;
};

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once and kept for the life of the process; null when libpng is
// missing or lacks a function.
const Libpng* LoadLibpng() {
    static const Libpng* const loaded = []() -> const Libpng* {
        void* library = dlopen(kLibpngName, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static Libpng api{};
        const bool all = Resolve(library, "png_create_write_struct", api.createWriteStruct) &&
                         Resolve(library, "png_create_info_struct", api.createInfoStruct) &&
                         Resolve(library, "png_destroy_write_struct", api.destroyWriteStruct) &&
                         Resolve(library, "png_set_longjmp_fn", api.setLongjmpFn) &&
                         Resolve(library, "png_get_error_ptr", api.getErrorPtr) &&
                         Resolve(library, "png_init_io", api.initIo) && Resolve(library, "png_set_IHDR", api.setIhdr) &&
                         Resolve(library, "png_set_PLTE", api.setPlte) &&
                         Resolve(library, "png_write_info", api.writeInfo) &&
                         Resolve(library, "png_write_image", api.writeImage) &&
                         Resolve(library, "png_write_end", api.writeEnd);
        return all ? &api : nullptr;
    }();
    return loaded;
}

// png_jmpbuf, through the loaded library.
jmp_buf& JumpBuffer(const Libpng& lib, png_structp png) { return *lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)); }

// What the setjmp-guarded part needs, all plain data: libpng reports errors
// by longjmp, which must not skip a C++ destructor, so everything with one
// lives in the caller.
struct PngJob {
    const Libpng* lib;
    FILE* file;
    png_uint_32 width, height;
    int bitDepth, colorType;
    const png_color* palette;
    int paletteSize;
    png_bytep* rows;
    char error[200];
};

void OnPngError(png_structp png, png_const_charp message) {
    const Libpng* lib = LoadLibpng();
    auto* job = static_cast<PngJob*>(lib->getErrorPtr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message);
    std::longjmp(JumpBuffer(*lib, png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool WriteWithLibpng(PngJob* job) {
    const Libpng& lib = *job->lib;
    png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(job->error, sizeof job->error, "libpng could not start (out of memory)");
        return false;
    }
    png_infop info = lib.createInfoStruct(png);
    if (info == nullptr) {
        lib.destroyWriteStruct(&png, nullptr);
        std::snprintf(job->error, sizeof job->error, "libpng could not start (out of memory)");
        return false;
    }
    if (setjmp(JumpBuffer(lib, png))) {
        lib.destroyWriteStruct(&png, &info);
        return false;
    }
    lib.initIo(png, job->file);
    lib.setIhdr(png, info, job->width, job->height, job->bitDepth, job->colorType, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->colorType == PNG_COLOR_TYPE_PALETTE) lib.setPlte(png, info, job->palette, job->paletteSize);
    lib.writeInfo(png, info);
    lib.writeImage(png, job->rows);
    lib.writeEnd(png, info);
    lib.destroyWriteStruct(&png, &info);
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
    const Libpng* lib = LoadLibpng();
    if (lib == nullptr) return std::string("cannot load ") + kLibpngName + " (install libpng to render)";
    std::vector<uint8_t> rgb;
    const uint8_t* pixels = raster.pixels.data();
    size_t rowBytes = raster.bytesPerRow;
    PngJob job{};
    job.lib = lib;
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

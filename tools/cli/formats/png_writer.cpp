#include "tools/cli/formats/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/cli/console/found_libraries.h"
#include "tools/cli/platform/platform.h"

namespace cli {
namespace {

// libpng is loaded when an image is first rendered, not when the program
// starts: every import would otherwise map it and zlib and resolve their
// symbols (about a tenth of the instructions of starting the program, and
// 300 KiB resident) for a command that never draws a pixel.  The soname
// is the one of the headers compiled against.
#define TIFFIMPORT_STRINGIFY2(x) #x
#define TIFFIMPORT_STRINGIFY(x) TIFFIMPORT_STRINGIFY2(x)
#ifdef _WIN32
constexpr const char* kLibpngName = "libpng" TIFFIMPORT_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".dll";
constexpr const char* kLibpngInstall = "it belongs beside tiffimport.exe: unpack the zip again";
#else
constexpr const char* kLibpngName =
    "libpng" TIFFIMPORT_STRINGIFY(PNG_LIBPNG_VER_DLLNUM) ".so." TIFFIMPORT_STRINGIFY(PNG_LIBPNG_VER_SONUM);
// The Debian package that holds it, which the tiffimport package recommends.
constexpr const char* kLibpngInstall = "install libpng to render; on Debian: apt-get install libpng16-16";
#endif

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
    decltype(&png_write_row) writeRow;
    decltype(&png_write_end) writeEnd;
};

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(platform::FindEntry(library, name));
    return function != nullptr;
}

// Loaded once and kept for the life of the process; null when libpng is
// missing or lacks a function.
const Libpng* LoadLibpng() {
    static const Libpng* const loaded = []() -> const Libpng* {
        std::string error;
        void* library = platform::LoadModule(kLibpngName, &error);
        if (library == nullptr) return nullptr;
        static Libpng api{};
        const bool all =
            Resolve(library, "png_create_write_struct", api.createWriteStruct) &&
            Resolve(library, "png_create_info_struct", api.createInfoStruct) &&
            Resolve(library, "png_destroy_write_struct", api.destroyWriteStruct) &&
            Resolve(library, "png_set_longjmp_fn", api.setLongjmpFn) &&
            Resolve(library, "png_get_error_ptr", api.getErrorPtr) && Resolve(library, "png_init_io", api.initIo) &&
            Resolve(library, "png_set_IHDR", api.setIhdr) && Resolve(library, "png_set_PLTE", api.setPlte) &&
            Resolve(library, "png_write_info", api.writeInfo) && Resolve(library, "png_write_row", api.writeRow) &&
            Resolve(library, "png_write_end", api.writeEnd);
        return all ? &api : nullptr;
    }();
    return loaded;
}

// png_jmpbuf, through the loaded library.
jmp_buf& JumpBuffer(const Libpng& lib, png_structp png) { return *lib.setLongjmpFn(png, longjmp, sizeof(jmp_buf)); }

// What the setjmp-guarded part needs, all plain data or pointers: libpng
// reports errors by longjmp, which must not skip a C++ destructor, so
// everything with one lives in the caller, and rows are fetched by a
// function whose own locals are gone before libpng runs again.
struct PngJob {
    const Libpng* lib;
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
    const Libpng* lib = LoadLibpng();
    auto* job = static_cast<PngJob*>(lib->getErrorPtr(png));
    // libpng's own writer says only "Write Error" when fwrite fails: the
    // system's reason (a full disk, the file size limit) is what to show.
    const int error = errno;
    if (job->file != nullptr && std::ferror(job->file) != 0 && error != 0)
        std::snprintf(job->error, sizeof job->error, "%s", platform::ErrorText(error).c_str());
    else
        std::snprintf(job->error, sizeof job->error, "%s", message);
    std::longjmp(JumpBuffer(*lib, png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The next row to hand libpng, or null with job->error set.
png_bytep NextRow(PngJob* job) noexcept {
    if (platform::InterruptingSignal() != 0) {
        std::snprintf(job->error, sizeof job->error, "interrupted");
        return nullptr;
    }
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
    for (png_uint_32 y = 0; y < job->height; ++y) {
        png_bytep row = NextRow(job);
        if (row == nullptr) {
            lib.destroyWriteStruct(&png, &info);
            return false;
        }
        lib.writeRow(png, row);
    }
    lib.writeEnd(png, info);
    lib.destroyWriteStruct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> WritePng(const std::string& path, const document::Image& image, document::RowReader& rows) {
    const auto& h = image.header;
    if (h.width == 0 || h.height == 0) return "the image has no pixels (PNG needs at least one)";
    const Libpng* lib = LoadLibpng();
    if (lib == nullptr) return std::string("cannot load ") + kLibpngName + " (" + kLibpngInstall + ")";
    PngJob job{};
    job.lib = lib;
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

    std::string why;
    job.file = platform::OpenMadeFile(path, &why);
    if (job.file == nullptr) return why;
    bool ok = WriteWithLibpng(&job);
    if (std::fclose(job.file) != 0 && ok) {
        ok = false;
        std::snprintf(job.error, sizeof job.error, "%s", platform::ErrorText(errno).c_str());
    }
    if (ok) return std::nullopt;
    std::remove(path.c_str());
    return std::string(job.error);
}

std::string DescribeLibpng() {
    std::string error;
    void* library = platform::LoadModule(kLibpngName, &error);
    if (library == nullptr) return std::string("libpng: not found (") + error + "; render needs " + kLibpngName + ")";
    decltype(&png_get_libpng_ver) version = nullptr;
    const bool known = Resolve(library, "png_get_libpng_ver", version);
    return std::string("libpng: ") + (known ? version(nullptr) : "version unknown") + " (" + kLibpngName + ")";
}

}  // namespace cli

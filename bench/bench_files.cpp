/*
 * Prepares the benchmarks' inputs and scratch space, and performs the libtiff decode and plain
 * copy that imports are timed against. Scratch files live in one folder that BenchFolder creates
 * on its first call; that call also redirects TMPDIR for the process, so it has to come before
 * anything picks a temporary path. Large images are cached by kind name, and the timed helpers
 * reuse the caller's buffer between iterations.
 */
#include "bench/bench_files.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace bench {
namespace {

class PrivateFolder {
public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X's in place, so pattern must be writable and holds the real
        // folder name after the call. An empty TMPDIR counts as unset.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tiffbench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("tiffimport_bench: mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateFolder() {
        std::error_code ignored;
        // The error_code overload reports a filesystem error without throwing, which from a
        // destructor would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A picture with some structure rather than one colour, so that nothing
// along the way can take a short cut on repeated bytes.
void FillRow(uint32_t y, std::vector<uint8_t>& row) {
    // x counts bytes, not pixels, and the sum wraps to 8 bits. Byte 100 of row 50 is 86 + 156 + 1
    // = 243.
    for (uint32_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>((x ^ y) + ((x * y) >> 5) + x % 3);
}

bool WriteLargeImage(const std::string& path, const LargeKind& kind) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kLargeSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kLargeSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kind.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kind.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kind.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kLargeSide);
    std::vector<uint16_t> map(size_t{1} << kind.bitsPerSample);
    // Spreads the entries evenly from 0 to 65535: 16 entries step by 4369, 256 entries by 257.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 65535 / (map.size() - 1));
    if (kind.photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    // Dividing by 8 last keeps 4-bit rows exact: 8000 * 1 * 4 / 8 is 4000 bytes, and RGB gives
    // 24000.
    std::vector<uint8_t> row(static_cast<size_t>(kLargeSide) * kind.samplesPerPixel * kind.bitsPerSample / 8);
    bool ok = true;
    for (uint32_t y = 0; y < kLargeSide && ok; ++y) {
        FillRow(y, row);
        ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace

std::string PagePath(const char* name) { return std::string(TIFFIMPORT_BENCH_DIR) + "/" + name; }

const std::string& BenchFolder() {
    static const PrivateFolder folder;
    return folder.Path();
}

std::string BenchFile(const std::string& name) { return BenchFolder() + "/" + name; }

const std::string& LargeImage(const LargeKind& kind) {
    static std::map<std::string, std::string> written;
    // A new entry starts as an empty string and stays empty if writing fails, so later calls
    // report the failure again without another attempt. References into the map stay valid as
    // other kinds are added.
    auto [it, added] = written.try_emplace(kind.name);
    if (added) {
        const std::string p = BenchFile(std::string("large-") + kind.name + ".tif");
        if (WriteLargeImage(p, kind)) it->second = p;
    }
    return it->second;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t FileBytes(const std::string& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

bool DecodeWithLibtiff(const std::string& path, std::vector<uint8_t>& buffer) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return false;
    const tmsize_t stripSize = TIFFStripSize(tif);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    bool ok = stripSize > 0;
    if (ok && buffer.size() < static_cast<size_t>(stripSize) * strips)
        buffer.resize(static_cast<size_t>(stripSize) * strips);
    // Strip s lands at s * stripSize, so a shorter last strip still follows the others directly.
    for (uint32_t s = 0; s < strips && ok; ++s)
        ok = TIFFReadEncodedStrip(tif, s, buffer.data() + static_cast<size_t>(s) * stripSize, stripSize) >= 0;
    TIFFClose(tif);
    return ok;
}

bool CopyFile(const std::string& from, const std::string& to, std::vector<uint8_t>& buffer) {
    buffer.resize(kCopyBufferBytes);
    const int in = open(from.c_str(), O_RDONLY);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = out >= 0;
    while (ok) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            // Zero is the end of the file, a negative count an error.
            ok = got == 0;
            break;
        }
        ok = write(out, buffer.data(), static_cast<size_t>(got)) == got;
    }
    // close comes first in the expression so that it runs even after a failed copy; its own error
    // turns success into failure.
    if (out >= 0) ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

}  // namespace bench

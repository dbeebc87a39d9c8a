// The files the benchmarks work on: the compression-2 pages of the shared
// bench folder, and a large uncompressed RGB image written once into a
// private folder that also receives every output and temporary file.
#ifndef BENCH_BENCH_FILES_H
#define BENCH_BENCH_FILES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::array<const char*, 3> kPages = {"form-a4-mh.tif", "form-a4-mh-1strip-le.tif",
                                                      "photo-dither-fine-mh.tif"};

// Large uncompressed images, 8000 x 8000 pixels in one strip, of each kind
// the converter turns into something else or copies.
inline constexpr uint32_t kLargeSide = 8000;

struct LargeKind {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;  // TIFF 6.0: 1 grey, 2 RGB, 3 palette
};

inline constexpr std::array<LargeKind, 5> kLargeKinds = {{
    {"rgb", 8, 3, 2},
    {"grey8", 8, 1, 1},
    {"grey4", 4, 1, 1},
    {"palette8", 8, 1, 3},
    {"palette4", 4, 1, 3},
}};

[[nodiscard]] std::string PagePath(const char* name);

// A private folder, removed at exit.  Made TMPDIR on first use, so that the
// host's temporary files land in it too.
[[nodiscard]] const std::string& BenchFolder();
[[nodiscard]] std::string BenchFile(const std::string& name);

// "large-KIND-8000x8000", the name its benchmarks carry.
[[nodiscard]] inline std::string LargeName(const LargeKind& kind) {
    return std::string("large-") + kind.name + "-" + std::to_string(kLargeSide) + "x" + std::to_string(kLargeSide);
}

// Written on first use; empty when it could not be written.
[[nodiscard]] const std::string& LargeImage(const LargeKind& kind);

[[nodiscard]] std::vector<uint8_t> ReadWholeFile(const std::string& path);
[[nodiscard]] uint64_t FileBytes(const std::string& path);

// Decodes every strip of the first image with libtiff (TIFFReadEncodedStrip)
// into buffer, which is resized as needed.  False when libtiff fails.
[[nodiscard]] bool DecodeWithLibtiff(const std::string& path, std::vector<uint8_t>& buffer);

// Copies a file with read and write of kCopyBufferBytes at a time, as a
// plain copy does (coreutils cp reads and writes 128 KiB).
inline constexpr uint32_t kCopyBufferBytes = 128 * 1024;
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to, std::vector<uint8_t>& buffer);

}  // namespace bench

#endif

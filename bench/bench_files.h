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

inline constexpr std::array<const char*, 3> kPages = {
    "form-a4-mh.tif", "form-a4-mh-1strip-le.tif", "photo-dither-fine-mh.tif"};

// The large RGB image: 8000 x 8000 pixels of 8-bit R, G, B, one strip.
inline constexpr uint32_t kLargeRgbSide = 8000;

[[nodiscard]] std::string PagePath(const char* name);

// A private folder, removed at exit.  Made TMPDIR on first use, so that the
// host's temporary files land in it too.
[[nodiscard]] const std::string& BenchFolder();
[[nodiscard]] std::string BenchFile(const std::string& name);

// Written on first use; empty when it could not be written.
[[nodiscard]] const std::string& LargeRgbImage();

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

/*
 * Builds test bytes and moves whole files to and from disk with the standard streams. A failed
 * open or write throws, so a broken setup ends the test at once.
 */
#include "tests/velmora/disk_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmoratest {

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes bytes(n);
    // The step of 7 shares no factor with 256, so the 251 values of a period are distinct: with
    // seed 0 they begin 1, 8, 15.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i % 251) * 7 + seed + 1);
    return bytes;
}

Bytes ReadDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteDisk(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool ExistsOnDisk(const std::string& path) {
    std::error_code ec;  // a link counts, whether or not its target exists
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace velmoratest

/*
 * Keeps the fuzz targets' files in one folder per process and turns a broken check into abort(),
 * which the fuzzer reports. WorkDir() must run before a temporary file is created, since its first
 * call sets TMPDIR. CheckNothingLeft() reads velmora's counters and scans that folder, so handles
 * must be closed first.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "velmora/velmora.h"

namespace fuzzsupport {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/tiffimport-fuzz-XXXXXX"
                                                                        : "/tmp/tiffimport-fuzz-XXXXXX";
        // mkdtemp() fills in the X's in place, so pattern is the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    return dir;
}

std::vector<uint8_t> SampleTiff() {
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](unsigned v) {
        t.push_back(uint8_t(v));
        t.push_back(uint8_t(v >> 8));
    };
    const auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The strip offset 122 is 8 header bytes, 2 of entry count, 9 * 12 of entries and 4 of
    // next-directory offset; another entry moves it by 12.
    const unsigned entries[][3] = {{256, 3, 8},   {257, 3, 2}, {258, 3, 1}, {259, 3, 1}, {262, 3, 1},
                                   {273, 4, 122}, {277, 3, 1}, {278, 3, 2}, {279, 4, 2}};
    put16(9);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        // A SHORT value belongs in the field's first two bytes, where little-endian order puts it.
        put32(e[2]);
    }
    put32(0);
    t.push_back(0xA5);
    t.push_back(0x3C);
    return t;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    // Empty input may come with a null pointer, so fwrite() is skipped.
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckNothingLeft() {
    if (VelmoraOpenFileCount() != 0 || VelmoraLiveBlockCount() != 0 || VelmoraLockedFreeCount() != 0) {
        std::fprintf(stderr, "left behind: %u files, %u blocks, %u locked frees\n", VelmoraOpenFileCount(),
                     VelmoraLiveBlockCount(), VelmoraLockedFreeCount());
        std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir())) {
        // Matches at the start of the name only, so input files may stay.
        if (entry.path().filename().string().rfind("~tiff", 0) == 0) {
            std::fprintf(stderr, "temporary file left: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

}  // namespace fuzzsupport

#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "velmora/velmora.h"

namespace fuzzsupport {

const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/tiffimport-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    return dir;
}

void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void CheckNothingLeft() {
    if (VelmoraOpenFileCount() != 0 || VelmoraLiveBlockCount() != 0 || VelmoraLockedFreeCount() != 0) {
        std::fprintf(stderr, "left behind: %u files, %u blocks, %u locked frees\n", VelmoraOpenFileCount(),
                     VelmoraLiveBlockCount(), VelmoraLockedFreeCount());
        std::abort();
    }
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir())) {
        if (entry.path().filename().string().rfind("~tiff", 0) == 0) {
            std::fprintf(stderr, "temporary file left: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

}  // namespace fuzzsupport

// The libtiff page conversion over an arbitrary file, read from memory
// through TIFFClientOpen, with limits small enough that every run is quick;
// then the filter over what it made: every input ends in a refusal or a
// converted page that the filter takes, with no temporary file left.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/convert/convert_page.h"
#include "tools/convert/temp_files.h"
#include "tools/convert/tiff_convert.h"
#include "velmora/velmora.h"

namespace {

// A million samples and 4 MiB a strip or tile: pages of every layout, none
// that takes long.
constexpr tiffconvert::PageLimits FuzzLimits{uint64_t{1} << 20, uint64_t{4} << 20};
// Converted pages of up to 64 KiB of pixels kept in memory.
constexpr uint64_t FuzzMemoryBytes = 64 << 10;

void CheckNoConvertedPageLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(fuzzsupport::WorkDir())) {
        if (entry.path().filename().string().rfind("tiffconvert", 0) == 0) {
            std::fprintf(stderr, "converted page left: %s\n", entry.path().c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string document = dir + "/output.vdoc";
    const tiffconvert::SourceFile source{"input.tif", data, size};
    for (uint32_t page = 0; page < 2; ++page) {
        std::string temp;
        std::string warning;
        // Strict on the second page: a page libtiff only warns about is
        // then refused, and leaves nothing behind either.  The second page
        // is also kept in memory when it is small, as the program keeps it.
        const unsigned flags = page == 1 ? unsigned{TIFF_CONVERT_STRICT} : 0u;
        tiffconvert::MemoryOutput memory{FuzzMemoryBytes};
        if (tiffconvert::ConvertPage(source, page, FuzzLimits, flags, &temp, &warning, page == 1 ? &memory : nullptr)
                .result != TIFF_CONVERT_OK)
            continue;
        // What the library writes, the filter must take.
        char view[64] = {};
        if (memory.bytes != nullptr &&
            VelmoraAddMemorySourceView(memory.bytes, static_cast<uint32_t>(memory.size), view, sizeof view) != 0)
            std::abort();
        const std::string converted = memory.bytes != nullptr ? std::string(view) : temp;
        if (ImportTIFF(document.c_str(), ImportFlagNewFile, nullptr, 0, converted.c_str()) != 0) std::abort();
        if (memory.bytes != nullptr) {
            if (VelmoraRemoveSourceView(view) != 0) std::abort();
            std::free(memory.bytes);
        } else if (!tiffconvert::RemoveTempFile(temp.c_str())) {
            std::abort();
        }
        std::filesystem::remove(document);
    }
    std::string reason;
    (void)tiffconvert::JudgePage(source, 0, FuzzLimits, &reason);
    fuzzsupport::CheckNothingLeft();
    CheckNoConvertedPageLeft();
    return 0;
}

// The libtiff page conversion over an arbitrary file, then the filter over
// what it made: every input ends in a refusal or a converted page that the
// filter takes, with no temporary file left.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/convert/tiff_convert.h"

namespace {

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
    const std::string source = dir + "/input.tif";
    const std::string document = dir + "/output.vdoc";
    fuzzsupport::WriteInput(source, data, size);
    for (uint32_t page = 0; page < 2; ++page) {
        char temp[4096];
        if (TiffConvertPage(source.c_str(), page, temp, sizeof temp, nullptr, 0) != TIFF_CONVERT_OK) continue;
        // What the library writes, the filter must take.
        if (ImportTIFF(document.c_str(), ImportFlagNewFile, nullptr, 0, temp) != 0) std::abort();
        if (TiffConvertRemoveTemporary(temp) != 0) std::abort();
        std::filesystem::remove(document);
    }
    int need = 0;
    (void)TiffPageNeedsConversion(source.c_str(), 0, &need, nullptr, 0);
    fuzzsupport::CheckNothingLeft();
    CheckNoConvertedPageLeft();
    return 0;
}

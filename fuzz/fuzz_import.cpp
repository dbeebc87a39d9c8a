// The whole import over an arbitrary file: every input must end in a status
// or a document, with nothing left open, live or on disk.
#include <cstdint>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string source = dir + "/input.tif";
    const std::string document = dir + "/output.vdoc";
    fuzzsupport::WriteInput(source, data, size);
    (void)ImportTIFF(document.c_str(), ImportFlagNewFile, nullptr, 0, source.c_str());
    fuzzsupport::CheckNothingLeft();
    std::filesystem::remove(document);
    return 0;
}

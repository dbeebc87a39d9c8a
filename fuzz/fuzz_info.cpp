// `tiffimport info` over an arbitrary file, in-process: the walker, the
// filter's judging of every page (page 1 as the file, later pages through
// source views) and what --convert would make of it, where the conversion
// library loads.  Every input ends in an exit status, with nothing left
// open or live and nothing left in the work folder but the input.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "tools/cli/commands/info_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // info's listing is not the finding; the sanitizers' reports go to stderr.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return false;
        // The module stays mapped when info unloads it: its coverage
        // counters are libFuzzer's for the whole run.
        return dlopen(TIFFIMPORT_FUZZ_MODULE, RTLD_NOW | RTLD_NODELETE) != nullptr;
    }();
    if (!ready) std::abort();
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string source = dir + "/input.tif";
    fuzzsupport::WriteInput(source, data, size);
    cli::InfoOptions options;
    options.json = size != 0 && (data[0] & 1) != 0;
    options.modulePath = TIFFIMPORT_FUZZ_MODULE;
    options.sources = {source};
    const int status = cli::RunInfo(options);
    if (status != 0 && status != 1) {
        std::fprintf(stderr, "info exited %d\n", status);
        std::abort();
    }
    fuzzsupport::CheckNothingLeft();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path() != source) {
            std::fprintf(stderr, "info left %s\n", entry.path().c_str());
            std::abort();
        }
    }
    return 0;
}

// An example host application: loads the installed TIFF import filter the way
// a document application does, imports one TIFF file into a new document and
// prints the filter's status.
//
//   host_application IMAGE.tif DOCUMENT [MODULE]
//
// MODULE defaults to the filter module of the installation it was built
// against.  Exit status 0 when the image was imported, 1 when not, 2 for a
// usage error.
#include <dlfcn.h>

#include <cstdio>
#include <memory>

#include "host/host_services.h"
#include "import/import_tiff.h"
#include "velmora/velmora.h"

namespace {

struct ModuleCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

// The filter shows progress (display kind 6) and its own failures (kind 0)
// through this routine; a real application would use its status bar.
void ShowStatusText(const char* text, uint16_t displayKind) {
    std::fprintf(stderr, "%s: %s\n", displayKind == HostDisplayError ? "error" : "progress", text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IMAGE.tif DOCUMENT [MODULE]\n", argv[0]);
        return 2;
    }
    const char* modulePath = argc == 4 ? argv[3] : TIFFIMPORT_FILTER_MODULE;

    // RTLD_LOCAL: nothing of the filter should satisfy another module's symbols.
    ModuleHandle module(::dlopen(modulePath, RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        std::fprintf(stderr, "cannot load the filter module %s: %s\n", modulePath, ::dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<ImportTIFFEntry>(::dlsym(module.get(), "ImportTIFF"));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s does not export ImportTIFF\n", modulePath);
        return 1;
    }

    VelmoraSetStatusRoutine(ShowStatusText);
    // The module handle lets the host find the filter's messages.
    const Status status = entry(argv[2], ImportFlagNewFile, module.get(), 0, argv[1]);
    VelmoraSetStatusRoutine(nullptr);

    std::printf("status 0x%04X\n", static_cast<unsigned>(status));
    // The filter has shown its own failures; a host status is the host's to show.
    if (status != 0 && (status & HostStatusShownBit) == 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], VelmoraStatusText(status));
    }
    return status == 0 ? 0 : 1;
}

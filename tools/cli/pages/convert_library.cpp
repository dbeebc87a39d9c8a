#include "tools/cli/pages/convert_library.h"

#include <dlfcn.h>

namespace cli {
namespace {

// The conversion library brings libtiff and its codecs with it, so it is
// loaded when it is first needed, not when the program starts: linked, it
// made every command map and resolve them (about 1.6 million instructions
// and 1 MiB resident more to start).  RTLD_LOCAL keeps its libtiff's
// symbols to itself.
constexpr const char* kConvertLibraryName = TIFFIMPORT_CONVERT_SONAME;

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const ConvertLibrary& LoadConvertLibrary() {
    static const ConvertLibrary loaded = [] {
        ConvertLibrary lib;
        void* handle = dlopen(kConvertLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = dlerror();
            lib.loadError = std::string("cannot load ") + kConvertLibraryName + " (" +
                            (error != nullptr ? error : "no reason given") + ")";
            return lib;
        }
        if (!Resolve(handle, "TiffConvertPageEx", lib.convertPage) ||
            !Resolve(handle, "TiffPageConversionReason", lib.conversionReason) ||
            !Resolve(handle, "TiffListPages", lib.listPages) ||
            !Resolve(handle, "TiffConvertRemoveTemporary", lib.removeTemporary)) {
            lib = ConvertLibrary{};
            lib.loadError = std::string("cannot load ") + kConvertLibraryName +
                            " (it lacks a function this program calls; reinstall tiffimport)";
        }
        return lib;
    }();
    return loaded;
}

}  // namespace cli

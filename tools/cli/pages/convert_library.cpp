#include "tools/cli/pages/convert_library.h"

#include "tools/cli/console/found_libraries.h"
#include "tools/cli/platform/platform.h"

namespace cli {
namespace {

// The conversion library brings libtiff and its codecs with it, so it is
// loaded when it is first needed, not when the program starts: linked, it
// made every command map and resolve them (about 1.6 million instructions
// and 1 MiB resident more to start).  RTLD_LOCAL keeps its libtiff's
// symbols to itself.  It resolves its own references at once (linked with
// -z now), so that a libtiff without a function it calls is said when it
// loads; those of libtiff's codecs and libstdc++ wait until called (0.8
// million instructions fewer to load).
constexpr const char* kConvertLibraryName = TIFFIMPORT_CONVERT_SONAME;

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(platform::FindEntry(library, name));
    return function != nullptr;
}

}  // namespace

const ConvertLibrary& LoadConvertLibrary() {
    static const ConvertLibrary loaded = [] {
        ConvertLibrary lib;
        std::string error;
        void* handle = platform::LoadModule(kConvertLibraryName, &error, platform::Binding::WhenCalled);
        if (handle == nullptr) {
            lib.loadError = std::string("cannot load ") + kConvertLibraryName + " (" + error + ")";
            return lib;
        }
        if (!Resolve(handle, "TiffConvertPageEx", lib.convertPage) ||
            !Resolve(handle, "TiffPageConversionReason", lib.conversionReason) ||
            !Resolve(handle, "TiffListPages", lib.listPages) ||
            !Resolve(handle, "TiffConvertRemoveTemporary", lib.removeTemporary)) {
            lib = ConvertLibrary{};
            lib.loadError = std::string("cannot load ") + kConvertLibraryName +
                            " (it lacks a function this program calls; reinstall tiffimport)";
            return lib;
        }
        (void)Resolve(handle, "TiffConvertVersion", lib.version);
        if (!Resolve(handle, "TiffConvertPageInMemory", lib.convertPageInMemory) ||
            !Resolve(handle, "TiffConvertFreePage", lib.freePage))
            lib.convertPageInMemory = nullptr;
        if (lib.convertPageInMemory == nullptr || !Resolve(handle, "TiffConvertPageWithReason", lib.convertPageWithReason))
            lib.convertPageWithReason = nullptr;
        return lib;
    }();
    return loaded;
}

std::string DescribeConverter() {
    const ConvertLibrary& lib = LoadConvertLibrary();
    if (!lib.loadError.empty()) return "converter: not found (" + lib.loadError + "; --convert needs it)";
    return std::string("converter: ") + kConvertLibraryName + " " + (lib.version ? lib.version() : "version unknown");
}

}  // namespace cli

#include "tools/cli/page_conversion.h"

#include <dlfcn.h>

#include "tools/cli/failure_cause.h"
#include "tools/cli/owned_files.h"
#include "tools/convert/tiff_convert.h"

namespace cli {
namespace {

// The conversion library brings libtiff and its codecs with it, so it is
// loaded when a refused page first needs it, not when the program starts:
// linked, it made every command map and resolve them (about 1.6 million
// instructions and 1 MiB resident more to start).  RTLD_LOCAL keeps its
// libtiff's symbols to itself.
constexpr const char* kConvertLibraryName = TIFFIMPORT_CONVERT_SONAME;

struct ConvertLibrary {
    decltype(&TiffConvertPage) convertPage = nullptr;
    decltype(&TiffPageNeedsConversion) needsConversion = nullptr;
    decltype(&TiffConvertRemoveTemporary) removeTemporary = nullptr;
    std::string loadError;  // why it could not be loaded; empty once loaded
};

template <class F>
bool Resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Loaded once and kept for the life of the process.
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
        if (!Resolve(handle, "TiffConvertPage", lib.convertPage) ||
            !Resolve(handle, "TiffPageNeedsConversion", lib.needsConversion) ||
            !Resolve(handle, "TiffConvertRemoveTemporary", lib.removeTemporary)) {
            lib = ConvertLibrary{};
            lib.loadError = std::string("cannot load ") + kConvertLibraryName +
                            " (it lacks a function this program calls; reinstall tiffimport)";
        }
        return lib;
    }();
    return loaded;
}

// One converted page, removed when the guard goes.
class ConvertedPage {
public:
    explicit ConvertedPage(const ConvertLibrary& lib) : lib_(lib) {}
    ConvertedPage(const ConvertedPage&) = delete;
    ConvertedPage& operator=(const ConvertedPage&) = delete;
    ~ConvertedPage() {
        platform::ReleaseOwned(hold_);
        if (held_) (void)lib_.removeTemporary(path_);
    }

    int Convert(const char* source, uint32_t page, char* message, size_t messageCapacity) {
        const int result = lib_.convertPage(source, page, path_, sizeof path_, message, messageCapacity);
        held_ = result == TIFF_CONVERT_OK;
        // Held while the filter reads it, so that another tiffimport cleaning
        // the temporary folder sees it in use however long the import takes.
        if (held_) hold_ = platform::HoldExisting(path_);
        return result;
    }
    [[nodiscard]] const char* Path() const { return path_; }

private:
    const ConvertLibrary& lib_;
    char path_[4096] = {};
    bool held_ = false;
    intptr_t hold_ = -1;
};

// A refusal libtiff may cure, or any failure on a BigTIFF (the filter reads
// classic TIFF only).
bool ConversionMayCure(Status status, const std::string& source) {
    for (const Status refusal : RefusalsConversionMayCure)
        if ((status & ~HostStatusShownBit) == refusal) return true;
    return IsBigTiffFile(source);
}

bool LibtiffConverts(const ConvertLibrary& lib, const std::string& source, uint32_t page) {
    int need = TIFF_CONVERT_NOT_NEEDED;
    return lib.needsConversion(source.c_str(), page, &need, nullptr, 0) == TIFF_CONVERT_OK &&
           need == TIFF_CONVERT_NEEDED;
}

}  // namespace

bool ConversionAvailable() { return true; }

Status ImportPage(const std::string& source, const std::string& filterSource, uint32_t page, bool convert,
                  ImportContext& context,
                  const std::function<Status(const std::string& path)>& importPath, std::string* note) {
    const Status status = importPath(filterSource);
    if (status == 0 || !ConversionMayCure(status, source)) return status;
    const ConvertLibrary& lib = LoadConvertLibrary();
    if (!lib.loadError.empty()) {
        *note = (convert ? "; --convert could not convert it: " : "; --convert is unavailable: ") + lib.loadError;
        return status;
    }
    if (!convert) {
        if (LibtiffConverts(lib, source, page)) *note = "; --convert imports it through libtiff";
        return status;
    }
    // An interrupt only stops the command once this import is done (see
    // CatchInterruptions), so the guard removes the page on that path too.
    char message[1024];
    ConvertedPage converted(lib);
    if (converted.Convert(source.c_str(), page, message, sizeof message) != TIFF_CONVERT_OK) {
        *note = "; --convert could not convert it: " + std::string(message);
        return status;
    }
    // The refusal is replaced by what the filter makes of the converted page.
    context.shownMessage.clear();
    return importPath(converted.Path());
}

}  // namespace cli

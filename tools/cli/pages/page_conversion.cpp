#include "tools/cli/pages/page_conversion.h"

#include <cstdint>
#include <cstdio>

#include "tools/cli/pages/convert_library.h"
#include "tools/cli/pages/failure_cause.h"
#include "tools/cli/pages/tiff_file.h"
#include "tools/cli/platform/owned_files.h"
#include "velmora/velmora.h"

namespace cli {
namespace {

// The most bytes of pixels of a converted page that go to the filter from
// memory, through a velmora memory view, instead of a temporary file: an
// A3 page at 300 dpi in black and white (2.2 MB), an A4 page in grey at
// 150 dpi, any fax page.  Larger pages go through the temporary folder, so
// that memory does not follow the page's size.
constexpr size_t kConvertedPageInMemoryBytes = size_t{4} << 20;

// One converted page, in memory or in a temporary file, gone when the
// guard goes.
class ConvertedPage {
public:
    explicit ConvertedPage(const ConvertLibrary& lib) : lib_(lib) {}
    ConvertedPage(const ConvertedPage&) = delete;
    ConvertedPage& operator=(const ConvertedPage&) = delete;
    ~ConvertedPage() {
        // The filter has closed every file of the view by now.
        if (bytes_ != nullptr) {
            if (path_[0] != '\0') (void)VelmoraRemoveSourceView(path_);
            lib_.freePage(bytes_);
        }
        platform::ReleaseOwned(hold_);
        if (held_) (void)lib_.removeTemporary(path_);
    }

    // reason as TiffPageConversionReason gives it, from the same opening of
    // the source where the converter can (libtiff's open and its walk to
    // the page are a good part of a small page's conversion).
    int Convert(const char* source, uint32_t page, unsigned flags, char* reason, size_t reasonCapacity, char* warning,
                size_t warningCapacity, char* message, size_t messageCapacity) {
        if (lib_.convertPageWithReason != nullptr) {
            size_t size = 0;
            const int result = lib_.convertPageWithReason(source, page, flags, kConvertedPageInMemoryBytes, &bytes_,
                                                          &size, path_, sizeof path_, reason, reasonCapacity, warning,
                                                          warningCapacity, message, messageCapacity);
            if (result == TIFF_CONVERT_OK && bytes_ != nullptr) return ViewInMemory(size, message, messageCapacity);
            return Held(result);
        }
        (void)lib_.conversionReason(source, page, reason, reasonCapacity, message, messageCapacity);
        if (lib_.convertPageInMemory != nullptr) {
            size_t size = 0;
            const int result =
                lib_.convertPageInMemory(source, page, flags, kConvertedPageInMemoryBytes, &bytes_, &size, path_,
                                         sizeof path_, warning, warningCapacity, message, messageCapacity);
            if (result == TIFF_CONVERT_OK && bytes_ != nullptr) return ViewInMemory(size, message, messageCapacity);
            return Held(result);
        }
        return Held(lib_.convertPage(source, page, flags, path_, sizeof path_, warning, warningCapacity, message,
                                     messageCapacity));
    }
    [[nodiscard]] const char* Path() const { return path_; }

private:
    int Held(int result) {
        held_ = result == TIFF_CONVERT_OK;
        // Held while the filter reads it, so that another tiffimport cleaning
        // the temporary folder sees it in use however long the import takes.
        if (held_) hold_ = platform::HoldExisting(path_);
        return result;
    }
    // The page in memory goes to the filter as a view's name.
    int ViewInMemory(size_t size, char* message, size_t messageCapacity) {
        const Status status =
            size > UINT32_MAX ? Status{VelmoraFileTooLarge}
                              : VelmoraAddMemorySourceView(bytes_, static_cast<uint32_t>(size), path_, sizeof path_);
        if (status == 0) return TIFF_CONVERT_OK;
        std::snprintf(message, messageCapacity, "the converted page cannot be read from memory: %s",
                      VelmoraStatusText(status));
        return TIFF_CONVERT_WRITE_FAILED;
    }

    const ConvertLibrary& lib_;
    char path_[4096] = {};
    bool held_ = false;
    intptr_t hold_ = -1;
    void* bytes_ = nullptr;  // the page in memory, the view path_ names
};

// A refusal libtiff may cure, or any failure on a BigTIFF (the filter reads
// classic TIFF only).
bool ConversionMayCure(Status status, const std::string& source) {
    for (const Status refusal : RefusalsConversionMayCure)
        if ((status & ~HostStatusShownBit) == refusal) return true;
    return IsBigTiffFile(source);
}

}  // namespace

bool ConversionAvailable() { return true; }

PageImport ConvertRefusedPage(const std::string& source, uint32_t page, Status refusal, const ConversionChoice& choice,
                              ImportContext& context,
                              const std::function<Status(const std::string& path)>& importPath) {
    PageImport result;
    result.status = refusal;
    if (!ConversionMayCure(result.status, source)) return result;
    const ConvertLibrary& lib = LoadConvertLibrary();
    if (!lib.loadError.empty()) {
        result.note =
            (choice.convert ? "; it could not be converted: " : "; conversion is unavailable: ") + lib.loadError;
        return result;
    }
    char reason[256] = {};
    char message[1024];
    if (!choice.convert) {
        const int judged = lib.conversionReason(source.c_str(), page, reason, sizeof reason, message, sizeof message);
        if (judged == TIFF_CONVERT_OK && reason[0] != '\0') result.note = "; --convert imports it through libtiff";
        return result;
    }
    // An interrupt only stops the command once this import is done (see
    // CatchInterruptions), so the guard removes the page on that path too.
    char warning[512];
    ConvertedPage converted(lib);
    const int made = converted.Convert(source.c_str(), page, choice.strict ? unsigned{TIFF_CONVERT_STRICT} : 0u,
                                       reason, sizeof reason, warning, sizeof warning, message, sizeof message);
    if (made == TIFF_CONVERT_WARNED) {
        result.note = "; libtiff decodes it only with a warning, which --strict refuses: " + std::string(warning);
        return result;
    }
    if (made != TIFF_CONVERT_OK) {
        result.note = "; converting it through libtiff failed: " + std::string(message);
        return result;
    }
    // The refusal is replaced by what the filter makes of the converted page.
    context.shownMessage.clear();
    result.status = importPath(converted.Path());
    result.converted = reason[0] != '\0' ? reason : "refused as it is";
    result.warning = warning;
    return result;
}

}  // namespace cli

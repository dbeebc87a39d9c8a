/*
 * Finds the filter module, loads it and calls its import function through a guard that owns the
 * loader's handle. LoadFilterOrSayWhy ties the steps together: it takes the given path or searches
 * for one, passes it to FilterModule::Load, and prints the reason when either fails. The entry
 * pointer is valid only while the module stays loaded, so the guard must outlive every Import
 * call.
 */
#include "tools/cli/pages/filter_module.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tools/cli/console/exit_status.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/console/status_display.h"

namespace cli {
namespace {

// The module target's file name (tiffimport-filter.so, tiffimport-filter.dll),
// given by the build.
constexpr const char* ModuleFileName = TIFFIMPORT_MODULE_FILE_NAME;

}  // namespace

std::optional<FilterModule> FilterModule::Load(const std::string& path, std::string* error) {
    void* handle = platform::LoadModule(path, error);
    if (handle == nullptr) return std::nullopt;
    auto entry = reinterpret_cast<ImportTIFFEntry>(platform::FindEntry(handle, "ImportTIFF"));
    if (entry == nullptr) {
        *error = "it does not export ImportTIFF";
        // No guard owns the handle yet, so this path has to unload it itself.
        platform::UnloadModule(handle);
        return std::nullopt;
    }
    return FilterModule(handle, entry);
}

FilterModule::FilterModule(FilterModule&& other) noexcept : handle_(other.handle_), entry_(other.entry_) {
    // Ownership moves with the handle; left set, it would be unloaded when other is destroyed,
    // under the object now using it. Load relies on this, since the guard it builds is moved into
    // the optional and then destroyed. A moved-from guard has no entry and must not be used for
    // Import.
    other.handle_ = nullptr;
    other.entry_ = nullptr;
}

FilterModule::~FilterModule() {
    if (handle_ != nullptr) platform::UnloadModule(handle_);
}

Status FilterModule::Import(const std::string& output, uintptr_t flags, const std::string& source) const {
    return entry_(output.c_str(), flags, handle_, 0, source.c_str());
}

std::string DefaultModulePath(std::string* tried) {
    // An empty variable counts as unset. A set one is returned without a check that the file
    // exists, so a wrong path fails at loading and does not fall back to the folders below.
    if (const char* env = std::getenv("TIFFIMPORT_MODULE"); env != nullptr && *env != '\0') {
        *tried = std::string(env) + " (from TIFFIMPORT_MODULE)";
        return env;
    }
    const std::filesystem::path folder = platform::ExecutableFolder();
    const std::vector<std::filesystem::path> candidates = {
        folder / ModuleFileName,
        folder / ".." / "lib" / ModuleFileName,
        folder / ".." / "lib" / "tiffimport" / ModuleFileName,
        folder / TIFFIMPORT_MODULE_INSTALL_RELDIR / ModuleFileName,
    };
    tried->clear();
    for (const auto& candidate : candidates) {
        // With an error code, exists does not throw; a candidate that cannot be examined counts as
        // absent and the search goes on.
        std::error_code ec;
        const std::string shown = candidate.lexically_normal().string();
        if (std::filesystem::exists(candidate, ec)) return shown;
        // Two candidates can normalize to the same path, for example when the install folder is
        // also ../lib/tiffimport; the text search keeps it from being listed twice.
        if (tried->find(shown) == std::string::npos) *tried += (tried->empty() ? "" : ", ") + shown;
    }
    return {};
}

std::optional<FilterModule> LoadFilterOrSayWhy(const std::optional<std::string>& modulePath) {
    // A given path skips the search even when it is empty, and then fails in Load.
    std::string path = modulePath.value_or("");
    std::string tried;
    if (!modulePath) {
        path = DefaultModulePath(&tried);
        if (path.empty()) {
            PrintError("cannot find the filter module (tried " + tried +
                       "); give its path with --module PATH or in TIFFIMPORT_MODULE");
            return std::nullopt;
        }
    }
    std::string error;
    auto module = FilterModule::Load(path, &error);
    if (!module)
        PrintError("cannot load the filter module " + path + ": " + error +
                   "; give the right path with --module PATH or in TIFFIMPORT_MODULE");
    else
        PrintDetail("loaded the filter module " + path);
    return module;
}

}  // namespace cli

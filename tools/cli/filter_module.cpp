/*
 * Finds the filter module, loads it and calls its ImportTIFF. DefaultModulePath chooses a path,
 * Load turns a path into a FilterModule, and Import calls through the entry point found there.
 * That entry point is valid only while the loader's handle is open, so the object owns the handle
 * and closes it when destroyed.
 */
#include "tools/cli/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace cli {
namespace {

constexpr const char* ModuleFileName = "tiffimport-filter.so";

// The link names the running executable whatever the working directory is; the working directory
// serves only when the link cannot be read.
std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace

std::optional<FilterModule> FilterModule::Load(const std::string& path, std::string* error) {
    // RTLD_LOCAL: the module exports ImportTIFF and its string table and
    // nothing of it should satisfy another module's symbols.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        *error = why ? why : "the loader gave no reason";
        return std::nullopt;
    }
    auto entry = reinterpret_cast<ImportTIFFEntry>(::dlsym(handle, "ImportTIFF"));
    if (entry == nullptr) {
        *error = "it does not export ImportTIFF";
        ::dlclose(handle);
        return std::nullopt;
    }
    return FilterModule(handle, entry);
}

FilterModule::FilterModule(FilterModule&& other) noexcept : handle_(other.handle_), entry_(other.entry_) {
    // Emptied so that the destructor of other does not close the handle this object now owns.
    other.handle_ = nullptr;
    other.entry_ = nullptr;
}

FilterModule::~FilterModule() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

Status FilterModule::Import(const std::string& output, uintptr_t flags, const std::string& source) const {
    return entry_(output.c_str(), flags, handle_, 0, source.c_str());
}

std::string DefaultModulePath(std::string* tried) {
    // A non-empty variable wins without a test that the file exists; a wrong path shows when it is
    // loaded.
    if (const char* env = std::getenv("TIFFIMPORT_MODULE"); env != nullptr && *env != '\0') {
        *tried = std::string(env) + " (from TIFFIMPORT_MODULE)";
        return env;
    }
    const std::filesystem::path folder = ExecutableFolder();
    const std::vector<std::filesystem::path> candidates = {
        folder / ModuleFileName,
        folder / ".." / "lib" / ModuleFileName,
        folder / ".." / "lib" / "tiffimport" / ModuleFileName,
        folder / TIFFIMPORT_MODULE_INSTALL_RELDIR / ModuleFileName,
    };
    // Collects the places searched in vain, for the caller's message; it matters when the result
    // is empty.
    tried->clear();
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // Normalised for display: "/opt/bin/../lib/x.so" becomes "/opt/lib/x.so", so two
        // candidates spelled alike after that are listed once.
        const std::string shown = candidate.lexically_normal().string();
        if (std::filesystem::exists(candidate, ec)) return shown;
        if (tried->find(shown) == std::string::npos) *tried += (tried->empty() ? "" : ", ") + shown;
    }
    return {};
}

}  // namespace cli

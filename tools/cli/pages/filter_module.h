// The filter module, loaded at run time by path as a host application loads
// an import filter, and held by one move-only guard that unloads it.
#ifndef TOOLS_CLI_FILTER_MODULE_H
#define TOOLS_CLI_FILTER_MODULE_H

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_services.h"
#include "import/import_tiff.h"

namespace cli {

class FilterModule {
public:
    // Loads the module at path and finds ImportTIFF; on failure *error says why.
    [[nodiscard]] static std::optional<FilterModule> Load(const std::string& path, std::string* error);

    FilterModule(FilterModule&& other) noexcept;
    FilterModule& operator=(FilterModule&&) = delete;
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;
    ~FilterModule();

    [[nodiscard]] Status Import(const std::string& output, uintptr_t flags, const std::string& source) const;
    // The loader's handle, which is also the module handle that the filter's
    // texts are found through.
    [[nodiscard]] HostModule Handle() const { return handle_; }

private:
    FilterModule(void* handle, ImportTIFFEntry entry) : handle_(handle), entry_(entry) {}
    void* handle_;
    ImportTIFFEntry entry_;
};

// Where the module is looked for when no --module is given: TIFFIMPORT_MODULE
// if set, else the first that exists of tiffimport-filter.so (.dll on
// Windows) beside the executable, in ../lib/, in ../lib/tiffimport/ and in the installed module
// folder, relative to the executable's folder.  *tried lists what was tried.
[[nodiscard]] std::string DefaultModulePath(std::string* tried);

// The module at modulePath, or found as DefaultModulePath says; none after
// printing why it cannot be had and what to do.
[[nodiscard]] std::optional<FilterModule> LoadFilterOrSayWhy(const std::optional<std::string>& modulePath);

}  // namespace cli

#endif

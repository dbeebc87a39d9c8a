// The filter module as a host loads it: by path (TIFFIMPORT_MODULE if set,
// else the module of this build), with velmora's status routine captured so
// that tests can see what the user was shown.
#ifndef TESTS_SUPPORT_FILTER_MODULE_H
#define TESTS_SUPPORT_FILTER_MODULE_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace testsupport {

using ImportTIFFFunction = Status (*)(const char*, uintptr_t, HostModule, uintptr_t, const char*);

// Loads a module by path (dlopen, or LoadLibrary on Windows); null when it
// cannot be loaded.  The handle is what the host takes as a module handle.
[[nodiscard]] HostModule LoadModuleByPath(const char* path);

class FilterModule {
public:
    // Loads the module; a test fails when it cannot.
    FilterModule();
    ~FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    [[nodiscard]] HostModule Handle() const { return handle_; }
    [[nodiscard]] Status Import(const std::string& document, uintptr_t flags, const std::string& source) const;

private:
    HostModule handle_ = nullptr;
    ImportTIFFFunction import_ = nullptr;
};

struct ShownText {
    std::string text;
    uint16_t displayKind;
};

// Registers a status routine that records every text shown, for as long as
// it lives.
class StatusCapture {
public:
    StatusCapture();
    ~StatusCapture();
    StatusCapture(const StatusCapture&) = delete;
    StatusCapture& operator=(const StatusCapture&) = delete;

    [[nodiscard]] const std::vector<ShownText>& Shown() const;
    // The texts of display kind 0 (messages), in order.
    [[nodiscard]] std::vector<std::string> Messages() const;
    void Clear();
};

}  // namespace testsupport

#endif

#include "tests/support/filter_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace testsupport {

FilterModule::FilterModule() {
    const char* path = std::getenv("TIFFIMPORT_MODULE");
    if (path == nullptr) path = TIFFIMPORT_BUILT_MODULE;
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
        return;
    }
    import_ = reinterpret_cast<ImportTIFFFunction>(::dlsym(handle_, "ImportTIFF"));
    if (import_ == nullptr) ADD_FAILURE() << path << " exports no ImportTIFF";
}

FilterModule::~FilterModule() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

Status FilterModule::Import(const std::string& document, uintptr_t flags, const std::string& source) const {
    if (import_ == nullptr) return 0xFFFF;
    return import_(document.c_str(), flags, handle_, 0, source.c_str());
}

namespace {

std::vector<ShownText>& Captured() {
    static std::vector<ShownText> shown;
    return shown;
}

void Capture(const char* text, uint16_t displayKind) { Captured().push_back({text ? text : "", displayKind}); }

}  // namespace

StatusCapture::StatusCapture() {
    Captured().clear();
    VelmoraSetStatusRoutine(&Capture);
}

StatusCapture::~StatusCapture() { VelmoraSetStatusRoutine(nullptr); }

const std::vector<ShownText>& StatusCapture::Shown() const { return Captured(); }

std::vector<std::string> StatusCapture::Messages() const {
    std::vector<std::string> messages;
    for (const ShownText& s : Captured())
        if (s.displayKind == HostDisplayError) messages.push_back(s.text);
    return messages;
}

void StatusCapture::Clear() { Captured().clear(); }

}  // namespace testsupport

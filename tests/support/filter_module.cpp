/*
 * Loads a filter module at run time, looks up its ImportTIFF entry and calls it as a host would. A
 * few platform functions hide the two loader APIs, so the classes that use them are the same
 * everywhere. Texts shown through velmora's status routine go into one process-wide list, which
 * StatusCapture clears, fills and reads.
 */
#include "tests/support/filter_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace testsupport {
namespace {

#if defined(_WIN32)
// The module handle is the HMODULE, through which the host also finds the
// module's string resources.
HostModule LoadModule(const char* path) { return ::LoadLibraryA(path); }
std::string LoadError() { return "error " + std::to_string(::GetLastError()); }
void* FindEntry(HostModule module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}
void UnloadModule(HostModule module) { ::FreeLibrary(static_cast<HMODULE>(module)); }
#else
// RTLD_NOW resolves the module's symbols here, so a missing one fails the load instead of a later
// call.
HostModule LoadModule(const char* path) { return ::dlopen(path, RTLD_NOW | RTLD_LOCAL); }
std::string LoadError() {
    // dlerror clears the error it returns, so its answer is kept: a second call would give null.
    const char* why = ::dlerror();
    return why != nullptr ? why : "no reason given";
}
void* FindEntry(HostModule module, const char* name) { return ::dlsym(module, name); }
void UnloadModule(HostModule module) { ::dlclose(module); }
#endif

}  // namespace

HostModule LoadModuleByPath(const char* path) { return LoadModule(path); }

FilterModule::FilterModule() {
    const char* path = std::getenv("TIFFIMPORT_MODULE");
    if (path == nullptr) path = TIFFIMPORT_BUILT_MODULE;
    handle_ = LoadModule(path);
    if (handle_ == nullptr) {
        ADD_FAILURE() << "cannot load " << path << ": " << LoadError();
        // Both members stay null, so Import returns 0xFFFF and the destructor unloads nothing.
        return;
    }
    import_ = reinterpret_cast<ImportTIFFFunction>(FindEntry(handle_, "ImportTIFF"));
    if (import_ == nullptr) ADD_FAILURE() << path << " exports no ImportTIFF";
}

FilterModule::~FilterModule() {
    if (handle_ != nullptr) UnloadModule(handle_);
}

Status FilterModule::Import(const std::string& document, uintptr_t flags, const std::string& source) const {
    if (import_ == nullptr) return 0xFFFF;
    return import_(document.c_str(), flags, handle_, 0, source.c_str());
}

namespace {

std::vector<ShownText>& Captured() {
    // The status routine is a plain function pointer without a context argument, so its texts need
    // a place that Capture can reach on its own.
    static std::vector<ShownText> shown;
    return shown;
}

void Capture(const char* text, uint16_t displayKind) { Captured().push_back({text ? text : "", displayKind}); }

}  // namespace

StatusCapture::StatusCapture() {
    // Texts of an earlier capture outlive it and would otherwise count for this one.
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

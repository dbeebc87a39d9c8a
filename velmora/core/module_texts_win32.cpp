// A Windows module's texts are its string-table resources, found through the
// module handle (the HMODULE that LoadLibrary returned).
#include <windows.h>

#include <string>

#include "velmora/core/module_texts.h"

namespace velmora::texts {

const char* FindModuleText(HostModule module, uint16_t textId) {
    if (module == nullptr) return nullptr;
    const auto instance = static_cast<HMODULE>(module);
    // With no buffer, LoadStringW gives the resource's length in UTF-16 units;
    // its ANSI form is at most two bytes for each of them.
    const wchar_t* resource = nullptr;
    const int units = ::LoadStringW(instance, textId, reinterpret_cast<wchar_t*>(&resource), 0);
    if (units <= 0) return nullptr;
    // The text lives until this thread's next lookup; the caller copies it
    // out at once.
    thread_local std::string text;
    text.assign(static_cast<size_t>(units) * 2 + 1, '\0');
    const int length = ::LoadStringA(instance, textId, text.data(), static_cast<int>(text.size()));
    if (length <= 0) return nullptr;
    text.resize(static_cast<size_t>(length));
    return text.c_str();
}

}  // namespace velmora::texts

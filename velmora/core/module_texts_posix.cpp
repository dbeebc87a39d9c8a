#include <dlfcn.h>

#include "velmora/core/module_texts.h"

namespace velmora::texts {
namespace {

// A bound on the scan, so that a table without its {0, 0} end cannot walk
// off into the rest of the module: ids are 16-bit, so a table of distinct
// ids never holds more entries.
constexpr unsigned kMaxEntries = 0x10000;

}  // namespace

const char* FindModuleText(HostModule module, uint16_t textId) {
    if (module == nullptr) return nullptr;
    const auto* table = static_cast<const HostStringEntry*>(::dlsym(module, HOST_STRING_TABLE_SYMBOL));
    if (table == nullptr) return nullptr;
    for (unsigned i = 0; i < kMaxEntries; ++i) {
        const HostStringEntry& entry = table[i];
        if (entry.id == 0 && entry.text == nullptr) break;
        if (entry.id == textId) return entry.text;
    }
    return nullptr;
}

}  // namespace velmora::texts

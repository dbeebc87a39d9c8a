// Finding a loaded module's string table through its handle.  POSIX version
// in module_texts_posix.cpp (the table a module exports by name); a Win32
// version would read the module's string resources instead.
#ifndef VELMORA_CORE_MODULE_TEXTS_H
#define VELMORA_CORE_MODULE_TEXTS_H

#include "host/host_services.h"

namespace velmora::texts {

// The text textId of module, or null when it has none (or no table).
[[nodiscard]] const char* FindModuleText(HostModule module, uint16_t textId);

}  // namespace velmora::texts

#endif

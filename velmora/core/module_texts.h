// Finding a loaded module's string table through its handle.  POSIX version
// in module_texts_posix.cpp (the table a module exports by name); the Win32
// version in module_texts_win32.cpp reads the module's string resources.
#ifndef VELMORA_CORE_MODULE_TEXTS_H
#define VELMORA_CORE_MODULE_TEXTS_H

#include "host/host_services.h"

namespace velmora::texts {

// The text textId of module, or null when it has none (or no table).  The
// text stays valid at least until the calling thread's next lookup.
[[nodiscard]] const char* FindModuleText(HostModule module, uint16_t textId);

}  // namespace velmora::texts

#endif

// The module's load-time entry.  The filter keeps no state, so the only thing
// worth doing at load time is telling the loader that per-thread attach and
// detach notifications are of no interest.
#if defined(_WIN32)
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}

#else

namespace {

enum class LoadReason { ProcessAttach, ProcessDetach };

// POSIX loaders send no per-thread notifications, so there is nothing to
// turn off; this stands in for the Windows call to keep the entry the same.
bool DisableThreadLibraryCalls(void* /*module*/) { return true; }

bool ModuleEntry(void* module, LoadReason reason) {
    if (reason == LoadReason::ProcessAttach) DisableThreadLibraryCalls(module);
    return true;
}

__attribute__((constructor)) void OnLoad() { ModuleEntry(nullptr, LoadReason::ProcessAttach); }
__attribute__((destructor)) void OnUnload() { ModuleEntry(nullptr, LoadReason::ProcessDetach); }

}  // namespace

#endif

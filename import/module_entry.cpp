// The module's load-time entry.  The filter keeps no state, so the only thing
// worth doing at load time is telling the Windows loader that per-thread
// attach and detach notifications are of no interest.  POSIX loaders send
// no such notifications: there the module has no load-time entry at all.
#if defined(_WIN32)
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    return TRUE;
}
#endif

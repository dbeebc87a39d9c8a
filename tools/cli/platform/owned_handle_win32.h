// One Win32 file handle, closed when its guard goes, and the sharing the
// program's files are opened with.
#ifndef TOOLS_CLI_PLATFORM_OWNED_HANDLE_WIN32_H
#define TOOLS_CLI_PLATFORM_OWNED_HANDLE_WIN32_H

#include <windows.h>

namespace cli::platform {

// Other programs may go on reading, writing and deleting the file, as on
// POSIX systems, where nothing locks a file that is open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (Valid()) ::CloseHandle(handle_);
    }
    [[nodiscard]] bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE Get() const { return handle_; }
    // Hands the handle over; the guard no longer closes it.
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

}  // namespace cli::platform

#endif

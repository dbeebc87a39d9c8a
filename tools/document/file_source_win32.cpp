// FileSource on Windows.  Names are in the ANSI code page, as everywhere in
// the program, so the file is opened through CreateFileA.
#include <windows.h>

#include <algorithm>

#include "tools/document/byte_source.h"
#include "tools/document/system_error_win32.h"

namespace document {

std::string SystemErrorText(unsigned long error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast; LocalFree releases it and accepts null when the call failed. A code without a system
    // text, say 12345, gives "error 12345".
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length != 0 ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // The system's texts end in ".\r\n"; ours go on after the reason.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::optional<FileSource> FileSource::Open(const std::string& path, std::string* error) {
    // Without backup semantics CreateFileA refuses a folder with a plain access error, so folders
    // are recognised first to give a clearer reason. A path whose attributes cannot be read goes
    // on to CreateFileA, which supplies the error.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = "it is a folder, not a document file";
        return std::nullopt;
    }
    // Others may go on reading and writing it, as on POSIX systems.
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = SystemErrorText(::GetLastError());
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    // CreateFileA also opens device and pipe names; only a disk file has the fixed size and the
    // reads by offset needed below.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        *error = "it is a device or a pipe, not a document file";
        ::CloseHandle(h);
        return std::nullopt;
    }
    // The error text is built before CloseHandle, which could replace the last error. Once the
    // size is known, the returned FileSource takes over the handle.
    if (!::GetFileSizeEx(h, &size)) {
        *error = SystemErrorText(::GetLastError());
        ::CloseHandle(h);
        return std::nullopt;
    }
    return FileSource(reinterpret_cast<intptr_t>(h), static_cast<uint64_t>(size.QuadPart));
}

void FileSource::Close() {
    // -1 is INVALID_HANDLE_VALUE as an integer and marks a closed source, so closing twice is
    // harmless.
    if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
}

std::optional<std::string> FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        // On a handle opened without FILE_FLAG_OVERLAPPED, this structure only supplies the
        // position and ReadFile still waits for the data. The 64-bit position is split in two:
        // 0x100000010 gives OffsetHigh 1 and Offset 0x10.
        OVERLAPPED at{};
        const uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // ReadFile counts in 32 bits, so a larger request is read in pieces of at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle_), out.data() + done, want, &got, &at)) {
            const DWORD error = ::GetLastError();
            // A read that starts at or past the end fails with this code when a position is given,
            // so it gets the same message as a read of 0 bytes.
            if (error == ERROR_HANDLE_EOF) return "the file became shorter while it was read";
            return SystemErrorText(error);
        }
        if (got == 0) return "the file became shorter while it was read";
        done += got;
    }
    return std::nullopt;
}

}  // namespace document

// Owned files on Windows: each file is held by a shared lock of one byte
// far past its end (LockFileEx, as the lock files are held), on a handle
// opened before the file gets its name and kept until the file is kept or
// removed.  Windows drops the lock with its process, however it ends; a
// process that can lock the byte exclusively knows no live process holds
// it.  The handle shares reading, writing and deletion, so the filter
// writes the file and its maker renames or removes it as on POSIX.
// Folders are made without a hold and are never taken for abandoned.
#include <windows.h>
#include <bcrypt.h>

#include "tools/cli/platform/owned_files.h"
#include "tools/cli/platform/owned_handle_win32.h"
#include "tools/document/system_error_win32.h"

namespace cli::platform {
namespace {

std::string RandomLetters(size_t count) {
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (size_t i = 0; i < count; ++i) {
        unsigned char byte = 0;
        (void)::BCryptGenRandom(nullptr, &byte, 1, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        letters += Letters[byte % (sizeof Letters - 1)];
    }
    return letters;
}

bool LockHeldByte(HANDLE file, bool exclusive) {
    OVERLAPPED at{};
    at.OffsetHigh = HeldByteHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// Opened without following a link, so that only what we made is held.
HANDLE OpenToHold(const std::string& path, DWORD disposition) {
    return ::CreateFileA(path.c_str(), GENERIC_READ, ShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The file's index and the time it was made; not the volume's serial
// number, which Wine does not always give, and which two names in one
// folder share anyway.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow &&
           ::CompareFileTime(&first.ftCreationTime, &second.ftCreationTime) == 0;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + "\\" + name;
}

// A file made under a name no cleaner looks at, held, then renamed to a
// free final name.
std::optional<OwnedEntry> CreateHeldFile(const std::string& base, size_t suffixLength, std::string* reason) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string staged = base + RandomLetters(suffixLength) + ".new";
        const HANDLE file = OpenToHold(staged, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            *reason = document::SystemErrorText(error);
            return std::nullopt;
        }
        if (!LockHeldByte(file, false)) {
            *reason = document::SystemErrorText(::GetLastError());
            ::CloseHandle(file);
            (void)::DeleteFileA(staged.c_str());
            return std::nullopt;
        }
        for (int rename = 0; rename < 100; ++rename) {
            const std::string name = base + RandomLetters(suffixLength);
            if (::MoveFileExA(staged.c_str(), name.c_str(), 0))
                return OwnedEntry{name, reinterpret_cast<intptr_t>(file)};
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            *reason = document::SystemErrorText(error);
            break;
        }
        if (reason->empty()) *reason = "every name tried exists";
        (void)::DeleteFileA(staged.c_str());
        ::CloseHandle(file);
        return std::nullopt;
    }
    *reason = "every name tried exists";
    return std::nullopt;
}

std::optional<OwnedEntry> CreateFolder(const std::string& base, size_t suffixLength, std::string* reason) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + RandomLetters(suffixLength);
        if (::CreateDirectoryA(name.c_str(), nullptr)) return OwnedEntry{name, -1};
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            *reason = document::SystemErrorText(error);
            return std::nullopt;
        }
    }
    *reason = "every name tried exists";
    return std::nullopt;
}

bool OldEnough(HANDLE file, unsigned idleSeconds) {
    if (idleSeconds == 0) return true;
    FILETIME written{}, now{};
    if (!::GetFileTime(file, nullptr, nullptr, &written)) return false;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return ticks(now) >= ticks(written) && (ticks(now) - ticks(written)) / 10000000 >= idleSeconds;
}

}  // namespace

std::optional<OwnedEntry> CreateOwned(const std::string& folder, const std::string& prefix, size_t suffixLength,
                                      EntryKind kind, unsigned /*mode*/, std::string* reason) {
    const std::string base = Joined(folder, prefix);
    return kind == EntryKind::Folder ? CreateFolder(base, suffixLength, reason)
                                     : CreateHeldFile(base, suffixLength, reason);
}

// Nothing sweeps the temporary folder on Windows (NamesWhere lists nothing
// there), so the files of velmora and the converter are not held.
intptr_t HoldExisting(const std::string& /*path*/) { return -1; }

void ReleaseOwned(intptr_t handle) {
    if (handle >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool StillOwned(const std::string& path, intptr_t handle) {
    if (handle < 0) return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const HANDLE named = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = SameFile(reinterpret_cast<HANDLE>(handle), named);
    ::CloseHandle(named);
    return same;
}

std::vector<std::string> NamesWhere(const std::string&, const std::function<bool(const char* name)>&) { return {}; }

bool RemoveIfAbandoned(const std::string& folder, const std::string& name, EntryKind kind, unsigned idleSeconds) {
    if (kind == EntryKind::Folder) return false;
    const std::string path = Joined(folder, name);
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // Deleted through the handle locked, so that nothing else is taken for
    // it; a file with a second name is not one we made.
    FILE_DISPOSITION_INFO dispose{TRUE};
    const bool removed = ::GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && OldEnough(file, idleSeconds) &&
                         LockHeldByte(file, true) &&
                         ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    ::CloseHandle(file);
    return removed;
}

}  // namespace cli::platform

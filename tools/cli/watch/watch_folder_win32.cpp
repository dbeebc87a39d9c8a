// The watch's folders on Windows.  Win32 has no calls relative to an open
// folder, so each folder is held open without FILE_SHARE_DELETE: while the
// watch runs it cannot be renamed, moved or removed, and its path keeps
// naming it.  Names in it are opened as themselves
// (FILE_FLAG_OPEN_REPARSE_POINT), and one that is a reparse point (a
// symbolic link, a junction) is refused, never followed.  Names are in the
// ANSI code page, as the rest of the program passes them.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/cli/platform/free_names.h"
#include "tools/cli/platform/owned_handle_win32.h"
#include "tools/cli/platform/platform.h"
#include "tools/cli/watch/watch_folder.h"
#include "tools/document/crc32.h"
#include "tools/document/system_error_win32.h"

namespace cli::watch {
namespace {

// The blocks whose CRC-32 tells two files of the same size and time apart.
constexpr size_t IdentityBlock = 64 * 1024;
// FILETIME counts 100 ns from 1601; the watch's times count ns from 1970.
constexpr int64_t UnixEpochAsFiletime = 116444736000000000;
// How often a wait looks whether Ctrl-C came, which another handler notes.
constexpr DWORD InterruptionLookMilliseconds = 50;

std::string Reason(DWORD error) { return document::SystemErrorText(error); }
std::string LastReason() { return Reason(::GetLastError()); }

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

int64_t NanosecondsOf(const FILETIME& time) {
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - UnixEpochAsFiletime) * 100;
}

uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

EntryKind KindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    return EntryKind::Regular;
}

std::wstring WideOf(const std::string& ansi) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
    return wide;
}

// The name in the ANSI code page; none when a letter of it has no place
// there.  Never a "best fit" (e for é), which could name another file.
std::optional<std::string> AnsiOf(const wchar_t* wide) {
    const bool utf8 = ::GetACP() == CP_UTF8;  // every name fits; the flag is refused
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
    if (length <= 0 || lost) return std::nullopt;
    std::string ansi(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, wide, -1, ansi.data(), length, nullptr, utf8 ? nullptr : &lost);
    ansi.resize(static_cast<size_t>(length - 1));  // less the NUL
    if (lost) return std::nullopt;
    return ansi;
}

using Handle = platform::OwnedHandle;
using platform::ShareAll;

// The name as itself, never what a reparse point at it leads to; a folder
// too (FILE_FLAG_BACKUP_SEMANTICS).
HANDLE OpenAsItself(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return ::CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What an opened name is, when it is no regular file on a disk.
std::optional<std::string> NotARegularFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return "it is a device or pipe";
    if (!::GetFileInformationByHandle(handle, info)) return "cannot look at it: " + LastReason();
    switch (KindOf(info->dwFileAttributes)) {
    case EntryKind::Link: return "it is a symbolic link or junction, which is not followed";
    case EntryKind::Folder: return "it is a folder";
    default: return std::nullopt;
    }
}

// name opened as a regular file on a disk, or an invalid handle with *error.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD disposition, std::string* error,
                   DWORD* openError = nullptr) {
    Handle file(OpenAsItself(path, access, ShareAll, disposition));
    if (!file.Valid()) {
        const DWORD reason = ::GetLastError();
        if (openError != nullptr) *openError = reason;
        *error = "cannot open it: " + Reason(reason);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (auto what = NotARegularFile(file.Get(), &info)) {
        if (openError != nullptr) *openError = ERROR_SUCCESS;
        *error = *what;
        return INVALID_HANDLE_VALUE;
    }
    return file.Release();
}

std::optional<uint32_t> CrcAt(HANDLE file, uint64_t offset, size_t length) {
    std::vector<uint8_t> block(length);
    size_t got = 0;
    while (got < length) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + got);
        at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
        DWORD n = 0;
        ::SetLastError(ERROR_SUCCESS);
        if (!::ReadFile(file, block.data() + got, static_cast<DWORD>(length - got), &n, &at) || n == 0)
            return std::nullopt;
        got += n;
    }
    return document::Crc32(std::span(block.data(), got));
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

std::atomic<bool> stopRequested{false};
// Set when a stop is asked for, so that a wait ends at once.
HANDLE stopEvent = nullptr;

// Runs on a thread of its own, before the handler of
// platform::CatchInterruptions (the handler set last is asked first).
BOOL WINAPI NoteStopRequest(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: return FALSE;  // an interruption, as for import
    case CTRL_LOGOFF_EVENT:
        // Only a service is sent this, when any user logs off; not its own.
        return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    stopRequested.store(true);
    if (stopEvent != nullptr) ::SetEvent(stopEvent);
    // The process ends as soon as a close or shutdown handler returns: this
    // one waits (Windows allows some seconds) for the import under way to
    // end and the watch to leave, which ends this thread too.
    if (event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

// Waits on handle (none: only the stop) up to milliseconds (negative:
// without end); true when handle was signalled.
bool WaitUnlessStopped(HANDLE handle, int milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
    HANDLE waited[2];
    DWORD count = 0;
    if (handle != nullptr) waited[count++] = handle;
    if (stopEvent != nullptr) waited[count++] = stopEvent;
    while (platform::InterruptingSignal() == 0 && !StopRequested()) {
        const ULONGLONG now = ::GetTickCount64();
        if (milliseconds >= 0 && now >= end) return false;
        const DWORD slice = milliseconds < 0
                                ? InterruptionLookMilliseconds
                                : static_cast<DWORD>(std::min<ULONGLONG>(end - now, InterruptionLookMilliseconds));
        if (count == 0) {
            ::Sleep(slice);
            continue;
        }
        const DWORD woken = ::WaitForMultipleObjects(count, waited, FALSE, slice);
        if (woken == WAIT_OBJECT_0 && handle != nullptr) return true;
        if (woken == WAIT_FAILED) return false;
    }
    return false;
}

// The folder at path held open, or an invalid handle with *error.  Read
// and write sharing: scanners and the watch's own moves go on; no delete
// sharing: the folder cannot be renamed away meanwhile.  asItself: a
// reparse point at path is refused rather than followed.
HANDLE HoldFolder(const std::string& path, bool asItself, std::string* error) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle folder(::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.Valid()) {
        *error = LastReason();
        return INVALID_HANDLE_VALUE;
    }
    if (!::GetFileInformationByHandle(folder.Get(), &info) || KindOf(info.dwFileAttributes) != EntryKind::Folder) {
        *error =
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "it is a link or junction" : "it is a file";
        return INVALID_HANDLE_VALUE;
    }
    return folder.Release();
}

// The running user's SID as text ("S-1-5-21-..."); empty when the system
// does not say.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const Handle guard(token);
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    char* text = nullptr;
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
        !::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

// Makes the folder with a protected access list (none inherited): full
// access for the user, the system and the administrators, passed on to
// what is made inside.  False, with the system's last error, when it is
// not made.
bool MakePrivateFolder(const std::string& path) {
    const std::string sid = UserSid();
    if (sid.empty()) {
        ::SetLastError(ERROR_INVALID_SID);
        return false;
    }
    const std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = ::CreateDirectoryA(path.c_str(), &attributes) != 0;
    const DWORD reason = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(reason);
    return made;
}

}  // namespace

// INBOX itself is the folder the user named, a link to it included.
std::optional<Folder> Folder::Open(const std::string& path, std::string* error) {
    std::string why;
    const HANDLE folder = HoldFolder(path, false, &why);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = "cannot open the folder " + path + ": " + why;
        return std::nullopt;
    }
    return Folder(folder, path);
}

// Windows folders have no mode bits: a new one gets what its parent passes
// on, unless mode keeps it from everyone but its owner (0700), when it gets
// an access list of its own, the user's alone (with the system's and the
// administrators', whom a mode does not keep out on POSIX systems either).
std::optional<Folder> Folder::Sub(const std::string& name, unsigned mode, std::string* error) const {
    const std::string path = PathOf(name);
    const auto made = (mode & 077) == 0 ? MakePrivateFolder(path) : ::CreateDirectoryA(path.c_str(), nullptr) != 0;
    if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = "cannot create the folder " + path + ": " + LastReason();
        return std::nullopt;
    }
    std::string why;
    const HANDLE folder = HoldFolder(path, true, &why);
    if (folder == INVALID_HANDLE_VALUE) {
        *error = path + " is not a folder (" + why + "); it must be one, not a link or junction";
        return std::nullopt;
    }
    return Folder(folder, path);
}

Folder::Folder(Folder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = NoHandle;
}

Folder::~Folder() {
    if (handle_ != NoHandle) ::CloseHandle(handle_);
}

bool Folder::SameAs(const std::string& path) const {
    const Handle theirs(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION mine{}, other{};
    return theirs.Valid() && ::GetFileInformationByHandle(handle_, &mine) &&
           ::GetFileInformationByHandle(theirs.Get(), &other) &&
           mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber && IndexOf(mine) == IndexOf(other);
}

// The names as the system holds them, so that one the ANSI code page cannot
// hold is told apart rather than read as "?" or as another name.
std::optional<std::vector<Entry>> Folder::List(std::string* error) const {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(WideOf(PathOf("*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        *error = "cannot read the folder " + path_ + ": " + LastReason();
        return std::nullopt;
    }
    std::vector<Entry> entries;
    do {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..") continue;
        const auto name = AnsiOf(found.cFileName);
        if (!name) {
            // Shown with "?" for what does not fit, which no real name holds.
            char shown[MAX_PATH * 4] = {};
            ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, found.cFileName, -1, shown, sizeof shown - 1, nullptr,
                                  nullptr);
            entries.push_back(Entry{shown, EntryKind::Unnamable});
        } else if (auto entry = Look(*name)) {
            entries.push_back(std::move(*entry));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

// Opened for its attributes only, which no writer's sharing stands in the
// way of and which no writer is kept from opening by.
std::optional<Entry> Folder::Look(const std::string& name) const {
    const Handle file(OpenAsItself(PathOf(name), 0, ShareAll, OPEN_EXISTING));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
    EntryKind kind = KindOf(info.dwFileAttributes);
    if (kind == EntryKind::Regular && ::GetFileType(file.Get()) != FILE_TYPE_DISK) kind = EntryKind::Other;
    return Entry{name,
                 kind,
                 (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                 NanosecondsOf(info.ftLastWriteTime),
                 info.dwVolumeSerialNumber,
                 IndexOf(info)};
}

// Opened with the right to delete it too, which a writer that has not let
// others move its file refuses: the file is still in use and cannot be
// moved into the working folder yet.
std::optional<SourceIdentity> Folder::Identify(const std::string& name, std::string* error, bool* inUse) const {
    DWORD openError = ERROR_SUCCESS;
    const Handle file(OpenRegular(PathOf(name), GENERIC_READ | DELETE, OPEN_EXISTING, error, &openError));
    if (inUse != nullptr) *inUse = openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid()) return std::nullopt;
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        *error = "cannot look at it: " + LastReason();
        return std::nullopt;
    }
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const size_t head = static_cast<size_t>(std::min<uint64_t>(size, IdentityBlock));
    const uint64_t tailAt = size > IdentityBlock ? size - IdentityBlock : 0;
    const auto headCrc = head == 0 ? std::optional<uint32_t>(0) : CrcAt(file.Get(), 0, head);
    const auto tailCrc = head == 0 ? std::optional<uint32_t>(0) : CrcAt(file.Get(), tailAt, head);
    if (!headCrc || !tailCrc) {
        const DWORD reason = ::GetLastError();
        if (inUse != nullptr) *inUse = reason == ERROR_LOCK_VIOLATION;
        *error =
            "cannot read it: " +
            (reason != ERROR_SUCCESS && reason != ERROR_HANDLE_EOF ? Reason(reason) : std::string("it became shorter"));
        return std::nullopt;
    }
    return SourceIdentity{
        size, NanosecondsOf(info.ftLastWriteTime), info.dwVolumeSerialNumber, IndexOf(info), *headCrc, *tailCrc};
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken,
// at the moment it is made; write-through: it is on the disk on return.
std::optional<std::string> Folder::MoveTo(const std::string& name, const Folder& into, const std::string& wanted,
                                          std::string* error) const {
    const std::string from = PathOf(name);
    std::string tried;
    DWORD reason = ERROR_SUCCESS;
    bool failed = false;
    const auto moved = platform::FirstFreeNameLike(
        wanted,
        [&](const std::string& to) {
            tried = to;
            if (::MoveFileExA(from.c_str(), into.PathOf(to).c_str(), MOVEFILE_WRITE_THROUGH))
                return platform::Offer::Accepted;
            reason = ::GetLastError();
            if (reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS) return platform::Offer::Taken;
            // A folder of that name refuses the move with "access denied".
            if (reason == ERROR_ACCESS_DENIED &&
                ::GetFileAttributesA(into.PathOf(to).c_str()) != INVALID_FILE_ATTRIBUTES)
                return platform::Offer::Taken;
            failed = true;
            return platform::Offer::Failed;
        },
        9999);
    if (moved) return moved;
    if (failed)
        *error = "cannot move " + from + " to " + into.PathOf(tried) + ": " + Reason(reason);
    else
        *error = "cannot move " + from + " into " + into.Path() + ": every name for it is taken";
    return std::nullopt;
}

std::optional<std::string> Folder::WriteWhole(const std::string& name, const std::string& bytes, bool sync) const {
    const std::string temp = PathOf(name + ".new");
    std::optional<std::string> error;
    {
        // Made new, so that nothing planted under the temporary name is
        // written through; a link left there is removed as itself.
        (void)::DeleteFileA(temp.c_str());
        const Handle file(OpenAsItself(temp, GENERIC_WRITE, ShareAll, CREATE_NEW));
        if (!file.Valid() || !WriteAll(file.Get(), bytes) || (sync && !::FlushFileBuffers(file.Get())))
            error = "cannot write " + PathOf(name) + ": " + LastReason();
    }
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
    if (!error && !::MoveFileExA(temp.c_str(), PathOf(name).c_str(), flags))
        error = "cannot write " + PathOf(name) + ": " + LastReason();
    if (error) (void)::DeleteFileA(temp.c_str());
    return error;
}

std::optional<std::string> Folder::ReadSmall(const std::string& name, std::string* error, size_t limit) const {
    error->clear();
    std::string why;
    DWORD openError = ERROR_SUCCESS;
    const Handle file(OpenRegular(PathOf(name), GENERIC_READ, OPEN_EXISTING, &why, &openError));
    if (!file.Valid()) {
        if (!IsNotFound(openError)) *error = "cannot open " + PathOf(name) + ": " + why;
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || static_cast<uint64_t>(size.QuadPart) > limit) {
        *error = PathOf(name) + " is not a small regular file";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    size_t got = 0;
    while (got < text.size()) {
        DWORD n = 0;
        if (!::ReadFile(file.Get(), text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr) || n == 0)
            break;
        got += n;
    }
    text.resize(got);
    return text;
}

std::optional<std::string> Folder::Append(const std::string& name, const std::string& text, bool sync) const {
    std::string why;
    const Handle file(OpenRegular(PathOf(name), FILE_APPEND_DATA, OPEN_ALWAYS, &why));
    if (!file.Valid()) return "cannot write " + PathOf(name) + ": " + why;
    if (!WriteAll(file.Get(), text) || (sync && !::FlushFileBuffers(file.Get())))
        return "cannot write " + PathOf(name) + ": " + LastReason();
    return std::nullopt;
}

std::optional<std::string> Folder::Remove(const std::string& name) const {
    if (!::DeleteFileA(PathOf(name).c_str()) && !IsNotFound(::GetLastError()))
        return "cannot remove " + PathOf(name) + ": " + LastReason();
    return std::nullopt;
}

// NTFS makes its folder entries durable itself (the moves are written
// through); Windows has no call for a folder.
std::optional<std::string> Folder::Sync() const { return std::nullopt; }

// The lock file stays, as on POSIX systems; the lock is a byte of it locked
// by LockFileEx, which the system releases with the process however it ends.
std::optional<FolderLock> FolderLock::Take(const Folder& folder, const std::string& name, std::string* error) {
    std::string why;
    Handle file(OpenRegular(folder.PathOf(name), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &why));
    if (!file.Valid()) {
        *error = "cannot open the lock file " + folder.PathOf(name) + ": " + why;
        return std::nullopt;
    }
    OVERLAPPED at{};
    if (!::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        *error = "another watch is watching " + folder.Path() + " (it holds " + folder.PathOf(name) + ")";
        return std::nullopt;
    }
    return FolderLock(file.Release());
}

FolderLock::~FolderLock() {
    if (handle_ != NoHandle) ::CloseHandle(handle_);
}

// A change notification says that a name, size or time changed; the folder
// is looked at again whatever it was.
std::optional<FolderEvents> FolderEvents::Watch(const std::string& path) {
    constexpr DWORD Changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                              FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;
    const HANDLE change = ::FindFirstChangeNotificationA(path.c_str(), FALSE, Changes);
    if (change == INVALID_HANDLE_VALUE || change == nullptr) return std::nullopt;
    return FolderEvents(change);
}

FolderEvents::~FolderEvents() {
    if (handle_ != NoHandle) ::FindCloseChangeNotification(handle_);
}

void FolderEvents::Wait(int milliseconds) {
    if (WaitUnlessStopped(handle_, milliseconds)) (void)::FindNextChangeNotification(handle_);
}

void Pause(int milliseconds) { (void)WaitUnlessStopped(nullptr, milliseconds); }

void CatchStopRequest() {
    if (stopEvent == nullptr) stopEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(NoteStopRequest, TRUE);
}

bool StopRequested() { return stopRequested.load(); }

}  // namespace cli::watch

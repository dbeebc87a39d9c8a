// The program's system calls on Windows.  Names are in the ANSI code page,
// as the command line and the host interface pass them, so files go through
// the ...A functions.
#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/owned_files.h"
#include "tools/cli/platform/owned_handle_win32.h"
#include "tools/cli/platform/platform.h"
#include "tools/document/system_error_win32.h"

namespace cli {
namespace {

using platform::OwnedHandle;
using platform::ShareAll;

std::string ErrorText(DWORD error) { return document::SystemErrorText(error); }

std::string LastErrorText() { return ErrorText(::GetLastError()); }

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Creating a name fails with ERROR_PATH_NOT_FOUND when its folder is missing.
std::string CreateReason(DWORD error) {
    if (error == ERROR_PATH_NOT_FOUND) return "no such directory";
    if (error == ERROR_ACCESS_DENIED) return "permission denied";
    return ErrorText(error);
}

OwnedHandle OpenExisting(const std::string& path, DWORD access) {
    return OwnedHandle(
        ::CreateFileA(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Six letters or digits from the system's random source, as mkstemp puts in
// place of its XXXXXX.
std::string RandomLetters() {
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    (void)::BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    std::string letters;
    for (unsigned char b : bytes) letters += Letters[b % (sizeof Letters - 1)];
    return letters;
}

}  // namespace

// A name that cannot be examined for want of access, or because another
// program holds it open, is taken all the same: never treat it as free.
bool PathExists(const std::string& path) {
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// Opened rather than asked about by name, so that a symbolic link is
// followed, as stat() does; a folder does not open this way at all.
std::optional<uint64_t> FileSize(const std::string& path) {
    const OwnedHandle file = OpenExisting(path, FILE_READ_ATTRIBUTES);
    if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size)) return std::nullopt;
    return static_cast<uint64_t>(size.QuadPart);
}

std::optional<std::string> CheckWritable(const std::string& path) {
    if (!OpenExisting(path, GENERIC_WRITE).Valid()) return LastErrorText();
    return std::nullopt;
}

std::optional<std::string> TruncateTo(const std::string& path, uint64_t size) {
    const OwnedHandle file = OpenExisting(path, GENERIC_WRITE);
    if (!file.Valid()) return LastErrorText();
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file.Get(), FileEndOfFileInfo, &end, sizeof end)) return LastErrorText();
    return std::nullopt;
}

std::optional<std::string> RemoveIfPresent(const std::string& path) {
    if (!::DeleteFileA(path.c_str()) && !IsNotFound(::GetLastError())) return LastErrorText();
    return std::nullopt;
}

// Windows files have no mode bits: a new file gets the permissions its
// folder passes on, which the private file beside a document gets too.  The value
// stands for "read and write, as far as the folder allows".
unsigned NewFileMode() { return 0666u; }

// Without MOVEFILE_REPLACE_EXISTING the move fails if `to` exists when it
// is made, so a document that appeared after the check is kept.
std::optional<std::string> MoveInto(const std::string& from, const std::string& to, Replace replace) {
    // Write-through: the move is on the disk when the call returns.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == Replace::Allowed ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(from.c_str(), to.c_str(), flags)) return LastErrorText();
    return std::nullopt;
}

namespace platform {

std::string ErrorText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool FileSizeLimited() { return false; }

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(std::move(name));
    }
    return names;
}

FileIdentity Identify(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {IsNotFound(::GetLastError()) ? FileKind::Missing : FileKind::Other, 0, 0};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {FileKind::Directory, 0, 0};
    // Opened (following links) to learn what it is and which file it is.
    const OwnedHandle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return {FileKind::Other, 0, 0};
    switch (::GetFileType(file.Get())) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: return {FileKind::Device, 0, 0};
    case FILE_TYPE_PIPE: return {FileKind::Fifo, 0, 0};
    default: return {FileKind::Other, 0, 0};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info)) return {FileKind::Other, 0, 0};
    return {FileKind::Regular, info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileStamp> StampOf(const std::string& path) {
    const OwnedHandle file(
        ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(file.Get(), &info) ||
        !::GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return FileStamp{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     static_cast<uint64_t>(basic.ChangeTime.QuadPart)};
}

namespace {

// What a name is, from its attributes and, once opened, its handle's type.
std::optional<std::string> KindFromAttributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "a symbolic link";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder";
    return std::nullopt;
}

// A name beside a document, opened as itself, never what a link leads to
// (FILE_FLAG_OPEN_REPARSE_POINT); one that is no file on a disk (a pipe, a
// device such as NUL) is refused.
HANDLE OpenBeside(const std::string& path, DWORD access, DWORD disposition, std::string* error) {
    const HANDLE handle = ::CreateFileA(path.c_str(), access | FILE_READ_ATTRIBUTES, ShareAll, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD reason = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        const auto kind = attributes == INVALID_FILE_ATTRIBUTES ? std::nullopt : KindFromAttributes(attributes);
        if (kind)
            *error = "it is " + *kind;
        else if (reason == ERROR_FILE_EXISTS)
            *error = "it exists (made by another process)";
        else
            *error = CreateReason(reason);
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    std::optional<std::string> kind;
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        kind = "a device or pipe";
    else if (!::GetFileInformationByHandle(handle, &info))
        kind = "not a regular file";
    else
        kind = KindFromAttributes(info.dwFileAttributes);
    if (kind) {
        *error = "it is " + *kind;
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

std::optional<std::string> NotARegularFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (auto kind = KindFromAttributes(attributes)) return kind;
    std::string error;
    const OwnedHandle file(OpenBeside(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, &error));
    if (!file.Valid() && error.rfind("it is ", 0) == 0) return error.substr(6);
    return std::nullopt;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit, std::string* error) {
    const OwnedHandle file(OpenBeside(path, GENERIC_READ, OPEN_EXISTING, error));
    if (!file.Valid()) return std::nullopt;
    std::string bytes(limit, '\0');
    DWORD got = 0;
    if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(limit), &got, nullptr)) {
        *error = LastErrorText();
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

namespace {

// A stream over an opened handle, which it then owns; null (and the handle
// closed) on failure.
std::FILE* StreamOf(HANDLE handle, int flags, const char* mode, std::string* error) {
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, mode);
    if (file == nullptr) {
        if (fd >= 0) ::_close(fd);
        *error = "cannot open it";
    }
    return file;
}

}  // namespace

std::FILE* OpenForAppending(const std::string& path, std::string* error) {
    return StreamOf(OpenBeside(path, FILE_APPEND_DATA, OPEN_ALWAYS, error), _O_APPEND, "ab", error);
}

std::FILE* OpenMadeFile(const std::string& path, std::string* error) {
    return StreamOf(OpenBeside(path, GENERIC_WRITE, TRUNCATE_EXISTING, error), 0, "wb", error);
}

// Windows has no folder-relative calls: each part is made and checked by
// name, and Path() is the folder's path.
std::optional<HeldFolder> HeldFolder::Open(const std::string& base, const std::vector<std::string>& parts,
                                           std::string* error) {
    std::string shown = base;
    for (const std::string& part : parts) {
        shown += "\\" + part;
        if (!::CreateDirectoryA(shown.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = "cannot create the folder " + shown + ": " + CreateReason(::GetLastError());
            return std::nullopt;
        }
        const DWORD attributes = ::GetFileAttributesA(shown.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            *error = shown + " is a link or no folder; the folders of --keep-folders are made only inside " + base +
                     ", never through a link";
            return std::nullopt;
        }
    }
    return HeldFolder(Invalid, shown);
}

HeldFolder::~HeldFolder() = default;

std::optional<OwnFile> OwnFile::Create(const std::string& path, std::string* error) {
    std::string why;
    const HANDLE handle = OpenBeside(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, &why);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = "cannot create " + path + ": " + why;
        return std::nullopt;
    }
    return OwnFile(reinterpret_cast<intptr_t>(handle));
}

OwnFile::~OwnFile() {
    if (native_ != Invalid) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

std::optional<std::string> OwnFile::WriteAtStart(const std::string& bytes) {
    OVERLAPPED at{};
    DWORD written = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(native_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at))
        return LastErrorText();
    if (written != bytes.size()) return std::string("no space left on the device");
    return std::nullopt;
}

std::optional<std::string> OwnFile::Sync() {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(native_))) return LastErrorText();
    return std::nullopt;
}

// Windows has no name for an open handle that another program can open.
std::string PathThrough(intptr_t, const std::string& path) { return path; }

struct LockAccess {
    static void Set(HeldLock* lock, HANDLE handle) {
        lock->Release();
        lock->native_ = reinterpret_cast<intptr_t>(handle);
    }
};

// A lock file is opened delete-on-close: it goes with the last handle, even
// when the program is killed.
void HeldLock::Release() {
    if (native_ == Invalid) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = Invalid;
}

LockResult TryLock(const std::string& path, LockKind kind, LockFile file, HeldLock* lock, std::string* reason) {
    const bool create = file == LockFile::Create;
    if (create)
        if (auto what = NotARegularFile(path)) {
            *reason = "it is " + *what;
            return LockResult::Failed;
        }
    const HANDLE handle = ::CreateFileA(
        path.c_str(), create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, ShareAll, nullptr,
        create ? OPEN_ALWAYS : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (create ? FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A lock file whose last holder has just closed it is still there,
        // waiting to be deleted, and cannot be opened until it is gone.
        if (create && error == ERROR_ACCESS_DENIED && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return LockResult::Busy;
        *reason = create ? CreateReason(error) : ErrorText(error);
        return LockResult::Failed;
    }
    OVERLAPPED at{};
    at.OffsetHigh = platform::HeldByteHigh;  // the byte owned files are held by too
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!::LockFileEx(handle, flags, 0, 1, 0, &at)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return LockResult::Busy;
        *reason = ErrorText(error);
        return LockResult::Failed;
    }
    LockAccess::Set(lock, handle);
    return LockResult::Locked;
}

std::optional<std::string> SyncFile(const std::string& path) {
    const OwnedHandle file = OpenExisting(path, GENERIC_WRITE);
    if (!file.Valid()) return LastErrorText();
    if (!::FlushFileBuffers(file.Get())) return LastErrorText();
    return std::nullopt;
}

// Windows has no flush of a whole volume short of the administrator's: each
// file is flushed on its own.
std::vector<std::optional<std::string>> SyncFilesTogether(const HeldFolder&, const std::vector<std::string>& files) {
    std::vector<std::optional<std::string>> results;
    results.reserve(files.size());
    for (const std::string& file : files) results.push_back(SyncFile(file));
    return results;
}

// NTFS makes its folder entries durable itself; Windows has no call for it.
std::optional<std::string> SyncFolder(const std::string&) { return std::nullopt; }

void ReserveOpenFiles(unsigned) {}

TempFolder HostTempFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    std::string path = length != 0 && length < sizeof buffer ? std::string(buffer, length) : std::string(".");
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const char* tmp = std::getenv("TMP");
    return {path, tmp != nullptr && tmp[0] != '\0' ? "TMP" : ""};
}

std::optional<std::string> ProbeCreateFileIn(const std::string& folder) {
    const std::string name = folder + "\\.tiffimport-probe-" + RandomLetters();
    const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return CreateReason(::GetLastError());
    ::CloseHandle(file);
    return std::nullopt;
}

namespace {

std::atomic<int> interruptingSignal{0};

// Runs on a thread of its own.  Ctrl-C and Ctrl-Break only note that they
// came.  Closing the console ends the process as soon as this returns, so
// then it waits (Windows allows some seconds) for the command to stop at
// its next safe point and leave, which ends this thread too.
BOOL WINAPI NoteInterruption(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
    default: return FALSE;
    }
    int none = 0;
    interruptingSignal.compare_exchange_strong(none, signal);
    if (signal == SIGTERM) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

// Ctrl-C ends a console read by itself on Windows.
// A named pipe's open does not wait for the other end on Windows.
std::FILE* OpenStream(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

ReadResult ReadUnlessInterrupted(std::FILE* file, char* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file);
    return {got, got == 0 && std::ferror(file) != 0, got == 0 && InterruptingSignal() != 0};
}

void CatchInterruptions() { ::SetConsoleCtrlHandler(NoteInterruption, TRUE); }

int InterruptingSignal() { return interruptingSignal.load(); }

void SleepUnlessInterrupted(unsigned milliseconds) {
    for (unsigned slept = 0; slept < milliseconds && InterruptingSignal() == 0; slept += 10) ::Sleep(10);
}

// The wide name: std::filesystem takes a narrow one as UTF-8, which the
// ANSI name would not be outside ASCII.
std::filesystem::path ExecutableFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

// A console handle, not merely a character device (_isatty also says yes
// for NUL), and one that takes ECMA-48 sequences: the Windows 10 console
// does once asked to, an older one does not and gets plain lines.
bool StderrIsTerminal() {
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool StdoutIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool IsStream(const std::string& path) {
    const OwnedHandle file = OpenExisting(path, FILE_READ_ATTRIBUTES);
    if (!file.Valid()) return false;
    const DWORD type = ::GetFileType(file.Get());
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

void UseBinaryStandardStreams() {
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
}

std::optional<std::string> WriteAtOnce(std::FILE* file, const std::string& bytes) {
    if (std::fflush(file) != 0) return std::string(std::strerror(errno));
    const int fd = ::_fileno(file);
    for (size_t done = 0; done < bytes.size();) {
        const size_t chunk = std::min<size_t>(bytes.size() - done, 0x7FFFFFFF);
        const int wrote = ::_write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
        if (wrote <= 0) return wrote < 0 ? std::string(std::strerror(errno)) : "the system wrote nothing";
        done += static_cast<size_t>(wrote);
    }
    return std::nullopt;
}

// The HMODULE is also the handle through which the module's string table
// resource is found.
// Windows binds every import when it loads a library.
void* LoadModule(const std::string& path, std::string* error, Binding) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (module == nullptr) *error = LastErrorText();
    return module;
}

void* FindEntry(void* module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(void* module) { ::FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace platform
}  // namespace cli

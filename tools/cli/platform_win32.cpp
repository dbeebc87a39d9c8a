// The program's system calls on Windows.  Names are in the ANSI code page,
// as the command line and the host interface pass them, so files go through
// the ...A functions.
#include <windows.h>
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <optional>
#include <string>

#include "tools/cli/document_file.h"
#include "tools/cli/platform.h"

namespace cli {
namespace {

std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length != 0 ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    // The system's texts end in ".\r\n"; ours go on after the reason.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

std::string LastErrorText() { return ErrorText(::GetLastError()); }

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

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

private:
    HANDLE handle_;
};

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
// folder passes on, which CreateSiblingTemp's file gets too.  The value
// stands for "read and write, as far as the folder allows".
unsigned NewFileMode() { return 0666u; }

std::optional<std::string> CreateSiblingTemp(const std::string& path, std::string* error) {
    // Split by hand rather than through std::filesystem, which takes narrow
    // names as UTF-8, not as the ANSI code page.
    const size_t cut = path.find_last_of("\\/:");
    const std::string prefix = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string base = prefix + "." + path.substr(prefix.size()) + ".tiffimport-";
    // CREATE_NEW fails on a name that exists, so a name someone else took
    // meanwhile is never shared: another one is drawn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + RandomLetters();
        const OwnedHandle file(
            ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid()) return name;
        const DWORD reason = ::GetLastError();
        if (reason != ERROR_FILE_EXISTS && reason != ERROR_ALREADY_EXISTS) {
            const std::string folder = prefix.empty() ? "." : prefix;
            *error = "cannot create a file in " + folder + ": " + ErrorText(reason);
            return std::nullopt;
        }
    }
    *error = "cannot create a file in " + (prefix.empty() ? std::string(".") : prefix) + ": every name tried exists";
    return std::nullopt;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails if `to` exists when it
// is made, so a document that appeared after the check is kept.
std::optional<std::string> MoveInto(const std::string& from, const std::string& to, Replace replace) {
    const DWORD flags = replace == Replace::Allowed ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!::MoveFileExA(from.c_str(), to.c_str(), flags)) return LastErrorText();
    return std::nullopt;
}

namespace platform {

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

std::optional<std::string> CreatePrivateTemp(const std::string& prefix, std::string* error) {
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) {
        *error = "cannot find the temporary folder: " + LastErrorText();
        return std::nullopt;
    }
    // The user's temporary folder is the user's own; CREATE_NEW never
    // shares a name that someone else took meanwhile.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = std::string(folder) + prefix + RandomLetters();
        const OwnedHandle file(
            ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (file.Valid()) return name;
        const DWORD reason = ::GetLastError();
        if (reason != ERROR_FILE_EXISTS && reason != ERROR_ALREADY_EXISTS) {
            *error = std::string("cannot create a temporary file in ") + folder + ": " + ErrorText(reason);
            return std::nullopt;
        }
    }
    *error = std::string("cannot create a temporary file in ") + folder + ": every name tried exists";
    return std::nullopt;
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

// The HMODULE is also the handle through which the module's string table
// resource is found.
void* LoadModule(const std::string& path, std::string* error) {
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

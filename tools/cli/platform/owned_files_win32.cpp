// Owned files on Windows.  Windows has no lock that outlives nothing but
// its process the way flock(2) does and that renaming the file ignores, so
// entries are made without a hold and never taken for abandoned: a killed
// process's temporary files stay for the user's disk clean-up.
#include <windows.h>
#include <bcrypt.h>

#include "tools/cli/platform/owned_files.h"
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

}  // namespace

std::optional<OwnedEntry> CreateOwned(const std::string& folder, const std::string& prefix, size_t suffixLength,
                                      EntryKind kind, unsigned /*mode*/, std::string* reason) {
    const std::string base =
        folder.empty() ? prefix : (folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\") + prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = base + RandomLetters(suffixLength);
        bool made = false;
        if (kind == EntryKind::Folder) {
            made = ::CreateDirectoryA(name.c_str(), nullptr) != 0;
        } else {
            const HANDLE file =
                ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            made = file != INVALID_HANDLE_VALUE;
            if (made) ::CloseHandle(file);
        }
        if (made) return OwnedEntry{name, -1};
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            *reason = document::SystemErrorText(error);
            return std::nullopt;
        }
    }
    *reason = "every name tried exists";
    return std::nullopt;
}

intptr_t HoldExisting(const std::string& /*path*/) { return -1; }

void ReleaseOwned(intptr_t /*handle*/) {}

bool StillOwned(const std::string& path, intptr_t /*handle*/) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> NamesWhere(const std::string&, const std::function<bool(const char* name)>&) { return {}; }

bool RemoveIfAbandoned(const std::string&, const std::string&, EntryKind, unsigned) { return false; }

}  // namespace cli::platform

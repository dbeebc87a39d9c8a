// Files through the Win32 API.  Names are in the ANSI code page, as the host
// interface passes them; positions go in each call's OVERLAPPED, so that no
// call depends on a file pointer another call has moved.
#include <windows.h>
#include <bcrypt.h>

#include "velmora/core/platform_file.h"
#include "velmora/velmora.h"

namespace velmora::platform {
namespace {

Status StatusOfError(DWORD error, Status otherwise) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return VelmoraFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANT_ACCESS_FILE: return VelmoraAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return VelmoraFileExists;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return VelmoraPathTooLong;
    case ERROR_TOO_MANY_OPEN_FILES: return VelmoraTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return VelmoraOutOfMemory;
    case ERROR_FILE_TOO_LARGE: return VelmoraFileTooLarge;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return VelmoraWriteError;
    default: return otherwise;
    }
}

HANDLE Handle(NativeFile file) { return reinterpret_cast<HANDLE>(file.value); }

// Other processes may read, write and delete the file meanwhile, as on
// POSIX systems, where nothing locks a file that is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Keeps only disk files: the table works with sizes and positions, and a
// device or a pipe has neither.  (A directory does not open at all without
// FILE_FLAG_BACKUP_SEMANTICS.)
Status AdoptDiskFile(HANDLE handle, NativeFile* file, uint64_t* size) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return VelmoraAccessDenied;
    }
    if (size != nullptr) {
        LARGE_INTEGER length{};
        if (!::GetFileSizeEx(handle, &length)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            return StatusOfError(error, VelmoraReadError);
        }
        *size = static_cast<uint64_t>(length.QuadPart);
    }
    file->value = reinterpret_cast<intptr_t>(handle);
    return 0;
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// The security of a private file: full access for the user this process runs
// as, nothing for anyone else, and nothing inherited from the directory.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD length = 0;
        if (!::GetTokenInformation(token, TokenUser, user_, sizeof user_, &length)) {
            ::CloseHandle(token);
            return;
        }
        ::CloseHandle(token);
        const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
        if (!::InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof acl_, ACL_REVISION) ||
            !::AddAccessAllowedAce(reinterpret_cast<ACL*>(acl_), ACL_REVISION, FILE_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attributes_.lpSecurityDescriptor = &descriptor_;
    }
    // The attributes point into the object itself.
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    [[nodiscard]] bool Valid() const { return attributes_.lpSecurityDescriptor != nullptr; }
    [[nodiscard]] SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    // Room for a TOKEN_USER with the largest SID, and an ACL of one such ACE.
    alignas(8) unsigned char user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    alignas(8) unsigned char acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

}  // namespace

Status OpenExisting(const char* name, Access access, NativeFile* file, uint64_t* size) {
    const DWORD rights = access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const HANDLE handle =
        ::CreateFileA(name, rights, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return StatusOfError(::GetLastError(), VelmoraAccessDenied);
    return AdoptDiskFile(handle, file, size);
}

Status CreateTruncated(const char* name, NativeFile* file) {
    const HANDLE handle = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return StatusOfError(::GetLastError(), VelmoraAccessDenied);
    return AdoptDiskFile(handle, file, nullptr);
}

Status CreateExclusivePrivate(const char* path, NativeFile* file) {
    OwnerOnlySecurity security;
    if (!security.Valid()) return StatusOfError(::GetLastError(), VelmoraAccessDenied);
    // CREATE_NEW fails on any existing name, a link included, so nothing that
    // someone else put in the way is ever opened.
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, security.Attributes(),
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return StatusOfError(::GetLastError(), VelmoraAccessDenied);
    file->value = reinterpret_cast<intptr_t>(handle);
    return 0;
}

Status ReadAt(NativeFile file, void* buffer, uint32_t count, uint32_t offset, uint32_t* got) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        OVERLAPPED at = At(uint64_t{offset} + done);
        DWORD n = 0;
        if (!::ReadFile(Handle(file), bytes + done, count - done, &n, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            *got = done;
            return StatusOfError(error, VelmoraReadError);
        }
        if (n == 0) break;
        done += n;
    }
    *got = done;
    return 0;
}

Status WriteAt(NativeFile file, const void* buffer, uint32_t count, uint32_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        OVERLAPPED at = At(uint64_t{offset} + done);
        DWORD n = 0;
        if (!::WriteFile(Handle(file), bytes + done, count - done, &n, &at))
            return StatusOfError(::GetLastError(), VelmoraWriteError);
        if (n == 0) return VelmoraWriteError;
        done += n;
    }
    return 0;
}

Status Close(NativeFile file) {
    if (!::CloseHandle(Handle(file))) return StatusOfError(::GetLastError(), VelmoraWriteError);
    return 0;
}

Status Remove(const char* path) {
    if (!::DeleteFileA(path)) return StatusOfError(::GetLastError(), VelmoraAccessDenied);
    return 0;
}

std::string TempDirectory() {
    // GetTempPathA reads TMP, then TEMP, then the user's profile, afresh on
    // every call; the result ends in a separator.
    char buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    std::string path = (length != 0 && length < sizeof buffer) ? std::string(buffer, length) : ".";
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

bool RandomBytes(void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ULONG chunk = count > 0x10000 ? 0x10000 : static_cast<ULONG>(count);
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        bytes += chunk;
        count -= chunk;
    }
    return true;
}

// Windows has no call that backs committed pages ahead of their first
// write; they come as they are touched.
void PrepareForWriting(void*, size_t) {}

}  // namespace velmora::platform

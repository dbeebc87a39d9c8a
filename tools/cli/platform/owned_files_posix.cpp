// Owned files on Linux and other POSIX systems: held by flock(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "tools/cli/platform/free_names.h"
#include "tools/cli/platform/owned_files.h"
#include "tools/cli/platform/platform.h"

namespace cli::platform {
namespace {

// A name clash is all but impossible; many in a row mean something else is
// wrong with the folder.
constexpr int NameTries = 32;

// From the kernel: std::random_device first asks the processor which
// generators it has, several cpuid instructions, each of which a virtual
// machine traps (about 4 us apiece here), at every start.
uint64_t RandomSeed() {
#if defined(__linux__)
    uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed)) return seed;
#endif
    return std::random_device{}();
}

std::string RandomLetters(size_t count) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{RandomSeed()};
    std::uniform_int_distribution<size_t> pick(0, sizeof Alphabet - 2);
    std::string letters;
    for (size_t i = 0; i < count; ++i) letters.push_back(Alphabet[pick(random)]);
    return letters;
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool HoldShared(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Puts the held file or folder at staged under a final name, never over an
// existing one; the final name, or none.
std::optional<std::string> MoveToFreeName(int dirfd, const std::string& staged, const std::string& prefix,
                                          size_t suffixLength) {
    for (int i = 0; i < NameTries; ++i) {
        const std::string name = prefix + RandomLetters(suffixLength);
        if (RenameWithoutReplacing(dirfd, staged, dirfd, name)) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

// An unnamed file (O_TMPFILE) that gets its name only once it is held, so
// that no one ever sees it named and unheld.
std::optional<OwnedEntry> CreateUnnamedThenLink(int dirfd, const std::string& folder, const std::string& prefix,
                                                size_t suffixLength, unsigned mode) {
#if defined(O_TMPFILE)
    const int fd = ::openat(dirfd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return std::nullopt;
    (void)::fchmod(fd, static_cast<mode_t>(mode));
    if (!HoldShared(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int i = 0; i < NameTries; ++i) {
        const std::string name = prefix + RandomLetters(suffixLength);
        if (::linkat(AT_FDCWD, self.c_str(), dirfd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return OwnedEntry{Joined(folder, name), fd};
        if (errno != EEXIST) break;
    }
    ::close(fd);
#else
    (void)dirfd, (void)folder, (void)prefix, (void)suffixLength, (void)mode;
#endif
    return std::nullopt;
}

// Made under a name no cleaner looks at, held, then renamed: the way where
// the file system has no O_TMPFILE (and the only way for a folder).
std::optional<OwnedEntry> CreateStagedThenRename(int dirfd, const std::string& folder, const std::string& prefix,
                                                 size_t suffixLength, EntryKind kind, unsigned mode,
                                                 std::string* reason) {
    for (int i = 0; i < NameTries; ++i) {
        const std::string staged = prefix + RandomLetters(suffixLength) + ".new";
        int fd = -1;
        if (kind == EntryKind::Folder) {
            if (::mkdirat(dirfd, staged.c_str(), 0700) != 0) {
                if (errno == EEXIST) continue;
                *reason = ErrorText(errno);
                return std::nullopt;
            }
            fd = ::openat(dirfd, staged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            fd = ::openat(dirfd, staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode));
            if (fd < 0 && errno == EEXIST) continue;
            if (fd >= 0) (void)::fchmod(fd, static_cast<mode_t>(mode));
        }
        if (fd < 0) {
            *reason = ErrorText(errno);
            return std::nullopt;
        }
        // A file system without flock still gets its files; they are only
        // never taken for abandoned.
        (void)HoldShared(fd);
        if (auto name = MoveToFreeName(dirfd, staged, prefix, suffixLength))
            return OwnedEntry{Joined(folder, *name), fd};
        *reason = ErrorText(errno);
        (void)::unlinkat(dirfd, staged.c_str(), kind == EntryKind::Folder ? AT_REMOVEDIR : 0);
        ::close(fd);
        return std::nullopt;
    }
    *reason = ErrorText(EEXIST);
    return std::nullopt;
}

bool OldEnough(const struct stat& st, unsigned idleSeconds) {
    return idleSeconds == 0 || std::time(nullptr) - st.st_mtime >= static_cast<time_t>(idleSeconds);
}

// Removes the regular files of this user in the held folder fd; whether
// nothing else is in it.
bool EmptyFolder(int fd) {
    const int listed = ::dup(fd);
    if (listed < 0) return false;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st {};
        const bool ours = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                          st.st_uid == ::geteuid();
        if (!ours || ::unlinkat(fd, entry->d_name, 0) != 0) empty = false;
    }
    ::closedir(dir);
    return empty;
}

}  // namespace

std::optional<OwnedEntry> CreateOwned(const std::string& folder, const std::string& prefix, size_t suffixLength,
                                      EntryKind kind, unsigned mode, std::string* reason) {
    const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        *reason = errno == ENOENT ? "no such directory" : ErrorText(errno);
        return std::nullopt;
    }
    std::optional<OwnedEntry> made;
    if (kind == EntryKind::File) made = CreateUnnamedThenLink(dirfd, folder, prefix, suffixLength, mode);
    if (!made) made = CreateStagedThenRename(dirfd, folder, prefix, suffixLength, kind, mode, reason);
    ::close(dirfd);
    return made;
}

intptr_t HoldExisting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (HoldShared(fd)) return fd;
    ::close(fd);
    return -1;
}

void ReleaseOwned(intptr_t handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
}

bool StillOwned(const std::string& path, intptr_t handle) {
    struct stat held {
    }, named{};
    return handle >= 0 && ::fstat(static_cast<int>(handle), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           SameFile(held, named);
}

std::vector<std::string> NamesWhere(const std::string& folder, const std::function<bool(const char* name)>& wanted) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir))
        if (wanted(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool RemoveIfAbandoned(const std::string& folder, const std::string& name, EntryKind kind, unsigned idleSeconds) {
    const int dirfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;
    const bool isFolder = kind == EntryKind::Folder;
    // Another user's file, or anything but what we make, is not even
    // opened (opening a device can have effects of its own).
    struct stat first {};
    if (::fstatat(dirfd, name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0 || first.st_uid != ::geteuid() ||
        !(isFolder ? S_ISDIR(first.st_mode) : S_ISREG(first.st_mode))) {
        ::close(dirfd);
        return false;
    }
    // O_NOFOLLOW: a link is never what we made; O_NONBLOCK: nor a FIFO put
    // in its place meanwhile, which must not hang the open.
    const int fd =
        ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
    bool removed = false;
    struct stat held {
    }, named{};
    if (fd >= 0 && ::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() &&
        (isFolder ? S_ISDIR(held.st_mode) : (S_ISREG(held.st_mode) && held.st_nlink == 1)) &&
        OldEnough(held, idleSeconds) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
        // Still locked by us while the name goes, so no one takes it up.
        if (isFolder)
            removed = EmptyFolder(fd) && ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
        else
            removed = ::unlinkat(dirfd, name.c_str(), 0) == 0;
    }
    if (fd >= 0) ::close(fd);
    ::close(dirfd);
    return removed;
}

}  // namespace cli::platform

// The program's system calls on Linux and other POSIX systems.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tools/cli/platform/file_operations.h"
#include "tools/cli/platform/free_names.h"
#include "tools/cli/platform/owned_files.h"
#include "tools/cli/platform/platform.h"

namespace cli {
namespace {

// The system's text, lower-cased to go on after "cannot ...: ", with the
// common cases said plainly.
std::string Reason(int error) {
    switch (error) {
    case ENOENT: return "no such file or directory";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "disk quota exceeded";
    case ENOTDIR: return "a part of the path is not a directory";
    case EISDIR: return "it is a directory";
    case EFBIG: return "the file would pass the file size limit set for this process (ulimit -f)";
    default: break;
    }
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Reason() { return Reason(errno); }

// Creating a name fails with ENOENT when its folder is missing.
std::string CreateReason(int error) { return error == ENOENT ? "no such directory" : Reason(error); }

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> CheckWritable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Reason();
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> TruncateTo(const std::string& path, uint64_t size) {
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return Reason();
    return std::nullopt;
}

std::optional<std::string> RemoveIfPresent(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Reason();
    return std::nullopt;
}

unsigned NewFileMode() {
    static const unsigned mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return mode;
}

std::optional<std::string> MoveInto(const std::string& from, const std::string& to, Replace replace) {
    const bool moved = replace == Replace::Allowed ? ::rename(from.c_str(), to.c_str()) == 0
                                                   : platform::RenameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to);
    if (!moved) return Reason();
    return std::nullopt;
}

namespace platform {

std::string ErrorText(int error) { return Reason(error); }

bool RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link also refuses an
    // existing name, which plain rename() would replace.
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
        (void)::unlinkat(fromFolder, from.c_str(), 0);
        return true;
    }
    // A folder is never linked: it is renamed once the name is seen free
    // (rename() would replace no more than an empty folder).
    const int linkError = errno;
    struct stat source {}, target{};
    if (linkError != EPERM || ::fstatat(fromFolder, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(source.st_mode)) {
        errno = linkError;
        return false;
    }
    if (::fstatat(toFolder, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
    return NamesWhere(folder, [&](const char* name) { return std::strncmp(name, prefix.c_str(), prefix.size()) == 0; });
}

FileIdentity Identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {errno == ENOENT ? FileKind::Missing : FileKind::Other, 0, 0};
    FileKind kind = FileKind::Other;
    if (S_ISREG(st.st_mode))
        kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        kind = FileKind::Directory;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        kind = FileKind::Device;
    else if (S_ISFIFO(st.st_mode))
        kind = FileKind::Fifo;
    else if (S_ISSOCK(st.st_mode))
        kind = FileKind::Socket;
    return {kind, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
#if defined(__APPLE__)
    const struct timespec changed = st.st_ctimespec;
#else
    const struct timespec changed = st.st_ctim;
#endif
    return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size),
                     static_cast<uint64_t>(changed.tv_sec) * 1000000000u + static_cast<uint64_t>(changed.tv_nsec)};
}

namespace {

std::string KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Why a name beside a document could not be opened: what stands there
// when that is the cause (a link refused by O_NOFOLLOW, or by the kernel's
// protection of links in sticky folders), else the system's reason.
std::string WhyNotOpened(const std::string& path, int reason) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return CreateReason(reason);
    if (!S_ISREG(st.st_mode)) return "it is " + KindOf(st.st_mode);
    if (reason == EEXIST) return "it exists (made by another process)";
    if (st.st_uid != ::geteuid()) return Reason(reason) + " (it belongs to another user)";
    return Reason(reason);
}

// A name beside a document, opened without following a link (ELOOP) or
// waiting for a FIFO's other end; -1 with *error when it is no regular file
// (errno kept from a failed open).
int OpenBeside(const std::string& path, int flags, std::string* error) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(NewFileMode()));
    if (fd < 0) {
        const int reason = errno;
        *error = WhyNotOpened(path, reason);
        errno = reason;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "it is " + KindOf(st.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> NotARegularFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    return KindOf(st.st_mode);
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit, std::string* error) {
    const int fd = OpenBeside(path, O_RDONLY, error);
    if (fd < 0) return std::nullopt;
    std::string bytes(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = Reason();
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

std::FILE* OpenForAppending(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(NewFileMode()));
    struct stat st {};
    if (fd < 0) {
        const int reason = errno;
        *error = reason == ENXIO ? "it is a FIFO that no process is reading" : WhyNotOpened(path, reason);
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (::fstat(fd, &st) != 0)
        *error = Reason();
    else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        *error = "it is " + KindOf(st.st_mode);
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        *error = Reason();
    else if ((file = ::fdopen(fd, "ab")) == nullptr)
        *error = Reason();
    if (file == nullptr) ::close(fd);
    return file;
}

std::FILE* OpenMadeFile(const std::string& path, std::string* error) {
    const int fd = OpenBeside(path, O_WRONLY | O_TRUNC, error);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = Reason();
        ::close(fd);
    }
    return file;
}

std::optional<HeldFolder> HeldFolder::Open(const std::string& base, const std::vector<std::string>& parts,
                                           std::string* error) {
    // The output folder itself is the user's choice, link or not.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open the folder " + base + ": " + Reason();
        return std::nullopt;
    }
    std::string shown = base;
    for (const std::string& part : parts) {
        shown += "/" + part;
        if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot create the folder " + shown + ": " + CreateReason(errno);
            ::close(fd);
            return std::nullopt;
        }
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int reason = errno;
            struct stat st {};
            if ((reason == ELOOP || reason == ENOTDIR) && ::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                *error = shown + " is " + KindOf(st.st_mode) + ", not a folder; the folders of --keep-folders are " +
                         "made only inside " + base + ", never through a link";
            else
                *error = "cannot open the folder " + shown + ": " + Reason(reason);
            ::close(fd);
            return std::nullopt;
        }
        ::close(fd);
        fd = next;
    }
    return HeldFolder(fd, PathThrough(fd, shown));
}

std::string PathThrough(intptr_t native, const std::string& path) {
    if (native < 0) return path;
    const int fd = static_cast<int>(native);
    const std::string pinned = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaProc {
    }, held{};
    const bool proc = ::stat(pinned.c_str(), &viaProc) == 0 && ::fstat(fd, &held) == 0 &&
                      viaProc.st_dev == held.st_dev && viaProc.st_ino == held.st_ino;
    return proc ? pinned : path;
}

HeldFolder::~HeldFolder() {
    if (native_ != Invalid) ::close(static_cast<int>(native_));
}

std::optional<OwnFile> OwnFile::Create(const std::string& path, std::string* error) {
    std::string why;
    const int fd = OpenBeside(path, O_RDWR | O_CREAT | O_EXCL, &why);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + why;
        return std::nullopt;
    }
    return OwnFile(fd);
}

OwnFile::~OwnFile() {
    if (native_ != Invalid) ::close(static_cast<int>(native_));
}

std::optional<std::string> OwnFile::WriteAtStart(const std::string& bytes) {
    const ssize_t written = ::pwrite(static_cast<int>(native_), bytes.data(), bytes.size(), 0);
    if (written < 0) return Reason();
    if (static_cast<size_t>(written) != bytes.size()) return Reason(ENOSPC);
    return std::nullopt;
}

std::optional<std::string> OwnFile::Sync() {
    if (::fsync(static_cast<int>(native_)) != 0) return Reason();
    return std::nullopt;
}

struct LockAccess {
    static void Set(HeldLock* lock, int fd, std::string removeOnRelease, bool madeItsFile) {
        lock->Release();
        lock->native_ = fd;
        lock->removeOnRelease_ = std::move(removeOnRelease);
        lock->madeItsFile_ = madeItsFile;
    }
};

// The lock file goes while the lock is still held, so that no one who
// opens it afterwards mistakes the old file for the lock (TryLock checks
// that the name still leads to the file it locked).
void HeldLock::Release() {
    if (native_ == Invalid) return;
    if (!removeOnRelease_.empty()) ::unlink(removeOnRelease_.c_str());
    ::close(static_cast<int>(native_));
    native_ = Invalid;
    removeOnRelease_.clear();
    madeItsFile_ = false;
}

LockResult TryLock(const std::string& path, LockKind kind, LockFile file, HeldLock* lock, std::string* reason) {
    const bool create = file == LockFile::Create;
    // Read-only: flock needs no more, and so anyone who may read the lock
    // file takes turns through it.  O_NONBLOCK: a FIFO put in a document's
    // place must not hang the open.
    // A lock file is never reached through a link, and one that is no
    // regular file (a FIFO planted there) is refused.
    // A lock file made here (O_EXCL) tells that no holder was killed.
    bool made = false;
    int fd = -1;
    if (create) {
        fd = OpenBeside(path, O_RDONLY | O_CREAT | O_EXCL, reason);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = OpenBeside(path, O_RDONLY, reason);
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        if (!create) *reason = Reason();
        return LockResult::Failed;
    }
    if (::flock(fd, (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK || error == EINTR) return LockResult::Busy;
        *reason = Reason(error);
        return LockResult::Failed;
    }
    if (create) {
        // The holder before us may have removed the file just before
        // unlocking it: then what we locked is no longer the lock file.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);
            return LockResult::Busy;
        }
    }
    LockAccess::Set(lock, fd, create ? path : std::string(), made);
    return LockResult::Locked;
}

std::optional<std::string> SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Reason();
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) return Reason(error);
    return std::nullopt;
}

#ifdef __linux__
namespace {

// A call this system or file system does not offer, where a plain fsync
// still works; any other error is the disk's and is never retried (a
// failed write-out leaves the pages clean, so a second call would succeed
// without writing them).
bool NotOffered(int error) { return error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == ESPIPE; }

std::optional<std::string> FsyncReason(int fd) {
    if (::fsync(fd) == 0) return std::nullopt;
    return Reason();
}

}  // namespace
#endif

std::vector<std::optional<std::string>> SyncFilesTogether(const HeldFolder& folder,
                                                          const std::vector<std::string>& files) {
    std::vector<std::optional<std::string>> results(files.size());
#ifdef __linux__
    // Every file's write-out starts before the first is waited for, so the
    // disk takes them together; each wait then reports that file's errors.
    // A file on another file system than folder's is flushed on its own.
    struct stat system {};
    const bool held = folder.native_ != HeldFolder::Invalid && ::fstat(static_cast<int>(folder.native_), &system) == 0;
    std::vector<int> fds(files.size(), -1);
    std::vector<char> fsyncEach(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        fds[i] = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fds[i] < 0)
            results[i] = Reason();
        else if (!held || ::fstat(fds[i], &st) != 0 || st.st_dev != system.st_dev ||
                 ::sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
            fsyncEach[i] = 1;
    }
    constexpr unsigned WriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    for (size_t i = 0; i < files.size(); ++i) {
        if (fds[i] < 0 || fsyncEach[i] != 0 || ::sync_file_range(fds[i], 0, 0, WriteAndWait) == 0) continue;
        if (NotOffered(errno))
            fsyncEach[i] = 1;
        else
            results[i] = Reason();
    }
    // The data is written; its block maps, sizes and the disk's cache are
    // made durable for all the files by one flush of the file system.
    const bool together = held && ::syncfs(static_cast<int>(folder.native_)) == 0;
    const int error = errno;
    for (size_t i = 0; i < files.size(); ++i) {
        if (fds[i] < 0) continue;
        if (!results[i] && (fsyncEach[i] != 0 || !together)) {
            if (fsyncEach[i] != 0 || !held || NotOffered(error))
                results[i] = FsyncReason(fds[i]);
            else
                results[i] = Reason(error);
        }
        ::close(fds[i]);
    }
#else
    (void)folder;
    for (size_t i = 0; i < files.size(); ++i) results[i] = SyncFile(files[i]);
#endif
    return results;
}

std::optional<std::string> SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Reason();
    // Some file systems cannot sync a folder (EINVAL); their renames are
    // as durable as they get.
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) return Reason(error);
    return std::nullopt;
}

void ReserveOpenFiles(unsigned count) {
#ifdef __linux__
    rlimit limit{};
    if (count == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY && count > limit.rlim_cur) count = static_cast<unsigned>(limit.rlim_cur);
    // The table grows to hold the highest number taken, and never shrinks.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int highest = ::fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(count) - 1);
    if (highest >= 0) ::close(highest);
    ::close(fd);
#else
    (void)count;
#endif
}

TempFolder HostTempFolder() {
    // As the host chooses it: TMPDIR when set and not empty, else /tmp.
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && dir[0] != '\0') return {dir, "TMPDIR"};
    return {"/tmp", ""};
}

bool FileSizeLimited() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

std::optional<std::string> ProbeCreateFileIn(const std::string& folder) {
    std::string pattern = folder + "/.tiffimport-probe-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return CreateReason(errno);
    ::close(fd);
    ::unlink(pattern.c_str());
    return std::nullopt;
}

namespace {

std::atomic<int> interruptingSignal{0};

extern "C" void NoteInterruption(int signal) {
    int none = 0;
    interruptingSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void CatchInterruptions() {
    struct sigaction action {};
    action.sa_handler = NoteInterruption;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the import finishes and then the command stops.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

int InterruptingSignal() { return interruptingSignal.load(); }

void SleepUnlessInterrupted(unsigned milliseconds) {
    // Sleeps in short steps so that a signal that restarts the call (SA_RESTART)
    // is still seen soon.
    for (unsigned slept = 0; slept < milliseconds && InterruptingSignal() == 0; slept += 10) ::poll(nullptr, 0, 10);
}

ReadResult ReadUnlessInterrupted(std::FILE* file, char* buffer, size_t size) {
    // Read by descriptor, never through the FILE's buffer, so that poll()
    // sees every byte not yet taken.
    const int fd = ::fileno(file);
    for (;;) {
        if (InterruptingSignal() != 0) return {0, false, true};
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) return {0, true, false};
        if (polled <= 0) continue;
        const ssize_t got = ::read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {0, true, false};
        return {static_cast<size_t>(got), false, false};
    }
}

std::FILE* OpenStream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Blocking again once open: reads come only after poll says so.
    const int flags = ::fcntl(fd, F_GETFL);
    std::FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool IsStream(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

void UseBinaryStandardStreams() {}

std::optional<std::string> WriteAtOnce(std::FILE* file, const std::string& bytes) {
    if (std::fflush(file) != 0) return Reason();
    const int fd = ::fileno(file);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return wrote < 0 ? Reason() : "the system wrote nothing";
        done += static_cast<size_t>(wrote);
    }
    return std::nullopt;
}

void* LoadModule(const std::string& path, std::string* error, Binding binding) {
    // RTLD_LOCAL: the module exports ImportTIFF and its string table and
    // nothing of it should satisfy another module's symbols.
    void* handle = ::dlopen(path.c_str(), (binding == Binding::AtOnce ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        *error = why ? why : "the loader gave no reason";
    }
    return handle;
}

void* FindEntry(void* module, const char* name) { return ::dlsym(module, name); }

void UnloadModule(void* module) { ::dlclose(module); }

}  // namespace platform
}  // namespace cli

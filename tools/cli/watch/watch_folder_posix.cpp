/*
 * Implements the folders of a watch on POSIX systems around a descriptor held open: names are
 * resolved against that descriptor with the *at calls, so renaming the folder or putting another
 * in its place does not redirect them. Opens of names inside it refuse symbolic links, and
 * failures come back as text built from errno. Folder, FolderLock and FolderEvents each own one
 * descriptor, give it up when moved from and close it at their end. Waiting is done in poll(),
 * which a signal interrupts, so that a stop request noted by the handler can be seen soon through
 * StopRequested.
 */
#include "tools/cli/watch/watch_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>

#include "tools/cli/platform/free_names.h"
#include "tools/document/crc32.h"

namespace cli::watch {
namespace {

// The blocks whose CRC-32 tells two files of the same size and time apart.
constexpr size_t IdentityBlock = 64 * 1024;

// Reads errno, so it must be called before any other call that could change it, a clean-up close
// or unlink included.
std::string Reason() { return std::strerror(errno); }

// One signed count of nanoseconds since 1970: 2 seconds and 5 nanoseconds become 2000000005. The
// cast comes before the multiplication so that it is done in 64 bits even where time_t is
// narrower.
int64_t MtimeOf(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Link can only come out when the mode was read without following links, as Look does. Pipes,
// sockets and devices are Other; Unnamable is not produced here.
EntryKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

// One descriptor, closed when the guard goes.
struct Descriptor {
    int fd = -1;
    // A negative descriptor is accepted, so the result of a failed open can be wrapped first and
    // tested afterwards. Copying is deleted because two guards would close the same number twice.
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Gives the CRC-32 of exactly length bytes, or none on a read error or when the file ends sooner.
// pread may return less than asked, hence the loop, and leaves the descriptor's own position
// alone.
std::optional<uint32_t> CrcAt(int fd, uint64_t offset, size_t length) {
    std::vector<uint8_t> block(length);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, block.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    return document::Crc32(std::span(block.data(), got));
}

// A write may take only part of the bytes or be interrupted by a signal, so it goes on from where
// the last one stopped. Empty bytes succeed without a call, and a write of 0 counts as failure
// rather than looping without end.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::atomic<bool> stopRequested{false};

// Runs as a signal handler, where little is allowed, so it does no more than set the flag; the
// work under way goes on until someone asks StopRequested.
extern "C" void NoteStopRequest(int) { stopRequested.store(true); }

}  // namespace

std::optional<Folder> Folder::Open(const std::string& path, std::string* error) {
    // A symbolic link as the last part of path is followed here, unlike in Sub. O_DIRECTORY makes
    // the open fail on anything that is no folder, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open the folder " + path + ": " + Reason();
        return std::nullopt;
    }
    return Folder(fd, path);
}

std::optional<Folder> Folder::Sub(const std::string& name, unsigned mode, std::string* error) const {
    // EEXIST is no error yet: the name may be a folder, a file or a link, and the openat below
    // decides which. An existing folder keeps its mode.
    if (::mkdirat(handle_, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        *error = "cannot create the folder " + PathOf(name) + ": " + Reason();
        return std::nullopt;
    }
    const int fd = ::openat(handle_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = PathOf(name) + " is not a folder (" + Reason() + "); it must be one, not a link";
        return std::nullopt;
    }
    return Folder(fd, PathOf(name));
}

Folder::Folder(Folder&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // Without this the moved-from object would close the descriptor that the new one now uses.
    other.handle_ = NoHandle;
}

Folder::~Folder() {
    if (handle_ >= 0) ::close(handle_);
}

// Compares device and inode, since different paths can lead to one folder. Links in path are
// followed, and a path that cannot be looked up counts as different.
bool Folder::SameAs(const std::string& path) const {
    struct stat mine {
    }, theirs{};
    return ::fstat(handle_, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

std::optional<std::vector<Entry>> Folder::List(std::string* error) const {
    // Opened anew rather than lent out: closedir closes the descriptor it was given, and the fresh
    // one has its own reading position, so each listing starts at the beginning.
    const int fd = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        *error = "cannot read the folder " + path_ + ": " + Reason();
        // fdopendir takes over the descriptor only when it succeeds; after a failure it is still
        // ours to close.
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // A file may be moved or removed between readdir and Look; it is then left out, and the
        // listing goes on.
        if (auto entry = Look(name)) entries.push_back(std::move(*entry));
    }
    ::closedir(dir);
    return entries;
}

std::optional<Entry> Folder::Look(const std::string& name) const {
    struct stat st {};
    if (::fstatat(handle_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Entry{name,
                 KindOf(st.st_mode),
                 static_cast<uint64_t>(st.st_size),
                 MtimeOf(st),
                 static_cast<uint64_t>(st.st_dev),
                 static_cast<uint64_t>(st.st_ino)};
}

std::optional<SourceIdentity> Folder::Identify(const std::string& name, std::string* error, bool* inUse) const {
    // An open file never stands in the way of a reader here.
    if (inUse != nullptr) *inUse = false;
    // O_NONBLOCK keeps the open from waiting for the other end of a pipe. The type, size and
    // contents are then all taken from this descriptor, so they describe one file even if the name
    // is given to another meanwhile.
    const Descriptor file(::openat(handle_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        *error = errno == ELOOP ? "it is a symbolic link, which is not followed" : "cannot open it: " + Reason();
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "it is not a regular file";
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // At most the first and last IdentityBlock bytes are read, whatever the size. For 100000
    // bytes, head is 65536 and tailAt 34464, so the blocks overlap; for 1000 bytes both cover the
    // whole file; an empty file gets 0 twice without a read.
    const size_t head = static_cast<size_t>(std::min<uint64_t>(size, IdentityBlock));
    const uint64_t tailAt = size > IdentityBlock ? size - IdentityBlock : 0;
    const auto headCrc = head == 0 ? std::optional<uint32_t>(0) : CrcAt(file.fd, 0, head);
    const auto tailCrc = head == 0 ? std::optional<uint32_t>(0) : CrcAt(file.fd, tailAt, head);
    if (!headCrc || !tailCrc) {
        *error = "cannot read it: " + (errno != 0 ? Reason() : std::string("it became shorter"));
        return std::nullopt;
    }
    return SourceIdentity{size,     MtimeOf(st), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          *headCrc, *tailCrc};
}

std::optional<std::string> Folder::MoveTo(const std::string& name, const Folder& into, const std::string& wanted,
                                          std::string* error) const {
    std::string tried;
    int failure = EEXIST;
    // Each candidate name is tried by the rename itself instead of being looked up first, so no
    // other program can take it between a look and the move.
    const auto moved = platform::FirstFreeNameLike(
        wanted,
        [&](const std::string& to) {
            tried = to;
            if (platform::RenameWithoutReplacing(handle_, name, into.handle_, to)) return platform::Offer::Accepted;
            // Saved at once, as later calls may change errno. EEXIST asks for the next name, while
            // any other error would meet every name alike and ends the search.
            failure = errno;
            return failure == EEXIST ? platform::Offer::Taken : platform::Offer::Failed;
        },
        9999);
    if (moved) return moved;
    if (failure == EEXIST)
        *error = "cannot move " + PathOf(name) + " into " + into.Path() + ": every name for it is taken";
    else
        *error = "cannot move " + PathOf(name) + " to " + into.PathOf(tried) + ": " + std::strerror(failure);
    return std::nullopt;
}

// The bytes go to a temporary name in the same folder, which is then renamed over the real one, so
// a reader finds either the old file or the whole new one. A leftover temporary file is truncated
// and used again.
std::optional<std::string> Folder::WriteWhole(const std::string& name, const std::string& bytes, bool sync) const {
    const std::string temp = name + ".new";
    std::optional<std::string> error;
    {
        const Descriptor file(
            ::openat(handle_, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        // The sync comes before the rename; otherwise a power loss could leave the final name on a
        // file whose bytes never reached the disk.
        if (file.fd < 0 || !WriteAll(file.fd, bytes) || (sync && ::fsync(file.fd) != 0))
            error = "cannot write " + PathOf(name) + ": " + Reason();
    }
    if (!error && ::renameat(handle_, temp.c_str(), handle_, name.c_str()) != 0)
        error = "cannot write " + PathOf(name) + ": " + Reason();
    if (error) {
        (void)::unlinkat(handle_, temp.c_str(), 0);
        return error;
    }
    // The rename itself is durable only once the folder is synced. If that fails, an error is
    // returned although the new file already stands under its name.
    return sync ? Sync() : std::nullopt;
}

std::optional<std::string> Folder::ReadSmall(const std::string& name, std::string* error, size_t limit) const {
    // Cleared first because a missing file is told from a failure only by *error staying empty.
    error->clear();
    const Descriptor file(::openat(handle_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno != ENOENT) *error = "cannot open " + PathOf(name) + ": " + Reason();
        return std::nullopt;
    }
    struct stat st {};
    // Checked on the open descriptor before memory is taken for the text; a file of exactly limit
    // bytes is still accepted.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
        *error = PathOf(name) + " is not a small regular file";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // The file may have become shorter since its size was taken; this drops the zero bytes that
    // were not filled.
    text.resize(got);
    return text;
}

// Writes in place, unlike WriteWhole: O_APPEND puts each write at the present end of the file, so
// what is already there stays.
std::optional<std::string> Folder::Append(const std::string& name, const std::string& text, bool sync) const {
    const Descriptor file(
        ::openat(handle_, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.fd < 0 || !WriteAll(file.fd, text) || (sync && ::fsync(file.fd) != 0))
        return "cannot write " + PathOf(name) + ": " + Reason();
    return std::nullopt;
}

std::optional<std::string> Folder::Remove(const std::string& name) const {
    // A name that is already gone counts as removed, so a removal can be repeated. Folders are
    // refused, as AT_REMOVEDIR is not given.
    if (::unlinkat(handle_, name.c_str(), 0) != 0 && errno != ENOENT)
        return "cannot remove " + PathOf(name) + ": " + Reason();
    return std::nullopt;
}

std::optional<std::string> Folder::Sync() const {
    // EINVAL means that the file system cannot sync a folder, which is taken as success, since
    // nothing more can be done there.
    if (::fsync(handle_) != 0 && errno != EINVAL)
        return "cannot write the folder " + path_ + " to the disk: " + Reason();
    return std::nullopt;
}

std::optional<FolderLock> FolderLock::Take(const Folder& folder, const std::string& name, std::string* error) {
    std::string reason;
    // In the folder held open, not by its path, which may lead elsewhere now.
    const int fd = ::openat(folder.handle_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot open the lock file " + folder.PathOf(name) + ": " + Reason();
        return std::nullopt;
    }
    // The lock belongs to the open descriptor, not to the file's existence: the system drops it
    // when the process ends, even by a crash, so a lock file left behind does not block the next
    // watch. LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = "another watch is watching " + folder.Path() + " (it holds " + folder.PathOf(name) + ")";
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() {
    // Closing releases the lock; the file itself stays in the folder.
    if (handle_ >= 0) ::close(handle_);
}

std::optional<FolderEvents> FolderEvents::Watch(const std::string& path) {
#if defined(__linux__)
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Covers names that appear and files that are written, finished or changed in their
    // attributes. Names that leave the folder are not asked for, so moving files out does not by
    // itself wake the watch.
    constexpr uint32_t Changes = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_ATTRIB;
    if (::inotify_add_watch(fd, path.c_str(), Changes | IN_ONLYDIR) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FolderEvents(fd);
#else
    (void)path;
    return std::nullopt;
#endif
}

FolderEvents::~FolderEvents() {
    if (handle_ >= 0) ::close(handle_);
}

void FolderEvents::Wait(int milliseconds) {
    pollfd wanted{handle_, POLLIN, 0};
    // Returns on a timeout (0) and on a signal (-1) alike, so the caller has to check for itself
    // why the wait ended.
    if (::poll(&wanted, 1, milliseconds) <= 0) return;
    // The events only say that something changed; the folder is looked at
    // again whatever they were, an overflow of the queue included.
    alignas(8) char buffer[16 * 1024];
    // Empties the queue, or the next poll would return at once for old events. The loop ends only
    // because the descriptor was made with IN_NONBLOCK; a blocking read would hang here once the
    // queue was empty.
    while (::read(handle_, buffer, sizeof buffer) > 0) {}
}

// poll without descriptors serves as a sleep that a caught signal cuts short; a negative time
// waits until one comes.
void Pause(int milliseconds) { (void)::poll(nullptr, 0, milliseconds); }

void CatchStopRequest() {
    struct sigaction action {};
    action.sa_handler = NoteStopRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends at once
    ::sigaction(SIGTERM, &action, nullptr);
}

// Nothing here sets the flag back, so once a stop was requested the answer stays true.
bool StopRequested() { return stopRequested.load(); }

}  // namespace cli::watch

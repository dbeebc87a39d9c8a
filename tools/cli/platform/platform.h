// What the program needs from the operating system besides files (those are
// in document_file.h): its own folder, whether stderr is a terminal, loading
// a module by path, locks, durable writes, what kind of file a name is, and
// interruption.  platform_posix.cpp and platform_win32.cpp implement these
// and the file operations of document_file.h.
#ifndef TOOLS_CLI_PLATFORM_H
#define TOOLS_CLI_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli::platform {

// The folder the running executable is in; the current folder if the system
// does not say.
[[nodiscard]] std::filesystem::path ExecutableFolder();

// Whether stderr is a terminal that understands "\r" and ECMA-48 "erase to
// end of line", so that progress can be one line that keeps being redrawn.
[[nodiscard]] bool StderrIsTerminal();

// The C library's errno value as a message says it after "cannot ...: ",
// lower-cased, with the common cases said plainly (EFBIG: the size limit
// of this process, `ulimit -f`).
[[nodiscard]] std::string ErrorText(int error);

// Whether path names something that can be read but not positioned in (a
// pipe, a terminal, a socket), such as /dev/stdin on a pipe.
[[nodiscard]] bool IsStream(const std::string& path);

// Whether stdout is a terminal, where binary output would only garble it.
[[nodiscard]] bool StdoutIsTerminal();

// Standard input and output pass bytes unchanged (no CR LF on Windows).
void UseBinaryStandardStreams();

// The loader's handle of the module at path, or null with *error set.  All
// its references are resolved at once, and none of its symbols is made
// available to modules loaded later.  With WhenCalled, the references of
// the libraries it brings are resolved as they are first called (a module
// built to resolve its own at once, as tiffconvert is, still does), which
// spares the loader the thousands of entries of libraries such as
// libstdc++ that the module never calls.
enum class Binding { AtOnce, WhenCalled };
[[nodiscard]] void* LoadModule(const std::string& path, std::string* error, Binding binding = Binding::AtOnce);
[[nodiscard]] void* FindEntry(void* module, const char* name);
void UnloadModule(void* module);

// ---- What a name is ----------------------------------------------------

enum class FileKind { Missing, Regular, Directory, Device, Fifo, Socket, Other };

struct FileIdentity {
    FileKind kind = FileKind::Missing;
    uint64_t device = 0, inode = 0;  // equal for two names of one file
};
// Follows symbolic links, as opening the name would.  A name that cannot be
// examined (no access) is Other, never Missing.
[[nodiscard]] FileIdentity Identify(const std::string& path);

// Which file a name is and the state it is in: its size and the time the
// system last changed it (POSIX ctime, Windows ChangeTime), which every
// write, truncation or rename moves on and no program can set back.  None
// when the name is no regular file or cannot be examined.  Follows links.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    uint64_t changed = 0;  // nanoseconds (100 ns steps on Windows)
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
[[nodiscard]] std::optional<FileStamp> StampOf(const std::string& path);

// The names in folder that begin with prefix; none when it cannot be read.
// A writer looks for what a crashed writer left beside its document, in a
// folder that may hold thousands of documents, so this costs a comparison
// per entry, not a path built for each.
[[nodiscard]] std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix);

// ---- Files beside a document --------------------------------------------
//
// The lock file, the journal and the report are names in a folder that
// other users may be able to write.  They are opened without following a
// link and without waiting (a FIFO or device there is refused at once).

// What stands at path when it is neither missing nor a regular file, looked
// at without following a link: "a symbolic link", "a FIFO", "a device", "a
// folder", "a socket" or "not a regular file"; none for a regular file or
// a missing name.
[[nodiscard]] std::optional<std::string> NotARegularFile(const std::string& path);

// Up to limit bytes of the regular file at path, opened without following
// a link or waiting.  None, with *error (to follow "cannot read NAME: "),
// when it cannot be opened or is no regular file.
[[nodiscard]] std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit, std::string* error);

// A report that lines are appended to, made if missing (with the mode of a
// new file), never reached through a link: a regular file, or a FIFO that
// a process is reading.  Null, with *error (to follow "cannot open the
// report NAME: "), otherwise.
[[nodiscard]] std::FILE* OpenForAppending(const std::string& path, std::string* error);

// Opens for writing, emptied, a file the command has just made
// (CreateSiblingTemp), never through a link put in its place since.  Null,
// with *error (to follow "cannot write NAME: "), otherwise.
[[nodiscard]] std::FILE* OpenMadeFile(const std::string& path, std::string* error);

// A file that the command makes new and alone writes: never an existing
// name, never reached through a link.  Closed when destroyed.
class OwnFile {
public:
    // None, with *error ("cannot create NAME: why"), when the name exists
    // or cannot be made.
    [[nodiscard]] static std::optional<OwnFile> Create(const std::string& path, std::string* error);
    OwnFile(OwnFile&& other) noexcept : native_(std::exchange(other.native_, Invalid)) {}
    OwnFile& operator=(OwnFile&&) = delete;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile();
    // Writes bytes at the start of the file; on failure the reason.
    [[nodiscard]] std::optional<std::string> WriteAtStart(const std::string& bytes);
    // Flushes it to the disk; on failure the reason.
    [[nodiscard]] std::optional<std::string> Sync();

private:
    static constexpr intptr_t Invalid = -1;
    explicit OwnFile(intptr_t native) : native_(native) {}
    intptr_t native_ = Invalid;
};

// A name that reaches exactly the file or folder that the open handle native
// holds (/proc/self/fd/N on Linux), so that a link put in place of path
// later changes nothing; path itself where the system has no such name or
// native holds nothing.
[[nodiscard]] std::string PathThrough(intptr_t native, const std::string& path);

// A folder inside base (base itself when parts is empty), its missing parts
// made, each part a real folder: a symbolic link on the way is refused, so
// that nothing made there lands outside base.  Held open while it lives:
// Path() names it through the open folder where the system can
// (/proc/self/fd/N on Linux), so that a link put in place of one of its
// parts later changes nothing; elsewhere it is the folder's path.
class HeldFolder {
public:
    // None, with *error the whole message, when a part cannot be made or
    // is no folder.
    [[nodiscard]] static std::optional<HeldFolder> Open(const std::string& base, const std::vector<std::string>& parts,
                                                        std::string* error);
    HeldFolder(HeldFolder&& other) noexcept
        : native_(std::exchange(other.native_, Invalid)), path_(std::move(other.path_)) {}
    HeldFolder& operator=(HeldFolder&&) = delete;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    friend std::vector<std::optional<std::string>> SyncFilesTogether(const HeldFolder& folder,
                                                                     const std::vector<std::string>& files);
    static constexpr intptr_t Invalid = -1;
    HeldFolder(intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}
    intptr_t native_ = Invalid;
    std::string path_;
};

// ---- Locks ---------------------------------------------------------------

enum class LockKind { Shared, Exclusive };
enum class LockResult { Locked, Busy, Failed };

// An open file that holds a lock on itself; releasing closes it, and a lock
// file made by TryLock(..., LockFile::Create) is removed first.
class HeldLock {
public:
    HeldLock() = default;
    HeldLock(HeldLock&& other) noexcept
        : native_(std::exchange(other.native_, Invalid)),
          removeOnRelease_(std::move(other.removeOnRelease_)),
          madeItsFile_(std::exchange(other.madeItsFile_, false)) {}
    HeldLock& operator=(HeldLock&& other) noexcept {
        if (this != &other) {
            Release();
            native_ = std::exchange(other.native_, Invalid);
            removeOnRelease_ = std::move(other.removeOnRelease_);
            madeItsFile_ = std::exchange(other.madeItsFile_, false);
        }
        return *this;
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { Release(); }
    [[nodiscard]] bool Held() const { return native_ != Invalid; }
    // Whether this lock made its lock file: then no holder before it was
    // killed while holding it, since a holder removes the file before it
    // lets go and a killed one leaves it.  Always false where a lock file
    // goes with its holder's handle (Windows).
    [[nodiscard]] bool MadeItsFile() const { return madeItsFile_; }
    // A name for the locked file itself, whatever takes path meanwhile.
    [[nodiscard]] std::string Reaching(const std::string& path) const { return PathThrough(native_, path); }
    void Release();

private:
    friend struct LockAccess;
    static constexpr intptr_t Invalid = -1;
    intptr_t native_ = Invalid;
    std::string removeOnRelease_;  // empty: the file stays
    bool madeItsFile_ = false;
};

enum class LockFile { Create, MustExist };
// Tries once, without waiting.  Create: the file is made if missing and is
// removed again when the lock is released (a lock file); MustExist: the file
// is a document, opened for reading only.  Failed sets *reason.
[[nodiscard]] LockResult TryLock(const std::string& path, LockKind kind, LockFile file, HeldLock* lock,
                                 std::string* reason);

// ---- Durability ------------------------------------------------------------

// Flushes the file's data to the disk (fsync / FlushFileBuffers).
[[nodiscard]] std::optional<std::string> SyncFile(const std::string& path);
// Flushes the files' data to the disk together, at far less cost than a
// SyncFile each (each of which commits ext4's journal and waits for it): on
// Linux each file's data is written out and waited for, which finds the
// write errors of that file alone, and then the file system that holds
// folder is flushed once (syncfs), which makes all of it durable.  Elsewhere
// each file is flushed on its own.  The files must be on folder's file
// system.  One result per file: none when it is durable, else why not.
[[nodiscard]] std::vector<std::optional<std::string>> SyncFilesTogether(const HeldFolder& folder,
                                                                        const std::vector<std::string>& files);
// Makes the folder's entries (a created, renamed or removed name) durable;
// nothing to do where the system has no such call.
[[nodiscard]] std::optional<std::string> SyncFolder(const std::string& folder);
// Makes room in this process's table of open files for count of them at
// once (as far as its limit allows), to be called before threads start:
// Linux grows a table that threads share only after every processor has
// passed a quiescent point, and every thread that opens a file meanwhile
// waits too (some 10 ms each time).  Nothing elsewhere.
void ReserveOpenFiles(unsigned count);

// ---- Temporary files -------------------------------------------------------

// The folder the host puts its temporary files in, and the variable that
// chose it ("TMPDIR"; empty for the system default).
struct TempFolder {
    std::string path;
    std::string variable;
};
[[nodiscard]] TempFolder HostTempFolder();
// Whether this process may write files only up to a size limit
// (RLIMIT_FSIZE, `ulimit -f`).
[[nodiscard]] bool FileSizeLimited();
// Whether a file can be made in folder: none, or why not.
[[nodiscard]] std::optional<std::string> ProbeCreateFileIn(const std::string& folder);

// ---- Writing whole ---------------------------------------------------------

// Writes the bytes to file's descriptor past its buffer (flushed first), in
// one system call: on a file opened for appending the system then places
// them together at its end, so that lines of several processes appending to
// one file never interleave, whatever their length.  Only a pipe or a
// terminal may take fewer at once (a pipe takes up to PIPE_BUF whole); the
// rest follows.  The reason on failure.
[[nodiscard]] std::optional<std::string> WriteAtOnce(std::FILE* file, const std::string& bytes);

// ---- Interruption ----------------------------------------------------------

// From now on SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and closing the
// console on Windows) only note that they came; the program stops at its
// next safe point.  A file growing past the size limit (SIGXFSZ) fails the
// write instead of killing the program.
void CatchInterruptions();
// The first interrupting signal's number, 0 while none came.
[[nodiscard]] int InterruptingSignal();
// Sleeps for about `milliseconds`, less when an interruption comes.
void SleepUnlessInterrupted(unsigned milliseconds);

// Up to size bytes of file, as soon as some are there; 0 at its end.  A
// read that waits on a pipe or terminal stops when an interruption comes
// (the caught signals restart calls, so a plain read would wait on).
struct ReadResult {
    size_t got = 0;
    bool failed = false;  // errno says why
    bool interrupted = false;
};
[[nodiscard]] ReadResult ReadUnlessInterrupted(std::FILE* file, char* buffer, size_t size);

// Opens a source that is a stream (a FIFO, a terminal) for reading with
// ReadUnlessInterrupted, without waiting in the open for a FIFO's writer:
// the wait is the read's, which an interruption ends.  Null, errno set,
// when it cannot be opened.
[[nodiscard]] std::FILE* OpenStream(const std::string& path);

}  // namespace cli::platform

#endif

// The folders of a watch, held open: every name is looked up in the folder
// itself, never followed through a symbolic link, so a link planted in
// INBOX, done/ or failed/ cannot steer a read or a move elsewhere.  On POSIX
// systems names are opened relative to the folder (openat, renameat;
// watch_folder_posix.cpp); on Windows the folder is held open so that it
// cannot be renamed or removed, and a name that is a reparse point (a
// symbolic link, a junction) is refused (watch_folder_win32.cpp).
#ifndef TOOLS_CLI_WATCH_FOLDER_H
#define TOOLS_CLI_WATCH_FOLDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/watch/watch_record.h"

namespace cli::watch {

// What holds a folder or file open: a descriptor on POSIX systems, a HANDLE
// (without <windows.h> here) on Windows.
#if defined(_WIN32)
using NativeHandle = void*;
inline constexpr NativeHandle NoHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle NoHandle = -1;
#endif

// Unnamable: a name the program cannot pass to an import (on Windows, one
// with letters outside the ANSI code page, in which it names files).
enum class EntryKind { Regular, Link, Folder, Other, Unnamable };

struct Entry {
    std::string name;
    EntryKind kind = EntryKind::Other;
    uint64_t size = 0;
    int64_t mtimeNanoseconds = 0;
    uint64_t device = 0, inode = 0;
};

class Folder {
public:
    // The folder at path; none, with *error, when it is no folder.
    [[nodiscard]] static std::optional<Folder> Open(const std::string& path, std::string* error);
    // The subfolder name, made with mode when missing; a link or any other
    // kind of file of that name is refused.
    [[nodiscard]] std::optional<Folder> Sub(const std::string& name, unsigned mode, std::string* error) const;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] std::string PathOf(const std::string& name) const { return path_ + Separator + name; }
    // Whether both are the same folder.
    [[nodiscard]] bool SameAs(const std::string& path) const;

    // The entries, links described as links; none when it cannot be read.
    [[nodiscard]] std::optional<std::vector<Entry>> List(std::string* error) const;
    [[nodiscard]] std::optional<Entry> Look(const std::string& name) const;
    // Opens name for reading without following a link or waiting on a pipe;
    // the identity of the regular file it is, or none with *error.  *inUse
    // (when asked) says that its writer still holds it, so that it cannot
    // be read yet (Windows, where a writer may deny others reading).
    [[nodiscard]] std::optional<SourceIdentity> Identify(const std::string& name, std::string* error,
                                                         bool* inUse = nullptr) const;
    // Moves name into the folder into as wanted, or as stem-2.ext, ... when
    // that is taken (never replacing a file); the name it got, or none with
    // *error.
    [[nodiscard]] std::optional<std::string> MoveTo(const std::string& name, const Folder& into,
                                                    const std::string& wanted, std::string* error) const;
    // Writes the whole file through a temporary name, durably when sync.
    [[nodiscard]] std::optional<std::string> WriteWhole(const std::string& name, const std::string& bytes,
                                                        bool sync) const;
    // A small file's bytes; none when it is not there (*error empty) or is no
    // regular file or cannot be read (*error set).
    [[nodiscard]] std::optional<std::string> ReadSmall(const std::string& name, std::string* error,
                                                       size_t limit = 64 * 1024) const;
    // Appends text to the file, made when missing, durably when sync.
    [[nodiscard]] std::optional<std::string> Append(const std::string& name, const std::string& text, bool sync) const;
    [[nodiscard]] std::optional<std::string> Remove(const std::string& name) const;
    [[nodiscard]] std::optional<std::string> Sync() const;

private:
    friend class FolderLock;
#if defined(_WIN32)
    static constexpr char Separator = '\\';
#else
    static constexpr char Separator = '/';
#endif
    Folder(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    NativeHandle handle_ = NoHandle;
    std::string path_;
};

// The exclusive lock of one watch per INBOX, on a file there.
class FolderLock {
public:
    [[nodiscard]] static std::optional<FolderLock> Take(const Folder& folder, const std::string& name,
                                                        std::string* error);
    FolderLock(FolderLock&& other) noexcept : handle_(other.handle_) { other.handle_ = NoHandle; }
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(NativeHandle handle) : handle_(handle) {}
    NativeHandle handle_ = NoHandle;
};

// What the system says about a folder's names changing (inotify on Linux,
// a change notification on Windows).
class FolderEvents {
public:
    // None where the system has no such events or they cannot be had.
    [[nodiscard]] static std::optional<FolderEvents> Watch(const std::string& path);
    FolderEvents(FolderEvents&& other) noexcept : handle_(other.handle_) { other.handle_ = NoHandle; }
    FolderEvents& operator=(FolderEvents&&) = delete;
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;
    ~FolderEvents();
    // Waits up to milliseconds (negative: without end) for a change, an
    // interruption or stop request, or the time; takes what events came.
    void Wait(int milliseconds);

private:
    explicit FolderEvents(NativeHandle handle) : handle_(handle) {}
    NativeHandle handle_ = NoHandle;
};

// Sleeps up to milliseconds; an interruption or stop request ends it early.
void Pause(int milliseconds);

// A service stopping asks the watch to stop once the import under way is
// done, rather than interrupting it as for import: SIGTERM on POSIX
// systems; Ctrl-Break, the console closing and the system shutting down on
// Windows (where Ctrl-C interrupts as for import).  Called after
// platform::CatchInterruptions.
void CatchStopRequest();
[[nodiscard]] bool StopRequested();

}  // namespace cli::watch

#endif

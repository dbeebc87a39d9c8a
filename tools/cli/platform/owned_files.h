// Files and folders that a process makes for itself and holds while it
// lives, so that another process can tell whether their maker is gone.  On
// POSIX systems each is held by a shared flock(2) on an open descriptor
// from the moment its name appears (the kernel drops the lock when the
// process ends, however it ends); a process that can take an exclusive
// lock on it knows that no live process holds it.  On Windows a file is
// held the same way by a lock of the byte at HeldByteHigh << 32.
#ifndef TOOLS_CLI_OWNED_FILES_H
#define TOOLS_CLI_OWNED_FILES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli::platform {

enum class EntryKind { File, Folder };

#if defined(_WIN32)
// The byte a file is held by on Windows, which enforces a lock on reads
// and writes: far past any file the program and the filter write (they end
// before 4 GiB), so the lock never stands in the way of their own.
constexpr unsigned long HeldByteHigh = 0x40000000;
#endif

struct OwnedEntry {
    std::string path;
    intptr_t handle = -1;  // what holds it; -1 where the system has no such hold
};

// A new file (with the given mode) or private folder named prefix and
// suffixLength random letters and digits in folder, already held when its
// name appears.  None, with *reason set to why not (the system's text), when
// it cannot be made.
[[nodiscard]] std::optional<OwnedEntry> CreateOwned(const std::string& folder, const std::string& prefix,
                                                    size_t suffixLength, EntryKind kind, unsigned mode,
                                                    std::string* reason);

// Holds an existing file that another part of the program made (velmora,
// the page converter) while it is in use; -1 when it cannot be held.
[[nodiscard]] intptr_t HoldExisting(const std::string& path);

// Lets go of the hold; the entry itself stays.
void ReleaseOwned(intptr_t handle);

// Whether path still names the entry that handle holds (nothing else put
// in its place).
[[nodiscard]] bool StillOwned(const std::string& path, intptr_t handle);

// The names in folder that wanted accepts, in one pass over it; none when
// it cannot be read.  The temporary folder may hold thousands of entries.
[[nodiscard]] std::vector<std::string> NamesWhere(const std::string& folder,
                                                  const std::function<bool(const char* name)>& wanted);

// Removes folder/name when it is provably abandoned: a regular file (for
// Folder, a folder holding only regular files) of this user, reached
// without following a link, held by no live process, and unchanged for at
// least idleSeconds.  Anything else is left as it is.  Returns whether it
// was removed.
bool RemoveIfAbandoned(const std::string& folder, const std::string& name, EntryKind kind, unsigned idleSeconds);

}  // namespace cli::platform

#endif

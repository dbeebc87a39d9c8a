// The temporary and private files of the running command, in one list: the
// spool files of standard input and output, info's scratch folder, and the
// private files that render, repair and import write beside their output
// and move into place when complete.  Each is a TemporaryFile guard that
// removes it when it goes, on every path: a failure, an exception, or an
// interruption (every command stops at its next safe point and returns, see
// platform::CatchInterruptions).  RunCommandLine sweeps the list once more
// when the command returns.
//
// A process killed outright (SIGKILL, a crash, a power cut) leaves its
// files: each is held while its process lives (see owned_files.h), and the
// next command that uses the same folder removes those no live process
// holds.
#ifndef TOOLS_CLI_TEMPORARY_FILES_H
#define TOOLS_CLI_TEMPORARY_FILES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/platform/owned_files.h"
#include "tools/cli/platform/platform.h"

namespace cli {

class TemporaryFile {
public:
    // A private file (Kind File) or folder in the host's temporary folder,
    // named "tiffimport-PURPOSE-" and 12 letters; none with *error set
    // (naming the folder) when it cannot be made.
    [[nodiscard]] static std::optional<TemporaryFile> InTempFolder(const std::string& purpose, platform::EntryKind kind,
                                                                   std::string* error);
    // A new empty file beside output (so that it can be renamed onto it),
    // ".NAME.tiffimport-" and 6 letters, with the permissions a new file
    // gets; none with *error "cannot create OUTPUT: why".
    [[nodiscard]] static std::optional<TemporaryFile> Beside(const std::string& output, std::string* error);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file (a folder with what is in it), unless kept or
    // replaced by something that is not ours.
    ~TemporaryFile();

    [[nodiscard]] const std::string& Path() const { return path_; }
    // A name for this very file, whatever takes Path() meanwhile (see
    // platform::PathThrough).
    [[nodiscard]] std::string Reaching() const { return platform::PathThrough(handle_, path_); }
    // Moved to its final name: no longer temporary, never removed.
    void Keep();

private:
    TemporaryFile(platform::OwnedEntry entry, platform::EntryKind kind);
    void Drop();
    std::string path_;
    platform::EntryKind kind_ = platform::EntryKind::File;
    intptr_t handle_ = -1;
    uint64_t id_ = 0;  // its place in the list; 0 once it is no longer in it
};

// How messages name the host's temporary folder: "/tmp", "/x (TMPDIR)".
[[nodiscard]] std::string DescribedTempFolder();
// What a message about it adds: "; set TMPDIR to a folder with room".
[[nodiscard]] std::string TempFolderHint(const char* what);

// Removes what is still in the list; what was removed.
std::vector<std::string> RemoveEveryTemporary();

// ---- What killed processes left ----------------------------------------------

// The names this program, the filter (through velmora) and the page
// converter give their temporary files, and how long one must be left
// unchanged before it may be taken for abandoned: the program's own files
// are held from the moment their name appears; the others are held only
// once their maker has them open.
struct LeftoverPattern {
    const char* prefix;
    size_t letters;      // random letters after the prefix
    const char* suffix;  // after them
    const char* alphabet;
    platform::EntryKind kind;
    unsigned idleSeconds;
};
[[nodiscard]] const std::vector<LeftoverPattern>& TempFolderLeftovers();
// Whether name is one the pattern gives.
[[nodiscard]] bool Matches(const LeftoverPattern& pattern, std::string_view name);

// Removes, from the host's temporary folder, the files of these patterns
// that no live process holds; what was removed.
std::vector<std::string> RemoveAbandonedTemporaries();
// Removes the abandoned private files beside output; what was removed.
std::vector<std::string> RemoveAbandonedBeside(const std::string& output);

}  // namespace cli

#endif

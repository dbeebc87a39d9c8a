// What the program needs from the operating system besides files (those are
// in document_file.h): its own folder, whether stderr is a terminal, and
// loading a module by path.  platform_posix.cpp and platform_win32.cpp
// implement these and the file operations of document_file.h.
#ifndef TOOLS_CLI_PLATFORM_H
#define TOOLS_CLI_PLATFORM_H

#include <filesystem>
#include <optional>
#include <string>

namespace cli::platform {

// The folder the running executable is in; the current folder if the system
// does not say.
[[nodiscard]] std::filesystem::path ExecutableFolder();

// Whether stderr is a terminal that understands "\r" and ECMA-48 "erase to
// end of line", so that progress can be one line that keeps being redrawn.
[[nodiscard]] bool StderrIsTerminal();

// A new empty file in the user's temporary folder (TMPDIR, else /tmp; on
// Windows the user's TEMP), readable and writable by its owner only.
// Returns its name, or none with *error set.
[[nodiscard]] std::optional<std::string> CreatePrivateTemp(const std::string& prefix, std::string* error);

// Whether path names something that can be read but not positioned in (a
// pipe, a terminal, a socket), such as /dev/stdin on a pipe.
[[nodiscard]] bool IsStream(const std::string& path);

// Whether stdout is a terminal, where binary output would only garble it.
[[nodiscard]] bool StdoutIsTerminal();

// Standard input and output pass bytes unchanged (no CR LF on Windows).
void UseBinaryStandardStreams();

// The loader's handle of the module at path, or null with *error set.  All
// its references are resolved at once, and none of its symbols is made
// available to modules loaded later.
[[nodiscard]] void* LoadModule(const std::string& path, std::string* error);
[[nodiscard]] void* FindEntry(void* module, const char* name);
void UnloadModule(void* module);

}  // namespace cli::platform

#endif

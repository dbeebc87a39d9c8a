// What the program needs from the operating system besides files (those are
// in document_file.h): its own folder, whether stderr is a terminal, and
// loading a module by path.  platform_posix.cpp and platform_win32.cpp
// implement these and the file operations of document_file.h.
#ifndef TOOLS_CLI_PLATFORM_H
#define TOOLS_CLI_PLATFORM_H

#include <filesystem>
#include <string>

namespace cli::platform {

// The folder the running executable is in; the current folder if the system
// does not say.
[[nodiscard]] std::filesystem::path ExecutableFolder();

// Whether stderr is a terminal that understands "\r" and ECMA-48 "erase to
// end of line", so that progress can be one line that keeps being redrawn.
[[nodiscard]] bool StderrIsTerminal();

// The loader's handle of the module at path, or null with *error set.  All
// its references are resolved at once, and none of its symbols is made
// available to modules loaded later.
[[nodiscard]] void* LoadModule(const std::string& path, std::string* error);
[[nodiscard]] void* FindEntry(void* module, const char* name);
void UnloadModule(void* module);

}  // namespace cli::platform

#endif

// What every command says when a file it is to read cannot be read at all:
// one sentence for each case, the same from import, info, list, render,
// repair and the file list of --files-from, checked before the file is used.
//   cannot read NAME: there is no such file
//   cannot read NAME: it is a folder, not a file
//   cannot read NAME: permission denied
// A file that opens but is refused for what it holds is the reader's to
// describe.  "-" (standard input), FIFOs, devices and sockets pass: they are
// read as streams, opened without waiting, and say their own errors.
#ifndef TOOLS_CLI_INPUT_CHECK_H
#define TOOLS_CLI_INPUT_CHECK_H

#include <optional>
#include <string>

namespace cli {

// Why the file name cannot be read, as the whole message ("cannot read
// SHOWN: why"); none when it can be opened for reading.  shown is how the
// message names it (the name itself when empty).
[[nodiscard]] std::optional<std::string> RefuseInputFile(const std::string& name, const std::string& shown = {});

// The same for a folder that is to be read (a watched inbox):
//   cannot read NAME: there is no such folder
//   cannot read NAME: it is a file, not a folder
[[nodiscard]] std::optional<std::string> RefuseInputFolder(const std::string& name);

}  // namespace cli

#endif

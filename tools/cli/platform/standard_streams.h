// "-" as a file name: standard input where a file is read, standard output
// where one is written.  The filter and velmora read files by name and
// position in them, so what comes from a stream is first spooled into a
// private temporary file, which is removed however the program goes on.
#ifndef TOOLS_CLI_STANDARD_STREAMS_H
#define TOOLS_CLI_STANDARD_STREAMS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli/platform/temporary_files.h"

namespace cli {

[[nodiscard]] inline bool IsStandardStream(const std::string& name) { return name == "-"; }

// How messages name a file: "standard input" for "-".
[[nodiscard]] std::string InputName(const std::string& name);

// A private temporary file, removed when the guard goes.
class SpoolFile {
public:
    // An empty one; none with *error set when it cannot be made.
    [[nodiscard]] static std::optional<SpoolFile> Create(std::string* error);
    [[nodiscard]] const std::string& Path() const { return file_.Path(); }
    // How messages name it: "the temporary file in /tmp (TMPDIR)".
    [[nodiscard]] std::string Described() const;

private:
    explicit SpoolFile(TemporaryFile file) : file_(std::move(file)) {}
    TemporaryFile file_;
};

// The source as a file the filter can read: itself when it is a file, its
// bytes spooled into a SpoolFile when it is "-" or a stream such as a pipe
// (/dev/stdin, a named pipe).  *spool keeps the temporary file alive.
[[nodiscard]] std::optional<std::string> ReadableSource(const std::string& source, std::optional<SpoolFile>* spool,
                                                        std::string* error);

// The whole of "-" (standard input) or of a named file, or, when it holds
// more than limit bytes, its first limit + 1 (so that an endless stream
// costs no more memory than a file the caller takes).
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadWhole(const std::string& name, uint64_t limit,
                                                            std::string* error);

// Why a document or PNG is not written to standard output, if it is a
// terminal, which binary data would only garble.
[[nodiscard]] std::optional<std::string> RefuseBinaryToTerminal();

// Copies the file to standard output; the reason on failure.
[[nodiscard]] std::optional<std::string> CopyToStandardOutput(const std::string& path);

}  // namespace cli

#endif

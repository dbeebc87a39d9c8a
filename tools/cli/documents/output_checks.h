// Outputs the program refuses to write, with or without --force: anything
// but a regular file or a new name, and a file that is also one of the
// command's inputs (the same file, through any link or name).
#ifndef TOOLS_CLI_OUTPUT_CHECKS_H
#define TOOLS_CLI_OUTPUT_CHECKS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// The files a command reads, known by device and file number, so that an
// output is matched against all of them at the cost of one look-up.
class InputFiles {
public:
    explicit InputFiles(const std::vector<std::string>& paths);
    // The name of the input that is the same file as the identified one.
    [[nodiscard]] std::optional<std::string> Find(uint64_t device, uint64_t inode) const;

private:
    std::map<std::pair<uint64_t, uint64_t>, std::string> byIdentity_;
};

// Why output must not be written; none if it may.
[[nodiscard]] std::optional<std::string> RefuseOutput(const std::string& output, const InputFiles& inputs);

// For an output that --force replaces: why it must not be replaced.  A
// symbolic link is refused: replacing it would put a file in the link's
// place (as with /dev/stdout) rather than replace what it leads to.
[[nodiscard]] std::optional<std::string> RefuseReplacing(const std::string& output);

}  // namespace cli

#endif

/*
 * Decides whether an output name may be written, returning the refusal as a whole message or none.
 * InputFiles indexes the inputs by device and inode once, and RefuseOutput looks the output up
 * there after ruling out the other kinds of file. RefuseReplacing is a separate test of the name
 * itself.
 */
#include "tools/cli/documents/output_checks.h"

#include <filesystem>

#include "tools/cli/platform/platform.h"

namespace cli {

using platform::FileKind;

InputFiles::InputFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const platform::FileIdentity in = platform::Identify(path);
        // When two inputs are the same file, emplace keeps the first, so messages give the name
        // listed first.
        if (in.kind == FileKind::Regular) byIdentity_.emplace(std::make_pair(in.device, in.inode), path);
    }
}

std::optional<std::string> InputFiles::Find(uint64_t device, uint64_t inode) const {
    const auto found = byIdentity_.find({device, inode});
    if (found == byIdentity_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> RefuseOutput(const std::string& output, const InputFiles& inputs) {
    const platform::FileIdentity out = platform::Identify(output);
    switch (out.kind) {
    case FileKind::Missing:
    case FileKind::Other: return std::nullopt;  // a new name, or one the write itself will report on
    case FileKind::Directory: return output + " is a folder; give the name of a file to write";
    case FileKind::Device: return output + " is a device; give the name of a regular file to write";
    case FileKind::Fifo: return output + " is a FIFO; give the name of a regular file to write";
    case FileKind::Socket: return output + " is a socket; give the name of a regular file to write";
    case FileKind::Regular: break;
    }
    if (auto input = inputs.Find(out.device, out.inode))
        return output + " is the same file as the input " + *input + "; give another name to write to";
    return std::nullopt;
}

std::optional<std::string> RefuseReplacing(const std::string& output) {
    std::error_code ec;
    // symlink_status looks at the link and not at its target, so a dangling link is refused too,
    // while a missing name passes.
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(output, ec))) return std::nullopt;
    // A link that cannot be read gives an empty target, and the message then leaves it out.
    const std::string target = std::filesystem::read_symlink(output, ec).string();
    return output + " is a symbolic link" + (target.empty() ? std::string() : " to " + target) +
           "; --force replaces files, not links: give the name of the file itself";
}

}  // namespace cli

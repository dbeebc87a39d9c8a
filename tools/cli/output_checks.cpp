/*
 * Identifies the output path once, refuses by name the kinds that are not regular files, and
 * compares an existing regular file with each input. The result is the message to print, or
 * nothing when the write may go ahead.
 */
#include "tools/cli/output_checks.h"

#include "tools/cli/platform.h"

namespace cli {

using platform::FileKind;

std::optional<std::string> RefuseOutput(const std::string& output, const std::vector<std::string>& inputs) {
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
    for (const std::string& input : inputs) {
        const platform::FileIdentity in = platform::Identify(input);
        // An inode number is unique only within its device, so both must match. Comparing them
        // instead of the path text also catches hard links and other spellings of one path.
        if (in.kind == FileKind::Regular && in.device == out.device && in.inode == out.inode)
            return output + " is the same file as the input " + input + "; give another name to write to";
    }
    return std::nullopt;
}

}  // namespace cli

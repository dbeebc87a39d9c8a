#include "tools/cli/platform/input_check.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>

#include "tools/cli/platform/platform.h"
#include "tools/cli/platform/standard_streams.h"

namespace cli {
namespace {

using platform::FileKind;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string CannotRead(const std::string& shown, const std::string& why) { return "cannot read " + shown + ": " + why; }

// Why name cannot be opened for reading, in the system's words; none when it
// can.  Only for what opening does not wait on (no FIFO or device).
std::optional<std::string> OpenError(const std::string& name) {
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (file) return std::nullopt;
    if (errno == ENOENT) return "there is no such file";
    return platform::ErrorText(errno != 0 ? errno : EACCES);
}

}  // namespace

std::optional<std::string> RefuseInputFile(const std::string& name, const std::string& shown) {
    if (IsStandardStream(name)) return std::nullopt;
    const std::string& named = shown.empty() ? name : shown;
    switch (platform::Identify(name).kind) {
    case FileKind::Missing: return CannotRead(named, "there is no such file");
    case FileKind::Directory: return CannotRead(named, "it is a folder, not a file");
    case FileKind::Regular:
    case FileKind::Other: break;  // Other: it could not be examined; opening it says why
    case FileKind::Device:
    case FileKind::Fifo:
    case FileKind::Socket: return std::nullopt;
    }
    const auto why = OpenError(name);
    if (!why) return std::nullopt;
    return CannotRead(named, *why);
}

std::optional<std::string> RefuseInputFolder(const std::string& name) {
    switch (platform::Identify(name).kind) {
    case FileKind::Missing: return CannotRead(name, "there is no such folder");
    case FileKind::Directory:
    case FileKind::Other: {
        // Only the common refusal is said here; the folder's own open says
        // any other reason.
        std::error_code error;
        std::filesystem::directory_iterator entries(name, error);
        if (error == std::errc::permission_denied) return CannotRead(name, "permission denied");
        return std::nullopt;
    }
    case FileKind::Regular:
    case FileKind::Device:
    case FileKind::Fifo:
    case FileKind::Socket: break;
    }
    return CannotRead(name, "it is a file, not a folder");
}

}  // namespace cli

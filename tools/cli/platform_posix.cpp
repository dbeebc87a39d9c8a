// The program's system calls on Linux and other POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "tools/cli/document_file.h"
#include "tools/cli/platform.h"

namespace cli {
namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<std::string> TruncateTo(const std::string& path, uint64_t size) {
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) return Reason();
    return std::nullopt;
}

std::optional<std::string> RemoveIfPresent(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Reason();
    return std::nullopt;
}

unsigned NewFileMode() {
    static const unsigned mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return mode;
}

std::optional<std::string> CreateSiblingTemp(const std::string& path, std::string* error) {
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about
    // "." + string.
    std::string name(1, '.');
    name += target.filename().string();
    name += ".tiffimport-XXXXXX";
    std::string pattern = (folder / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create a file in " + folder.string() + ": " + Reason();
        return std::nullopt;
    }
    // mkstemp makes the file private; the finished document should get the
    // permissions of any new file.
    (void)::fchmod(fd, static_cast<mode_t>(NewFileMode()));
    ::close(fd);
    return pattern;
}

std::optional<std::string> MoveInto(const std::string& from, const std::string& to, Replace replace) {
    if (replace == Replace::Allowed) {
        if (::rename(from.c_str(), to.c_str()) != 0) return Reason();
        return std::nullopt;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS) return Reason();
    // A file system without RENAME_NOREPLACE: link() also refuses an
    // existing name, which plain rename() would replace.
    if (::link(from.c_str(), to.c_str()) != 0) return Reason();
    ::unlink(from.c_str());
    return std::nullopt;
}

namespace platform {

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<std::string> CreatePrivateTemp(const std::string& prefix, std::string* error) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    // mkstemp creates the file exclusively, mode 0600.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create a temporary file in " + folder + ": " + Reason();
        return std::nullopt;
    }
    ::close(fd);
    return pattern;
}

bool IsStream(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
}

void UseBinaryStandardStreams() {}

void* LoadModule(const std::string& path, std::string* error) {
    // RTLD_LOCAL: the module exports ImportTIFF and its string table and
    // nothing of it should satisfy another module's symbols.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        *error = why ? why : "the loader gave no reason";
    }
    return handle;
}

void* FindEntry(void* module, const char* name) { return ::dlsym(module, name); }

void UnloadModule(void* module) { ::dlclose(module); }

}  // namespace platform
}  // namespace cli

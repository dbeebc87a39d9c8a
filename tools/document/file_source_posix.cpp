// FileSource on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/document/byte_source.h"

namespace document {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a pipe (FIFO)";
    if (S_ISCHR(mode)) return "it is a character device";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

}  // namespace

// On success the returned FileSource takes over the descriptor; each failure after the open closes
// it here.
std::optional<FileSource> FileSource::Open(const std::string& path, std::string* error) {
    // O_NONBLOCK: opening a FIFO that has no writer must not wait for one.
    // It has no effect on reading a regular file, the only kind kept.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Asking the descriptor, not the path, makes the kind and size those of the file actually
    // opened, even if the name is given to another file meanwhile. The error text is taken before
    // close, which may change errno.
    if (::fstat(fd, &st) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = std::string(KindOf(st.st_mode)) + ", not a document file";
        ::close(fd);
        return std::nullopt;
    }
    return FileSource(fd, static_cast<uint64_t>(st.st_size));
}

void FileSource::Close() {
    // A handle of -1 means closed, so a second call does nothing.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

std::optional<std::string> FileSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        // pread takes its own offset and leaves the file position alone. It may return fewer bytes
        // than asked, so the loop goes on from done until out is full.
        const ssize_t got =
            ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // A signal arrived before anything was read; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::strerror(errno);
        if (got == 0) return "the file became shorter while it was read";
        done += static_cast<size_t>(got);
    }
    return std::nullopt;
}

}  // namespace document

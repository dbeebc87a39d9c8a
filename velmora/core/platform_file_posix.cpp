#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "velmora/core/platform_file.h"
#include "velmora/velmora.h"

namespace velmora::platform {
namespace {

Status StatusOfErrno(int error, Status otherwise) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return VelmoraFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:  // a link where none may be followed
    case ETXTBSY: return VelmoraAccessDenied;
    case EEXIST: return VelmoraFileExists;
    case ENAMETOOLONG: return VelmoraPathTooLong;
    case EMFILE:
    case ENFILE: return VelmoraTooManyFiles;
    case ENOMEM: return VelmoraOutOfMemory;
    case EFBIG:
    case EOVERFLOW: return VelmoraFileTooLarge;
    case ENOSPC:
    case EDQUOT: return VelmoraWriteError;
    default: return otherwise;
    }
}

int Descriptor(NativeFile file) { return static_cast<int>(file.value); }

// Keeps only regular files: the table works with sizes and positions, and a
// directory or a pipe has neither.
Status AdoptRegular(int fd, NativeFile* file, uint64_t* size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return StatusOfErrno(error, VelmoraReadError);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return VelmoraAccessDenied;
    }
    file->value = fd;
    if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
    return 0;
}

}  // namespace

Status OpenExisting(const char* name, Access access, NativeFile* file, uint64_t* size) {
    // O_NONBLOCK keeps open from waiting on a FIFO, which AdoptRegular then
    // refuses; it has no effect on a regular file.
    const int flags = (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(name, flags);
    if (fd < 0) return StatusOfErrno(errno, VelmoraAccessDenied);
    return AdoptRegular(fd, file, size);
}

Status CreateTruncated(const char* name, NativeFile* file) {
    const int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return StatusOfErrno(errno, VelmoraAccessDenied);
    return AdoptRegular(fd, file, nullptr);
}

Status CreateExclusivePrivate(const char* path, NativeFile* file) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return StatusOfErrno(errno, VelmoraAccessDenied);
    // Held with a shared lock while open (the kernel drops it when the
    // process ends, however it ends), so that a host cleaning its temporary
    // folder can tell a live process's file from a killed one's.  Where the
    // file system has no flock the file is only never taken for abandoned.
    (void)::flock(fd, LOCK_SH | LOCK_NB);
    file->value = fd;
    return 0;
}

Status ReadAt(NativeFile file, void* buffer, uint32_t count, uint32_t offset, uint32_t* got) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(Descriptor(file), bytes + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return StatusOfErrno(errno, VelmoraReadError);
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    *got = done;
    return 0;
}

Status WriteAt(NativeFile file, const void* buffer, uint32_t count, uint32_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(Descriptor(file), bytes + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return StatusOfErrno(errno, VelmoraWriteError);
        }
        if (n == 0) return VelmoraWriteError;
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

Status Close(NativeFile file) {
    // After EINTR the descriptor is gone on Linux; retrying could close a
    // descriptor another thread has just been given.
    if (::close(Descriptor(file)) != 0 && errno != EINTR) return StatusOfErrno(errno, VelmoraWriteError);
    return 0;
}

Status Remove(const char* path) {
    if (::unlink(path) != 0) return StatusOfErrno(errno, VelmoraAccessDenied);
    return 0;
}

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
    while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

bool RandomBytes(void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::getrandom(bytes + done, count - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void PrepareForWriting(void* start, size_t count) {
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The range's whole pages, and the first one it begins in: that one is
    // its allocation's too (or the allocator's, and already in use). The
    // page it ends in is taken with the next range, or by touching it.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + count) & ~(page - 1);
    // Refused (an older kernel, memory short) leaves the pages to faults.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)count;
#endif
}

}  // namespace velmora::platform

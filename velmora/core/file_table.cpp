// Open files by handle.  The table's mutex is held only to find, add or
// remove an entry; each file has its own mutex, so that threads importing
// different files do not wait on each other's reads and writes.
#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "velmora/core/breaches.h"
#include "velmora/core/buffered_file.h"
#include "velmora/core/files.h"
#include "velmora/core/handle_table.h"
#include "velmora/core/internal.h"
#include "velmora/core/source_views.h"
#include "velmora/velmora.h"

namespace velmora::files {
namespace {

struct OpenFile {
    std::mutex mutex;
    std::unique_ptr<BufferedFile> file;
    // A source view's first-directory offset, read in place of the file's.
    std::optional<std::array<uint8_t, 4>> firstDirectory;
};

// Puts a view's first-directory offset over the bytes of a read that
// began at position and covers them.
void OverlayFirstDirectory(const std::array<uint8_t, 4>& bytes, uint32_t position, void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        const uint64_t at = views::kFirstDirectoryAt + i;
        if (at >= position && at < uint64_t{position} + count) out[at - position] = bytes[i];
    }
}

using FileRef = std::shared_ptr<OpenFile>;

// Well above what the system lets one process open by default; the system's
// own limit (EMFILE) is reported as the same status.
constexpr uint32_t kMaxOpenFiles = 4096;

std::mutex tableMutex;
HandleTable<FileRef>& Table() {
    static HandleTable<FileRef> table(kMaxOpenFiles);
    return table;
}

FileRef Find(HostFile handle) {
    std::lock_guard lock(tableMutex);
    FileRef* ref = Table().Find(handle);
    if (ref == nullptr) {
        breaches::NoteBadHandle();
        return nullptr;
    }
    return *ref;
}

// Runs op on the file of handle under the file's own mutex.
template <class Op>
Status WithFile(HostFile handle, Op op) {
    const FileRef ref = Find(handle);
    if (!ref) return VelmoraBadFileHandle;
    std::lock_guard lock(ref->mutex);
    // A close that won the race leaves the entry empty.
    if (!ref->file) return VelmoraBadFileHandle;
    return op(*ref->file);
}

Status OpenExisting(const char* name, platform::Access access, HostFile* file) {
    if (file == nullptr) return VelmoraBadArgument;
    *file = 0;
    if (name == nullptr || name[0] == '\0') return VelmoraBadArgument;
    views::View view;
    const bool isView = views::IsViewName(name);
    if (isView) {
        // A view is read only, and a name of its namespace never reaches the
        // file system, registered or not.
        if (access != platform::Access::ReadOnly) return VelmoraAccessDenied;
        if (!views::Find(name, &view)) return VelmoraFileNotFound;
        name = view.path.c_str();
    }
    platform::NativeFile native;
    uint64_t size = 0;
    if (Status status = platform::OpenExisting(name, access, &native, &size); status != 0)
        return status;
    if (Status adopted = Adopt(native, size, access == platform::Access::ReadWrite, file); adopted != 0 || !isView)
        return adopted;
    std::lock_guard lock(tableMutex);
    std::array<uint8_t, 4> bytes;
    std::copy(std::begin(view.firstDirectory), std::end(view.firstDirectory), bytes.begin());
    (*Table().Find(*file))->firstDirectory = bytes;
    return 0;
}

}  // namespace

Status Adopt(platform::NativeFile native, uint64_t size, bool writable, HostFile* file) {
    *file = 0;
    if (size > BufferedFile::kMaxSize) {
        (void)platform::Close(native);
        return VelmoraFileTooLarge;
    }
    auto ref = std::make_shared<OpenFile>();
    ref->file = BufferedFile::Make(native, static_cast<uint32_t>(size), writable);
    if (!ref->file) {
        (void)platform::Close(native);
        return VelmoraOutOfMemory;
    }
    std::lock_guard lock(tableMutex);
    const HostFile handle = Table().Insert(ref);
    if (handle == 0) return VelmoraTooManyFiles;  // ref's destructor closes the file
    *file = handle;
    return 0;
}

Status OpenRead(const char* name, HostFile* file) {
    return OpenExisting(name, platform::Access::ReadOnly, file);
}

Status OpenWrite(const char* name, HostFile* file) {
    return OpenExisting(name, platform::Access::ReadWrite, file);
}

Status Create(const char* name, uint16_t mode, HostFile* file) {
    if (file == nullptr) return VelmoraBadArgument;
    *file = 0;
    // Mode 1 is the only mode: a new empty file for writing.
    if (mode != 1 || name == nullptr || name[0] == '\0') return VelmoraBadArgument;
    if (views::IsViewName(name)) return VelmoraAccessDenied;
    platform::NativeFile native;
    if (Status status = platform::CreateTruncated(name, &native); status != 0) return status;
    return Adopt(native, 0, true, file);
}

Status Close(HostFile handle) {
    FileRef ref;
    {
        std::lock_guard lock(tableMutex);
        std::optional<FileRef> removed = Table().Remove(handle);
        if (!removed) {
            breaches::NoteBadHandle();
            return VelmoraBadFileHandle;
        }
        ref = std::move(*removed);
    }
    std::lock_guard lock(ref->mutex);
    const Status status = ref->file->Close();
    ref->file.reset();
    return status;
}

Status Delete(const char* path) {
    if (path == nullptr || path[0] == '\0') return VelmoraBadArgument;
    if (views::IsViewName(path)) return VelmoraAccessDenied;
    return platform::Remove(path);
}

uint32_t OpenCount() {
    std::lock_guard lock(tableMutex);
    return Table().Live();
}

}  // namespace velmora::files

namespace velmora::internal {

Status FileRead(HostFile file, void* buffer, uint32_t count) {
    const files::FileRef ref = files::Find(file);
    if (!ref) return VelmoraBadFileHandle;
    std::lock_guard lock(ref->mutex);
    if (!ref->file) return VelmoraBadFileHandle;
    const uint32_t position = ref->file->Tell();
    const Status read = ref->file->Read(buffer, count);
    if (read == 0 && ref->firstDirectory) files::OverlayFirstDirectory(*ref->firstDirectory, position, buffer, count);
    return read;
}

Status FileWrite(HostFile file, const void* buffer, uint32_t count) {
    return files::WithFile(file, [&](BufferedFile& f) { return f.Write(buffer, count); });
}

Status FileSeek(HostFile file, uint32_t offset) {
    return files::WithFile(file, [&](BufferedFile& f) {
        f.Seek(offset);
        return Status{0};
    });
}

Status FileSize(HostFile file, uint32_t* size) {
    if (size == nullptr) return VelmoraBadArgument;
    *size = 0;
    return files::WithFile(file, [&](BufferedFile& f) {
        *size = f.Size();
        return Status{0};
    });
}

Status FileTell(HostFile file, uint32_t* position) {
    if (position == nullptr) return VelmoraBadArgument;
    *position = 0;
    return files::WithFile(file, [&](BufferedFile& f) {
        *position = f.Tell();
        return Status{0};
    });
}

}  // namespace velmora::internal

// Open files by handle.  Each file is used under its own slot's mutex, and
// finding it takes nothing that other files share, so that threads
// importing different files do not wait on each other's calls.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "velmora/core/breaches.h"
#include "velmora/core/buffered_file.h"
#include "velmora/core/concurrent_handle_table.h"
#include "velmora/core/discarding_output.h"
#include "velmora/core/files.h"
#include "velmora/core/internal.h"
#include "velmora/core/source_views.h"
#include "velmora/velmora.h"

namespace velmora::files {
namespace {

using FirstDirectory = std::optional<std::array<uint8_t, 4>>;

struct OpenFile {
    std::unique_ptr<BufferedFile> file;  // null for a discarding output
    // A source view's first-directory offset, read in place of the file's.
    FirstDirectory firstDirectory;
    std::unique_ptr<discarding::DiscardingFile> discarding;
};

// Runs op on what the open file is: a buffered file or a discarding output,
// which have the same calls.
template <class Op>
Status OnBody(OpenFile& open, Op op) {
    return open.discarding ? op(*open.discarding) : op(*open.file);
}

// Puts a view's first-directory offset over the bytes of a read that
// began at position and covers them.
void OverlayFirstDirectory(const std::array<uint8_t, 4>& bytes, uint32_t position, void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        const uint64_t at = views::kFirstDirectoryAt + i;
        if (at >= position && at < uint64_t{position} + count) out[at - position] = bytes[i];
    }
}

// Well above what the system lets one process open by default; the system's
// own limit (EMFILE) is reported as the same status.
constexpr uint32_t kMaxOpenFiles = 4096;

ConcurrentHandleTable<OpenFile>& Table() {
    static ConcurrentHandleTable<OpenFile> table(kMaxOpenFiles);
    return table;
}

// Runs op on the open file of handle under the file's mutex.
template <class Op>
Status WithFile(HostFile handle, Op op) {
    Status status = 0;
    if (!Table().With(handle, [&](OpenFile& open) { status = op(open); })) {
        breaches::NoteBadHandle();
        return VelmoraBadFileHandle;
    }
    return status;
}

// Installs the buffered file made of native, which is closed when it cannot
// be made.
Status InstallBuffered(std::unique_ptr<BufferedFile> buffered, platform::NativeFile native,
                       FirstDirectory firstDirectory, HostFile* file) {
    *file = 0;
    OpenFile open{std::move(buffered), firstDirectory, nullptr};
    if (!open.file) {
        (void)platform::Close(native);
        return VelmoraOutOfMemory;
    }
    // A file the table does not take in is closed as the table drops it.
    const auto issued = Table().Insert(std::move(open));
    if (issued.handle == 0) return issued.full ? VelmoraTooManyFiles : VelmoraOutOfMemory;
    *file = issued.handle;
    return 0;
}

// A handle of the discarding output whose contents are these.
Status InstallDiscarding(std::shared_ptr<discarding::Contents> contents, HostFile* file) {
    *file = 0;
    OpenFile open{nullptr, std::nullopt, nullptr};
    open.discarding.reset(new (std::nothrow) discarding::DiscardingFile(std::move(contents)));
    if (!open.discarding) return VelmoraOutOfMemory;
    const auto issued = Table().Insert(std::move(open));
    if (issued.handle == 0) return issued.full ? VelmoraTooManyFiles : VelmoraOutOfMemory;
    *file = issued.handle;
    return 0;
}

Status Install(platform::NativeFile native, uint64_t size, bool writable, FirstDirectory firstDirectory,
               HostFile* file) {
    if (size > BufferedFile::kMaxSize) {
        *file = 0;
        (void)platform::Close(native);
        return VelmoraFileTooLarge;
    }
    return InstallBuffered(BufferedFile::Make(native, static_cast<uint32_t>(size), writable), native, firstDirectory,
                           file);
}

Status OpenExisting(const char* name, platform::Access access, HostFile* file) {
    if (file == nullptr) return VelmoraBadArgument;
    *file = 0;
    if (name == nullptr || name[0] == '\0') return VelmoraBadArgument;
    views::View view;
    FirstDirectory firstDirectory;
    if (views::IsViewName(name)) {
        // A discarding output is written only, a view is read only, and a
        // name of their namespace never reaches the file system, registered
        // or not.
        if (auto contents = discarding::Find(name)) {
            if (access != platform::Access::ReadWrite) return VelmoraAccessDenied;
            return InstallDiscarding(std::move(contents), file);
        }
        if (access != platform::Access::ReadOnly) return VelmoraAccessDenied;
        if (!views::Find(name, &view)) return VelmoraFileNotFound;
        if (view.path.empty())
            return InstallBuffered(BufferedFile::OverBytes(view.bytes, view.size), platform::NativeFile{}, std::nullopt,
                                   file);
        name = view.path.c_str();
        firstDirectory.emplace();
        std::copy(std::begin(view.firstDirectory), std::end(view.firstDirectory), firstDirectory->begin());
    }
    platform::NativeFile native;
    uint64_t size = 0;
    if (Status status = platform::OpenExisting(name, access, &native, &size); status != 0) return status;
    return Install(native, size, access == platform::Access::ReadWrite, firstDirectory, file);
}

}  // namespace

Status Adopt(platform::NativeFile native, uint64_t size, bool writable, HostFile* file) {
    return Install(native, size, writable, std::nullopt, file);
}

Status AdoptTemporary(platform::NativeFile native, uint32_t memoryLimit, HostFile* file) {
    return InstallBuffered(BufferedFile::MakeTemporary(native, memoryLimit), native, std::nullopt, file);
}

Status OpenRead(const char* name, HostFile* file) { return OpenExisting(name, platform::Access::ReadOnly, file); }

Status OpenWrite(const char* name, HostFile* file) { return OpenExisting(name, platform::Access::ReadWrite, file); }

Status Create(const char* name, uint16_t mode, HostFile* file) {
    if (file == nullptr) return VelmoraBadArgument;
    *file = 0;
    // Mode 1 is the only mode: a new empty file for writing.
    if (mode != 1 || name == nullptr || name[0] == '\0') return VelmoraBadArgument;
    if (views::IsViewName(name)) {
        auto contents = discarding::Find(name);
        if (!contents) return VelmoraAccessDenied;
        {
            // Created anew, as a file of the name is truncated.
            std::lock_guard lock(contents->mutex);
            contents->size = 0;
        }
        return InstallDiscarding(std::move(contents), file);
    }
    platform::NativeFile native;
    if (Status status = platform::CreateTruncated(name, &native); status != 0) return status;
    return Adopt(native, 0, true, file);
}

Status Close(HostFile handle) {
    std::optional<OpenFile> removed = Table().Remove(handle);
    if (!removed) {
        breaches::NoteBadHandle();
        return VelmoraBadFileHandle;
    }
    // No other call can reach the file now.
    return OnBody(*removed, [](auto& body) { return body.Close(); });
}

Status Delete(const char* path) {
    if (path == nullptr || path[0] == '\0') return VelmoraBadArgument;
    if (views::IsViewName(path)) return VelmoraAccessDenied;
    return platform::Remove(path);
}

uint32_t OpenCount() { return Table().Live(); }

}  // namespace velmora::files

namespace velmora::internal {

Status FileRead(HostFile file, void* buffer, uint32_t count) {
    return files::WithFile(file, [&](files::OpenFile& open) {
        if (open.discarding) return open.discarding->Read(buffer, count);
        const uint32_t position = open.file->Tell();
        const Status read = open.file->Read(buffer, count);
        if (read == 0 && open.firstDirectory)
            files::OverlayFirstDirectory(*open.firstDirectory, position, buffer, count);
        return read;
    });
}

// A view of a file, whose first directory is not the file's bytes, is
// never read in place.
Status FileReadInPlace(HostFile file, uint32_t count, InPlaceUse use, void* context, bool* inPlace) {
    *inPlace = false;
    return files::WithFile(file, [&](files::OpenFile& open) {
        const unsigned char* bytes = open.firstDirectory || open.discarding ? nullptr : open.file->BytesInMemory(count);
        if (bytes == nullptr) return Status{0};
        *inPlace = true;
        open.file->Seek(open.file->Tell() + count);
        return use(std::span<const uint8_t>(bytes, count), context);
    });
}

Status FileWrite(HostFile file, const void* buffer, uint32_t count) {
    return files::WithFile(file, [&](files::OpenFile& open) {
        return files::OnBody(open, [&](auto& body) { return body.Write(buffer, count); });
    });
}

Status FileSeek(HostFile file, uint32_t offset) {
    return files::WithFile(file, [&](files::OpenFile& open) {
        return files::OnBody(open, [&](auto& body) {
            body.Seek(offset);
            return Status{0};
        });
    });
}

Status FileSize(HostFile file, uint32_t* size) {
    if (size == nullptr) return VelmoraBadArgument;
    *size = 0;
    return files::WithFile(file, [&](files::OpenFile& open) {
        return files::OnBody(open, [&](auto& body) {
            *size = body.Size();
            return Status{0};
        });
    });
}

Status FileTell(HostFile file, uint32_t* position) {
    if (position == nullptr) return VelmoraBadArgument;
    *position = 0;
    return files::WithFile(file, [&](files::OpenFile& open) {
        return files::OnBody(open, [&](auto& body) {
            *position = body.Tell();
            return Status{0};
        });
    });
}

}  // namespace velmora::internal

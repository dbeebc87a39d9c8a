// The Host file operations: each counts the call, fails it if the armed
// fault fires on it, and otherwise does the work of the file table.
#include "velmora/core/faults.h"
#include "velmora/core/files.h"
#include "velmora/core/internal.h"

namespace files = velmora::files;
namespace internal = velmora::internal;
using velmora::faults::Enter;

namespace {

Status Refuse(Status status, HostFile* file) {
    if (file != nullptr) *file = 0;
    return status;
}

}  // namespace

extern "C" Status HostFileOpenRead(const char* name, HostFile* file) {
    if (Status status = Enter(VelmoraOpFileOpenRead)) return Refuse(status, file);
    return files::OpenRead(name, file);
}

extern "C" Status HostFileOpenWrite(const char* name, HostFile* file) {
    if (Status status = Enter(VelmoraOpFileOpenWrite)) return Refuse(status, file);
    return files::OpenWrite(name, file);
}

extern "C" Status HostFileCreate(const char* name, uint16_t mode, HostFile* file) {
    if (Status status = Enter(VelmoraOpFileCreate)) return Refuse(status, file);
    return files::Create(name, mode, file);
}

extern "C" Status HostFileCreateTemp(uint16_t where, const char* prefix, uint16_t flags, char* path, uint16_t capacity,
                                     HostFile* file) {
    if (Status status = Enter(VelmoraOpFileCreateTemp)) {
        if (path != nullptr) path[0] = '\0';
        return Refuse(status, file);
    }
    return files::CreateTemp(where, prefix, flags, path, capacity, file);
}

extern "C" Status HostFileSeek(HostFile file, uint32_t offset) {
    if (Status status = Enter(VelmoraOpFileSeek)) return status;
    return internal::FileSeek(file, offset);
}

extern "C" Status HostFileSize(HostFile file, uint32_t* size) {
    if (Status status = Enter(VelmoraOpFileSize)) {
        if (size != nullptr) *size = 0;
        return status;
    }
    return internal::FileSize(file, size);
}

extern "C" Status HostFileRead(HostFile file, void* buffer, uint32_t count) {
    if (Status status = Enter(VelmoraOpFileRead)) return status;
    return internal::FileRead(file, buffer, count);
}

extern "C" Status HostFileWrite(HostFile file, const void* buffer, uint32_t count) {
    if (Status status = Enter(VelmoraOpFileWrite)) return status;
    return internal::FileWrite(file, buffer, count);
}

// A failing close still releases the handle: the caller could do nothing
// else with it.
extern "C" Status HostFileClose(HostFile file) {
    const Status injected = Enter(VelmoraOpFileClose);
    const Status status = files::Close(file);
    return injected != 0 ? injected : status;
}

// Deleting is how a caller releases a temporary file; a failing delete still
// deletes, like a failing close, so that a test of the caller's failure path
// leaves no file behind that the caller could not have removed.
extern "C" Status HostFileDelete(const char* path) {
    const Status injected = Enter(VelmoraOpFileDelete);
    const Status status = files::Delete(path);
    return injected != 0 ? injected : status;
}

extern "C" uint32_t VelmoraOpenFileCount(void) { return files::OpenCount(); }

// The file table behind the Host file operations: the uncounted work of
// opening, creating, closing and deleting (the Host... entry points count
// the call and check for an armed fault, then come here).  Reads, writes,
// seeks and sizes are in internal.h.
#ifndef VELMORA_CORE_FILES_H
#define VELMORA_CORE_FILES_H

#include <cstdint>

#include "host/host_services.h"
#include "velmora/core/platform_file.h"

namespace velmora::files {

// Each sets *file to 0 on failure.
[[nodiscard]] Status OpenRead(const char* name, HostFile* file);
[[nodiscard]] Status OpenWrite(const char* name, HostFile* file);
[[nodiscard]] Status Create(const char* name, uint16_t mode, HostFile* file);
[[nodiscard]] Status CreateTemp(uint16_t where, const char* prefix, uint16_t flags, char* path, uint16_t capacity,
                                HostFile* file);
// Gives native, open for reading and writing, a handle; closes it when the
// table has no room.
[[nodiscard]] Status Adopt(platform::NativeFile native, uint64_t size, bool writable, HostFile* file);
// The same for a new temporary file, which keeps up to memoryLimit bytes in
// memory (see BufferedFile::MakeTemporary).
[[nodiscard]] Status AdoptTemporary(platform::NativeFile native, uint32_t memoryLimit, HostFile* file);
// Always releases the handle; reports a failure to flush or close.
Status Close(HostFile file);
[[nodiscard]] Status Delete(const char* path);
[[nodiscard]] uint32_t OpenCount();

}  // namespace velmora::files

#endif

// What the library's own operations (the converter among them) use of its
// file and memory tables.  Unlike the Host... entry points these calls are
// not counted and no fault is injected into them: a converter's reads are
// part of one HostConvertBitmap call, which is counted and can fail as one.
#ifndef VELMORA_CORE_INTERNAL_H
#define VELMORA_CORE_INTERNAL_H

#include "host/host_services.h"

namespace velmora::internal {

[[nodiscard]] Status FileRead(HostFile file, void* buffer, uint32_t count);
[[nodiscard]] Status FileWrite(HostFile file, const void* buffer, uint32_t count);
[[nodiscard]] Status FileSeek(HostFile file, uint32_t offset);
[[nodiscard]] Status FileSize(HostFile file, uint32_t* size);
// The current position.
[[nodiscard]] Status FileTell(HostFile file, uint32_t* position);

[[nodiscard]] Status MemAlloc(uint16_t blockType, uint32_t size, HostMem* block);
[[nodiscard]] void* MemLock(HostMem block);
Status MemUnlock(HostMem block);
Status MemFree(HostMem block);
// Size of a live block, 0 for a bad handle.
[[nodiscard]] uint32_t MemSize(HostMem block);

}  // namespace velmora::internal

#endif

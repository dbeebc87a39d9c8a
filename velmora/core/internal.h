// What the library's own operations (the converter among them) use of its
// file and memory tables.  Unlike the Host... entry points these calls are
// not counted and no fault is injected into them: a converter's reads are
// part of one HostConvertBitmap call, which is counted and can fail as one.
#ifndef VELMORA_CORE_INTERNAL_H
#define VELMORA_CORE_INTERNAL_H

#include <cstdint>
#include <span>

#include "host/host_services.h"

namespace velmora::internal {

[[nodiscard]] Status FileRead(HostFile file, void* buffer, uint32_t count);
[[nodiscard]] Status FileWrite(HostFile file, const void* buffer, uint32_t count);
[[nodiscard]] Status FileSeek(HostFile file, uint32_t offset);
[[nodiscard]] Status FileSize(HostFile file, uint32_t* size);
// The current position.
[[nodiscard]] Status FileTell(HostFile file, uint32_t* position);

// Reads the count bytes at the position in place where the file keeps them
// in memory: use runs on them under the file's lock, so that no other call
// can change them meanwhile, and the position moves past them as a read
// would (also when use fails, whose status is returned).  Where the file
// does not keep them in memory, nothing is done and *inPlace is false: the
// caller reads them instead.
using InPlaceUse = Status (*)(std::span<const uint8_t> bytes, void* context);
[[nodiscard]] Status FileReadInPlace(HostFile file, uint32_t count, InPlaceUse use, void* context, bool* inPlace);

// The same with any callable `Status(std::span<const uint8_t>)`.
template <class Use>
[[nodiscard]] Status FileReadInPlace(HostFile file, uint32_t count, Use& use, bool* inPlace) {
    return FileReadInPlace(
        file, count,
        [](std::span<const uint8_t> bytes, void* context) { return (*static_cast<Use*>(context))(bytes); }, &use,
        inPlace);
}

[[nodiscard]] Status MemAlloc(uint16_t blockType, uint32_t size, HostMem* block);
[[nodiscard]] void* MemLock(HostMem block);
Status MemUnlock(HostMem block);
Status MemFree(HostMem block);
// Size of a live block, 0 for a bad handle.
[[nodiscard]] uint32_t MemSize(HostMem block);

}  // namespace velmora::internal

#endif

// The Host memory operations: each counted one counts the call and fails it
// if the armed fault fires on it; a failing unlock or free still releases,
// a failing lock yields no address and takes no lock.
#include <cstring>

#include "velmora/core/faults.h"
#include "velmora/core/internal.h"

namespace internal = velmora::internal;
using velmora::faults::Enter;

extern "C" Status HostMemAlloc(uint16_t blockType, uint32_t size, HostMem* block) {
    if (Status status = Enter(VelmoraOpMemAlloc)) {
        if (block != nullptr) *block = 0;
        return status;
    }
    return internal::MemAlloc(blockType, size, block);
}

extern "C" void* HostMemLock(HostMem block) {
    if (Enter(VelmoraOpMemLock) != 0) return nullptr;
    return internal::MemLock(block);
}

extern "C" Status HostMemUnlock(HostMem block) {
    const Status injected = Enter(VelmoraOpMemUnlock);
    const Status status = internal::MemUnlock(block);
    return injected != 0 ? injected : status;
}

extern "C" Status HostMemFree(HostMem block) {
    const Status injected = Enter(VelmoraOpMemFree);
    const Status status = internal::MemFree(block);
    return injected != 0 ? injected : status;
}

extern "C" void HostMemFill(void* address, uint32_t count, uint8_t value) {
    if (address == nullptr || count == 0) return;
    std::memset(address, value, count);
}

extern "C" void HostMemMove(const void* source, void* destination, uint32_t count) {
    if (source == nullptr || destination == nullptr || count == 0) return;
    std::memmove(destination, source, count);
}

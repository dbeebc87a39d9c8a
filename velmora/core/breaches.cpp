/*
 * Counts three kinds of breach in separate atomics, raised by the Note functions and read or
 * zeroed through the C functions, without a lock.
 */
#include "velmora/core/breaches.h"

#include <atomic>
#include <cstdint>

#include "velmora/velmora.h"

namespace velmora::breaches {
namespace {

std::atomic<uint32_t> badHandles{0};
std::atomic<uint32_t> lockedFrees{0};
std::atomic<uint32_t> extraUnlocks{0};

}  // namespace

// Relaxed order suffices, since no other data is published through a count; concurrent increments
// still all land.
void NoteBadHandle() { badHandles.fetch_add(1, std::memory_order_relaxed); }
void NoteLockedFree() { lockedFrees.fetch_add(1, std::memory_order_relaxed); }
void NoteExtraUnlock() { extraUnlocks.fetch_add(1, std::memory_order_relaxed); }

}  // namespace velmora::breaches

namespace breaches = velmora::breaches;

extern "C" uint32_t VelmoraBadHandleCount(void) { return breaches::badHandles.load(); }
extern "C" uint32_t VelmoraLockedFreeCount(void) { return breaches::lockedFrees.load(); }
extern "C" uint32_t VelmoraExtraUnlockCount(void) { return breaches::extraUnlocks.load(); }

// Three separate stores, not one step: a breach noted meanwhile may be wiped or survive.
extern "C" void VelmoraResetBreaches(void) {
    breaches::badHandles.store(0);
    breaches::lockedFrees.store(0);
    breaches::extraUnlocks.store(0);
}

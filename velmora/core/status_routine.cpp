// The status routine that the host program registers and filters fetch.
#include <atomic>

#include "velmora/core/faults.h"

namespace {

std::atomic<ShowStatusTextRoutine> statusRoutine{nullptr};

}  // namespace

extern "C" void VelmoraSetStatusRoutine(ShowStatusTextRoutine routine) {
    statusRoutine.store(routine, std::memory_order_release);
}

extern "C" ShowStatusTextRoutine HostGetRoutine(uint16_t selector) {
    if (velmora::faults::Enter(VelmoraOpGetRoutine) != 0) return nullptr;
    if (selector != HostRoutineShowStatusText) return nullptr;
    return statusRoutine.load(std::memory_order_acquire);
}

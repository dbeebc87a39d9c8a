// Call counters are kept per thread: every host call counts itself, and a
// shared counter would be one cache line that the cores of a batch of
// imports take from one another on each call.  A thread adds to its own
// block only (a relaxed load and store, no locked instruction); a reader
// sums the blocks of the live threads and what ended threads left.  The
// armed fault is process-wide state for single-threaded tests, kept under a
// mutex so that a stray concurrent call cannot tear it.
#include "velmora/core/faults.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace velmora::faults {
namespace {

using Counts = std::array<std::atomic<uint32_t>, VelmoraOpCount>;

// The blocks of the threads that have counted a call, and the sums of the
// threads that have ended.  Never destroyed, since threads may end after
// the library's static objects are gone.
struct CountRegistry {
    std::mutex mutex;
    std::vector<Counts*> live;
    std::array<uint32_t, VelmoraOpCount> ended{};
};

CountRegistry& Registry() {
    static CountRegistry* registry = new CountRegistry;
    return *registry;
}

class ThreadCounts {
public:
    ThreadCounts() {
        CountRegistry& r = Registry();
        std::lock_guard lock(r.mutex);
        r.live.push_back(&counts_);
    }
    ~ThreadCounts() {
        CountRegistry& r = Registry();
        std::lock_guard lock(r.mutex);
        for (size_t op = 0; op < counts_.size(); ++op) r.ended[op] += counts_[op].load(std::memory_order_relaxed);
        std::erase(r.live, &counts_);
    }
    ThreadCounts(const ThreadCounts&) = delete;
    ThreadCounts& operator=(const ThreadCounts&) = delete;

    // Only the owning thread adds, so a plain load and store is an exact
    // count; atomics only so that a reader on another thread may look.
    void Add(VelmoraOp op) {
        std::atomic<uint32_t>& count = counts_[op];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

private:
    Counts counts_{};
};

// The thread's block is reached through a plain pointer: a thread_local
// with a constructor costs a call to its initialisation guard on every
// access, which on the hot path of every host call was dearer than the
// count itself.  The object behind it is touched once per thread, which
// constructs it and arranges its destructor.
thread_local ThreadCounts threadCounts;
thread_local ThreadCounts* threadBlock = nullptr;

ThreadCounts& Mine() {
    if (threadBlock == nullptr) threadBlock = &threadCounts;
    return *threadBlock;
}

struct ArmedFault {
    VelmoraOp op = VelmoraOpAny;
    uint32_t remaining = 0;  // calls until it fires; 0 when disarmed
    Status status = 0;
    bool fired = false;
};

std::mutex faultMutex;
ArmedFault armed;
// The operations of the calls since the last reset, in order, while logging
// is on: a fault sweep names the call it fails.  Bounded, so that a test that
// forgets to turn it off cannot grow it without end.
constexpr size_t kMaxLoggedCalls = size_t{1} << 22;
std::atomic<bool> logging{false};
std::vector<uint8_t> callLog;
// Lets the common path skip the mutex while nothing is armed.
std::atomic<bool> anyArmed{false};

bool IsCountedOp(VelmoraOp op) { return op > VelmoraOpAny && op < VelmoraOpCount; }

}  // namespace

Status Enter(VelmoraOp op) {
    if (!IsCountedOp(op)) return 0;
    ThreadCounts& mine = Mine();
    mine.Add(op);
    mine.Add(VelmoraOpAny);
    if (logging.load(std::memory_order_acquire)) {
        std::lock_guard lock(faultMutex);
        if (callLog.size() < kMaxLoggedCalls) callLog.push_back(static_cast<uint8_t>(op));
    }
    if (!anyArmed.load(std::memory_order_acquire)) return 0;

    std::lock_guard lock(faultMutex);
    if (armed.remaining == 0) return 0;
    if (armed.op != VelmoraOpAny && armed.op != op) return 0;
    if (--armed.remaining != 0) return 0;
    armed.fired = true;
    anyArmed.store(false, std::memory_order_release);
    return armed.status != 0 ? armed.status : Status{VelmoraInjectedFault};
}

}  // namespace velmora::faults

using velmora::faults::anyArmed;
using velmora::faults::armed;
using velmora::faults::ArmedFault;
using velmora::faults::callLog;
using velmora::faults::faultMutex;
using velmora::faults::logging;
using velmora::faults::Registry;

extern "C" uint32_t VelmoraCallCount(VelmoraOp op) {
    if (op < VelmoraOpAny || op >= VelmoraOpCount) return 0;
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    uint32_t sum = registry.ended[op];
    for (const auto* counts : registry.live) sum += (*counts)[op].load(std::memory_order_relaxed);
    return sum;
}

// Meant for a moment when no other thread is calling the library: a call
// counted on another thread at the same time may survive the reset.
extern "C" void VelmoraResetCalls(void) {
    {
        auto& registry = Registry();
        std::lock_guard lock(registry.mutex);
        registry.ended.fill(0);
        for (auto* counts : registry.live)
            for (auto& count : *counts) count.store(0, std::memory_order_relaxed);
    }
    std::lock_guard lock(faultMutex);
    callLog.clear();
}

extern "C" void VelmoraLogCalls(int enable) { logging.store(enable != 0, std::memory_order_release); }

extern "C" VelmoraOp VelmoraCallAt(uint32_t n) {
    std::lock_guard lock(faultMutex);
    if (n == 0 || n > callLog.size()) return VelmoraOpAny;
    return static_cast<VelmoraOp>(callLog[n - 1]);
}

extern "C" void VelmoraFailCall(VelmoraOp op, uint32_t n, Status status) {
    std::lock_guard lock(faultMutex);
    const bool valid = op >= VelmoraOpAny && op < VelmoraOpCount && n != 0;
    armed = ArmedFault{valid ? op : VelmoraOpAny, valid ? n : 0, status, false};
    anyArmed.store(valid, std::memory_order_release);
}

extern "C" void VelmoraClearFault(void) { VelmoraFailCall(VelmoraOpAny, 0, 0); }

extern "C" int VelmoraFaultFired(void) {
    std::lock_guard lock(faultMutex);
    return armed.fired ? 1 : 0;
}

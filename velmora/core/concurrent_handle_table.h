// A table of live objects reached by handles from several threads at once,
// with the handles of HandleTable (slot number and generation).  Using an
// object writes nothing that a call on another object reads: each slot has
// a mutex of its own, on a cache line of its own, under which the object is
// used, and the slots live in chunks that stay put once made.  Only adding
// and removing an object take the table's mutex, for the list of free slots.
// A batch of imports on several threads makes a host call per row or so on
// its files, and one mutex for them all was a line that every core took
// from the others on every call.
#ifndef VELMORA_CORE_CONCURRENT_HANDLE_TABLE_H
#define VELMORA_CORE_CONCURRENT_HANDLE_TABLE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "velmora/core/handle_table.h"

namespace velmora {

template <class T>
class ConcurrentHandleTable {
public:
    // At most 65535 slots, since the slot number has 16 bits.
    explicit ConcurrentHandleTable(uint32_t capacity)
        : capacity_(capacity < 0xFFFF ? capacity : 0xFFFF), chunks_((capacity_ + kChunkSlots - 1) / kChunkSlots) {
        // Reserved now, so that a removal, which must always succeed,
        // never allocates.
        freeSlots_.reserve(capacity_);
    }
    ConcurrentHandleTable(const ConcurrentHandleTable&) = delete;
    ConcurrentHandleTable& operator=(const ConcurrentHandleTable&) = delete;
    // Destroys the objects still in the table.
    ~ConcurrentHandleTable() {
        for (std::atomic<Chunk*>& chunk : chunks_) delete chunk.load(std::memory_order_acquire);
    }

    struct Issued {
        uint32_t handle = 0;  // 0 when the value was not taken in
        bool full = false;    // why not: the table is full, else there was no memory for slots
    };

    [[nodiscard]] Issued Insert(T value) {
        uint32_t index = 0;
        {
            std::lock_guard lock(mutex_);
            if (!freeSlots_.empty()) {
                index = freeSlots_.back();
                freeSlots_.pop_back();
            } else if (usedSlots_ < capacity_) {
                if (usedSlots_ % kChunkSlots == 0) {
                    Chunk* chunk = new (std::nothrow) Chunk;
                    if (chunk == nullptr) return {};
                    chunks_[usedSlots_ / kChunkSlots].store(chunk, std::memory_order_release);
                }
                index = usedSlots_++;
            } else {
                return {0, true};
            }
            ++live_;
        }
        Slot& slot = *SlotAt(index);
        std::lock_guard lock(slot.mutex);
        slot.value.emplace(std::move(value));
        return {HandleOf(slot.generation, index), false};
    }

    // Runs op on the live object of handle under its slot's mutex; false,
    // without running it, for a bad, closed or stale handle.
    template <class Op>
    [[nodiscard]] bool With(uint32_t handle, Op&& op) {
        Slot* slot = SlotOf(handle);
        if (slot == nullptr) return false;
        std::lock_guard lock(slot->mutex);
        if (!slot->value || slot->generation != GenerationOf(handle)) return false;
        std::forward<Op>(op)(*slot->value);
        return true;
    }

    // Takes the object of handle out of the table; nothing for a bad handle.
    [[nodiscard]] std::optional<T> Remove(uint32_t handle) {
        Slot* slot = SlotOf(handle);
        if (slot == nullptr) return std::nullopt;
        std::optional<T> value;
        {
            std::lock_guard lock(slot->mutex);
            if (!slot->value || slot->generation != GenerationOf(handle)) return std::nullopt;
            value = std::move(slot->value);
            slot->value.reset();
            ++slot->generation;
        }
        std::lock_guard lock(mutex_);
        freeSlots_.push_back(SlotNumberOf(handle) - 1);
        --live_;
        return value;
    }

    [[nodiscard]] uint32_t Live() const {
        std::lock_guard lock(mutex_);
        return live_;
    }

private:
    // A cache line on the processors we build for; a slot is used by one
    // thread at a time, and its neighbours by others.
    static constexpr size_t kLineBytes = 64;
    static constexpr uint32_t kChunkSlots = 64;

    struct alignas(kLineBytes) Slot {
        std::mutex mutex;
        uint16_t generation = 1;  // under mutex
        std::optional<T> value;   // under mutex
    };
    using Chunk = std::array<Slot, kChunkSlots>;

    Slot* SlotAt(uint32_t index) const {
        Chunk* chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
        return chunk != nullptr ? &(*chunk)[index % kChunkSlots] : nullptr;
    }

    Slot* SlotOf(uint32_t handle) const {
        const uint32_t number = SlotNumberOf(handle);
        if (number == 0 || number > capacity_) return nullptr;
        return SlotAt(number - 1);
    }

    const uint32_t capacity_;
    // Written once each, under mutex_, and read without it.
    std::vector<std::atomic<Chunk*>> chunks_;

    mutable std::mutex mutex_;
    uint32_t usedSlots_ = 0;  // slots handed out at least once
    uint32_t live_ = 0;
    std::vector<uint32_t> freeSlots_;
};

}  // namespace velmora

#endif

// A table of live objects reached by 32-bit handles.  The low 16 bits of a
// handle are its slot number plus one (so 0 is never a handle); the high 16
// bits are the slot's generation, bumped whenever the slot is released, so
// that a stale handle to a reused slot is refused instead of reaching a
// stranger's object.  Not synchronised: each owner guards its table.
#ifndef VELMORA_CORE_HANDLE_TABLE_H
#define VELMORA_CORE_HANDLE_TABLE_H

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// The handle of a slot's current object, and the slot and generation a
// handle names (its slot is 0 for a handle that names none).
[[nodiscard]] constexpr uint32_t HandleOf(uint16_t generation, uint32_t slot) {
    return (uint32_t{generation} << 16) | (slot + 1);
}
[[nodiscard]] constexpr uint32_t SlotNumberOf(uint32_t handle) { return handle & 0xFFFF; }
[[nodiscard]] constexpr uint16_t GenerationOf(uint32_t handle) { return static_cast<uint16_t>(handle >> 16); }

template <class T>
class HandleTable {
public:
    // At most 65535 slots, since the slot number has 16 bits.
    explicit HandleTable(uint32_t capacity) : capacity_(capacity < 0xFFFF ? capacity : 0xFFFF) {}

    // The new object's handle, or 0 when the table is full.
    [[nodiscard]] uint32_t Insert(T value) {
        uint32_t slot = 0;
        if (!freeSlots_.empty()) {
            slot = freeSlots_.back();
            freeSlots_.pop_back();
        } else if (slots_.size() < capacity_) {
            slot = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        } else {
            return 0;
        }
        slots_[slot].value.emplace(std::move(value));
        ++live_;
        return HandleOf(slots_[slot].generation, slot);
    }

    // The live object of handle, or null.
    [[nodiscard]] T* Find(uint32_t handle) {
        const uint32_t index = SlotNumberOf(handle);
        if (index == 0 || index > slots_.size()) return nullptr;
        Slot& slot = slots_[index - 1];
        if (!slot.value || slot.generation != GenerationOf(handle)) return nullptr;
        return &*slot.value;
    }

    // Takes the object of handle out of the table; nothing for a bad handle.
    [[nodiscard]] std::optional<T> Remove(uint32_t handle) {
        if (Find(handle) == nullptr) return std::nullopt;
        const uint32_t index = SlotNumberOf(handle) - 1;
        Slot& slot = slots_[index];
        std::optional<T> value = std::move(slot.value);
        slot.value.reset();
        ++slot.generation;
        freeSlots_.push_back(index);
        --live_;
        return value;
    }

    [[nodiscard]] uint32_t Live() const { return live_; }

private:
    struct Slot {
        uint16_t generation = 1;
        std::optional<T> value;
    };

    uint32_t capacity_;
    uint32_t live_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
};

}  // namespace velmora

#endif

// Move-only owners of the converter's memory blocks and their locks, so
// that every exit of a conversion releases what it allocated, in reverse
// order, without a release on each path.
#ifndef VELMORA_CONVERT_BLOCK_GUARD_H
#define VELMORA_CONVERT_BLOCK_GUARD_H

#include <cstdint>
#include <utility>

#include "velmora/core/internal.h"

namespace velmora::convert {

// Frees its block unless Release() handed it on.
class OwnedBlock {
public:
    OwnedBlock() = default;
    ~OwnedBlock() {
        if (block_ != 0) { (void)internal::MemFree(block_); }
    }
    OwnedBlock(OwnedBlock&& other) noexcept : block_(std::exchange(other.block_, 0)) {}
    OwnedBlock& operator=(OwnedBlock&&) = delete;
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;

    [[nodiscard]] Status Allocate(uint16_t blockType, uint32_t size) {
        return internal::MemAlloc(blockType, size, &block_);
    }
    [[nodiscard]] HostMem Get() const { return block_; }
    // Hands the block to the caller; the guard no longer frees it.
    [[nodiscard]] HostMem Release() { return std::exchange(block_, 0); }

private:
    HostMem block_ = 0;
};

// One lock of a block for the guard's lifetime; Address() is null when the
// block is none or the lock failed.
class BlockLock {
public:
    explicit BlockLock(HostMem block)
        : block_(block), address_(block != 0 ? static_cast<uint8_t*>(internal::MemLock(block)) : nullptr) {}
    ~BlockLock() {
        if (address_ != nullptr) { (void)internal::MemUnlock(block_); }
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    [[nodiscard]] uint8_t* Address() const { return address_; }

private:
    HostMem block_;
    uint8_t* address_;
};

}  // namespace velmora::convert

#endif

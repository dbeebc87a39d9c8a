// Memory blocks: zero filling, nested locks, and every contract breach
// reported as a status and counted.
#include <cstring>

#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace {

// Checks the block calls by their returned status and by the breach counters together. SetUp
// clears the counters and notes how many blocks are live; TearDown expects that number again, so a
// test must free whatever it allocates. The byte helpers need no block and are tested on a plain
// array without the fixture.
class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        VelmoraResetBreaches();
        liveAtStart_ = VelmoraLiveBlockCount();
    }
    void TearDown() override { EXPECT_EQ(VelmoraLiveBlockCount(), liveAtStart_) << "a test leaked a block"; }

    HostMem Alloc(uint32_t size) {
        HostMem block = 0;
        EXPECT_EQ(HostMemAlloc(0x1D01, size, &block), 0);
        return block;
    }

    uint32_t liveAtStart_ = 0;
};

TEST_F(Memory, NewBlocksAreZeroEvenWhereAnOldBlockWas) {
    for (int round = 0; round < 3; ++round) {
        const HostMem block = Alloc(4096);
        auto* bytes = static_cast<uint8_t*>(HostMemLock(block));
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
        // Dirties the block before it is freed: if the next round gets the same memory back
        // uncleared, its zero check meets 0xFF.
        HostMemFill(bytes, 4096, 0xFF);
        EXPECT_EQ(HostMemUnlock(block), 0);
        EXPECT_EQ(HostMemFree(block), 0);
    }
}

TEST_F(Memory, LocksNestAndUnlockingTooOftenIsABreach) {
    const HostMem block = Alloc(16);
    EXPECT_EQ(VelmoraLiveBlockCount(), liveAtStart_ + 1);
    void* first = HostMemLock(block);
    void* second = HostMemLock(block);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(HostMemUnlock(block), 0);
    EXPECT_EQ(HostMemUnlock(block), 0);
    // Two unlocks have already matched the two locks. The third changes only the extra-unlock
    // count, and the free below still succeeds as for an unlocked block.
    EXPECT_EQ(HostMemUnlock(block), VelmoraBlockNotLocked);
    EXPECT_EQ(VelmoraExtraUnlockCount(), 1u);
    EXPECT_EQ(HostMemFree(block), 0);
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
    EXPECT_EQ(VelmoraBadHandleCount(), 0u);
}

TEST_F(Memory, FreeingALockedBlockFreesItAndCountsTheBreach) {
    const HostMem block = Alloc(16);
    ASSERT_NE(HostMemLock(block), nullptr);
    // The nonzero status does not mean the block survived, so a caller must not free it again.
    EXPECT_EQ(HostMemFree(block), VelmoraBlockLocked);
    EXPECT_EQ(VelmoraLockedFreeCount(), 1u);
    EXPECT_EQ(VelmoraLiveBlockCount(), liveAtStart_);
    EXPECT_EQ(HostMemLock(block), nullptr) << "the block outlived its free";
}

TEST_F(Memory, BadHandlesAreStatusesAndCounted) {
    const HostMem freed = Alloc(8);
    ASSERT_EQ(HostMemFree(freed), 0);
    const HostMem reused = Alloc(8);  // may take the freed block's slot
    // The freed handle matters most when the new block took its slot: it must still be rejected
    // rather than resolve to that block.
    for (HostMem handle : {HostMem{0}, HostMem{12345}, HostMem{0xFFFFFFFF}, freed}) {
        SCOPED_TRACE(handle);
        const uint32_t before = VelmoraBadHandleCount();
        EXPECT_EQ(HostMemLock(handle), nullptr);
        EXPECT_EQ(HostMemUnlock(handle), VelmoraBadMemHandle);
        EXPECT_EQ(HostMemFree(handle), VelmoraBadMemHandle);
        // Lock, unlock and free count once each, hence 3 per handle. Lock returns no status, so
        // null and this counter are its only signs.
        EXPECT_EQ(VelmoraBadHandleCount(), before + 3);
    }
    EXPECT_EQ(HostMemFree(reused), 0) << "a stale handle reached the live block";
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
}

TEST_F(Memory, SizesAtTheLimits) {
    // Starts at 99 to show that a refused allocation writes 0 here instead of leaving the old
    // value.
    HostMem block = 99;
    EXPECT_EQ(HostMemAlloc(0x1D01, 256u * 1024 * 1024 + 1, &block), VelmoraOutOfMemory);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(HostMemAlloc(0x1D01, 0xFFFFFFFF, &block), VelmoraOutOfMemory);
    EXPECT_EQ(HostMemAlloc(0x1D01, 8, nullptr), VelmoraBadArgument);
    // An empty block still has an address, so a lock can be told from a failure.
    block = Alloc(0);
    EXPECT_NE(HostMemLock(block), nullptr);
    EXPECT_EQ(HostMemUnlock(block), 0);
    EXPECT_EQ(HostMemFree(block), 0);
}

TEST(MemoryBytes, FillAndMoveIncludingOverlapAndNothing) {
    uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The source comes first and the destination second, the reverse of memmove: values 0 to 5
    // land at indexes 2 to 7. A plain ascending copy would overwrite the 2 before reading it.
    HostMemMove(bytes, bytes + 2, 6);  // overlapping, forwards
    const uint8_t moved[10] = {0, 1, 0, 1, 2, 3, 4, 5, 8, 9};
    EXPECT_EQ(std::memcmp(bytes, moved, 10), 0);
    HostMemFill(bytes + 1, 3, 0xAB);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 0xAB);
    EXPECT_EQ(bytes[4], 2);
    // Null is accepted as long as the size is 0.
    HostMemFill(nullptr, 0, 1);
    HostMemMove(nullptr, nullptr, 0);
}

}  // namespace

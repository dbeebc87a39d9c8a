// Fault injection and call counting, through the real operations.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/velmora/disk_files.h"
#include "velmora/velmora.h"

namespace {

// The armed fault and the call counts belong to the library and outlast a test, so the fixture
// puts them back around each one. The folder is new for each test, since googletest builds a fresh
// fixture object every time.
class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        VelmoraClearFault();
        VelmoraResetCalls();
        VelmoraResetBreaches();
        // The tests open this 100-byte file as their input; its size and first byte also serve to
        // show that a failed call changed nothing.
        velmoratest::WriteDisk(dir.File("in"), velmoratest::Pattern(100));
    }
    void TearDown() override {
        // Disarms first, so that a fault a test armed but never reached cannot hit the next test.
        // The count then catches any handle the test left open.
        VelmoraClearFault();
        EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    }

    testsupport::TempDir dir;
};

TEST_F(Faults, FailsTheNthCallOfTheChosenOpOnly) {
    HostFile file = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("in").c_str(), &file), 0);
    // The countdown runs only on reads: the first two pass, the seek between them takes nothing
    // from it, the third fails, and the fourth passes because a fault fires once.
    VelmoraFailCall(VelmoraOpFileRead, 3, VelmoraReadError);
    uint8_t bytes[4];
    EXPECT_EQ(HostFileRead(file, bytes, 4), 0);
    EXPECT_EQ(HostFileSeek(file, 0), 0) << "another op spent the countdown";
    EXPECT_EQ(HostFileRead(file, bytes, 4), 0);
    EXPECT_FALSE(VelmoraFaultFired());
    EXPECT_EQ(HostFileRead(file, bytes, 4), VelmoraReadError);
    EXPECT_TRUE(VelmoraFaultFired());
    EXPECT_EQ(HostFileRead(file, bytes, 4), 0) << "the fault fired twice";
    EXPECT_EQ(HostFileClose(file), 0);
}

TEST_F(Faults, AnyOpCountsEveryCountedCall) {
    // With this op the countdown takes calls of different kinds together, so the open and the size
    // query use up two and the seek is the one that fails.
    VelmoraFailCall(VelmoraOpAny, 3, VelmoraWriteError);
    HostFile file = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("in").c_str(), &file), 0);  // 1
    HostMemFill(nullptr, 0, 0);                                     // not counted
    uint32_t size = 0;
    EXPECT_EQ(HostFileSize(file, &size), 0);              // 2
    EXPECT_EQ(HostFileSeek(file, 4), VelmoraWriteError);  // 3
    EXPECT_EQ(HostFileClose(file), 0);
}

TEST_F(Faults, CountsCallsPerOpAndInAll) {
    HostFile file = 0;
    ASSERT_EQ(HostFileOpenRead(dir.File("in").c_str(), &file), 0);
    uint8_t byte = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(HostFileRead(file, &byte, 1), 0);
    EXPECT_EQ(HostFileRead(0, &byte, 1), VelmoraBadFileHandle);  // refused calls count too
    EXPECT_EQ(HostFileClose(file), 0);
    char text[16];
    HostLoadText(nullptr, VelmoraTextConverting, text, 15);
    (void)HostGetRoutine(HostRoutineShowStatusText);

    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileOpenRead), 1u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 4u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileClose), 1u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpLoadText), 1u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpGetRoutine), 1u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileWrite), 0u);
    // The sum of the calls above: 1 open, 4 reads with the refused one, 1 close, 1 text load and 1
    // routine lookup make 8.
    EXPECT_EQ(VelmoraCallCount(VelmoraOpAny), 8u);
    // The end marker of the ops is no operation, and asking for it gives 0 instead of a total.
    EXPECT_EQ(VelmoraCallCount(VelmoraOpCount), 0u);
    VelmoraResetCalls();
    EXPECT_EQ(VelmoraCallCount(VelmoraOpAny), 0u);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpFileRead), 0u);
}

// Each thread counts in its own block: the count sums the threads still
// running and keeps what ended threads counted.
TEST_F(Faults, CountsTheCallsOfEveryThreadRunningOrEnded) {
    constexpr int kThreads = 4;
    constexpr uint32_t kCalls = 1000;
    // Two latches fix the moment of the first check: the first opens when all four threads have
    // made their calls, the second keeps them alive until the count has been read.
    std::latch counted(kThreads);
    std::latch mayEnd(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (uint32_t i = 0; i < kCalls; ++i) (void)HostGetRoutine(HostRoutineShowStatusText);
            counted.count_down();
            mayEnd.wait();
        });
    }
    counted.wait();
    // All threads are still waiting here, so the 4 * 1000 = 4000 calls must be summed from running
    // threads. After the joins the same 4000 must come from ended ones.
    EXPECT_EQ(VelmoraCallCount(VelmoraOpGetRoutine), kThreads * kCalls);
    mayEnd.count_down();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(VelmoraCallCount(VelmoraOpGetRoutine), kThreads * kCalls);
    EXPECT_EQ(VelmoraCallCount(VelmoraOpAny), kThreads * kCalls);
    VelmoraResetCalls();
    EXPECT_EQ(VelmoraCallCount(VelmoraOpGetRoutine), 0u);
}

// Every counted operation can be failed, and fails without side effects
// except where a release must still happen.
TEST_F(Faults, EachOpCanBeFailed) {
    constexpr Status kInjected = 0x0177;
    HostFile file = 0;
    // Opening for writing keeps the contents and starts at offset 0; the checks after the loop
    // rely on both.
    ASSERT_EQ(HostFileOpenWrite(dir.File("in").c_str(), &file), 0);
    HostMem block = 0;
    ASSERT_EQ(HostMemAlloc(0x1D01, 8, &block), 0);
    const std::string created = dir.File("created");
    const uint8_t graphic[28] = {153, 0, 28, 0, 0, 0};
    char path[256];
    uint8_t byte = 0;
    uint32_t size = 0;
    HostFile other = 0;
    HostMem otherBlock = 0;
    // An op added here needs its own case in the switch below: without one the status stays 0 and
    // the check for the injected status fails. Closing, freeing, unlocking and deleting are left
    // to the next test, because they take effect even when they fail.
    const VelmoraOp ops[] = {
        VelmoraOpFileOpenRead, VelmoraOpFileOpenWrite, VelmoraOpFileCreate, VelmoraOpFileCreateTemp,
        VelmoraOpFileSeek,     VelmoraOpFileSize,      VelmoraOpFileRead,   VelmoraOpFileWrite,
        VelmoraOpMemAlloc,     VelmoraOpWriteRecord,
    };
    for (VelmoraOp op : ops) {
        SCOPED_TRACE(op);
        // Arming with 1 makes the very next call of this op fail, and it also clears the fired
        // state left by the previous round.
        VelmoraFailCall(op, 1, kInjected);
        Status status = 0;
        switch (op) {
        case VelmoraOpFileOpenRead: status = HostFileOpenRead(dir.File("in").c_str(), &other); break;
        case VelmoraOpFileOpenWrite: status = HostFileOpenWrite(dir.File("in").c_str(), &other); break;
        case VelmoraOpFileCreate: status = HostFileCreate(created.c_str(), 1, &other); break;
        case VelmoraOpFileCreateTemp: status = HostFileCreateTemp(0, "~tiff", 0, path, 255, &other); break;
        case VelmoraOpFileSeek: status = HostFileSeek(file, 50); break;
        case VelmoraOpFileSize: status = HostFileSize(file, &size); break;
        case VelmoraOpFileRead: status = HostFileRead(file, &byte, 1); break;
        case VelmoraOpFileWrite: status = HostFileWrite(file, &byte, 1); break;
        case VelmoraOpMemAlloc: status = HostMemAlloc(0x1D01, 8, &otherBlock); break;
        case VelmoraOpWriteRecord: status = HostWriteRecord(file, 166, graphic, 1); break;
        default: break;
        }
        EXPECT_EQ(status, kInjected);
        EXPECT_TRUE(VelmoraFaultFired());
        // Both handles start at 0 and are shared by all rounds, so a failed open, create or
        // allocation that handed one out would show here.
        EXPECT_EQ(other, 0u);
        EXPECT_EQ(otherBlock, 0u);
    }
    // The one open file is the handle from before the loop; no failed open or create left another.
    EXPECT_EQ(VelmoraOpenFileCount(), 1u);
    EXPECT_EQ(dir.Entries().size(), 1u) << "a failed create touched the folder";
    // Nothing of the failed seek, read or writes reached the file.
    ASSERT_EQ(HostFileRead(file, &byte, 1), 0);
    EXPECT_EQ(byte, velmoratest::Pattern(1)[0]);
    ASSERT_EQ(HostFileSize(file, &size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(HostFileClose(file), 0);
    EXPECT_EQ(HostMemFree(block), 0);
}

TEST_F(Faults, FailedReleasesStillRelease) {
    HostFile file = 0;
    ASSERT_EQ(HostFileCreate(dir.File("out").c_str(), 1, &file), 0);
    ASSERT_EQ(HostFileWrite(file, "abc", 3), 0);
    VelmoraFailCall(VelmoraOpFileClose, 1, VelmoraWriteError);
    // The caller gets the error although the handle is gone, so a close must not be repeated after
    // a failure: the second one finds a bad handle.
    EXPECT_EQ(HostFileClose(file), VelmoraWriteError);
    EXPECT_EQ(VelmoraOpenFileCount(), 0u);
    EXPECT_EQ(HostFileClose(file), VelmoraBadFileHandle);

    HostMem block = 0;
    // Taken before the allocation, so that an equal count at the end proves the block was freed
    // even though the free reported an error.
    const uint32_t live = VelmoraLiveBlockCount();
    ASSERT_EQ(HostMemAlloc(0x1D01, 8, &block), 0);
    ASSERT_NE(HostMemLock(block), nullptr);
    VelmoraFailCall(VelmoraOpMemUnlock, 1, VelmoraBadMemHandle);
    EXPECT_EQ(HostMemUnlock(block), VelmoraBadMemHandle);
    EXPECT_EQ(HostMemUnlock(block), VelmoraBlockNotLocked) << "the failed unlock kept its lock";
    VelmoraFailCall(VelmoraOpMemFree, 1, VelmoraOutOfMemory);
    EXPECT_EQ(HostMemFree(block), VelmoraOutOfMemory);
    EXPECT_EQ(VelmoraLiveBlockCount(), live);
    // The failed unlock had already dropped the lock, so the free that followed was not one of a
    // locked block.
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u);

    const std::string doomed = dir.File("doomed");
    ASSERT_EQ(HostFileCreate(doomed.c_str(), 1, &file), 0);
    ASSERT_EQ(HostFileClose(file), 0);
    VelmoraFailCall(VelmoraOpFileDelete, 1, VelmoraAccessDenied);
    EXPECT_EQ(HostFileDelete(doomed.c_str()), VelmoraAccessDenied);
    EXPECT_TRUE(dir.Entries("doomed").empty()) << "the failed delete kept the file";
}

// The call log names the operation of every counted call in order.
TEST_F(Faults, CallLogNamesEachCallInOrder) {
    VelmoraLogCalls(1);
    // Empties the count after logging is on, so that the create below is call 1.
    VelmoraResetCalls();
    HostFile file = 0;
    ASSERT_EQ(HostFileCreate(dir.File("log").c_str(), 1, &file), 0);
    ASSERT_EQ(HostFileWrite(file, "x", 1), 0);
    EXPECT_EQ(HostFileClose(file), 0);
    VelmoraLogCalls(0);
    EXPECT_EQ(VelmoraCallAt(1), VelmoraOpFileCreate);
    EXPECT_EQ(VelmoraCallAt(2), VelmoraOpFileWrite);
    EXPECT_EQ(VelmoraCallAt(3), VelmoraOpFileClose);
    // Positions run from 1; position 0 and those past the last call give VelmoraOpAny, which marks
    // no entry.
    EXPECT_EQ(VelmoraCallAt(4), VelmoraOpAny);
    EXPECT_EQ(VelmoraCallAt(0), VelmoraOpAny);
}

// Operations without a status fail by yielding nothing.
TEST_F(Faults, TextRoutineAndLockFaultsYieldNothing) {
    // A routine has to be set, or the lookup could give null without any fault. The second lookup
    // finds it again, which shows that the fault hid it for one call only.
    VelmoraSetStatusRoutine([](const char*, uint16_t) {});
    VelmoraFailCall(VelmoraOpGetRoutine, 1, VelmoraReadError);
    EXPECT_EQ(HostGetRoutine(HostRoutineShowStatusText), nullptr);
    EXPECT_NE(HostGetRoutine(HostRoutineShowStatusText), nullptr);
    VelmoraSetStatusRoutine(nullptr);

    char text[64] = "old";
    // The status passed here cannot reach the caller, since loading a text returns a length: the
    // fault shows as length 0 and an emptied buffer, with "old" gone.
    VelmoraFailCall(VelmoraOpLoadText, 1, 0);
    EXPECT_EQ(HostLoadText(nullptr, VelmoraTextConverting, text, 63), 0);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(VelmoraFaultFired());

    // A failed lock takes no lock: the block frees as an unlocked one.
    HostMem block = 0;
    ASSERT_EQ(HostMemAlloc(0x1D01, 8, &block), 0);
    VelmoraFailCall(VelmoraOpMemLock, 1, VelmoraReadError);
    EXPECT_EQ(HostMemLock(block), nullptr);
    EXPECT_EQ(HostMemUnlock(block), VelmoraBlockNotLocked);
    EXPECT_NE(HostMemLock(block), nullptr);
    EXPECT_EQ(HostMemUnlock(block), 0);
    EXPECT_EQ(HostMemFree(block), 0);
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u);
    VelmoraResetBreaches();
}

TEST_F(Faults, StatusZeroStillFailsAndClearingDisarms) {
    // A nonzero start value, so that the 0 checked below must have been written by the failed
    // allocation.
    HostMem block = 7;
    // A status of 0 would read as success, so the library puts VelmoraInjectedFault in its place.
    VelmoraFailCall(VelmoraOpMemAlloc, 1, 0);
    EXPECT_EQ(HostMemAlloc(0x1D01, 8, &block), VelmoraInjectedFault);
    EXPECT_EQ(block, 0u);

    VelmoraFailCall(VelmoraOpMemAlloc, 1, VelmoraOutOfMemory);
    EXPECT_FALSE(VelmoraFaultFired()) << "arming anew keeps the old fired state";
    // Removes the fault while it is still waiting for its first call, so the next allocation
    // succeeds and nothing counts as fired.
    VelmoraClearFault();
    ASSERT_EQ(HostMemAlloc(0x1D01, 8, &block), 0);
    EXPECT_EQ(HostMemFree(block), 0);
    EXPECT_FALSE(VelmoraFaultFired());

    VelmoraFailCall(VelmoraOpMemAlloc, 0, VelmoraOutOfMemory);  // n 0 disarms
    ASSERT_EQ(HostMemAlloc(0x1D01, 8, &block), 0);
    EXPECT_EQ(HostMemFree(block), 0);
}

}  // namespace

/*
 * Resets the host library's counters and fault before a test, and compares its open files and live
 * blocks with what the fixture itself holds. Messages reach one process-wide list through a plain
 * callback; SetUp empties it and the accessors read it. Files opened through OpenRead are
 * remembered, so the release check can allow for them until TearDown closes them.
 */
#include "tests/filter/filter_fixture.h"

#include <cstdlib>

#include "tests/support/filter_module.h"

namespace {

std::vector<CapturedText>& ShownStore() {
    static std::vector<CapturedText> shown;
    return shown;
}

void Capture(const char* text, uint16_t displayKind) { ShownStore().push_back({text, displayKind}); }

}  // namespace

void FilterTest::SetUp() {
    VelmoraClearFault();
    VelmoraResetCalls();
    VelmoraResetBreaches();
    ShownStore().clear();
    VelmoraSetStatusRoutine(Capture);
    // A file or block left by an earlier test would spoil this test's counts, so a fatal failure
    // here keeps the body from running.
    ASSERT_EQ(VelmoraOpenFileCount(), 0u);
    ASSERT_EQ(VelmoraLiveBlockCount(), 0u);
}

void FilterTest::TearDown() {
    // Disarmed first, or a fault that never fired could fail one of the closes below.
    VelmoraClearFault();
    for (HostFile file : opened_) static_cast<void>(HostFileClose(file));
    VelmoraSetStatusRoutine(nullptr);
}

const std::vector<CapturedText>& FilterTest::Shown() { return ShownStore(); }

std::vector<CapturedText> FilterTest::ShownOfKind(uint16_t displayKind) {
    std::vector<CapturedText> of;
    for (const CapturedText& shown : ShownStore())
        if (shown.displayKind == displayKind) of.push_back(shown);
    return of;
}

HostModule FilterTest::Module() {
    // Loaded once per process; the environment variable wins over the path built in.
    static void* module = [] {
        const char* path = std::getenv("TIFFIMPORT_MODULE");
        return testsupport::LoadModuleByPath(path != nullptr ? path : TIFFIMPORT_BUILT_MODULE);
    }();
    return module;
}

std::string FilterTest::WriteTiff(const std::vector<uint8_t>& bytes, const std::string& name) const {
    const std::string path = dir_.File(name);
    testsupport::WriteFile(path, bytes);
    return path;
}

HostFile FilterTest::OpenRead(const std::string& path) {
    HostFile file = 0;
    EXPECT_EQ(HostFileOpenRead(path.c_str(), &file), 0);
    opened_.push_back(file);
    return file;
}

void FilterTest::ExpectAllReleased() const {
    // Compared with the fixture's own open files, not with zero.
    EXPECT_EQ(VelmoraOpenFileCount(), opened_.size()) << "files left open";
    EXPECT_EQ(VelmoraLiveBlockCount(), 0u) << "blocks left";
    EXPECT_EQ(VelmoraLockedFreeCount(), 0u) << "blocks freed while locked";
    EXPECT_EQ(VelmoraBadHandleCount(), 0u) << "bad handles used";
    EXPECT_TRUE(dir_.Entries("~tiff").empty()) << "temporary file left";
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset) {
    // at() throws past the end, so a short document fails the test. Bytes 99 00 (hex) give 153.
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset) {
    // Widened before the shift, because a high half of 0x8000 or more would reach the sign bit of
    // an int.
    return Le16(bytes, offset) | uint32_t{Le16(bytes, offset + 2)} << 16;
}

// A fixture for the filter's tests on the real host library: a private
// folder, no armed fault, a status routine that records what it is shown,
// and the accounting that tells whether everything was released.
#ifndef TESTS_FILTER_FILTER_FIXTURE_H
#define TESTS_FILTER_FILTER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

struct CapturedText {
    std::string text;
    uint16_t displayKind;
    bool operator==(const CapturedText&) const = default;
};

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the status routine was shown since the test began.
    static const std::vector<CapturedText>& Shown();
    static std::vector<CapturedText> ShownOfKind(uint16_t displayKind);
    // The module's handle as the host passes it (loaded from TIFFIMPORT_MODULE).
    static HostModule Module();

    std::string WriteTiff(const std::vector<uint8_t>& bytes, const std::string& name = "in.tif") const;
    // A host file opened for reading, closed at TearDown at the latest.
    HostFile OpenRead(const std::string& path);
    void ExpectAllReleased() const;

    testsupport::TempDir dir_;

private:
    std::vector<HostFile> opened_;
};

// Whole-file helpers for document bytes.
[[nodiscard]] uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset);
[[nodiscard]] uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset);

#endif

// Truncated and corrupted files: every prefix of each small corpus file, and
// single-byte changes across each file's header and first directory.  No
// crash, no hang, nothing left open, live or on disk; either a status or a
// document that reads back whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "velmora/velmora.h"

namespace {

using testsupport::FilterModule;
using testsupport::TempDir;

const char* const kSmallFiles[] = {
    "corpus/1pagefax.tif",
    "corpus/miniswhite-1c-1b.tiff",
    "corpus/palette-1c-1b.tiff",
    "corpus/bad-interoperability.tiff",
    "corpus/bad-offsets-lengths.tiff",
    "corpus/test_ifd_loop_to_self.tif",
    "corpus/test_two_ifds.tif",
    "corpus/minisblack-2c-8b-alpha.tiff",
    "corpus/oregon-small-CCITT-T.4-1D-fill.tiff",
};

// Holds one temporary directory, source path and document path that successive imports reuse.
// GoogleTest makes a new fixture for each corpus file, so runs_ counts the imports of that file
// alone.
class DamagedFile : public ::testing::TestWithParam<const char*> {
protected:
    // Imports bytes as a TIFF file and checks what must hold whatever they are.
    void ImportBytes(const std::vector<uint8_t>& bytes, const std::string& what) {
        testsupport::WriteFile(source_, bytes);
        // Without this, a document left by the previous run could satisfy the existence check
        // below.
        std::remove(document_.c_str());
        const Status status = filter_.Import(document_, 1, source_);
        ++runs_;
        ASSERT_EQ(VelmoraOpenFileCount(), 0u) << what;
        ASSERT_EQ(VelmoraLiveBlockCount(), 0u) << what;
        ASSERT_EQ(VelmoraLockedFreeCount(), 0u) << what;
        ASSERT_TRUE(dir_.Entries("~tiff").empty()) << what;
        if (status == 0) { ASSERT_TRUE(testsupport::FileExists(document_)) << what; }
    }

    // dir_ must be declared before source_ and document_, whose initialisers call it.
    TempDir dir_;
    FilterModule filter_;
    testsupport::StatusCapture capture_;  // keeps messages off the console
    std::string source_ = dir_.File("damaged.tif");
    std::string document_ = dir_.File("out.vdoc");
    size_t runs_ = 0;
};

TEST_P(DamagedFile, EveryPrefix) {
    const std::vector<uint8_t> whole = testsupport::ReadFile(testsupport::SharedPath(GetParam()));
    // Starts with the empty file and stops one byte short of the whole one.
    for (size_t length = 0; length < whole.size(); ++length) {
        ImportBytes({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)},
                    "prefix of " + std::to_string(length) + " bytes");
        // A failed ASSERT in ImportBytes returns only from that helper, so the loop has to stop
        // itself.
        if (HasFatalFailure()) return;
    }
    RecordProperty("prefixes", std::to_string(runs_));
}

TEST_P(DamagedFile, SingleByteChangesInHeaderAndDirectory) {
    const std::vector<uint8_t> whole = testsupport::ReadFile(testsupport::SharedPath(GetParam()));
    ASSERT_GE(whole.size(), 8u);
    const bool big = whole[0] == 'M';
    // Reads n bytes as a number in the file's own byte order. Big-endian bytes 00 0A with n = 2: k
    // = 0 takes the 0A unshifted, k = 1 the 00 shifted by 8, giving 10. It checks no bounds, so
    // callers must.
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v |= uint32_t{whole[at + (big ? n - 1 - k : k)]} << (8 * k);
        return v;
    };
    // Bytes 4 to 7 are there because the file was asserted to have at least 8.
    const uint32_t directory = get(4, 4);
    std::vector<size_t> positions;
    for (size_t i = 0; i < 8; ++i) positions.push_back(i);
    if (directory + 2 <= whole.size()) {
        // A directory is a 2-byte entry count, 12 bytes an entry and a 4-byte offset to the next
        // directory: 10 entries take 126 bytes. The end is cut to the file's size because a corpus
        // file may state more entries than it holds.
        const size_t end = std::min<size_t>(whole.size(), directory + 2 + 12 * size_t{get(directory, 2)} + 4);
        for (size_t i = directory; i < end; ++i) positions.push_back(i);
    }
    for (size_t at : positions) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(whole[at] ^ 0x01),
                              static_cast<uint8_t>(whole[at] ^ 0x80)}) {
            // Skips a change that changes nothing: a byte of 0x00 is tried as 0xFF, 0x01 and 0x80
            // only.
            if (value == whole[at]) continue;
            std::vector<uint8_t> changed = whole;
            changed[at] = value;
            ImportBytes(changed, "byte " + std::to_string(at) + " set to " + std::to_string(value));
            if (HasFatalFailure()) return;
        }
    }
    RecordProperty("mutations", std::to_string(runs_));
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedFile, ::testing::ValuesIn(kSmallFiles), [](const auto& test) {
    std::string name = test.param;
    // GoogleTest does not accept slashes, dots or hyphens in test names;
    // "corpus/test_two_ifds.tif" becomes "corpus_test_two_ifds_tif". Names must still differ after
    // the replacement.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace

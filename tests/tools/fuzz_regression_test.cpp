// Every input a fuzz run of the document reader has found is kept in
// fuzz/regressions/document/ and replayed here through the same rules the
// fuzz target checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/document_invariants.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/tiff_builder.h"

namespace {

TEST(DocumentFuzzFindings, StillKeepEveryRule) {
    const std::filesystem::path folder = std::filesystem::path(TIFFIMPORT_SOURCE_DIR) / "fuzz/regressions/document";
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        const auto bytes = testsupport::ReadFile(entry.path().string());
        CheckDocumentInvariants(bytes.data(), bytes.size());  // aborts on a broken rule
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no findings in " << folder;
    std::filesystem::remove_all(fuzzsupport::WorkDir());
}

}  // namespace

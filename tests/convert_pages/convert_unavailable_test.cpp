// A build without libtiff: --convert says it is not there, and imports
// nothing rather than quietly ignoring the option.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace {

TEST(ConvertUnavailable, SaysSoAndImportsNothing) {
    testsupport::TempDir dir;
    const auto run = testsupport::RunProgram(TIFFIMPORT_BUILT_TOOL,
                                             {"import", "--convert", "-o", "doc.vdoc", "page.tif"}, dir.Path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("--convert is not available in this build"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.Entries("doc.vdoc").empty());
}

}  // namespace

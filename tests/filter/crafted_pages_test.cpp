// Crafted pages through the real entry point: strips that do not lie back
// to back are refused as a layout the filter cannot import; each rule the
// filter added to its original ones leaves every directory those refuse
// with the status they gave; SampleFormat 4 imports.
#include <cstdio>

#include "import/import_tiff.h"
#include "tests/filter/filter_fixture.h"
#include "tests/support/crafted_pages.h"

using namespace testsupport;

namespace {

class CraftedPagesTest : public FilterTest {
protected:
    void ExpectOutcomes(const std::vector<CraftedPage>& pages) {
        for (const CraftedPage& page : pages) {
            SCOPED_TRACE(page.name);
            const std::string source = WriteTiff(BuildPage(page.spec));
            const size_t shownBefore = ShownOfKind(HostDisplayError).size();
            const Status status = ImportTIFF(output_.c_str(), ImportFlagNewFile, Module(), 0, source.c_str());
            EXPECT_EQ(status, page.status) << std::hex << "got 0x" << status;
            const size_t shown = ShownOfKind(HostDisplayError).size() - shownBefore;
            EXPECT_EQ(shown, (page.status & HostStatusShownBit) != 0 ? 1u : 0u);
            EXPECT_EQ(FileExists(output_), page.status == 0) << "a refused page creates no document";
            std::remove(output_.c_str());
            ExpectAllReleased();
        }
    }
    std::string output_ = dir_.File("out.doc");
};

TEST_F(CraftedPagesTest, RefusesStripsThatDoNotLieBackToBack) { ExpectOutcomes(StripLayoutPages()); }

// A page whose strips lie back to back imports as the same rows in one
// strip do: the same document, byte for byte.
TEST_F(CraftedPagesTest, StripsBackToBackImportAsOneStrip) {
    for (const CraftedPage& page : StripLayoutPages()) {
        if (page.status != 0) continue;
        SCOPED_TRACE(page.name);
        PageSpec oneStrip = page.spec;
        oneStrip.rowsPerStrip = 0;
        oneStrip.extraStrips = 0;
        oneStrip.byteCounts = ByteCounts::Exact;
        const auto import = [&](const PageSpec& spec) {
            const std::string source = WriteTiff(BuildPage(spec));
            EXPECT_EQ(ImportTIFF(output_.c_str(), ImportFlagNewFile, Module(), 0, source.c_str()), 0);
            const std::vector<uint8_t> document = ReadFile(output_);
            std::remove(output_.c_str());
            return document;
        };
        EXPECT_EQ(import(page.spec), import(oneStrip));
    }
}

TEST_F(CraftedPagesTest, EveryAddedRuleKeepsTheOriginalRefusals) { ExpectOutcomes(RuleOrderPages()); }

TEST_F(CraftedPagesTest, ImportsSampleFormat4AsUnsigned) { ExpectOutcomes(UndefinedSampleFormatPages()); }

}  // namespace

// The conversion library's judgement of which pages the filter takes as
// they are (TiffPageNeedsConversion) against what the filter decides, on
// every file of ../shared/corpus and on the crafted pages of the filter's
// strip and rule-order tests.  Where libtiff cannot judge a page, or the
// filter fails on damage (a host status: a value array past the end of the
// file) rather than deciding by its rules, there is nothing to compare.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/support/crafted_pages.h"
#include "tests/support/filter_module.h"
#include "tests/support/temp_dir.h"
#include "tools/convert/tiff_convert.h"

namespace {

using testsupport::CraftedPage;
using testsupport::TempDir;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    const std::string folder = testsupport::SharedPath("corpus");
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string lower = [&] {
            std::string l = name;
            std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
            return l;
        }();
        if (lower.ends_with(".tif") || lower.ends_with(".tiff")) files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

class FilterAgreement : public ::testing::Test {
protected:
    // Compares the two on the first page of path; false when libtiff does
    // not judge it.
    bool Compare(const std::string& path, const std::string& name) {
        int need = -1;
        char message[512] = {};
        (void)TiffPageNeedsConversion(path.c_str(), 0, &need, message, sizeof message);
        if (need == -1) return false;
        const Status status = filter_.Import(dir_.File("page.vdoc"), 1, path);
        std::remove(dir_.File("page.vdoc").c_str());
        if (status != 0 && !HostIsFilterStatus(status)) return false;
        EXPECT_EQ(need == TIFF_CONVERT_NOT_NEEDED, status == 0)
            << name << ": the filter returns 0x" << std::hex << status << ", TiffPageNeedsConversion says "
            << (need == TIFF_CONVERT_NOT_NEEDED ? "not needed" : "needed");
        return true;
    }
    TempDir dir_;
    testsupport::FilterModule filter_;
};

TEST_F(FilterAgreement, OnEveryCorpusFile) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    size_t judged = 0;
    for (const std::string& file : files) judged += Compare(file, file) ? 1 : 0;
    EXPECT_GT(judged, files.size() / 2);
}

TEST_F(FilterAgreement, OnTheCraftedPages) {
    std::vector<CraftedPage> pages = testsupport::StripLayoutPages();
    for (auto more : {testsupport::RuleOrderPages(), testsupport::UndefinedSampleFormatPages()})
        pages.insert(pages.end(), more.begin(), more.end());
    size_t judged = 0;
    for (const CraftedPage& page : pages) {
        const std::string path = dir_.File("crafted.tif");
        testsupport::WriteFile(path, testsupport::BuildPage(page.spec));
        judged += Compare(path, page.name) ? 1 : 0;
    }
    EXPECT_GT(judged, pages.size() / 2);
}

}  // namespace

// Every page of every file in ../shared/corpus imported as a user imports
// it, with no option but --pages for pages after the first: each page that
// libtiff decodes imports, equal to libtiff's picture of it (RGB within the
// document's 5 bits per channel), and a page libtiff decodes only with a
// warning says so on one line; each page libtiff cannot decode is refused,
// leaving no document.  The reach is printed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/convert_pages/seen_page.h"
#include "tests/corpus/libtiff_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiff_builder.h"
#include "tests/tools/run_program.h"
#include "tools/document/document_reader.h"

namespace {

using namespace testsupport;

struct Reach {
    unsigned pages = 0, decoded = 0, equal = 0, warned = 0, refusedUndecodable = 0, refusedDecodable = 0, wrong = 0;
};

TEST(DefaultImport, EveryCorpusPageImportsAsLibtiffShowsItOrIsRefused) {
    const std::string tool = std::filesystem::absolute(TIFFIMPORT_BUILT_TOOL).string();
    UseFilterModule(TIFFIMPORT_BUILT_MODULE);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SharedPath("corpus")))
        if (entry.path().extension() != ".md") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    TempDir dir;
    Reach reach;
    for (const std::string& file : files) {
        const uint32_t pages = std::max(1u, convertpages::PageCount(file));
        for (uint32_t page = 1; page <= pages; ++page) {
            const std::string name = std::filesystem::path(file).filename().string() + " page " + std::to_string(page);
            SCOPED_TRACE(name);
            ++reach.pages;
            std::filesystem::remove(dir.File("out.vdoc"));
            std::vector<std::string> args = {"import", "-o", "out.vdoc"};
            if (page > 1) args.insert(args.end(), {"--pages", std::to_string(page)});
            args.push_back(file);
            const ProgramRun run = RunProgram(tool, args, dir.Path());
            const auto seen = convertpages::ReadSeenPage(file, page - 1);
            if (!seen) {
                EXPECT_EQ(run.status, 1) << "libtiff cannot decode the page, yet: " << run.err;
                EXPECT_FALSE(FileExists(dir.File("out.vdoc")));
                if (run.status == 0)
                    ++reach.wrong;
                else
                    ++reach.refusedUndecodable;
                continue;
            }
            ++reach.decoded;
            EXPECT_EQ(run.status, 0) << run.err;
            if (run.status != 0) {
                ++reach.refusedDecodable;
                continue;
            }
            if (!seen->warning.empty()) {
                ++reach.warned;
                EXPECT_NE(run.err.find("page " + std::to_string(page) +
                                       ": imported with libtiff's warning: " + seen->warning),
                          std::string::npos)
                    << run.err;
            }
            const document::Document doc = document::ReadDocumentFile(dir.File("out.vdoc"));
            ASSERT_FALSE(doc.damage.has_value()) << doc.damage->message;
            ASSERT_EQ(doc.images.size(), 1u);
            if (corpus::ExpectImageShowsPage(doc, 0, file, page - 1))
                ++reach.equal;
            else
                ++reach.wrong;
        }
    }
    std::printf(
        "reach on ../shared/corpus: %u files, %u pages; libtiff decodes %u (%u with warnings); %u import by "
        "default equal to libtiff's picture; %u of those libtiff decodes are refused; %u wrong; %u that "
        "libtiff cannot decode are refused\n",
        static_cast<unsigned>(files.size()), reach.pages, reach.decoded, reach.warned, reach.equal,
        reach.refusedDecodable, reach.wrong, reach.refusedUndecodable);
    EXPECT_EQ(reach.equal, reach.decoded);
    EXPECT_EQ(reach.wrong, 0u);
}

}  // namespace

// The program's own directory walker over an arbitrary file, then each page
// it finds handed to the filter as the program hands it: page 1 as the
// file, later pages through velmora source views, all into one document
// (made by the first page imported, appended to by the others, each failed
// append cut back as the host does).  Every input ends in statuses, with
// nothing left open, live or on disk, and a document that reads back whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/cli/pages/page_source.h"
#include "tools/document/document_reader.h"

namespace {

// Enough pages to reach views of later directories without a run costing
// more than a few imports.
constexpr uint32_t MostPages = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string source = dir + "/input.tif";
    const std::string document = dir + "/pages.vdoc";
    fuzzsupport::WriteInput(source, data, size);
    const cli::PagePlan plan = cli::PlanPages(source, "input.tif", cli::PageSelection{true, {}});
    size_t imported = 0;
    for (const uint32_t page : plan.pages) {
        if (page > MostPages) break;
        std::string error;
        const auto view = cli::PageSource::Open(source, plan.chain, page, &error);
        if (!view) continue;
        const uintptr_t flags = imported == 0 ? ImportFlagNewFile : 0;
        const uint64_t before = imported == 0 ? 0 : std::filesystem::file_size(document);
        if (ImportTIFF(document.c_str(), flags, nullptr, 0, view->FilterName().c_str()) == 0)
            ++imported;
        else if (imported != 0)
            std::filesystem::resize_file(document, before);
    }
    fuzzsupport::CheckNothingLeft();
    if (imported != 0) {
        const document::Document doc = document::ReadDocumentFile(document);
        if (doc.damage || doc.images.size() != imported) {
            std::fprintf(stderr, "the document of %zu imported pages reads back as %zu images%s\n", imported,
                         doc.images.size(), doc.damage ? ", damaged" : "");
            std::abort();
        }
    }
    std::filesystem::remove(document);
    return 0;
}

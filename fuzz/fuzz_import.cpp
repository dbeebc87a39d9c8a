// The whole import over an arbitrary file, into a new document and appended
// to one that holds an image already: every input must end in a status or
// a document, with nothing left open, live or on disk.  A failed append
// leaves the document's bytes as they were, with at most the first records
// of the image after them, which the host cuts back (import_tiff.h); then,
// or with the image added, the document must read back whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/document/document_reader.h"

namespace {

using fuzzsupport::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzsupport::WorkDir();
    const std::string source = dir + "/input.tif";
    const std::string document = dir + "/output.vdoc";
    fuzzsupport::WriteInput(source, data, size);
    (void)ImportTIFF(document.c_str(), ImportFlagNewFile, nullptr, 0, source.c_str());
    fuzzsupport::CheckNothingLeft();
    std::filesystem::remove(document);

    const std::string sample = dir + "/sample.tif";
    const std::vector<uint8_t> tiff = fuzzsupport::SampleTiff();
    fuzzsupport::WriteInput(sample, tiff.data(), tiff.size());
    Require(ImportTIFF(document.c_str(), ImportFlagNewFile, nullptr, 0, sample.c_str()) == 0,
            "the sample does not import");
    const uint64_t before = std::filesystem::file_size(document);
    const std::vector<uint8_t> kept = fuzzsupport::ReadBytes(document);
    const bool appended = ImportTIFF(document.c_str(), 0, nullptr, 0, source.c_str()) == 0;
    fuzzsupport::CheckNothingLeft();
    if (!appended) {
        const std::vector<uint8_t> now = fuzzsupport::ReadBytes(document);
        Require(now.size() >= before && std::equal(kept.begin(), kept.end(), now.begin()),
                "a failed append changed the document's bytes");
        std::filesystem::resize_file(document, before);
    }
    const document::Document doc = document::ReadDocumentFile(document);
    Require(!doc.damage, "the appended-to document is damaged");
    Require(doc.images.size() == (appended ? 2u : 1u), "the appended-to document has the wrong number of images");
    std::filesystem::remove(document);
    return 0;
}

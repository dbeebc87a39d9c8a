// The document reader over arbitrary bytes, and an append onto them.
// Every input must end in findings or a result, never a crash or a read
// outside the bytes, and the passes must agree with one another: list's
// record pass with its full pass, render's rows with the check, repair's
// copy with a fresh read of it.  When the whole-document check passes,
// importing a small image onto the document must leave it passing with one
// image more.  A broken rule aborts, naming it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/import_tiff.h"
#include "tools/document/byte_source.h"
#include "tools/document/document_check.h"
#include "tools/document/document_reader.h"
#include "tools/document/document_repair.h"
#include "tools/document/image_pixels.h"

namespace {

using namespace document;

using fuzzsupport::Require;

class Counter final : public DocumentVisitor {
public:
    void OnRecord(const Record&) override { ++records; }
    bool OnImage(size_t, const Image& image) override {
        if (!image.problem) complete.push_back(image);
        return true;
    }
    uint64_t records = 0;
    std::vector<Image> complete;
};

void RenderEveryRow(ByteSource& source, const Image& image) {
    RowReader rows(source, image);
    std::vector<uint8_t> row(rows.BytesPerRow());
    std::vector<uint8_t> rgb(size_t{image.header.width} * 3);
    for (uint32_t y = 0; y < image.header.height; ++y) {
        Require(!rows.Next(row), "a complete image's rows do not read back");
        if (image.format == PixelFormat::Rgb555) WidenRgb555Row(row, rgb);
    }
}

void RepairedCopyIsSound(ByteSource& source) {
    DocumentVisitor quiet;
    const RepairPlan plan = PlanRepair(source, quiet);
    if (plan.keep.count == 0) return;
    std::vector<uint8_t> copy;
    const auto error = WriteRun(source, plan.keep, [&](std::span<const uint8_t> b) -> std::optional<std::string> {
        copy.insert(copy.end(), b.begin(), b.end());
        return std::nullopt;
    });
    Require(!error, "the kept run cannot be copied");
    const Document fixed = ParseDocument(std::move(copy));
    Require(!fixed.damage && fixed.images.size() == plan.keep.count, "the repaired copy is damaged");
    for (const Image& image : fixed.images) Require(!image.problem, "an image of the repaired copy is damaged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source({data, size});
    Counter full;
    const ReadSummary summary = ReadDocument(source, full);
    Require(summary.first.has_value() == (summary.findings > 0), "the first finding and the count disagree");
    Counter recordsOnly;
    const ReadSummary records = ReadRecords(source, recordsOnly);
    Require(records.records == summary.records && recordsOnly.records == full.records, "the passes count differently");
    for (const Image& image : full.complete) RenderEveryRow(source, image);
    RepairedCopyIsSound(source);

    const std::string& dir = fuzzsupport::WorkDir();
    const std::string doc = dir + "/input.vdoc";
    const std::string sample = dir + "/sample.tif";
    fuzzsupport::WriteInput(doc, data, size);
    const auto damage = CheckDocumentFile(doc);
    Require(damage.has_value() == summary.first.has_value(), "the file check and the reader disagree");
    if (damage) Require(damage->offset == summary.first->offset, "the file check names another offset");
    if (!damage) {
        static const bool written = [&] {
            const auto tiff = fuzzsupport::SampleTiff();
            fuzzsupport::WriteInput(sample, tiff.data(), tiff.size());
            return true;
        }();
        (void)written;
        Require(ImportTIFF(doc.c_str(), 0, nullptr, 0, sample.c_str()) == 0, "the sample did not append");
        Require(!CheckDocumentFile(doc), "the document is damaged after an append");
        const Document after = ReadDocumentFile(doc);
        Require(after.images.size() == summary.images + 1, "the appended image is not the last one");
    }
    fuzzsupport::CheckNothingLeft();
    std::filesystem::remove(doc);
    return 0;
}

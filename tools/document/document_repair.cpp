/*
 * Finds the longest stretch of undamaged images and copies its records into a new document.
 * PlanRepair reads the source once through RunFinder, which passes what it hears on to the
 * caller's visitor while it counts, and yields the ImageRun that WriteRun takes. WriteRun then
 * reads the source a second time as plain records, so the source has to be unchanged between the
 * two calls.
 */
#include "tools/document/document_repair.h"

#include <array>
#include <vector>

#include "tools/document/little_endian_reader.h"
#include "tools/document/record_stream.h"

namespace document {
namespace {

// current_ is the run still growing and best_ the longest so far; a count of 0 in current_ makes
// the next complete image start a new run.
class RunFinder final : public DocumentVisitor {
public:
    explicit RunFinder(DocumentVisitor& report) : report_(report) {}

    void OnRecord(const Record& r) override { report_.OnRecord(r); }
    bool Found(const Finding& f) override { return report_.Found(f); }
    bool OnImage(size_t index, const Image& image) override {
        if (image.problem) {
            ++damaged_;
            current_.count = 0;
        } else {
            if (current_.count == 0) current_ = ImageRun{index, 0, image.graphicOffset, image.end};
            ++current_.count;
            current_.end = image.end;
            // Strictly greater, so the earlier of two equal runs stays. With images 0 and 1
            // complete, 2 damaged and 3 to 5 complete, best_ holds images 0 and 1 until image 5
            // raises the count to 3.
            if (current_.count > best_.count) best_ = current_;
        }
        return report_.OnImage(index, image);
    }

    ImageRun best_;
    uint64_t damaged_ = 0;

private:
    DocumentVisitor& report_;
    ImageRun current_;
};

}  // namespace

RepairPlan PlanRepair(ByteSource& source, DocumentVisitor& report) {
    RunFinder finder(report);
    RepairPlan plan;
    plan.summary = ReadDocument(source, finder);
    plan.keep = finder.best_;
    plan.damagedImages = finder.damaged_;
    return plan;
}

std::optional<std::string> WriteRun(ByteSource& source, const ImageRun& run, const WriteBytes& write) {
    static constexpr std::array<uint8_t, DocumentLeadingWordSize> LeadingWord = {0x01, 0x00};
    if (auto error = write(LeadingWord)) return error;
    // Every record of a document starts at an even offset, and so does the
    // run; moving it to offset 2 keeps every pad byte where it was relative
    // to the records, so each offset moves by the same amount.
    const uint32_t shift = run.begin - DocumentLeadingWordSize;
    RecordStream stream(source);
    if (!stream.Start()) return stream.Damage()->message;
    stream.SkipTo(run.begin);
    std::vector<uint8_t> chunk(BufferedReader::BufferSize);
    uint64_t written = DocumentLeadingWordSize;
    while (auto r = stream.Next()) {
        if (r->offset >= run.end) break;
        // written is also the offset in the new document. A 31-byte record at offset 2 ends at 33,
        // so a pad byte goes out and the next record starts at 34.
        if (written % 2 != 0) {
            static constexpr uint8_t Pad[1] = {PadByte};
            if (auto error = write(Pad)) return error;
            ++written;
        }
        for (uint32_t done = 0; done < r->length;) {
            uint32_t n = std::min<uint32_t>(r->length - done, static_cast<uint32_t>(chunk.size()));
            // Directory entries are moved one at a time, so a piece never
            // splits one.
            if (r->signature == SecondaryTableSignature) n = done == 0 ? RecordPrefixSize : SecondaryTableEntrySize;
            const std::span<uint8_t> piece(chunk.data(), n);
            if (!stream.Body(*r, done, piece)) return stream.Damage()->message;
            if (r->signature == SecondaryTableSignature && done != 0)
                PutLittleEndian32(piece.first(4).data(), Get32(piece, 0) - shift);
            if (auto error = write(piece)) return error;
            done += n;
        }
        written += r->length;
    }
    // Damage ends the loop just as the end of the document does. It matters only before run.end,
    // where it leaves the copy short.
    if (stream.Damage() && stream.Damage()->offset < run.end) return stream.Damage()->message;
    return std::nullopt;
}

}  // namespace document

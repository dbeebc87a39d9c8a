/*
 * Checks a document, whole or from a known image on, and answers with its first damage or with the
 * number of its images and the place of the last. CheckDocumentFile opens the file and hands it to
 * CheckDocumentFrom, which runs the document reader with a FirstFinding visitor. That visitor ends
 * the reading at the first finding, so image numbers are given out only for a run without one.
 */
#include "tools/document/document_check.h"

#include <new>

#include "host/document_records.h"
#include "tools/document/document_reader.h"

namespace document {
namespace {

// Stops at the first finding; notes where each complete image begins and
// whether the first record read begins one.
class FirstFinding final : public DocumentVisitor {
public:
    void OnRecord(const Record& r) override {
        if (!first_) first_ = r;
    }
    bool Found(const Finding&) override { return false; }
    bool OnImage(size_t, const Image& image) override {
        ++images_;
        lastImage_ = image.graphicOffset;
        return true;
    }
    [[nodiscard]] const std::optional<Record>& First() const { return first_; }
    [[nodiscard]] uint64_t Images() const { return images_; }
    [[nodiscard]] uint64_t LastImage() const { return lastImage_; }

private:
    std::optional<Record> first_;
    uint64_t images_ = 0;
    uint64_t lastImage_ = 0;
};

}  // namespace

CheckedImages CheckDocumentFrom(ByteSource& source, uint64_t from) {
    const bool whole = from == DocumentLeadingWordSize;
    const std::string at = "at offset " + std::to_string(from);
    // An offset equal to the size is refused too, since no record can begin there.
    if (!whole && (from < DocumentLeadingWordSize || from >= source.Size()))
        return {Damage{from, "no image begins " + at + ": the document ends there"}, 0, 0};
    FirstFinding stopAtFirst;
    const ReadSummary summary = ReadDocumentFrom(source, static_cast<uint32_t>(from), stopAtFirst);
    if (summary.first) return {Damage{summary.first->offset, Described(*summary.first)}, 0, 0};
    const auto& first = stopAtFirst.First();
    // The assembler passes over known records that come before a GraphicRecord without a finding,
    // so a start in the middle of an image has to be caught here.
    if (!whole && (!first || first->signature != GraphicRecordSignature || stopAtFirst.Images() == 0))
        return {Damage{from, "no image begins " + at}, 0, 0};
    return {std::nullopt, stopAtFirst.Images(), stopAtFirst.LastImage()};
}

std::optional<Damage> CheckDocumentFile(const std::string& path) {
    try {
        std::string error;
        auto source = FileSource::Open(path, &error);
        if (!source) return Damage{0, "cannot open " + path + ": " + error};
        return CheckDocumentFrom(*source, DocumentLeadingWordSize).damage;
    } catch (const std::bad_alloc&) { return Damage{0, "not enough memory to check " + path}; }
}

}  // namespace document

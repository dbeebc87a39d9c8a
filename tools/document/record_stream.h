// The record stream of a document, one record prefix at a time: the leading
// word, the even-offset rule and each record's length checked against the
// bytes that remain.  Bodies are read on demand through Body().
#ifndef TOOLS_DOCUMENT_RECORD_STREAM_H
#define TOOLS_DOCUMENT_RECORD_STREAM_H

#include <cstdint>
#include <optional>
#include <span>

#include "tools/document/byte_source.h"
#include "tools/document/document_reader.h"

namespace document {

class RecordStream {
public:
    explicit RecordStream(ByteSource& source) : in_(source) {}

    // Checks the leading word and the size; false (with Damage()) if the
    // file is not a document at all.
    bool Start();
    // Goes on from offset pos, the start of a record that an earlier pass
    // read.  Only after Start().
    void SkipTo(uint32_t pos) { pos_ = pos; }
    // The next record, or none at the end of the file or at damage.
    [[nodiscard]] std::optional<Record> Next();
    // Fills out with the bytes of record r from its offset `at`; false (with
    // Damage()) on a read error.  at + out.size() <= r.length.
    bool Body(const Record& r, uint32_t at, std::span<uint8_t> out);

    [[nodiscard]] const std::optional<Problem>& Damage() const { return damage_; }
    [[nodiscard]] uint64_t Size() const { return in_.Size(); }

private:
    void Fail(uint64_t offset, std::string message) { damage_ = Problem{offset, std::move(message)}; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> out);

    BufferedReader in_;
    uint32_t pos_ = DocumentLeadingWordSize;
    uint32_t size_ = 0;
    std::optional<Problem> damage_;
};

}  // namespace document

#endif

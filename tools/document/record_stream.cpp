/*
 * Walks a document front to back by record prefix and stops at the first damage it meets. Start()
 * has to succeed first, since it sets the size_ that Next() measures against. Next() moves pos_
 * past a whole record without reading its body, while Body() reads at an absolute offset and
 * leaves pos_ alone. Every failure goes into damage_, which ends the walk for good, so a caller
 * that gets no record asks Damage() whether it was the end of the file.
 */
#include "tools/document/record_stream.h"

#include <limits>
#include <string>

#include "tools/document/little_endian_reader.h"

namespace document {
namespace {

std::string At(uint64_t offset) { return "at offset " + std::to_string(offset); }

}  // namespace

bool RecordStream::ReadAt(uint64_t offset, std::span<uint8_t> out) {
    if (auto error = in_.Read(offset, out)) {
        Fail(offset, "cannot read the document " + At(offset) + ": " + *error);
        return false;
    }
    return true;
}

bool RecordStream::Start() {
    // Offsets in a document are unsigned 32-bit; a bigger file is not one.
    if (in_.Size() > std::numeric_limits<uint32_t>::max()) {
        Fail(0, "the file is larger than 4 GiB, which no document can be");
        return false;
    }
    size_ = static_cast<uint32_t>(in_.Size());
    uint8_t word[DocumentLeadingWordSize] = {0, 0};
    // Tested before reading, so that an empty or one-byte file is reported as no document, not as
    // a read error.
    if (size_ < DocumentLeadingWordSize) {
        Fail(0, "not a document: it does not begin with the leading word 01 00");
        return false;
    }
    if (!ReadAt(0, word)) return false;
    if (GetLittleEndian16(word) != DocumentLeadingWord) {
        Fail(0, "not a document: it does not begin with the leading word 01 00");
        return false;
    }
    return true;
}

std::optional<Record> RecordStream::Next() {
    // With pos_ below size_ from here on, the unsigned size_ - pos_ further down cannot wrap.
    if (damage_ || pos_ >= size_) return std::nullopt;
    // A record at offset 2 of length 15 ends at 17, so byte 17 has to be the pad and the next
    // record starts at 18. If the file ends at 17 instead, the test above has already returned a
    // normal end without asking for a pad.
    if (pos_ % 2 != 0) {
        uint8_t pad = 0;
        if (!ReadAt(pos_, std::span(&pad, 1))) return std::nullopt;
        if (pad != PadByte) {
            Fail(pos_, "a record would start at odd offset " + std::to_string(pos_) +
                           " without the '?' pad byte before it (found byte " + std::to_string(pad) + ")");
            return std::nullopt;
        }
        ++pos_;
        if (pos_ == size_) {
            Fail(pos_ - 1, "the document ends after the pad byte " + At(pos_ - 1) +
                               ": the record after it is missing (truncated file)");
            return std::nullopt;
        }
    }
    if (size_ - pos_ < RecordPrefixSize) {
        Fail(pos_,
             "truncated record prefix " + At(pos_) + ": only " + std::to_string(size_ - pos_) + " of 6 bytes remain");
        return std::nullopt;
    }
    uint8_t prefix[RecordPrefixSize];
    if (!ReadAt(pos_, prefix)) return std::nullopt;
    const Record r{pos_, Get16(prefix, 0), Get32(prefix, 2)};
    const std::string named = std::string(RecordName(r.signature)) + " " + At(r.offset);
    // A length of 0 would otherwise leave pos_ where it is and yield the same record forever.
    if (r.length < RecordPrefixSize) {
        Fail(pos_, named + " has length " + std::to_string(r.length) + ", less than its own 6-byte prefix");
        return std::nullopt;
    }
    // Compares with the bytes left instead of adding to pos_, which could overflow 32 bits for a
    // huge length; passing also keeps pos_ within size_ after the step below.
    if (r.length > size_ - pos_) {
        Fail(pos_, named + " is truncated: its length is " + std::to_string(r.length) + " but only " +
                       std::to_string(size_ - pos_) + " bytes remain");
        return std::nullopt;
    }
    // A document's records are images, each begun by its GraphicRecord; a
    // file that starts otherwise is not one the import wrote.
    if (r.offset == DocumentLeadingWordSize && r.signature != GraphicRecordSignature) {
        Fail(pos_, named + " belongs to no image: no GraphicRecord comes before it");
        return std::nullopt;
    }
    pos_ += r.length;
    return r;
}

bool RecordStream::Body(const Record& r, uint32_t at, std::span<uint8_t> out) {
    // Widened before the addition, so the sum cannot wrap at 4 GiB.
    return ReadAt(uint64_t{r.offset} + at, out);
}

}  // namespace document

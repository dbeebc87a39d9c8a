/*
 * Builds compact JSON text, placing commas and escaping strings itself. Keys and values first pass
 * through BeforeValue, which consults hasItems_, a stack with one flag for each open object or
 * array, and afterKey_, which marks a value that belongs to the key just written. With a file the
 * text is written out in pieces; without one it stays in out_. Begin and End calls must pair up,
 * as the End methods pop the stack unchecked.
 */
#include "tools/cli/formats/json_writer.h"

#include <cstdio>

namespace cli {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    // char may be signed, so bytes from 0x80 up would otherwise compare as negative.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = b(i);
    size_t n;
    // Bounds for the second byte alone; the lead bytes below narrow them, and later bytes take the
    // full 80 to BF.
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 80 to E0 9F would be overlong forms of code points below U+0800.
        if (c == 0xE0) low = 0xA0;
        // ED A0 would begin the surrogates, at U+D800.
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 90 begins U+10000; anything lower would be overlong.
        if (c == 0xF0) low = 0x90;
        // F4 8F ends at U+10FFFF.
        if (c == 0xF4) high = 0x8F;
    } else
        return 0;
    // Comes before the reads below, which would otherwise run past a sequence cut short at the end
    // of text.
    if (i + n > text.size()) return 0;
    if (b(i + 1) < low || b(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8SequenceLength(text, i);
            if (n == 0) {
                // Only one byte is skipped, so a valid character right after a bad byte survives;
                // a cut-off E2 82 gives two replacements.
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

bool JsonWriter::Flush() {
    if (file_ == nullptr) return true;
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), file_);
    // Cleared even when the write failed; the stream's error flag persists, so a later Flush still
    // reports it.
    out_.clear();
    return std::ferror(file_) == 0;
}

void JsonWriter::MaybeFlush() {
    constexpr size_t FlushAt = 16 * 1024;
    if (file_ != nullptr && out_.size() >= FlushAt) (void)Flush();
}

// For {"a":1,"b":2}, key "a" finds the flag false and sets it, 1 only clears afterKey_, and key
// "b" finds the flag true and adds the comma.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    MaybeFlush();
    if (!hasItems_.empty()) {
        if (hasItems_.back()) out_ += ',';
        hasItems_.back() = true;
    }
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    // No flag of the enclosing level needs setting here: BeginObject already did that through
    // BeforeValue.
    out_ += '}';
    hasItems_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    out_ += ']';
    hasItems_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    // The key takes the comma for the whole pair, which is why its value must not add one.
    BeforeValue();
    out_ += JsonQuote(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += JsonQuote(text);
    return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
    BeforeValue();
    // Written with all its digits; a reader that keeps numbers as doubles loses exactness above
    // 2^53.
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    return *this;
}

}  // namespace cli

// A small streaming JSON writer (RFC 8259): objects, arrays, strings with
// escaping, unsigned numbers, booleans and null.  Commas and nesting are
// tracked here so that callers only say what comes next.  Given a FILE, it
// writes the text out as it goes, holding at most a few KiB of it, so that a
// listing of any length takes no more memory than a short one.
#ifndef TOOLS_CLI_JSON_WRITER_H
#define TOOLS_CLI_JSON_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class JsonWriter {
public:
    // Without a file the text is kept for Text().
    explicit JsonWriter(std::FILE* out = nullptr) : file_(out) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the current object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view text);
    JsonWriter& Number(uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    [[nodiscard]] const std::string& Text() const { return out_; }
    // Writes out what is held; false if the file has reported an error.
    bool Flush();

private:
    void BeforeValue();
    void MaybeFlush();

    std::FILE* file_;
    std::string out_;
    // Per open container: whether a member or element has been written.
    std::vector<bool> hasItems_;
    bool afterKey_ = false;
};

// text as a JSON string literal, quotes included.  Bytes that are not valid
// UTF-8 (file names need not be) become U+FFFD.
[[nodiscard]] std::string JsonQuote(std::string_view text);

}  // namespace cli

#endif

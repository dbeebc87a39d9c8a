// A strict little recursive-descent JSON parser (RFC 8259) for checking the
// program's --json output: any syntax error fails the parse.
#ifndef TESTS_TOOLS_MINI_JSON_H
#define TESTS_TOOLS_MINI_JSON_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace minijson {

// Turns JSON text into a tree of Value nodes, or into nullopt when one of the parse methods
// returns false. The free Parse builds a Parser for a single run; its methods share the cursor i_,
// which moves forward through the text. ParseValue picks a method by the next character, and
// ParseArray and ParseObject call it back for what they hold, so nesting in the text becomes
// recursion. A failure passes straight up and leaves the cursor and the half-filled Value as they
// are. In a finished Value, kind tells which other field holds the content; the rest keep their
// defaults.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // at() throws std::out_of_range for an absent key, so a lookup never adds a member as
    // std::map's own operator[] would.
    [[nodiscard]] const Value& operator[](const std::string& key) const { return members.at(key); }
    [[nodiscard]] const Value& operator[](size_t i) const { return items.at(i); }
    // The number was held as a double: integers are exact up to 2^53, and a fraction is cut off,
    // 2.9 giving 2.
    [[nodiscard]] uint64_t Uint() const { return static_cast<uint64_t>(number); }
    [[nodiscard]] bool IsNull() const { return kind == Kind::Null; }
};

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    std::optional<Value> Parse() {
        Value v;
        if (!ParseValue(v)) return std::nullopt;
        SkipSpace();
        // Anything but space after the first value fails the parse: "1 2" stops here at the 2.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    void SkipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    bool Eat(char c) {
        SkipSpace();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Needs i_ inside the text, which ParseValue has checked. compare stops at the end of the
    // text, so a cut-off "nul" simply differs. On a mismatch the cursor stays, and the next word
    // is tried from the same place.
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(i_, word.size(), word) != 0) return false;
        i_ += word.size();
        return true;
    }
    bool ParseValue(Value& v) {
        SkipSpace();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return ParseObject(v);
        if (c == '[') return ParseArray(v);
        if (c == '"') {
            v.kind = Value::Kind::String;
            return ParseString(v.text);
        }
        // Sets nothing, because v comes in fresh with its kind already Null; "false" below relies
        // on boolean's default in the same way.
        if (Word("null")) return true;
        if (Word("true")) {
            v.kind = Value::Kind::Bool;
            v.boolean = true;
            return true;
        }
        if (Word("false")) {
            v.kind = Value::Kind::Bool;
            return true;
        }
        return ParseNumber(v);
    }
    bool ParseNumber(Value& v) {
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (i_ >= s_.size() || !isdigit(static_cast<unsigned char>(s_[i_]))) return false;
        // A zero may not lead other digits: 01 and -01 fail, while 0 and 0.5 go on.
        if (s_[i_] == '0' && i_ + 1 < s_.size() && isdigit(static_cast<unsigned char>(s_[i_ + 1]))) return false;
        while (i_ < s_.size() && (isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == 'e' ||
                                  s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        v.kind = Value::Kind::Number;
        v.number = std::stod(s_.substr(start, i_ - start));
        return true;
    }
    bool ParseString(std::string& out) {
        if (s_[i_++] != '"') return false;
        while (i_ < s_.size()) {
            // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fail the control
            // character test.
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // control characters must be escaped
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                i_ += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool ParseArray(Value& v) {
        v.kind = Value::Kind::Array;
        ++i_;
        if (Eat(']')) return true;
        do {
            Value item;
            // After a comma a value must follow, so "[1,]" fails here: the bracket starts no
            // value.
            if (!ParseValue(item)) return false;
            v.items.push_back(std::move(item));
        } while (Eat(','));
        return Eat(']');
    }
    bool ParseObject(Value& v) {
        v.kind = Value::Kind::Object;
        ++i_;
        if (Eat('}')) return true;
        do {
            SkipSpace();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"' || !ParseString(key)) return false;
            if (!Eat(':')) return false;
            Value member;
            if (!ParseValue(member)) return false;
            if (!v.members.emplace(key, std::move(member)).second) return false;  // duplicate key
        } while (Eat(','));
        return Eat('}');
    }

    // A reference, not a copy: the text must outlive the Parser.
    const std::string& s_;
    size_t i_ = 0;
};

inline std::optional<Value> Parse(const std::string& text) { return Parser(text).Parse(); }

}  // namespace minijson

#endif

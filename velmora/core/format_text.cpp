// HostFormatText: a small printf for messages, bounded to 255 characters.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "host/host_services.h"

namespace {

// The caller's buffer holds at least 256 bytes.
constexpr size_t kMaxLength = 255;

class BoundedText {
public:
    explicit BoundedText(char* buffer) : buffer_(buffer) {}
    ~BoundedText() { buffer_[length_] = '\0'; }
    BoundedText(const BoundedText&) = delete;
    BoundedText& operator=(const BoundedText&) = delete;

    void Put(char c) {
        if (length_ < kMaxLength) buffer_[length_++] = c;
    }
    void Put(const char* text) {
        while (*text != '\0' && length_ < kMaxLength) buffer_[length_++] = *text++;
    }
    void PutDecimal(int value) {
        // Through 64 bits, so that the most negative int has a magnitude.
        int64_t wide = value;
        char digits[24];
        size_t n = 0;
        const bool negative = wide < 0;
        uint64_t magnitude = negative ? static_cast<uint64_t>(-wide) : static_cast<uint64_t>(wide);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) Put('-');
        while (n > 0) Put(digits[--n]);
    }

private:
    char* buffer_;
    size_t length_ = 0;
};

}  // namespace

extern "C" void HostFormatText(char* buffer, const char* format, ...) {
    if (buffer == nullptr) return;
    BoundedText out(buffer);
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        switch (p[1]) {
        case 'd':
            out.PutDecimal(va_arg(args, int));
            ++p;
            break;
        case 's': {
            const char* text = va_arg(args, const char*);
            out.Put(text != nullptr ? text : "(null)");
            ++p;
            break;
        }
        case '%':
            out.Put('%');
            ++p;
            break;
        // Anything else, a '%' at the end included, is copied as it stands;
        // no argument is taken for it.
        default: out.Put('%'); break;
        }
    }
    va_end(args);
}

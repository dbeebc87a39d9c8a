// libtiff's error and warning handlers get a printf format and its
// arguments; these make text of them, keep the first, or ignore them.
#ifndef TOOLS_CONVERT_LIBTIFF_MESSAGES_H
#define TOOLS_CONVERT_LIBTIFF_MESSAGES_H

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tiffconvert {

inline std::string FormattedMessage(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Keeps the first message in the std::string that user points to.
inline int KeepFirstMessage(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* text = static_cast<std::string*>(user);
    if (text->empty()) *text = FormattedMessage(format, args);
    return 1;
}

inline int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace tiffconvert

#endif

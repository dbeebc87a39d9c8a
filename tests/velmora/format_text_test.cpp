// HostFormatText: the three directives, everything else copied as it
// stands, and never more than 255 characters.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace {

// Drives HostFormatText into a 300-byte buffer prefilled with '#', so that a byte the call leaves
// alone can still be recognised afterwards. Fixed formats pin the result for %d, %s and %%, then
// for sequences that are not directives, and last for results that are too long. Directives reuses
// one buffer for several calls, so a shorter result must bring its own terminator to compare
// equal.
struct Formatted {
    Formatted() { std::memset(bytes, '#', sizeof bytes); }
    char bytes[300];
};

TEST(FormatText, Directives) {
    Formatted out;
    HostFormatText(out.bytes, "#%d:%d", 3, 14);
    EXPECT_STREQ(out.bytes, "#3:14");
    HostFormatText(out.bytes, "%d %d %d", 0, -42, INT_MIN);
    EXPECT_STREQ(out.bytes, "0 -42 -2147483648");
    HostFormatText(out.bytes, "%d", INT_MAX);
    EXPECT_STREQ(out.bytes, "2147483647");
    HostFormatText(out.bytes, "file %s, status %d", "a.tif", 7425);
    EXPECT_STREQ(out.bytes, "file a.tif, status 7425");
    HostFormatText(out.bytes, "100%% of %s", "");
    EXPECT_STREQ(out.bytes, "100% of ");
    HostFormatText(out.bytes, "");
    EXPECT_STREQ(out.bytes, "");
}

// An unknown directive takes no argument, so the ones after it still line up.
TEST(FormatText, UnknownDirectivesAreCopiedLiterally) {
    Formatted out;
    // The final % has no letter after it and is copied too.
    HostFormatText(out.bytes, "%x %u %5d %d %", 9);
    EXPECT_STREQ(out.bytes, "%x %u %5d 9 %");
}

TEST(FormatText, StopsAt255Characters) {
    const std::string longText(400, 'a');
    const struct {
        const char* name;
        std::string format;
        const char* argument;
    } cases[] = {
        {"long argument", "<%s>", longText.c_str()},
        {"long format", longText, nullptr},
        {"long format then a number", std::string(254, 'b') + "%d", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Formatted out;
        if (c.argument != nullptr)
            HostFormatText(out.bytes, c.format.c_str(), c.argument);
        else
            HostFormatText(out.bytes, c.format.c_str(), 123456);
        EXPECT_EQ(std::strlen(out.bytes), 255u);
        // 255 characters and the terminator fill indexes 0 to 255, so index 256 is the first that
        // must keep its '#'.
        EXPECT_EQ(out.bytes[256], '#') << "wrote past the 256-byte buffer";
    }
    Formatted out;
    // 254 letters leave room for one character, so 123456 is cut to its first digit rather than
    // dropped whole.
    HostFormatText(out.bytes, (std::string(254, 'b') + "%d").c_str(), 123456);
    EXPECT_EQ(std::string(out.bytes), std::string(254, 'b') + "1");
}

}  // namespace

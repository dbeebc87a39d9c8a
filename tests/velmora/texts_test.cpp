// Texts of the host and of loaded modules, the status routine and the
// host's status texts.
#include <dlfcn.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "velmora/velmora.h"

namespace {

// Fills a buffer with a canary so that a write past capacity + 1 shows.
struct TextBuffer {
    // The canary also leaves no zero byte behind, so a string comparison passes only when the
    // loader wrote the terminator itself.
    TextBuffer() { std::memset(bytes, '#', sizeof bytes); }
    char bytes[300];
};

TEST(HostTexts, ProgressTextsOfTheHost) {
    const struct {
        uint16_t id;
        const char* text;
    } cases[] = {
        {VelmoraTextConverting, "Converting image..."},
        {VelmoraTextDecompressing, "Decompressing image..."},
        {13831, ""},
        {0, ""},
        {7425, ""},  // a filter's text, not the host's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TextBuffer buffer;
        // The returned length leaves out the terminator. An id without a text must give 0 and
        // still leave an empty string in the buffer.
        EXPECT_EQ(HostLoadText(nullptr, c.id, buffer.bytes, 255), std::strlen(c.text));
        EXPECT_STREQ(buffer.bytes, c.text);
    }
}

TEST(HostTexts, CopiesAtMostCapacityAndTerminates) {
    // 0 leaves room for the terminator alone, 19 fits the text exactly, and 20 shows that spare
    // capacity is not padded.
    for (uint16_t capacity : {0, 1, 5, 19, 20}) {
        SCOPED_TRACE(capacity);
        TextBuffer buffer;
        const std::string full = "Converting image...";  // 19 characters
        const size_t expected = std::min<size_t>(capacity, full.size());
        EXPECT_EQ(HostLoadText(nullptr, VelmoraTextConverting, buffer.bytes, capacity), expected);
        EXPECT_EQ(std::string(buffer.bytes), full.substr(0, expected));
        // With capacity 5 the text takes bytes 0 to 4 and the terminator byte 5, so byte 6 must
        // still be the canary. A buffer therefore needs capacity + 1 bytes.
        EXPECT_EQ(buffer.bytes[expected + 1], '#') << "wrote past the terminator";
    }
    // A null buffer gives 0 even for an id that has a text.
    EXPECT_EQ(HostLoadText(nullptr, VelmoraTextConverting, nullptr, 10), 0);
}

class ModuleTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_LOCAL keeps a module's symbols from resolving references in libraries loaded later,
        // so the table stays private to this handle.
        withTable_ = ::dlopen(VELMORA_TEXT_MODULE, RTLD_NOW | RTLD_LOCAL);
        withoutTable_ = ::dlopen(VELMORA_PLAIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(withTable_, nullptr) << ::dlerror();
        ASSERT_NE(withoutTable_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp fails, so either handle can be
        // null here.
        if (withTable_ != nullptr) ::dlclose(withTable_);
        if (withoutTable_ != nullptr) ::dlclose(withoutTable_);
    }

    void* withTable_ = nullptr;
    void* withoutTable_ = nullptr;
};

// The table lists 902 before 17, so the lookup cannot rely on ascending ids. Id 903 has an empty
// text and 18 has no entry, yet both give 0 and an empty string: the result does not tell them
// apart.
TEST_F(ModuleTexts, FindsTextsInTheModulesTable) {
    const struct {
        uint16_t id;
        const char* text;
    } cases[] = {
        {17, "first text of the test module"}, {902, "second text"}, {903, ""}, {18, ""},
        {VelmoraTextConverting, ""},  // the host's, not the module's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TextBuffer buffer;
        EXPECT_EQ(HostLoadText(withTable_, c.id, buffer.bytes, 255), std::strlen(c.text));
        EXPECT_STREQ(buffer.bytes, c.text);
    }
    TextBuffer buffer;
    EXPECT_EQ(HostLoadText(withTable_, 17, buffer.bytes, 5), 5);
    EXPECT_STREQ(buffer.bytes, "first");
}

TEST_F(ModuleTexts, ModuleWithoutTableHasNoTexts) {
    TextBuffer buffer;
    EXPECT_EQ(HostLoadText(withoutTable_, 17, buffer.bytes, 255), 0);
    EXPECT_STREQ(buffer.bytes, "");
}

void RecordingRoutine(const char*, uint16_t) {}
void OtherRoutine(const char*, uint16_t) {}

TEST(StatusRoutine, RegisteredRoutineIsSelectorThree) {
    // The registration outlasts the call, so the test clears it first and again at the end,
    // leaving none for other tests.
    VelmoraSetStatusRoutine(nullptr);
    EXPECT_EQ(HostGetRoutine(HostRoutineShowStatusText), nullptr);
    VelmoraSetStatusRoutine(RecordingRoutine);
    EXPECT_EQ(HostGetRoutine(HostRoutineShowStatusText), &RecordingRoutine);
    // Checked while a routine is registered, so that a lookup ignoring its selector would fail.
    for (uint16_t selector : {0, 1, 2, 4, 0xFFFF}) EXPECT_EQ(HostGetRoutine(selector), nullptr) << selector;
    VelmoraSetStatusRoutine(OtherRoutine);
    EXPECT_EQ(HostGetRoutine(HostRoutineShowStatusText), &OtherRoutine);
    VelmoraSetStatusRoutine(nullptr);
    EXPECT_EQ(HostGetRoutine(HostRoutineShowStatusText), nullptr);
}

TEST(StatusTexts, EveryHostStatusHasItsOwnText) {
    const Status statuses[] = {
        VelmoraFileNotFound,   VelmoraAccessDenied,   VelmoraEndOfFile,     VelmoraReadError,     VelmoraWriteError,
        VelmoraSeekError,      VelmoraBadFileHandle,  VelmoraTooManyFiles,  VelmoraFileExists,    VelmoraPathTooLong,
        VelmoraFileTooLarge,   VelmoraBadArgument,    VelmoraOutOfMemory,   VelmoraBadMemHandle,  VelmoraBlockLocked,
        VelmoraBlockNotLocked, VelmoraRecordMismatch, VelmoraUnknownLayout, VelmoraCannotConvert, VelmoraSourceTooShort,
        VelmoraOutputTooLarge, VelmoraInjectedFault,
    };
    // The text for a code outside the list; a listed status that returns it has no text of its
    // own.
    const std::string unknown = VelmoraStatusText(0x0177);
    std::set<std::string> seen;
    for (Status status : statuses) {
        SCOPED_TRACE(status);
        // Drops the low byte and the top two bits, so 0x9D01 and 0x1D01 both give 0x1D.
        const int range = (status >> 8) & 0x3F;
        EXPECT_NE(range, 0x1D);
        EXPECT_NE(range, 0x1E);
        const std::string text = VelmoraStatusText(status);
        EXPECT_NE(text, unknown);
        EXPECT_STREQ(VelmoraStatusText(static_cast<Status>(status | 0x8000)), text.c_str())
            << "the shown bit changed the text";
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), std::size(statuses)) << "two statuses share a text";
    EXPECT_NE(VelmoraStatusText(0x1D01), nullptr);
}

}  // namespace

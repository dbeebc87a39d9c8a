// The decoder's two fallbacks for a missing code of the expected colour.
// With the T.4 tables neither can occur in a stream: each colour's codes
// cover every bit string except those that begin with eight zeros, where no
// code of either colour begins.  So this binary puts its own HostHuffWhite
// and HostHuffBlack in front of the host's (the executable's definitions
// take precedence over the shared library's), forwarding to the host's
// except for one run that a case marks as missing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "base/filter_status.h"
#include "tests/huffman/decoder_fixture.h"
#include "tests/huffman/t4_stream.h"

namespace {

using Lookup = uint16_t (*)(uint16_t);

int missingWhiteRun = -1;
int missingBlackRun = -1;

Lookup HostLookup(const char* name) {
    static_assert(sizeof(void*) == sizeof(Lookup));
    return reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, name));
}

uint16_t WithoutRun(Lookup host, uint16_t code, int missingRun) {
    const uint16_t r = host(code);
    const bool valid = (r & (HuffWhiteValid | HuffBlackValid)) != 0;
    return valid && (r & HuffRunMask) == missingRun ? uint16_t{HuffComplete} : r;
}

}  // namespace

extern "C" uint16_t HostHuffWhite(uint16_t code) {
    static const Lookup host = HostLookup("HostHuffWhite");
    return WithoutRun(host, code, missingWhiteRun);
}

extern "C" uint16_t HostHuffBlack(uint16_t code) {
    static const Lookup host = HostLookup("HostHuffBlack");
    return WithoutRun(host, code, missingBlackRun);
}

namespace {

using huffmantest::BitWriter;
using huffmantest::Colour;
using huffmantest::Terminating;

class FallbackTest : public huffmantest::DecoderTest {
protected:
    void TearDown() override {
        missingWhiteRun = -1;
        missingBlackRun = -1;
        DecoderTest::TearDown();
    }
};

TEST_F(FallbackTest, InterposedLookupsForwardToTheHost) {
    ASSERT_NE(HostLookup("HostHuffWhite"), nullptr);
    uint32_t state = 0;
    const uint8_t window[2] = {0b11000000, 0};  // black terminating code of run 2
    uint16_t code = 0;
    for (uint16_t i = 0; i < 3; ++i) code = HostHuffGetCode(window, i, &state);
    EXPECT_EQ(HostHuffBlack(code), HuffComplete | HuffBlackValid | 2);
    missingBlackRun = 2;
    EXPECT_EQ(HostHuffBlack(code), HuffComplete);
}

// A missing code of the expected colour, in three streams:
// - white expected, no white code fits, a black one does: it is the black
//   run (a white run of 0 before it) and white is expected next.  The bits
//   11 1110 are white 7 then something; without white 7 they are black 2,
//   white 6;
// - black expected, no black code fits: nothing is consumed (a black run of
//   0) and the same bits are decoded as the next white run.  White 2 (0111)
//   twice: the second one, tried as black, would be black 4 (011);
// - the pending make-up run goes to whichever terminating run is accepted
//   next: white make-up 64 (11011), then white 7 (1111), which without it is
//   black 2 (11).
TEST_F(FallbackTest, MissingCodeOfTheExpectedColour) {
    using velmora::huffman::T4Code;
    struct Case {
        const char* name;
        int missingWhite, missingBlack;
        std::vector<const T4Code*> codes;
        uint16_t width;
        std::vector<uint8_t> row;
    };
    std::vector<uint8_t> makeupRow(9, 0);
    makeupRow[8] = 0b00111111;  // 66 black pixels, then 6 white
    const Case cases[] = {
        {"white 7 missing: black 2 at the same bits",
         7,
         -1,
         {&Terminating(Colour::Black, 2), &Terminating(Colour::White, 6)},
         8,
         {0b00111111}},
        {"black 4 missing: the bits are the next white run",
         -1,
         4,
         {&Terminating(Colour::White, 2), &Terminating(Colour::White, 2)},
         4,
         {0b11110000}},
        {"white 7 missing after a make-up: the black run takes it",
         7,
         -1,
         {&huffmantest::Makeup(Colour::White, 64), &Terminating(Colour::Black, 2), &Terminating(Colour::White, 6)},
         72,
         makeupRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        missingWhiteRun = c.missingWhite;
        missingBlackRun = c.missingBlack;
        BitWriter out;
        for (const T4Code* code : c.codes) out.Put(*code);
        out.Align();
        const auto outcome = Decode(out.Bytes(), {c.width, 1});
        EXPECT_EQ(outcome.status, StatusSuccess);
        EXPECT_EQ(outcome.rows, c.row);
    }
}

}  // namespace

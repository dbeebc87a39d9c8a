// The Modified Huffman decoder of TIFF compression 2 (TIFF 6.0, section 10):
// every row is a sequence of alternating white and black runs, starting
// with white, coded with the terminating and make-up codes of ITU-T T.4 and
// beginning on a byte boundary.  The code tables and the work on single
// bits and pixels are the host's (HostHuffGetCode and the lookups); this file
// owns the input window, the order in which codes are tried, the run
// arithmetic and the row output.
#include "tiff/modified_huffman.h"

#include "base/filter_status.h"
#include "base/host_guards.h"

namespace {

constexpr uint32_t WindowBytes = ModifiedHuffmanWindowBytes;
constexpr uint32_t RefillByte = ModifiedHuffmanRefillByte;
constexpr uint16_t LongestCode = ModifiedHuffmanLongestCode;

// Reads count bytes of the stream; a read of nothing is no host call.
[[nodiscard]] Status ReadStream(HostFile source, uint8_t* buffer, uint32_t count) {
    if (count == 0) return StatusSuccess;
    return HostFileRead(source, buffer, count);
}

// The stretch of the stream in the window.  validBytes counts the bytes read
// from the stream: past them the window holds nothing of it (the stream has
// ended), and no code may be accepted there.
struct Window {
    uint8_t* bytes = nullptr;
    uint32_t validBytes = 0;
    uint32_t remaining = 0;  // bytes of the stream not yet read
    uint16_t bitIndex = 0;

    [[nodiscard]] uint32_t ValidBits() const { return validBytes * 8; }
};

[[nodiscard]] Status FillWindow(HostFile source, Window& w) {
    const uint32_t n = w.remaining <= WindowBytes ? w.remaining : WindowBytes;
    if (Status s = ReadStream(source, w.bytes, n); s != StatusSuccess) return s;
    w.remaining -= n;
    w.validBytes = n;
    return StatusSuccess;
}

// Carries the byte that holds the next bit, and every byte after it, to the
// start of the window and reads the stream into the rest.  Called only once
// the bytes touched reach RefillByte.
[[nodiscard]] Status RefillWindow(HostFile source, Window& w) {
    const uint32_t first = w.bitIndex / 8u;
    const uint32_t keep = WindowBytes - first;
    w.bitIndex = static_cast<uint16_t>(w.bitIndex % 8);
    if (keep != 0) HostMemMove(w.bytes + first, w.bytes, keep);
    // As much as fits behind the kept bytes: reading only remaining - keep
    // when remaining lies between 2048 - keep and 2048 would leave bytes of
    // the previous stretch in the window, to be decoded as stream data.
    const uint32_t room = WindowBytes - keep;
    const uint32_t t = w.remaining <= room ? w.remaining : room;
    if (Status s = ReadStream(source, w.bytes + keep, t); s != StatusSuccess) return s;
    w.remaining -= t;
    // Accepted codes and row ends never pass the valid bits, so first is at
    // most validBytes.
    w.validBytes = w.validBytes - first + t;
    return StatusSuccess;
}

[[nodiscard]] bool NeedsRefill(const Window& w) { return (w.bitIndex + 7u) / 8 >= RefillByte; }

struct ScanResult {
    uint16_t result;
    uint16_t count;  // bits the code occupies
};

// Tries one table from the current bit index, one HostHuffGetCode call and
// one lookup per bit; the call at index p + k reports the k bits p to
// p+k-1.  Moves nothing.  The lookup is a template argument rather than a
// function pointer so that, with the inline operations, the whole scan is
// one tight loop of a byte load and a table load per bit.
template <uint16_t (*Lookup)(uint16_t)>
[[nodiscard]] ScanResult Scan(const Window& w) {
    uint32_t codeState = 0;
    for (uint16_t k = 0;; ++k) {
        const uint16_t r = Lookup(HostHuffGetCode(w.bytes, static_cast<uint16_t>(w.bitIndex + k), &codeState));
        // A code of no bits would be accepted without consuming anything.
        if ((r & HuffComplete) != 0) return {k == 0 ? uint16_t{HuffComplete} : r, k};
        if (k == LongestCode) return {HuffComplete, k};
    }
}

enum class Colour { White, Black };

// State of the row being decoded.  The pixel position and the pending
// make-up runs are kept wider than 16 bits, and both are stopped at the
// width (AcceptMakeup, AcceptBlack), so that neither can wrap back below it:
// a run past the width is always caught.
struct Row {
    uint8_t* pixels = nullptr;
    uint16_t bytes = 0;
    uint32_t width = 0;
    uint32_t position = 0;
    uint32_t pending = 0;
    Colour colour = Colour::White;
};

enum class PassEnd { Running, RowEnded };

struct PassResult {
    Status status;
    PassEnd end;
};

constexpr PassResult Running{StatusSuccess, PassEnd::Running};

// Takes an accepted code of count bits.  A code that ends past the bytes
// read from the stream means the stream ended inside it.
[[nodiscard]] Status Consume(Window& w, uint16_t count) {
    if (w.bitIndex + uint32_t{count} > w.ValidBits()) return StatusBadRunLength;
    w.bitIndex = static_cast<uint16_t>(w.bitIndex + count);
    return StatusSuccess;
}

[[nodiscard]] PassEnd EndIfComplete(const Row& row) {
    return row.position == row.width ? PassEnd::RowEnded : PassEnd::Running;
}

[[nodiscard]] PassResult AcceptWhite(Window& w, Row& row, const ScanResult& found) {
    if (Status s = Consume(w, found.count); s != StatusSuccess) return {s, PassEnd::Running};
    const uint32_t run = (found.result & HuffRunMask) + row.pending;
    if (row.position + run > row.width) return {StatusBadRunLength, PassEnd::Running};
    // Every row starts cleared to black, so only white pixels are set.
    ModifiedHuffmanSetWhiteRun(row.pixels, row.position, row.position + run);
    row.position += run;
    row.pending = 0;
    return {StatusSuccess, EndIfComplete(row)};
}

// A black run sets no pixel.  One that passes the width leaves a row that
// can never end at the width, since the position only grows: it is stopped
// here, where the next white run's width test would stop it anyway, so
// that a stream of black runs cannot carry the position round.
[[nodiscard]] PassResult AcceptBlack(Window& w, Row& row, const ScanResult& found) {
    if (Status s = Consume(w, found.count); s != StatusSuccess) return {s, PassEnd::Running};
    row.position += (found.result & HuffRunMask) + row.pending;
    row.pending = 0;
    if (row.position > row.width) return {StatusBadRunLength, PassEnd::Running};
    return {StatusSuccess, EndIfComplete(row)};
}

// Make-up runs add up until a terminating code takes them.  A sum that no
// longer fits in the rest of the row can only fail later, and a long enough
// chain of make-up codes would wrap it back to a valid run: it is stopped
// as soon as it passes the width.
[[nodiscard]] PassResult AcceptMakeup(Window& w, Row& row, const ScanResult& found) {
    if (Status s = Consume(w, found.count); s != StatusSuccess) return {s, PassEnd::Running};
    row.pending += found.result & HuffRunMask;
    if (row.position + row.pending > row.width) return {StatusBadRunLength, PassEnd::Running};
    return Running;
}

// One pass at the current bit index.  Codes are tried in this order: the
// make-up codes valid for the expected colour; then, when white is
// expected, the white terminating codes and, if none fits, the black ones
// (a missing white code acts as a white run of 0); when black is expected,
// the black terminating codes (a missing black code acts as a black run of
// 0, and the bits are tried as white in the next pass).
[[nodiscard]] PassResult DecodePass(Window& w, Row& row) {
    const Colour expected = row.colour;
    const uint16_t validity = expected == Colour::White ? HuffWhiteValid : HuffBlackValid;
    const ScanResult makeup = Scan<HostHuffMakeup>(w);
    if ((makeup.result & validity) != 0) return AcceptMakeup(w, row, makeup);
    if (expected == Colour::White) {
        const ScanResult white = Scan<HostHuffWhite>(w);
        row.colour = Colour::Black;
        if ((white.result & HuffWhiteValid) != 0) return AcceptWhite(w, row, white);
    }
    const ScanResult black = Scan<HostHuffBlack>(w);
    row.colour = Colour::White;
    if ((black.result & HuffBlackValid) != 0) return AcceptBlack(w, row, black);
    // Bits that fit none of the codes tried would never be consumed: after a
    // failed black pass the next pass tries them as white, and when that
    // finds nothing either the stream is undecodable.
    return expected == Colour::White ? PassResult{StatusBadRunLength, PassEnd::Running} : Running;
}

// Writes the finished row and starts the next one on a byte boundary.
[[nodiscard]] Status EndRow(HostFile temp, Window& w, Row& row) {
    w.bitIndex = static_cast<uint16_t>((w.bitIndex + 7u) & ~7u);
    row.position = 0;
    if (Status s = HostFileWrite(temp, row.pixels, row.bytes); s != StatusSuccess) return s;
    HostMemFill(row.pixels, row.bytes, 0);
    row.colour = Colour::White;
    return StatusSuccess;
}

[[nodiscard]] Status DecodeRows(HostFile source, HostFile temp, uint16_t height, Window& w, Row& row) {
    uint16_t rowsWritten = 0;
    while (rowsWritten < height) {
        if (NeedsRefill(w)) {
            if (Status s = RefillWindow(source, w); s != StatusSuccess) return s;
        }
        // The stream has ended before the last row.
        if (w.bitIndex >= w.ValidBits()) return StatusBadRunLength;
        const PassResult pass = DecodePass(w, row);
        if (pass.status != StatusSuccess) return pass.status;
        if (pass.end == PassEnd::RowEnded) {
            ++rowsWritten;
            if (Status s = EndRow(temp, w, row); s != StatusSuccess) return s;
        }
    }
    return StatusSuccess;
}

}  // namespace

Status DecodeModifiedHuffman(HostFile source, HostFile temp, const TIFFInfo& info) {
    const TIFFPlane& plane = info.plane[0];
    // The row buffer must hold width one-bit pixels; images of more bits per
    // pixel, or whose row size wrapped, never reach the pixels.
    if (uint32_t{plane.bytesPerRow} * 8 < info.width) return StatusUnsupportedFormat;

    uint32_t size = 0;
    (void)HostFileSize(source, &size);  // relied on for the open source

    // Declared window first so that every return releases the row block
    // before the window block.
    LockedBlock windowBlock;
    LockedBlock rowBlock;
    if (Status s = rowBlock.Allocate(plane.bytesPerRow); s != StatusSuccess) return s;
    if (Status s = windowBlock.Allocate(WindowBytes); s != StatusSuccess) return s;
    if (Status s = rowBlock.Lock(); s != StatusSuccess) return s;
    if (Status s = windowBlock.Lock(); s != StatusSuccess) return s;

    Window w;
    w.bytes = windowBlock.Address();
    w.remaining = size - plane.dataOffset;
    Row row;
    row.pixels = rowBlock.Address();
    row.bytes = plane.bytesPerRow;
    row.width = info.width;
    HostMemFill(row.pixels, row.bytes, 0);

    if (Status s = FillWindow(source, w); s != StatusSuccess) return s;
    return DecodeRows(source, temp, info.height, w, row);
}

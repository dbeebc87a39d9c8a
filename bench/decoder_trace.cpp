/*
 * Follows the decoder's control flow over a page held in memory and logs its calls as events.
 * RecordTrace loads and pads the stream, then a Recorder, good for one run, alternates Refill and
 * Pass until the rows are done or the data fails. The order of events matters, because their bit
 * indexes are relative to the latest Window event. An early stop leaves complete false, with the
 * events and rows gathered so far.
 */
#include "bench/decoder_trace.h"

#include <cstring>

#include "bench/bench_files.h"
#include "tiff/modified_huffman.h"
#include "tiff/read_tiff_info.h"

namespace bench {
namespace {

// The decoder's window and the point at which it is refilled, and its cut-off
// for a scan that has not decided after the longest T.4 code.
constexpr uint32_t kWindowBytes = ModifiedHuffmanWindowBytes;
constexpr uint32_t kRefillByte = ModifiedHuffmanRefillByte;
constexpr uint16_t kLongestCode = ModifiedHuffmanLongestCode;

// count is the index of the last call, one less than the calls made, and is the number of bits
// Consume skips.
struct Scan {
    uint16_t result;
    uint16_t count;
};

class Recorder {
public:
    Recorder(DecoderTrace& trace, uint32_t width) : trace_(trace), width_(width) {}

    void Run(uint16_t height) {
        // Relies on the kWindowBytes of padding that RecordTrace appends; on a shorter stream this
        // would wrap. The padding is not counted as data.
        remaining_ = static_cast<uint32_t>(trace_.stream.size()) - kWindowBytes;
        const uint32_t n = remaining_ <= kWindowBytes ? remaining_ : kWindowBytes;
        std::memcpy(window_, trace_.stream.data(), n);
        remaining_ -= n;
        validBytes_ = n;
        streamRead_ = n;
        row_.assign(trace_.bytesPerRow, 0);
        uint16_t rows = 0;
        while (rows < height) {
            Refill();
            if (bitIndex_ >= validBytes_ * 8) return;
            if (!Pass()) return;
            if (rowEnded_) {
                rowEnded_ = false;
                ++rows;
                // The next row starts on a byte boundary: bit index 13 becomes 16, and 16 stays.
                bitIndex_ = static_cast<uint16_t>((bitIndex_ + 7u) & ~7u);
                position_ = 0;
                trace_.rows.insert(trace_.rows.end(), row_.begin(), row_.end());
                // Cleared because black runs write nothing; they are the zero bits left between
                // white runs.
                std::fill(row_.begin(), row_.end(), 0);
                white_ = true;
            }
        }
        trace_.complete = true;
    }

private:
    void Refill() {
        if ((bitIndex_ + 7u) / 8 < kRefillByte) return;
        // Slides the unread bytes to the front and keeps the bit offset. At bit index 16003 of a
        // 2048-byte window, first is 2000, 48 bytes move and the index becomes 3.
        const uint32_t first = bitIndex_ / 8u;
        const uint32_t keep = kWindowBytes - first;
        bitIndex_ = static_cast<uint16_t>(bitIndex_ % 8);
        std::memmove(window_, window_ + first, keep);
        const uint32_t t = remaining_ <= first ? remaining_ : first;
        std::memcpy(window_ + keep, trace_.stream.data() + streamRead_, t);
        streamRead_ += t;
        remaining_ -= t;
        // Falls below a full window only once remaining_ is 0, so no later refill can leave a gap
        // after the kept bytes.
        validBytes_ = validBytes_ - first + t;
        windowStart_ += first;
        trace_.events.push_back({TraceEvent::Op::Window, LookupKind::Makeup, 0, 0, windowStart_});
    }

    uint16_t Lookup(LookupKind kind, uint16_t code) {
        switch (kind) {
        case LookupKind::Makeup: ++trace_.counts.makeup; return HostHuffMakeup(code);
        case LookupKind::White: ++trace_.counts.white; return HostHuffWhite(code);
        case LookupKind::Black: ++trace_.counts.black; return HostHuffBlack(code);
        }
        return HuffComplete;
    }

    Scan ScanFrom(LookupKind kind) {
        uint32_t state = 0;
        for (uint16_t k = 0;; ++k) {
            ++trace_.counts.getCode;
            const uint16_t r = Lookup(kind, HostHuffGetCode(window_, static_cast<uint16_t>(bitIndex_ + k), &state));
            const bool decided = (r & HuffComplete) != 0 || k == kLongestCode;
            if (decided) {
                trace_.events.push_back({TraceEvent::Op::Scan, kind, static_cast<uint8_t>(k + 1), bitIndex_, 0});
                // A scan that decides on its first call, or is still undecided at the cut-off,
                // yields bare HuffComplete; whatever else the lookup returned is dropped.
                if ((r & HuffComplete) == 0 || k == 0) return {HuffComplete, k};
                return {r, k};
            }
        }
    }

    bool Consume(uint16_t count) {
        if (bitIndex_ + uint32_t{count} > validBytes_ * 8) return false;
        bitIndex_ = static_cast<uint16_t>(bitIndex_ + count);
        return true;
    }

    bool AcceptRun(const Scan& found, bool white) {
        if (!Consume(found.count)) return false;
        // Adds the make-up runs collected so far: 192 pending and a terminating 8 give 200 pixels.
        const uint32_t run = (found.result & HuffRunMask) + pending_;
        if (white) {
            if (position_ + run > width_) return false;
            if (run != 0) {
                trace_.events.push_back(
                    {TraceEvent::Op::Pixels, LookupKind::Makeup, 0, static_cast<uint16_t>(position_), run});
                for (uint32_t i = position_; i < position_ + run; ++i) {
                    ++trace_.counts.setPixel;
                    HostHuffSetPixel(row_.data(), static_cast<uint16_t>(i));
                }
            }
        }
        position_ += run;
        pending_ = 0;
        // A black run may have passed width_; equality then fails, and the next white run is
        // refused by the check above.
        rowEnded_ = position_ == width_;
        return true;
    }

    // One pass of the decoder; false where the decoder stops with a failure.
    bool Pass() {
        const bool expectWhite = white_;
        const uint16_t validity = expectWhite ? HuffWhiteValid : HuffBlackValid;
        const Scan makeup = ScanFrom(LookupKind::Makeup);
        if ((makeup.result & validity) != 0) {
            if (!Consume(makeup.count)) return false;
            // white_ is left alone, so the next pass looks for the same colour and further make-up
            // codes add up.
            pending_ += makeup.result & HuffRunMask;
            return true;
        }
        if (expectWhite) {
            const Scan w = ScanFrom(LookupKind::White);
            white_ = false;
            if ((w.result & HuffWhiteValid) != 0) return AcceptRun(w, true);
        }
        // Also reached after a failed white lookup, which consumed no bits, so black is tried on
        // the same ones.
        const Scan b = ScanFrom(LookupKind::Black);
        white_ = true;
        if ((b.result & HuffBlackValid) != 0) return AcceptRun(b, false);
        // A failed black lookup is not yet the end: white_ is now true, so the next pass tries
        // white at the same bit and stops if neither colour fits.
        return !expectWhite;
    }

    DecoderTrace& trace_;
    uint32_t width_;
    uint8_t window_[kWindowBytes] = {};
    uint32_t validBytes_ = 0;
    uint32_t remaining_ = 0;
    uint32_t streamRead_ = 0;
    uint32_t windowStart_ = 0;
    uint16_t bitIndex_ = 0;
    std::vector<uint8_t> row_;
    uint32_t position_ = 0;
    uint32_t pending_ = 0;
    bool white_ = true;
    bool rowEnded_ = false;
};

}  // namespace

DecoderTrace RecordTrace(const std::string& path) {
    DecoderTrace trace;
    HostFile source = 0;
    if (HostFileOpenRead(path.c_str(), &source) != 0) return trace;
    TIFFInfo info{};
    const Status read = ReadTIFFInfo(info, source);
    (void)HostFileClose(source);
    if (read != 0) return trace;

    const std::vector<uint8_t> file = ReadWholeFile(path);
    const uint32_t offset = info.plane[0].dataOffset;
    if (offset > file.size()) return trace;
    trace.stream.assign(file.begin() + offset, file.end());
    // The replay reads windows straight from the stream, and one can start close to the end of the
    // data, so a whole window of zeros has to follow it.
    trace.stream.resize(trace.stream.size() + kWindowBytes, 0);
    trace.bytesPerRow = info.plane[0].bytesPerRow;
    Recorder(trace, info.width).Run(info.height);
    return trace;
}

std::string Describe(const HuffCallCounts& c) {
    return "GetCode " + std::to_string(c.getCode) + ", Makeup " + std::to_string(c.makeup) + ", White " +
           std::to_string(c.white) + ", Black " + std::to_string(c.black) + ", SetPixel " + std::to_string(c.setPixel);
}

}  // namespace bench

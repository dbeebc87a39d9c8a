// The Modified Huffman operations that DecodeModifiedHuffman calls for one
// page, recorded as a trace, and their replay: the decoder's calls and
// nothing else (no file, no row output, no run arithmetic beyond the loop
// over a run's pixels), the reference that the decoder's cost is measured
// against.
//
// The recorder walks the stream with the decoder's own rules (its 2048-byte
// window and refill point, its order of lookups, its scan cut-off after the
// longest code) and makes every call the decoder makes, counting them.  Its
// rows are checked against the real decoder's output, so a recorder that
// drifted from the decoder would be caught, not measured.
#ifndef BENCH_DECODER_TRACE_H
#define BENCH_DECODER_TRACE_H

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tiff/modified_huffman.h"

namespace bench {

enum class LookupKind : uint8_t { Makeup, White, Black };

struct TraceEvent {
    enum class Op : uint8_t {
        Scan,    // `calls` HostHuffGetCode calls from bit index `first`, each handed to `lookup`
        Pixels,  // HostHuffSetPixel for the `value` pixels from `first` on
        Window,  // the window now starts at byte `value` of the stream
    };
    Op op;
    LookupKind lookup;
    uint8_t calls;
    uint16_t first;
    uint32_t value;
};

struct HuffCallCounts {
    uint64_t getCode = 0;
    uint64_t makeup = 0;
    uint64_t white = 0;
    uint64_t black = 0;
    uint64_t setPixel = 0;
    friend bool operator==(const HuffCallCounts&, const HuffCallCounts&) = default;
};

struct DecoderTrace {
    std::vector<uint8_t> stream;  // from the data offset to the end of the file, then 2048 zero bytes
    std::vector<TraceEvent> events;
    HuffCallCounts counts;      // counted call by call while recording
    std::vector<uint8_t> rows;  // what the decoder writes to its temporary file
    uint16_t bytesPerRow = 0;
    bool complete = false;  // every row decoded
};

// Records the calls for the first image of a compression-2 TIFF file.
[[nodiscard]] DecoderTrace RecordTrace(const std::string& path);

[[nodiscard]] std::string Describe(const HuffCallCounts& counts);

// The five operations as the decoder calls them: the host's inline code,
// the cheapest that meets their contract.
struct HostOps {
    static uint16_t GetCode(const uint8_t* window, uint16_t bit, uint32_t* state) {
        return HostHuffGetCode(window, bit, state);
    }
    static uint16_t Makeup(uint16_t code) { return HostHuffMakeup(code); }
    static uint16_t White(uint16_t code) { return HostHuffWhite(code); }
    static uint16_t Black(uint16_t code) { return HostHuffBlack(code); }
    static void SetPixel(uint8_t* row, uint16_t pixel) { HostHuffSetPixel(row, pixel); }
};

// The same, counting every call: the check that a replay makes exactly the
// recorded calls.
struct CountingOps {
    static inline HuffCallCounts counts;
    static uint16_t GetCode(const uint8_t* window, uint16_t bit, uint32_t* state) {
        ++counts.getCode;
        return HostHuffGetCode(window, bit, state);
    }
    static uint16_t Makeup(uint16_t code) { return ++counts.makeup, HostHuffMakeup(code); }
    static uint16_t White(uint16_t code) { return ++counts.white, HostHuffWhite(code); }
    static uint16_t Black(uint16_t code) { return ++counts.black, HostHuffBlack(code); }
    static void SetPixel(uint8_t* row, uint16_t pixel) { ++counts.setPixel, HostHuffSetPixel(row, pixel); }
};

template <class Ops, uint16_t (*Lookup)(uint16_t)>
uint32_t ReplayScan(const uint8_t* window, const TraceEvent& e) {
    uint32_t state = 0;
    uint32_t folded = 0;
    for (uint16_t k = 0; k < e.calls; ++k)
        folded += Lookup(Ops::GetCode(window, static_cast<uint16_t>(e.first + k), &state));
    return folded;
}

// Makes the recorded calls in the recorded order, pixels into `row` (which
// holds bytesPerRow bytes), a run's pixels by whole bytes as the decoder
// sets them.  Returns the lookup results folded together, so that no call
// can be left out by the compiler.  Each event is copied into a local and
// the trace's bounds are held in locals: the row's byte stores may alias
// any memory, and would otherwise make the compiler reload the trace after
// every pixel, a cost the decoder does not have.
template <class Ops>
uint32_t Replay(const DecoderTrace& trace, uint8_t* row) {
    const uint8_t* const stream = trace.stream.data();
    const uint8_t* window = stream;
    const TraceEvent* next = trace.events.data();
    const TraceEvent* const end = next + trace.events.size();
    uint32_t folded = 0;
    for (; next != end; ++next) {
        const TraceEvent e = *next;
        switch (e.op) {
        case TraceEvent::Op::Scan:
            switch (e.lookup) {
            case LookupKind::Makeup: folded += ReplayScan<Ops, Ops::Makeup>(window, e); break;
            case LookupKind::White: folded += ReplayScan<Ops, Ops::White>(window, e); break;
            case LookupKind::Black: folded += ReplayScan<Ops, Ops::Black>(window, e); break;
            }
            break;
        case TraceEvent::Op::Pixels: ModifiedHuffmanSetWhiteRun<Ops::SetPixel>(row, e.first, e.first + e.value); break;
        case TraceEvent::Op::Window: window = stream + e.value; break;
        }
    }
    return folded;
}

}  // namespace bench

#endif

// The reference: for each page, exactly the Modified Huffman calls that the
// decoder makes, replayed from a recorded trace over an in-memory copy of
// the stream with the cheapest operations, and no file I/O.  Before timing, the benchmark checks that
// the recorder decodes the page as the real decoder does, and that a
// counting replay makes exactly the calls counted while recording.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/decoder_trace.h"
#include "tiff/modified_huffman.h"
#include "tiff/read_tiff_info.h"

namespace bench {
namespace {

// The real decoder's rows for the page, read back from its temporary file.
bool DecodeForReference(const std::string& path, std::vector<uint8_t>& rows) {
    const std::string out = BenchFile("reference.raw");
    HostFile source = 0;
    HostFile temp = 0;
    TIFFInfo info{};
    bool ok = HostFileOpenRead(path.c_str(), &source) == 0 && ReadTIFFInfo(info, source) == 0 &&
              HostFileCreate(out.c_str(), 1, &temp) == 0;
    if (ok) {
        (void)HostFileSeek(source, info.plane[0].dataOffset);
        ok = DecodeModifiedHuffman(source, temp, info) == 0;
    }
    if (temp != 0) ok = HostFileClose(temp) == 0 && ok;
    if (source != 0) (void)HostFileClose(source);
    if (ok) rows = ReadWholeFile(out);
    return ok;
}

// Recorded and checked once per page; an empty error means it may be timed.
struct CheckedTrace {
    DecoderTrace trace;
    std::string error;
};

const CheckedTrace& TraceOf(const char* page) {
    static std::map<std::string, CheckedTrace> traces;
    auto [it, added] = traces.try_emplace(page);
    if (!added) return it->second;
    CheckedTrace& checked = it->second;
    const std::string path = PagePath(page);
    checked.trace = RecordTrace(path);
    std::vector<uint8_t> reference;
    if (!checked.trace.complete) {
        checked.error = "the recorder could not decode the page";
    } else if (!DecodeForReference(path, reference) || reference != checked.trace.rows) {
        checked.error = "the recorder's rows differ from the decoder's";
    } else {
        std::vector<uint8_t> row(checked.trace.bytesPerRow, 0);
        CountingOps::counts = {};
        (void)Replay<CountingOps>(checked.trace, row.data());
        if (!(CountingOps::counts == checked.trace.counts))
            checked.error =
                "replayed " + Describe(CountingOps::counts) + ", recorded " + Describe(checked.trace.counts);
    }
    return checked;
}

void BM_ReferencePage(benchmark::State& state, const char* page) {
    const CheckedTrace& checked = TraceOf(page);
    if (!checked.error.empty()) {
        state.SkipWithError(checked.error.c_str());
        return;
    }
    std::vector<uint8_t> row(checked.trace.bytesPerRow, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Replay<HostOps>(checked.trace, row.data()));
        benchmark::ClobberMemory();
    }
    const HuffCallCounts& c = checked.trace.counts;
    state.counters["GetCode"] = static_cast<double>(c.getCode);
    state.counters["lookups"] = static_cast<double>(c.makeup + c.white + c.black);
    state.counters["SetPixel"] = static_cast<double>(c.setPixel);
    state.SetItemsProcessed(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    for (const char* page : kPages)
        benchmark::RegisterBenchmark(("Reference/" + std::string(page)).c_str(), BM_ReferencePage, page)->UseRealTime();
    return true;
}();

}  // namespace
}  // namespace bench

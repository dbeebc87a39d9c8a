// The band CRC on its own, in bytes per second: every way the converter may
// take that this processor runs, on one band (about 32 KiB, what the
// converter checksums at a time, in the cache) and on 16 MiB (from memory).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "velmora/convert/crc32.h"

namespace bench {
namespace {

using CrcWay = uint32_t (*)(std::span<const uint8_t>, uint32_t);

void BM_Crc32(benchmark::State& state, CrcWay way, bool available) {
    if (!available) {
        state.SkipWithError("not on this processor");
        return;
    }
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = way(data, crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

[[maybe_unused]] const bool registered = [] {
    struct Way {
        const char* name;
        CrcWay crc;
        bool available;
    };
    std::vector<Way> ways = {
        {"Crc32", [](std::span<const uint8_t> b, uint32_t p) { return velmora::convert::Crc32(b, p); }, true},
        {"tables", velmora::convert::detail::Crc32ByTable, true}};
#if VELMORA_CRC32_CLMUL
    using namespace velmora::convert::detail;
    ways.push_back({"clmul128", Crc32ByCarrylessMultiply, CarrylessMultiplyAvailable()});
    ways.push_back({"clmul256", Crc32ByWideCarrylessMultiply, WideCarrylessMultiplyAvailable()});
#endif
    for (const Way& way : ways) {
        benchmark::RegisterBenchmark((std::string("Crc32/") + way.name).c_str(), BM_Crc32, way.crc, way.available)
            ->Arg(32000)
            ->Arg(16 << 20);
    }
    return true;
}();

}  // namespace
}  // namespace bench

// Side by side on the same files: the whole import against libtiff's decode
// of each compression-2 page, the import of large uncompressed images of
// each kind against a plain copy of the file, and the Modified Huffman
// decoder alone.  Each
// iteration is one page, so the time per iteration is the time per page;
// bench_main.cpp prints the ratios of the pairs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "import/import_tiff.h"
#include "tiff/modified_huffman.h"
#include "tiff/read_tiff_info.h"

namespace bench {
namespace {

void ImportFile(benchmark::State& state, const std::string& source, uint64_t bytes) {
    const std::string output = BenchFile("import.vdoc");
    for (auto _ : state) {
        const Status status = ImportTIFF(output.c_str(), ImportFlagNewFile, nullptr, 0, source.c_str());
        if (status != 0) {
            state.SkipWithError(("ImportTIFF returned " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Each page goes into a new document, as an import of a page does.  Made
// over the last iteration's document, the import would wait for the file
// system: ext4 starts writing a file that is truncated after being written
// (its protection for programs that replace files without fsync), and the
// next truncation waits for that write, 4 to 7 ms here.
void BM_ImportPage(benchmark::State& state, const char* page) {
    const std::string source = PagePath(page);
    const std::string output = BenchFile("page.vdoc");
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(output.c_str());
        state.ResumeTiming();
        const Status status = ImportTIFF(output.c_str(), ImportFlagNewFile, nullptr, 0, source.c_str());
        if (status != 0) {
            state.SkipWithError(("ImportTIFF returned " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(source)));
}

void BM_LibtiffDecodePage(benchmark::State& state, const char* page) {
    const std::string path = PagePath(page);
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (!DecodeWithLibtiff(path, buffer)) {
            state.SkipWithError("libtiff could not decode the page");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(path)));
}

// The source open and its directory read once; per page the decoder runs
// from the stream's start into the start of one temporary file.
void BM_DecodePage(benchmark::State& state, const char* page) {
    const std::string path = PagePath(page);
    HostFile source = 0;
    HostFile temp = 0;
    TIFFInfo info{};
    if (HostFileOpenRead(path.c_str(), &source) != 0 || ReadTIFFInfo(info, source) != 0 ||
        HostFileCreate(BenchFile("decoded.raw").c_str(), 1, &temp) != 0) {
        state.SkipWithError("cannot open the page or the temporary file");
    }
    for (auto _ : state) {
        (void)HostFileSeek(source, info.plane[0].dataOffset);
        (void)HostFileSeek(temp, 0);
        if (const Status status = DecodeModifiedHuffman(source, temp, info); status != 0) {
            state.SkipWithError(("DecodeModifiedHuffman returned " + std::to_string(status)).c_str());
            break;
        }
    }
    if (temp != 0) (void)HostFileClose(temp);
    if (source != 0) (void)HostFileClose(source);
    state.SetItemsProcessed(state.iterations());
}

void BM_ImportLarge(benchmark::State& state, const LargeKind& kind) {
    const std::string& source = LargeImage(kind);
    if (source.empty()) {
        state.SkipWithError("cannot write the large image");
        return;
    }
    ImportFile(state, source, FileBytes(source));
}

// The same import appended to a document that already holds a small image,
// so that the output is written from an offset the window's size does not
// divide, as for every image but the first of a document.
void BM_AppendLarge(benchmark::State& state, const LargeKind& kind) {
    const std::string& source = LargeImage(kind);
    const std::string output = BenchFile("append.vdoc");
    const std::string first = PagePath(kPages[0]);
    if (source.empty()) {
        state.SkipWithError("cannot write the large image");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const Status made = ImportTIFF(output.c_str(), ImportFlagNewFile, nullptr, 0, first.c_str());
        state.ResumeTiming();
        const Status status = made != 0 ? made : ImportTIFF(output.c_str(), 0, nullptr, 0, source.c_str());
        if (status != 0) {
            state.SkipWithError(("ImportTIFF returned " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(source)));
}

void BM_CopyLarge(benchmark::State& state, const LargeKind& kind) {
    const std::string& source = LargeImage(kind);
    if (source.empty()) {
        state.SkipWithError("cannot write the large image");
        return;
    }
    const std::string copy = BenchFile("copy.tif");
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        if (!CopyFile(source, copy, buffer)) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes(source)));
}

[[maybe_unused]] const bool registered = [] {
    for (const char* page : kPages) {
        const std::string name(page);
        benchmark::RegisterBenchmark(("Import/" + name).c_str(), BM_ImportPage, page)->UseRealTime();
        benchmark::RegisterBenchmark(("Libtiff/" + name).c_str(), BM_LibtiffDecodePage, page)->UseRealTime();
        benchmark::RegisterBenchmark(("Decode/" + name).c_str(), BM_DecodePage, page)->UseRealTime();
    }
    for (const LargeKind& kind : kLargeKinds) {
        const std::string name = LargeName(kind);
        benchmark::RegisterBenchmark(("Import/" + name).c_str(), BM_ImportLarge, kind)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Append/" + name).c_str(), BM_AppendLarge, kind)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Copy/" + name).c_str(), BM_CopyLarge, kind)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace bench

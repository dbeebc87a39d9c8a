// Runs the benchmarks, then prints the ratios of each pair measured in the
// same run: the import against the reference (its Modified Huffman calls
// alone, with the cheapest operations) and against libtiff, the decoder
// alone against the same, and each large uncompressed import against a
// plain copy of its file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

// Remembers the real time per iteration of every benchmark that ran; with
// repetitions the median stands for the benchmark.
class RememberingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                const std::string name = median ? run.run_name.function_name : run.run_name.function_name;
                if (run.run_type == Run::RT_Iteration && medians_.count(name) != 0) continue;
                if (median) medians_[name] = true;
                seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    [[nodiscard]] const double* Seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
};

struct Pair {
    std::string measured;
    std::string partner;
    const char* target;  // nullptr: for information only
};

void PrintRatios(const RememberingReporter& reporter) {
    std::vector<Pair> pairs;
    for (const char* page : bench::kPages) {
        const std::string p(page);
        const bool primary = p == "form-a4-mh.tif";
        pairs.push_back({"Import/" + p, "Reference/" + p, nullptr});
        pairs.push_back({"Import/" + p, "Libtiff/" + p, primary ? "<= 2.0" : nullptr});
        pairs.push_back({"Decode/" + p, "Reference/" + p, nullptr});
        pairs.push_back({"Decode/" + p, "Libtiff/" + p, nullptr});
    }
    for (const bench::LargeKind& kind : bench::kLargeKinds) {
        const std::string name = bench::LargeName(kind);
        pairs.push_back({"Import/" + name, "Copy/" + name, "<= 1.1"});
    }

    bool header = false;
    for (const Pair& pair : pairs) {
        const double* a = reporter.Seconds(pair.measured);
        const double* b = reporter.Seconds(pair.partner);
        if (a == nullptr || b == nullptr || *b <= 0) continue;
        if (!header) {
            std::printf("\n%-44s %-36s %10s %10s %7s %s\n", "measured", "partner", "ms", "partner ms", "ratio",
                        "target");
            header = true;
        }
        const double ratio = *a / *b;
        std::printf("%-44s %-36s %10.3f %10.3f %7.2f %s\n", pair.measured.c_str(), pair.partner.c_str(), *a * 1e3,
                    *b * 1e3, ratio, pair.target == nullptr ? "" : pair.target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    (void)bench::BenchFolder();  // TMPDIR set before the first import
    RememberingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

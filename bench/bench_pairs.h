// Timed pairs of a benchmark: our operation beside its peer, each run several
// times (the machine may be shared, the fastest run counts), and a console
// reporter that ends with our fastest time over the peer's for every pair.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

constexpr int kRepetitions = 5;

// Registers one timed pair: "<op>/<shape>/ours" and "<op>/<shape>/peer".
inline void Pair(const std::string& name, std::function<void()> ours, std::function<void()> peer) {
    for (const auto& [suffix, fn] : {std::pair{"ours", ours}, std::pair{"peer", peer}}) {
        benchmark::RegisterBenchmark((name + "/" + suffix).c_str(), [fn](benchmark::State& state) {
            for (auto _ : state) {
                fn();
                benchmark::ClobberMemory();
            }
        })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime()
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    }
}

// Data size of a pair, for pairs whose throughput matters: the summary then
// also gives each side's megabytes per second.
inline std::map<std::string, double>& PairMegabytes() {
    static std::map<std::string, double> sizes;
    return sizes;
}
inline void Megabytes(const std::string& name, double megabytes) {
    PairMegabytes()[name] = megabytes;
}

// Prints every run as usual and keeps each benchmark's fastest time (its
// "min" aggregate) for a summary at the end.
class MinTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
    }

protected:
    std::map<std::string, double> times_;
};

// Ends with our fastest time over the peer's for every pair.
class RatioReporter : public MinTimeReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-48s %12s %12s %8s\n", "operation", "ours (us)", "peer (us)", "ratio");
        for (const auto& [name, ours] : times_) {
            const std::string suffix = "/ours";
            if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
                continue;
            }
            const std::string base = name.substr(0, name.size() - suffix.size());
            const auto peer = times_.find(base + "/peer");
            if (peer == times_.end()) continue;
            std::printf("%-48s %12.1f %12.1f %8.2f", base.c_str(), ours, peer->second,
                        ours / peer->second);
            const auto size = PairMegabytes().find(base);
            if (size != PairMegabytes().end()) {
                // Times are in microseconds: MB/us * 1e6 = MB/s.
                std::printf("   %.0f MB/s ours, %.0f MB/s peer", size->second * 1e6 / ours,
                            size->second * 1e6 / peer->second);
            }
            std::printf("\n");
        }
    }
};

// Runs the pairs already registered and those that registerPairs registers,
// prints the ratios, then runs after (a report of allocations, say); the
// program's result.
inline int RunPairs(int argc, char** argv, const std::function<void()>& registerPairs = {},
                    const std::function<void()>& after = {}) {
    benchmark::Initialize(&argc, argv);
    if (registerPairs) registerPairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (after) after();
    return 0;
}

}  // namespace bench

// The summing snap's accumulate (8-bit and 16-bit frames added into unsigned
// 32-bit sums) beside OpenCV's cv::add into CV_32S, single-threaded. Each run
// times both and reports our time over the peer's as the counter "ratio".
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <vector>

#include "capture/alg/snap_multi.h"

namespace {

using Clock = std::chrono::steady_clock;

// The floating-point duration keeps fractions of a second that an integer count of seconds would
// drop.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <int kDepth>
void Accumulate(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    cv::Mat frame(height, width, kDepth);
    cv::RNG rng(11);
    // The upper bound of a uniform fill is exclusive, so 256 and 65536 let samples reach 255 and
    // 65535.
    rng.fill(frame, cv::RNG::UNIFORM, 0, kDepth == CV_8U ? 256 : 65536);
    // Neither set of sums is cleared between iterations, so both sides keep adding the same frame
    // to what is already there.
    cv::Mat peerSums(height, width, CV_32S, cv::Scalar(0));
    std::vector<std::uint32_t> sums(frame.total(), 0);

    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if constexpr (kDepth == CV_8U)
            orva::capture::AccumulateFrame8(frame.ptr<std::uint8_t>(), sums.data(), sums.size());
        else
            orva::capture::AccumulateFrame16(frame.ptr<std::uint16_t>(), sums.data(), sums.size());
        // Makes the sums count as used, so the compiler cannot drop the additions being timed.
        benchmark::DoNotOptimize(sums.data());
        const Clock::time_point t1 = Clock::now();
        cv::add(peerSums, frame, peerSums, cv::noArray(), CV_32S);
        const Clock::time_point t2 = Clock::now();
        ours += Seconds(t1 - t0);
        peer += Seconds(t2 - t1);
        // Only our share is handed to the library; with UseManualTime the reported time and the
        // choice of iteration count therefore leave the peer out.
        state.SetIterationTime(Seconds(t1 - t0));
    }
    // Total peer seconds become microseconds per iteration.
    state.counters["peer_us"] =
        benchmark::Counter(1e6 * peer / static_cast<double>(state.iterations()));
    // Both totals cover the same iterations, so their quotient needs no averaging; below 1 means
    // ours is faster.
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(Accumulate<CV_8U>)
    ->Name("Accumulate8")
    ->Args({1392, 1040})
    ->Args({4096, 4096})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Accumulate<CV_16U>)
    ->Name("Accumulate16")
    ->Args({1392, 1040})
    ->Args({4096, 4096})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the summing loop is
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

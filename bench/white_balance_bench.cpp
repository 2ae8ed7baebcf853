// The white-balance lookup (CvAutoWhiteBalance::Process on an interleaved
// 8-bit frame, rescaled in place) beside OpenCV's three-channel cv::LUT with
// the same tables, single-threaded. Each run times both and reports our time
// over the peer's as the counter "ratio".
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdio>
#include <memory>

#include "childdriver/filters/cv_auto_white_balance.h"
#include "childdriver/primitives/prim_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WhiteBalanceRgb24(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    cv::Mat frame(height, width, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    cv::Mat peerOut(height, width, CV_8UC3);

    auto balance = std::make_unique<CV::CvAutoWhiteBalance>();
    // The peer's table: the same scales in the layout's channel order.
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        const auto scaled = [i](float s) { return static_cast<std::uint8_t>(std::min(255.0f, i * s)); };
        lut.at<cv::Vec3b>(0, i) = {scaled(balance->GetRedScale()), scaled(balance->GetGreenScale()),
                                   scaled(balance->GetBlueScale())};
    }

    CV::CvInImageBufferStruct in;
    in.data = frame.data;
    in.size = static_cast<std::uint32_t>(frame.total() * frame.elemSize());
    in.width = static_cast<std::uint32_t>(width);
    in.height = static_cast<std::uint32_t>(height);
    in.bitDepth = 8;
    in.imageFormat = cvfmtRgb24;
    CV::CvOutImageBufferStruct out;
    out.data = frame.data;  // in place, as the pipeline keeps it
    out.capacity = in.size;
    out.imageFormat = cvfmtRgb24;

    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(balance->Process(&in, &out));
        const Clock::time_point t1 = Clock::now();
        cv::LUT(frame, lut, peerOut);
        const Clock::time_point t2 = Clock::now();
        ours += Seconds(t1 - t0);
        peer += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.counters["peer_us"] = benchmark::Counter(1e6 * peer / static_cast<double>(state.iterations()));
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(WhiteBalanceRgb24)->Args({1392, 1040})->Args({4096, 4096})->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    prim_init_cpu_level();
    cv::setNumThreads(0);  // OpenCV single-threaded, as the primitives are
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The capture library's histogram calculator beside OpenCV's cv::calcHist at
// 1392 x 1040, single-threaded: 8-bit and 12-bit monochrome (256 and 4096
// bins) and 8-bit Bayer mosaics (one 256-bin histogram per colour site, the
// peer over the three site masks). Ends with our time over the peer's and the
// allocations per computation of ours.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>

#include "bench/bench_pairs.h"
#include "capture/display/histogram_calc.h"
#include "common/testing/allocation_counter.h"

namespace {

constexpr int kWidth = 1392;
constexpr int kHeight = 1040;

struct Case {
    const char* name;
    int cvType;
    std::uint32_t format;
    std::uint16_t bitDepth;
    int bins;
};
constexpr Case kCases[] = {
    {"histogram_mono8", CV_8UC1, cvfmtMono8, 8, 256},
    {"histogram_mono12", CV_16UC1, cvfmtMono16, 12, 4096},
    {"histogram_bayer8", CV_8UC1, cvfmtBayer8, 8, 256},
};

struct State {
    cv::Mat image;
    cv::Mat hist;
    cv::Mat masks[3];
    Orva_Frame frame{};
    orva::capture::CHistogramCalc calc;
};

void RegisterPairs() {
    for (const Case& c : kCases) {
        auto* s = new State;  // lives for the whole run
        s->image.create(kHeight, kWidth, c.cvType);
        cv::RNG rng(11);
        rng.fill(s->image, cv::RNG::UNIFORM, 0, 1 << c.bitDepth);
        s->frame.pBuffer = s->image.data;
        s->frame.bufferSize = static_cast<std::uint32_t>(s->image.total() * s->image.elemSize());
        s->frame.size = s->frame.bufferSize;
        s->frame.format = c.format;
        s->frame.width = kWidth;
        s->frame.height = kHeight;
        s->frame.bitDepth = c.bitDepth;
        const bool bayer = c.format == cvfmtBayer8;
        if (bayer) {
            // Pattern 0: red at even rows and columns, blue at odd ones.
            for (auto& m : s->masks) m = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    s->masks[(y & 1) == (x & 1) ? ((y & 1) ? 2 : 0) : 1].at<std::uint8_t>(y, x) =
                        255;
        }
        s->calc.Compute(&s->frame, 0, 0, 0, 0);  // the full-resolution arrays, once
        const int bins = c.bins;
        const float top = static_cast<float>(1 << c.bitDepth);
        bench::Pair(
            std::string(c.name) + "/1392x1040", [s] { s->calc.Compute(&s->frame, 0, 0, 0, 0); },
            [s, bins, top, bayer] {
                const int channels[] = {0};
                const int sizes[] = {bins};
                const float range[] = {0, top};
                const float* ranges[] = {range};
                if (!bayer) {
                    cv::calcHist(&s->image, 1, channels, cv::Mat(), s->hist, 1, sizes, ranges);
                    return;
                }
                for (const cv::Mat& m : s->masks)
                    cv::calcHist(&s->image, 1, channels, m, s->hist, 1, sizes, ranges);
            });
    }
}

void PrintAllocations() {
    for (const Case& c : kCases) {
        State s;
        s.image.create(kHeight, kWidth, c.cvType);
        s.image.setTo(1);
        s.frame.pBuffer = s.image.data;
        s.frame.bufferSize = static_cast<std::uint32_t>(s.image.total() * s.image.elemSize());
        s.frame.size = s.frame.bufferSize;
        s.frame.format = c.format;
        s.frame.width = kWidth;
        s.frame.height = kHeight;
        s.frame.bitDepth = c.bitDepth;
        s.calc.Compute(&s.frame, 0, 0, 0, 0);
        const std::uint64_t before = orva::testing::Allocations();
        constexpr int kRuns = 10;
        for (int i = 0; i < kRuns; ++i) s.calc.Compute(&s.frame, 0, 0, 0, 0);
        std::printf(
            "%-32s allocations per computation: %llu\n", c.name,
            static_cast<unsigned long long>((orva::testing::Allocations() - before) / kRuns));
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the calculator is
    return bench::RunPairs(argc, argv, RegisterPairs, PrintAllocations);
}

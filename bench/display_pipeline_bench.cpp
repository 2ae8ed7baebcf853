// The capture library's display refresh beside OpenCV at 1392 x 1040,
// single-threaded: 12-bit mono to BGRX with the 8-bit display flag (peer:
// convertTo to 8 bits, then grey to BGRA), 8-bit mono levels with a gamma
// curve (peer: cv::LUT), Bayer 8 to BGRX with the fast demosaic (peer:
// cvtColor Bayer to BGRA), rotation and mirror (peer: cv::flip), 25 per cent
// reduction and x2 and x4 enlargement (peer: cv::resize, nearest). Ends with
// our time over the peer's and the allocations per refresh of ours.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_pairs.h"
#include "capture/display/bayer_demosaic.h"
#include "capture/display/display_pipeline.h"
#include "common/testing/allocation_counter.h"

namespace {

using orva::capture::CDisplayPipeline;
using orva::capture::CFixedFrameSource;
using orva::capture::DisplayParams;

constexpr int kWidth = 1392;
constexpr int kHeight = 1040;

struct Case {
    const char* name;
    int cvType;
    std::uint32_t format;
    std::uint16_t bitDepth;
    bool depth8;
    std::function<void(DisplayParams&)> params;
    // The peer's work on the input image.
    std::function<void(const cv::Mat& in, cv::Mat& tmp, cv::Mat& out, const cv::Mat& lut)> peer;
};

struct State {
    cv::Mat image, tmp, out, lut;
    CFixedFrameSource source;
    CDisplayPipeline pipeline{&source};
};

std::vector<Case> Cases() {
    const auto none = [](DisplayParams&) {};
    return {
        {"mono12_to_bgrx", CV_16UC1, cvfmtMono16, 12, true, none,
         [](const cv::Mat& in, cv::Mat& tmp, cv::Mat& out, const cv::Mat&) {
             in.convertTo(tmp, CV_8U, 255.0 / 4095);
             cv::cvtColor(tmp, out, cv::COLOR_GRAY2BGRA);
         }},
        {"mono8_gamma", CV_8UC1, cvfmtMono8, 8, false,
         [](DisplayParams& p) { p.levels.channel[1].gamma = 1800; },
         [](const cv::Mat& in, cv::Mat&, cv::Mat& out, const cv::Mat& lut) { cv::LUT(in, lut, out); }},
        {"bayer8_to_bgrx", CV_8UC1, cvfmtBayer8, 8, true, none,
         [](const cv::Mat& in, cv::Mat&, cv::Mat& out, const cv::Mat&) {
             cv::cvtColor(in, out, cv::COLOR_BayerBG2BGRA);
         }},
        {"mono8_rotate_mirror", CV_8UC1, cvfmtMono8, 8, true,
         [](DisplayParams& p) {
             p.levels.rotate180 = 1;
             p.levels.mirror = 1;
         },
         [](const cv::Mat& in, cv::Mat& tmp, cv::Mat& out, const cv::Mat&) {
             cv::flip(in, tmp, 0);
             cv::cvtColor(tmp, out, cv::COLOR_GRAY2BGRA);
         }},
        {"mono8_reduce_25", CV_8UC1, cvfmtMono8, 8, false,
         [](DisplayParams& p) { p.reduce.percent = 25; },
         [](const cv::Mat& in, cv::Mat&, cv::Mat& out, const cv::Mat&) {
             cv::resize(in, out, cv::Size(kWidth / 4, kHeight / 4), 0, 0, cv::INTER_NEAREST);
         }},
        {"mono8_enlarge_x2", CV_8UC1, cvfmtMono8, 8, false,
         [](DisplayParams& p) { p.enlarge.percent = 200; },
         [](const cv::Mat& in, cv::Mat&, cv::Mat& out, const cv::Mat&) {
             cv::resize(in, out, cv::Size(kWidth * 2, kHeight * 2), 0, 0, cv::INTER_NEAREST);
         }},
        {"mono8_enlarge_x4", CV_8UC1, cvfmtMono8, 8, false,
         [](DisplayParams& p) { p.enlarge.percent = 400; },
         [](const cv::Mat& in, cv::Mat&, cv::Mat& out, const cv::Mat&) {
             cv::resize(in, out, cv::Size(kWidth * 4, kHeight * 4), 0, 0, cv::INTER_NEAREST);
         }},
    };
}

State* Prepare(const Case& c) {
    auto* s = new State;  // lives for the whole run
    s->image.create(kHeight, kWidth, c.cvType);
    cv::RNG rng(5);
    rng.fill(s->image, cv::RNG::UNIFORM, 0, 1 << c.bitDepth);
    s->lut.create(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) s->lut.at<std::uint8_t>(i) = static_cast<std::uint8_t>(i ^ 0x55);
    Orva_Frame& f = s->source.frame_;
    f.pBuffer = s->image.data;
    f.bufferSize = static_cast<std::uint32_t>(s->image.total() * s->image.elemSize());
    f.size = f.bufferSize;
    f.format = c.format;
    f.width = kWidth;
    f.height = kHeight;
    f.bitDepth = c.bitDepth;
    f.bayerPattern = 3;
    s->source.header_.demosaic = orva::capture::kDemosaicFast;
    s->pipeline.SetDisplayDepth8(c.depth8);
    DisplayParams p;
    s->pipeline.GetParams(&p);
    c.params(p);
    s->pipeline.SetParams(&p);
    s->pipeline.Refresh();  // buffers and tables, once
    return s;
}

void RegisterPairs() {
    for (const Case& c : Cases()) {
        State* s = Prepare(c);
        bench::Pair(
            std::string(c.name) + "/1392x1040", [s] { s->pipeline.Refresh(); },
            [s, peer = c.peer] { peer(s->image, s->tmp, s->out, s->lut); });
    }
}

void PrintAllocations() {
    for (const Case& c : Cases()) {
        State* s = Prepare(c);
        const std::uint64_t before = orva::testing::Allocations();
        constexpr int kRuns = 5;
        for (int i = 0; i < kRuns; ++i) s->pipeline.Refresh();
        std::printf(
            "%-32s allocations per refresh: %llu\n", c.name,
            static_cast<unsigned long long>((orva::testing::Allocations() - before) / kRuns));
        delete s;
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the pipeline is
    return bench::RunPairs(argc, argv, RegisterPairs, PrintAllocations);
}

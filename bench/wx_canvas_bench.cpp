// The real-window canvas conversion (the painted region of a live view,
// blue-green-red-pad to RGB, into the canvas's reused image buffer) beside
// OpenCV's cv::cvtColor(COLOR_BGRA2RGB) into a preallocated image,
// single-threaded, at 1392 x 1040 and 4096 x 4096. Ends with our time over
// the peer's and the allocations per conversion of ours.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/bench_pairs.h"
#include "platform/ui/surface.h"
#include "platform/ui/wx/canvas_pixels.h"

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kSizes[] = {{1392, 1040}, {4096, 4096}};

struct State {
    orva::ui::Surface surface;
    orva::ui::wx::CanvasPixels canvas;
    cv::Mat source;
    cv::Mat rgb;
};

State* MakeState(Size size) {
    auto* s = new State;
    s->surface.Resize(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        std::uint32_t* row = s->surface.Row(y);
        for (int x = 0; x < size.width; ++x) {
            row[x] = static_cast<std::uint32_t>((x * 7 + y * 13) * 2654435761u);
        }
    }
    // The peer reads the same pixels in place and writes a preallocated image.
    s->source = cv::Mat(size.height, size.width, CV_8UC4, s->surface.Row(0));
    s->rgb.create(size.height, size.width, CV_8UC3);
    orva::ui::wx::CopyPainted(s->surface, {0, 0, size.width, size.height}, s->canvas);
    return s;
}

void RegisterPairs() {
    for (const Size& size : kSizes) {
        State* s = MakeState(size);  // lives for the whole run
        const orva::ui::Rect all{0, 0, size.width, size.height};
        const std::string name =
            "canvas_bgrx_to_rgb/" + std::to_string(size.width) + "x" + std::to_string(size.height);
        bench::Pair(
            name, [s, all] { orva::ui::wx::CopyPainted(s->surface, all, s->canvas); },
            [s] { cv::cvtColor(s->source, s->rgb, cv::COLOR_BGRA2RGB); });
        bench::Megabytes(name, size.width * 4.0 * size.height / 1e6);
    }
}

void PrintAllocations() {
    for (const Size& size : kSizes) {
        State* s = MakeState(size);
        const orva::ui::Rect all{0, 0, size.width, size.height};
        const std::uint64_t before = bench::Allocations();
        constexpr int kRuns = 5;
        for (int i = 0; i < kRuns; ++i) orva::ui::wx::CopyPainted(s->surface, all, s->canvas);
        std::printf("canvas %dx%d allocations per conversion: %llu\n", size.width, size.height,
                    static_cast<unsigned long long>((bench::Allocations() - before) / kRuns));
        delete s;
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the conversion is
    return bench::RunPairs(argc, argv, RegisterPairs, PrintAllocations);
}

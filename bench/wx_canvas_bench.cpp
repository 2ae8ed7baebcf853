// The real-window canvas conversion (the painted region of a live view,
// blue-green-red-pad to RGB, into the canvas's reused image buffer) beside
// OpenCV's cv::cvtColor(COLOR_BGRA2RGB) into a preallocated image,
// single-threaded, at 1392 x 1040 and 4096 x 4096. Ends with our time over
// the peer's and the allocations per conversion of ours, and, with a display
// (xvfb-run), the whole live repaint in frames per second: the model's paint
// on its UI thread, the hand-over and conversion, and the blit of the window.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/bench_pairs.h"
#include "common/testing/allocation_counter.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/canvas_pixels.h"
#include "platform/ui/wx/wx_backend.h"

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
        const std::uint64_t before = orva::testing::Allocations();
        constexpr int kRuns = 5;
        for (int i = 0; i < kRuns; ++i) orva::ui::wx::CopyPainted(s->surface, all, s->canvas);
        std::printf(
            "canvas %dx%d allocations per conversion: %llu\n", size.width, size.height,
            static_cast<unsigned long long>((orva::testing::Allocations() - before) / kRuns));
        delete s;
    }
}

using orva::ui::LPARAM;
using orva::ui::LRESULT;
using orva::ui::UINT;
using orva::ui::WPARAM;

// A live view: each paint copies the next frame of a moving pattern in.
class LiveWindow : public orva::ui::Window {
public:
    explicit LiveWindow(Size size) : frame_(size.width, size.height) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != orva::ui::WM_PAINT) return Window::WindowProc(message, wParam, lParam);
        orva::ui::PaintStruct ps;
        orva::ui::DC dc = BeginPaint(ps);
        ++step_;
        for (int y = 0; y < frame_.Height(); ++y) {
            std::uint32_t* row = frame_.Row(y);
            for (int x = 0; x < frame_.Width(); ++x) {
                row[x] = static_cast<std::uint32_t>(((x + step_) ^ y) * 0x010101u);
            }
        }
        orva::ui::BitmapInfo info;
        info.width = frame_.Width();
        info.height = -frame_.Height();  // top-down rows
        info.bitCount = 32;
        info.stride = frame_.Width() * 4;
        dc.StretchDIBits(0, 0, frame_.Width(), frame_.Height(), 0, 0, frame_.Width(),
                         frame_.Height(), frame_.Row(0), info);
        EndPaint(ps);
        return 0;
    }

private:
    orva::ui::Surface frame_;
    int step_ = 0;
};

// Frames per second of the whole repaint of a live view of `size`.
double RepaintRate(Size size) {
    using namespace orva::ui;
    LiveWindow window(size);
    HWND h = 0;
    std::thread owner([&] {
        CreateParams p;
        p.style = WS_POPUP | WS_VISIBLE;
        p.rect = Rect{0, 0, size.width, size.height};
        window.CreateEx(p);
        h = window.GetHwnd();
        while (PumpMessage()) {
        }
        window.DestroyWindow();
    });
    while (GetWindowThreadId(h) == 0) std::this_thread::yield();
    auto frame = [h] {
        InvokeOnOwner(h, [h] {
            InvalidateRect(h, nullptr, false);
            MSG msg;
            while (PeekMessage(msg, true)) DispatchMessage(msg);
        });
        wx::Repaint(h);
    };
    for (int i = 0; i < 3; ++i) frame();  // shown and sized
    constexpr int kFrames = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    PostTask(GetWindowThreadId(h), [] { PostQuitMessage(0); });
    owner.join();
    return kFrames / took.count();
}

void PrintRepaintRates() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("live repaint: no display (run under xvfb-run for frames per second)\n");
        return;
    }
    setenv("ORVA_UI", "wx", 1);
    if (!orva::ui::EnsureBackend()) {
        std::printf("live repaint: the real-window module did not start\n");
        return;
    }
    for (const Size& size : kSizes) {
        std::printf("live repaint %dx%d (paint, hand-over, conversion, blit): %.1f frames/s\n",
                    size.width, size.height, RepaintRate(size));
    }
    orva::ui::Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the conversion is
    return bench::RunPairs(argc, argv, RegisterPairs, [] {
        PrintAllocations();
        PrintRepaintRates();
    });
}

// The capture application's view painting one output frame (document lock,
// fetch of the pipeline's output, 1:1 blit onto the window surface, release)
// at 1392 x 1040 and 4096 x 4096, single-threaded, beside its peers: memcpy
// of the same bytes for 32-bit output (format 11) and OpenCV's
// cvtColor(COLOR_GRAY2BGRA) for mono 8-bit output (format 2). Ends with our
// time over the peer's and the allocations per paint of ours.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_pairs.h"
#include "capture/frames/views.h"
#include "common/testing/allocation_counter.h"
#include "platform/ui/constants.h"

namespace {

using namespace orva;

struct Shape {
    int width, height;
};
constexpr Shape kShapes[] = {{1392, 1040}, {4096, 4096}};
constexpr std::uint32_t kFormats[] = {11, 2};

// A view the size of its output, showing a still frame of `format`; mono
// output is taken as it is (no 8-bit display conversion), so the paint sees
// format 2.
struct Painter {
    ui::Window parent;
    capture::CViewBuffer* view = nullptr;  // deleted with its window
    std::vector<std::uint8_t> pixels;
    std::uint32_t format = 0;

    bool Open(std::uint32_t outputFormat, Shape shape) {
        format = outputFormat;
        ui::CreateParams p;
        p.style = ui::WS_VISIBLE;
        p.rect = {0, 0, shape.width, shape.height};
        if (!parent.CreateEx(p)) return false;
        view = new capture::CViewBuffer;
        ui::CreateParams v;
        v.style = ui::WS_CHILD | ui::WS_VISIBLE;
        v.parent = parent.GetHwnd();
        v.rect = p.rect;
        if (!view->CreateEx(v)) return false;
        view->OnInitialUpdate();
        capture::CImageDoc& doc = view->GetDocument();
        const int bytes = format == 11 ? 4 : 1;
        pixels.resize(static_cast<std::size_t>(shape.width) * shape.height * bytes);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint8_t>(i * 131 >> 3);
        }
        Orva_Frame frame{};
        frame.pBuffer = pixels.data();
        frame.bufferSize = frame.size = static_cast<std::uint32_t>(pixels.size());
        frame.format = format;
        frame.width = static_cast<std::uint32_t>(shape.width);
        frame.height = static_cast<std::uint32_t>(shape.height);
        frame.bitDepth = 8;
        if (format == 2) {
            doc.Lock();
            doc.GetPipeline().SetDisplayDepth8(false);
            doc.Unlock();
        }
        if (!doc.SetFrameFromBuffer(&frame, capture::FrameHeader{})) return false;
        doc.Update();
        Paint();  // sets the scroll size once
        return view->OutputSize().cx == shape.width && PaintedFormat() == format;
    }
    std::uint32_t PaintedFormat() {
        Orva_Frame out{};
        if (!view->GetDocument().GetSnapshotFrame(&out)) return 0;
        view->GetDocument().ReleaseSnapshotFrame();
        return out.format;
    }
    void Paint() {
        ui::DC dc(view->GetSurface());
        view->OnPrepareDC(&dc);
        view->OnDraw(&dc);
    }
};

struct Peer {
    cv::Mat grey, bgra;
    std::vector<std::uint8_t> from, to;
};

void RegisterPairs() {
    for (const std::uint32_t format : kFormats) {
        for (const Shape shape : kShapes) {
            auto* painter = new Painter;  // lives for the whole run
            if (!painter->Open(format, shape)) {
                std::fprintf(stderr, "view set-up failed for format %u\n", format);
                continue;
            }
            auto* peer = new Peer;
            const std::string name = "view_paint_format" + std::to_string(format) + "/" +
                                     std::to_string(shape.width) + "x" +
                                     std::to_string(shape.height);
            const std::size_t bytes = static_cast<std::size_t>(shape.width) * shape.height * 4;
            std::function<void()> peerFn;
            if (format == 11) {
                peer->from.assign(bytes, 1);
                peer->to.assign(bytes, 0);
                peerFn = [peer, bytes] { std::memcpy(peer->to.data(), peer->from.data(), bytes); };
            } else {
                peer->grey.create(shape.height, shape.width, CV_8UC1);
                peer->grey.setTo(7);
                peer->bgra.create(shape.height, shape.width, CV_8UC4);
                peerFn = [peer] { cv::cvtColor(peer->grey, peer->bgra, cv::COLOR_GRAY2BGRA); };
            }
            bench::Pair(
                name, [painter] { painter->Paint(); }, peerFn);
        }
    }
}

void PrintAllocations() {
    for (const std::uint32_t format : kFormats) {
        Painter painter;
        if (!painter.Open(format, kShapes[0])) continue;
        painter.Paint();
        const std::uint64_t before = orva::testing::Allocations();
        constexpr int kRuns = 10;
        for (int i = 0; i < kRuns; ++i) painter.Paint();
        std::printf(
            "view_paint_format%-14u allocations per paint: %llu\n", format,
            static_cast<unsigned long long>((orva::testing::Allocations() - before) / kRuns));
        painter.parent.DestroyWindow();
    }
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(0);  // OpenCV single-threaded, as the paint is
    return bench::RunPairs(argc, argv, RegisterPairs, PrintAllocations);
}

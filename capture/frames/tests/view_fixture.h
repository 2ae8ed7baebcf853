// End-to-end set-up of the image windows: the session fixture with the
// scripted host, a multiple-document frame on the test thread, and helpers
// that give a view's document a still frame and read its window's pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/frames/child_frames.h"
#include "capture/frames/tests/dialog_fixture.h"
#include "capture/frames/views.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"

namespace orva::capture::testing {

// The value of pixel (x, y) of the still test frames.
inline std::uint8_t StillValue(int x, int y) {
    return static_cast<std::uint8_t>((x * 7 + y * 13) % 251);
}

class ViewTest : public DialogTest {
protected:
    void SetUp() override {
        UseCameras({"model = 13"});
        CViewBuffer::ResetLastOutputSize();
        main_ = new ui::CMDIFrameWnd;
        ASSERT_TRUE(main_->LoadFrame(kChildFrameResource, ui::WS_OVERLAPPEDWINDOW));
        mainHwnd_ = main_->GetHwnd();
        main_->MoveWindow(0, 0, 1200, 900);
        main_->ShowWindow(ui::SW_SHOW);
        driver_.DrainQueues();
    }
    void TearDown() override {
        if (session_) {
            session_->StopLive();
            driver_.DrainQueues();
        }
        if (ui::IsWindow(mainHwnd_)) main_->DestroyWindow();
        driver_.DrainQueues();
        if (session_) CloseCamera(session_);
    }

    // Opens the simulated camera as the current session (session_).
    void OpenCurrentCamera() {
        session_ = OpenCamera();
        ASSERT_TRUE(session_);
        manager_->SetCurrentCamera(session_->SessionId());
    }

    // A snapshot window whose view is `width` x `height` pixels.
    CFrameChildSnap* Snap(int width = 800, int height = 600) {
        CFrameChildSnap* snap = OpenSnapWindow(*main_);
        if (snap == nullptr || snap->GetView() == nullptr) return nullptr;
        snap->GetView()->MoveWindow(0, 0, width, height);
        driver_.DrainQueues();
        return snap;
    }

    // Gives the document a still frame of `format` (8-bit samples) whose
    // pixel (x, y) is StillValue(x, y), refreshes it and lets the view paint.
    void Show(CViewBuffer& view, int width, int height, std::uint32_t format = 2,
              std::uint32_t bayerPattern = 0) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels[static_cast<std::size_t>(y) * width + x] = StillValue(x, y);
            }
        }
        Orva_Frame frame{};
        frame.pBuffer = pixels.data();
        frame.bufferSize = frame.size = static_cast<std::uint32_t>(pixels.size());
        frame.format = format;
        frame.width = static_cast<std::uint32_t>(width);
        frame.height = static_cast<std::uint32_t>(height);
        frame.bitDepth = 8;
        frame.bayerPattern = bayerPattern;
        FrameHeader header;
        header.demosaic = 1;  // Bayer frames are shown demosaiced (average)
        ASSERT_TRUE(view.GetDocument().SetFrameFromBuffer(&frame, header));
        view.GetDocument().Update();
        driver_.DrainQueues();
    }

    // Pumps until the view has painted `count` output frames (a hang guard
    // of real time, not a timing check).
    bool WaitPainted(const CViewBuffer& view, std::uint64_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.PaintedFrames() < count) {
            if (std::chrono::steady_clock::now() > limit) return false;
            driver_.DrainQueues();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    ui::Surface Pixels(const ui::Window& window) { return driver_.Pixels(window.GetHwnd()); }

    static ui::COLORREF Workspace() { return ui::GetSysColor(ui::COLOR_APPWORKSPACE); }
    static ui::COLORREF Grey(int v) { return ui::RGB(v, v, v); }

    ui::CMDIFrameWnd* main_ = nullptr;
    ui::HWND mainHwnd_ = 0;
    std::shared_ptr<CCameraSession> session_;
};

}  // namespace orva::capture::testing

// The live view on the simulated camera: the document's worker thread
// refreshes the pipeline and invalidates the view while other threads call
// the document hooks, and the GUI thread paints; none of them touches a
// control of another thread (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "capture/display/image_doc.h"
#include "capture/frames/tests/view_fixture.h"

namespace orva::capture::testing {
namespace {

using namespace ui;

class LiveViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        OpenCurrentCamera();
        live_ = OpenLiveWindow(*main_);
        ASSERT_NE(live_, nullptr);
        liveHwnd_ = live_->GetHwnd();
        live_->GetView()->MoveWindow(0, 0, 400, 300);
        live_->GetView()->GetDocument().AttachCamera(session_->SessionId());
        driver_.DrainQueues();
    }
    CFrameChildLive* live_ = nullptr;
    HWND liveHwnd_ = 0;
};

TEST_F(LiveViewTest, LiveFramesPaintWhileTheHooksRunOnOtherThreads) {
    CViewBuffer& view = *live_->GetView();
    std::shared_ptr<CImageDoc> doc = view.DocumentPtr();
    std::atomic<bool> stop{false};
    // A host thread moving the region and the hooks as the session calls them.
    std::thread other([&] {
        while (!stop.load()) {
            doc->SetRoi(DocRect{2, 4, 20, 10});
            doc->OnRoiChanged();
            doc->OnImageChanged();
            doc->OnDocActivate();
            std::this_thread::yield();
        }
    });
    session_->StartLive();
    const bool painted = WaitPainted(view, 10);
    stop = true;
    other.join();
    ASSERT_TRUE(painted);
    session_->StopLive();
    driver_.DrainQueues();

    // The last output, drawn again, is on the surface pixel for pixel.
    view.SetSelection(nullptr);
    view.Invalidate(true);
    driver_.DrainQueues();
    Orva_Frame out{};
    ASSERT_TRUE(doc->GetSnapshotFrame(&out));
    ASSERT_EQ(out.format, 11u);
    ASSERT_EQ(view.OutputSize(), (Size{static_cast<int>(out.width), static_cast<int>(out.height)}));
    const Point scroll = view.GetScrollPosition();
    const Surface s = Pixels(view);
    const auto* bgrx = static_cast<const std::uint8_t*>(out.pBuffer);
    int compared = 0;
    for (int y = 0; y < s.Height(); y += 17) {
        for (int x = 0; x < s.Width(); x += 13) {
            const int ox = x + scroll.x, oy = y + scroll.y;
            if (ox >= static_cast<int>(out.width) || oy >= static_cast<int>(out.height)) continue;
            const std::uint8_t* p = bgrx + (static_cast<std::size_t>(oy) * out.width + ox) * 4;
            ASSERT_EQ(s.Pixel(x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
            ++compared;
        }
    }
    doc->ReleaseSnapshotFrame();
    EXPECT_GT(compared, 100);
}

TEST_F(LiveViewTest, ClosingTheWindowWhileFramesFlowFreesTheDocument) {
    CViewBuffer& view = *live_->GetView();
    const std::uint32_t docId = view.DocumentId();
    session_->StartLive();
    ASSERT_TRUE(WaitPainted(view, 2));
    live_->SendMessage(WM_CLOSE);
    EXPECT_FALSE(IsWindow(liveHwnd_));
    EXPECT_EQ(manager_->FindBuffer(docId), nullptr);
    // Frames keep coming for a while; nothing reaches the gone window.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    driver_.DrainQueues();
    session_->StopLive();
}

}  // namespace
}  // namespace orva::capture::testing

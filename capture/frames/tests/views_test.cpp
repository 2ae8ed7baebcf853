// The image views on the real capture library: still frames and the live
// frames of the simulated camera drawn one screen pixel per output pixel,
// the workspace strips, the scroll position when the output size changes,
// the rubber-band selection and the document's region of interest.
#include <gtest/gtest.h>

#include "capture/app_messages.h"
#include "capture/display/image_doc.h"
#include "capture/frames/tests/view_fixture.h"

namespace orva::capture::testing {
namespace {

using namespace ui;

// The view's scroll position and its total size.
struct ScrollState {
    Point pos;
    Size total;
};
// Takes position and total size together, so a test can compare the state before and after an
// output that must leave both alone.
ScrollState Scroll(const CViewBuffer& view) {
    return {view.GetScrollPosition(), view.GetTotalSize()};
}

// Reads the parameters in force, changes one field and writes the whole set back, so the other
// display settings survive. 100 is life size in these tests: 200 turns a 640 x 480 output into
// 1280 x 960. Callers drain the queues before they read the new size or position.
void SetZoomIn(CImageDoc& doc, std::uint32_t percent) {
    DisplayParams params;
    doc.GetPipelineParams(&params);
    params.enlarge.percent = percent;
    doc.SetPipelineParams(&params);
}

TEST_F(ViewTest, BeforeAnyFrameOnlyTheWorkspaceColourShows) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    // Forces a paint with no frame present, so the pixels read below come from the view's own
    // drawing.
    view.Invalidate(true);
    driver_.DrainQueues();
    const Surface s = Pixels(view);
    ASSERT_EQ(s.Width(), 800);
    ASSERT_EQ(s.Height(), 600);
    for (int y = 0; y < s.Height(); y += 7) {
        for (int x = 0; x < s.Width(); x += 7) {
            ASSERT_EQ(s.Pixel(x, y), Workspace()) << x << "," << y;
        }
    }
    EXPECT_EQ(view.PaintedFrames(), 0u);
    // With no output to measure, the view reports this small placeholder size. It fits inside the
    // 800 x 600 window, so there is nothing to scroll.
    EXPECT_EQ(view.GetTotalSize(), (Size{100, 100}));
}

// A 640 x 480 output in an 800 x 600 view leaves a strip 160 pixels wide on the right and one 120
// pixels high below.
TEST_F(ViewTest, SmallOutputSitsTopLeftWithStripsRightAndBelow) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 640, 480);
    ASSERT_GE(view.PaintedFrames(), 1u);
    EXPECT_EQ(view.OutputSize(), (Size{640, 480}));
    EXPECT_EQ(view.GetScrollPosition(), (Point{0, 0}));
    const Surface s = Pixels(view);
    // The steps land exactly on the first strip column and row (640 = 128 * 5, 480 = 160 * 3) but
    // skip the last image column 639 and row 479, which is why the corner is checked separately
    // after the loop.
    for (int y = 0; y < 600; y += 3) {
        for (int x = 0; x < 800; x += 5) {
            // Mono value v is shown as v, v, v.
            const COLORREF want = x < 640 && y < 480 ? Grey(StillValue(x, y)) : Workspace();
            ASSERT_EQ(s.Pixel(x, y), want) << x << "," << y;
        }
    }
    // The image's last row and column are drawn, the strips start right after.
    EXPECT_EQ(s.Pixel(639, 479), Grey(StillValue(639, 479)));
    EXPECT_EQ(s.Pixel(640, 479), Workspace());
    EXPECT_EQ(s.Pixel(639, 480), Workspace());
}

// One row of this 8-bit frame is 641 bytes, which is not a multiple of four. Drawing code that
// took the rows as padded to 644 bytes would shift row y by 3 * y pixels, so each pixel is
// compared rather than a sample.
TEST_F(ViewTest, OddWidthMonoOutputIsDrawnWithoutShear) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 641, 50);
    ASSERT_EQ(view.OutputSize(), (Size{641, 50}));
    const Surface s = Pixels(view);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 641; ++x) {
            ASSERT_EQ(s.Pixel(x, y), Grey(StillValue(x, y))) << x << "," << y;
        }
        // Column 641 is the first one right of the image; a row drawn too wide would show here.
        ASSERT_EQ(s.Pixel(641, y), Workspace()) << y;
    }
}

TEST_F(ViewTest, FirstLargeOutputIsCentredAndTheSameSizeNeverScrolls) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 1600, 1200);
    EXPECT_EQ(view.GetTotalSize(), (Size{1600, 1200}));
    // Centred means half of what does not fit: (1600 - 800) / 2 = 400 across and (1200 - 600) / 2
    // = 300 down.
    EXPECT_EQ(view.GetScrollPosition(), (Point{400, 300}));
    EXPECT_EQ(CViewBuffer::LastOutputSize(), (Size{1600, 1200}));
    Surface s = Pixels(view);
    // Window pixel (0, 0) shows output pixel (400, 300), and the far corner (799, 599) shows
    // (1199, 899), so the drawing follows the reported scroll position.
    EXPECT_EQ(s.Pixel(0, 0), Grey(StillValue(400, 300)));
    EXPECT_EQ(s.Pixel(799, 599), Grey(StillValue(1199, 899)));

    // The user scrolls; outputs of the same size leave the position alone.
    view.ScrollToPosition(Point{123, 45});
    driver_.DrainQueues();
    // Show replaces the frame and refreshes the document on each pass, so a view that centred
    // again on every new output would jump back to (400, 300).
    for (int i = 0; i < 3; ++i) {
        Show(view, 1600, 1200);
        EXPECT_EQ(view.GetScrollPosition(), (Point{123, 45}));
    }
    s = Pixels(view);
    // Window pixel plus scroll position gives the output pixel: 10 + 123 = 133 and 20 + 45 = 65.
    EXPECT_EQ(s.Pixel(10, 20), Grey(StillValue(133, 65)));
}

// Traced for x: scroll 150 puts image column 550 at the window centre. At twice the size that
// column is 1100, so the new scroll must be 1100 - 400 = 700. For y it is 2 * (70 + 300) - 300 =
// 440. Both lie within the new limits of 1200 and 800, so no clamping hides an error.
TEST_F(ViewTest, DoublingTheZoomKeepsThePointAtTheWindowCentre) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 1000, 700);
    // Scrolled vertically (and horizontally).
    view.ScrollToPosition(Point{150, 70});
    driver_.DrainQueues();
    const Point before = view.GetScrollPosition();
    // The largest position for a 1000 x 700 output in this window is (200, 100), so the request is
    // met in full. It also differs from the centred position (100, 50), which makes the view count
    // as scrolled.
    ASSERT_EQ(before, (Point{150, 70}));
    const Point centre{before.x + 400, before.y + 300};  // in image pixels

    SetZoomIn(view.GetDocument(), 200);
    driver_.DrainQueues();
    ASSERT_EQ(view.OutputSize(), (Size{2000, 1400}));
    const Point after = view.GetScrollPosition();
    EXPECT_EQ(after.x + 400, centre.x * 2);
    EXPECT_EQ(after.y + 300, centre.y * 2);
    // The pixel at the window centre shows the same image point.
    const Surface s = Pixels(view);
    // The window centre falls on output pixel (1100, 740), the first of the 2 x 2 block that image
    // pixel (550, 370) fills at this zoom.
    EXPECT_EQ(s.Pixel(400, 300), Grey(StillValue(centre.x, centre.y)));
}

// The counterpart of the doubling test: at position (0, 0) there is no scrolled place to keep.
// Keeping the window centre would give (400, 300) here, while centring gives (240, 180), so the
// expected value tells the two rules apart.
TEST_F(ViewTest, UnscrolledSizeChangeCentresTheOutput) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 640, 480);
    ASSERT_EQ(view.GetScrollPosition(), (Point{0, 0}));
    SetZoomIn(view.GetDocument(), 200);
    driver_.DrainQueues();
    ASSERT_EQ(view.OutputSize(), (Size{1280, 960}));
    EXPECT_EQ(view.GetScrollPosition(), (Point{(1280 - 800) / 2, (960 - 600) / 2}));
}

// A host's frame callback gets the output record and may change it; an
// output left without width or height is not drawn and keeps the scroll size.
std::uint32_t g_clearWidth = 0;
// The callback receives nothing but the output record, so the test passes its choice through these
// variables. They must be set before the callback is installed.
std::uint32_t g_clearHeight = 0;
// A flag of 0 leaves its dimension as the pipeline made it, so each case clears exactly one of the
// two.
void ClearingCallback(Orva_Frame* out) {
    if (g_clearWidth != 0) out->width = 0;
    if (g_clearHeight != 0) out->height = 0;
}

TEST_F(ViewTest, OutputWithoutPixelsIsNotDrawnAndKeepsTheScrollSize) {
    struct Case {
        const char* name;
        std::uint32_t clearWidth, clearHeight;
    };
    // Each case opens and destroys its own window, so the second does not start from the scroll
    // state or callback of the first.
    for (const Case& c : {Case{"width 0", 1, 0}, Case{"height 0", 0, 1}}) {
        SCOPED_TRACE(c.name);
        CFrameChildSnap* snap = Snap();
        ASSERT_NE(snap, nullptr);
        CViewBuffer& view = *snap->GetView();
        Show(view, 1600, 1200);
        // A position that is neither the origin nor the centre, so that a reset and a new centring
        // would both be noticed.
        view.ScrollToPosition(Point{10, 20});
        driver_.DrainQueues();
        const ScrollState before = Scroll(view);
        const std::uint64_t painted = view.PaintedFrames();
        g_clearWidth = c.clearWidth;
        g_clearHeight = c.clearHeight;
        view.GetDocument().SetFrameCallback(&ClearingCallback);
        // The size differs from the 1600 x 1200 shown before. Had this output been accepted, the
        // total size, the position and the last output size would all have changed.
        Show(view, 640, 480);
        view.Invalidate(true);
        driver_.DrainQueues();
        // The count was taken before the cleared output arrived; neither the refresh nor the
        // explicit repaint may add to it.
        EXPECT_EQ(view.PaintedFrames(), painted);
        EXPECT_EQ(view.GetTotalSize(), before.total);
        EXPECT_EQ(view.GetScrollPosition(), before.pos);
        EXPECT_EQ(CViewBuffer::LastOutputSize(), (Size{1600, 1200}));
        view.GetDocument().SetFrameCallback(nullptr);
        snap->DestroyWindow();
        driver_.DrainQueues();
    }
}

TEST_F(ViewTest, ColourOutputIsDrawnAsItsBlueGreenRedBytes) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    // A Bayer frame becomes 32-bit colour output.
    Show(view, 64, 32, 4);
    ASSERT_EQ(view.OutputSize(), (Size{64, 32}));
    Orva_Frame out{};
    ASSERT_TRUE(view.GetDocument().GetSnapshotFrame(&out));
    // The loop below steps four bytes per pixel, so the output format has to be settled before the
    // buffer is read.
    ASSERT_EQ(out.format, 11u);
    const auto* bgrx = static_cast<const std::uint8_t*>(out.pBuffer);
    const Surface s = Pixels(view);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Rows follow each other without padding, 64 * 4 = 256 bytes apart: pixel (3, 2)
            // starts at byte (2 * 64 + 3) * 4 = 524. Blue comes first, so red is p[2]; the fourth
            // byte is not compared.
            const std::uint8_t* p = bgrx + (static_cast<std::size_t>(y) * 64 + x) * 4;
            ASSERT_EQ(s.Pixel(x, y), RGB(p[2], p[1], p[0])) << x << "," << y;
        }
    }
    // The snapshot's buffer is read through p up to the last comparison, so the release has to
    // follow the loop.
    view.GetDocument().ReleaseSnapshotFrame();
}

// --- Selection ---------------------------------------------------------------

TEST_F(ViewTest, SmallClicksAndDragsLeaveNoSelection) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 640, 480);
    struct Case {
        const char* name;
        Point from, to;
    };
    // A drag needs at least 2 pixels in both directions to select. The long sides of 30 and 40
    // pixels show that one sufficient side is not enough, and the last case drags up and to the
    // left.
    const Case cases[] = {
        {"click", {50, 60}, {50, 60}},
        {"1 pixel across", {50, 60}, {51, 90}},
        {"1 pixel down", {50, 60}, {90, 61}},
        {"1 x 1 pixel", {50, 60}, {49, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plants a region first, so the empty region expected below proves that the drag cleared
        // it.
        view.GetDocument().SetRoi(DocRect{1, 2, 3, 4});
        ASSERT_TRUE(driver_.Drag(view.GetHwnd(), c.from, c.to));
        driver_.DrainQueues();
        Rect r;
        EXPECT_FALSE(view.GetSelection(&r));
        EXPECT_EQ(view.SelectionStart(), view.SelectionEnd());
        EXPECT_FALSE(view.IsDragging());
        EXPECT_EQ(view.GetDocument().GetRoi(), DocRect{});
    }
}

TEST_F(ViewTest, DragOutlinesTheSelectionWithARedDashedPen) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 640, 480);
    // Dragged from bottom right to top left: the selection must still come out with left below
    // right and top below bottom. The document holds the same area as origin and size, 300 - 100 =
    // 200 wide and 200 - 50 = 150 high.
    ASSERT_TRUE(driver_.Drag(view.GetHwnd(), {300, 200}, {100, 50}));
    driver_.DrainQueues();
    Rect r;
    ASSERT_TRUE(view.GetSelection(&r));
    EXPECT_EQ(r, (Rect{100, 50, 300, 200}));
    EXPECT_EQ(view.GetDocument().GetRoi(), (DocRect{100, 50, 200, 150}));

    view.Invalidate(true);
    driver_.DrainQueues();
    const Surface s = Pixels(view);
    const COLORREF red = RGB(255, 0, 0);
    // Along the top edge: dashes of red and gaps showing the image.
    int redRun = 0, gaps = 0;
    // Starts and stops 10 pixels short of the corners, so the vertical edges cannot add red pixels
    // to the count.
    for (int x = 110; x < 290; ++x) {
        if (s.Pixel(x, 50) == red) {
            ++redRun;
            EXPECT_EQ(s.Pixel(x, 51), red) << "2 pixels wide at " << x;
        } else {
            ++gaps;
            // The gaps must let the image through; a pen that filled them with a background colour
            // would fail here.
            EXPECT_EQ(s.Pixel(x, 50), Grey(StillValue(x, 50))) << x;
        }
    }
    EXPECT_GT(redRun, 0);
    EXPECT_GT(gaps, 0);
    // The left edge is dashed too, and the inside shows the image.
    int leftRed = 0;
    for (int y = 60; y < 190; ++y) leftRed += s.Pixel(100, y) == red ? 1 : 0;
    EXPECT_GT(leftRed, 0);
    // 130 rows are sampled, so fewer than 130 red pixels means that the edge has at least one gap.
    EXPECT_LT(leftRed, 130);
    EXPECT_EQ(s.Pixel(200, 120), Grey(StillValue(200, 120)));
}

TEST_F(ViewTest, DragMapsIntoTheCameraSessionsPendingRegion) {
    auto session = OpenCamera();
    ASSERT_TRUE(session);
    manager_->SetCurrentCamera(session->SessionId());
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 320, 240);
    SetZoomIn(view.GetDocument(), 200);
    driver_.DrainQueues();
    ASSERT_EQ(view.OutputSize(), (Size{640, 480}));
    view.GetDocument().AttachCamera(session->SessionId());
    // 2 x 2 drawn pixels are one frame pixel, rounded by the session.
    ASSERT_TRUE(driver_.Drag(view.GetHwnd(), {40, 20}, {120, 62}));
    driver_.DrainQueues();
    EXPECT_EQ(view.GetDocument().GetRoi(), (DocRect{40, 20, 80, 42}));
    // The document's region counts drawn pixels; at 200 percent each value is halved: 40, 20, 80,
    // 42 become 20, 10, 40, 21.
    EXPECT_EQ(view.GetDocument().MappedRoi(), (DocRect{20, 10, 40, 21}));
    const PendingRoi pending = session->Pending();
    EXPECT_EQ(pending.x, 20u);
    EXPECT_EQ(pending.y, 10u);
    EXPECT_EQ(pending.width, 40u);
    // The drag is 42 pixels high so that the mapped height is odd: the session turns 21 into 20,
    // while the document keeps 21.
    EXPECT_EQ(pending.height, 20u);

    // Exactly 2 x 2 pixels, the smallest drag that selects.
    ASSERT_TRUE(driver_.Drag(view.GetHwnd(), {40, 20}, {42, 22}));
    driver_.DrainQueues();
    EXPECT_TRUE(view.GetSelection(nullptr));
    EXPECT_EQ(view.GetDocument().GetRoi(), (DocRect{40, 20, 2, 2}));
    snap->DestroyWindow();
    driver_.DrainQueues();
    // TearDown closes session_ alone, so a session held in a local variable has to be closed by
    // the test, after the window whose document is attached to it.
    CloseCamera(session);
}

TEST_F(ViewTest, RegionFromTheDocumentShowsAtTheNextRepaint) {
    auto session = OpenCamera();
    ASSERT_TRUE(session);
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 640, 480);
    view.GetDocument().AttachCamera(session->SessionId());
    driver_.DrainQueues();
    // A host sets the region on the session; the session tells the document.
    session->SetPendingRoi(100, 80, 60, 40);
    // The test makes the session's call to the document itself.
    view.GetDocument().OnSettingsChanged(*session);
    driver_.DrainQueues();
    Rect r;
    ASSERT_TRUE(view.GetSelection(&r));
    // The output is neither zoomed nor scrolled, so frame pixels equal window pixels: right is 100
    // + 60 = 160 and bottom is 80 + 40 = 120.
    EXPECT_EQ(r, (Rect{100, 80, 160, 120}));
    const COLORREF red = RGB(255, 0, 0);
    const auto redOnTop = [&](const Surface& s) {
        int n = 0;
        for (int x = 100; x < 160; ++x) n += s.Pixel(x, 80) == red ? 1 : 0;
        return n;
    };
    // The view does not repaint for it by itself.
    EXPECT_EQ(redOnTop(Pixels(view)), 0);
    view.Invalidate(false);
    driver_.DrainQueues();
    EXPECT_GT(redOnTop(Pixels(view)), 0);
    snap->DestroyWindow();
    driver_.DrainQueues();
    CloseCamera(session);
}

// --- Activation, hooks and close ---------------------------------------------

TEST_F(ViewTest, RuntimeClassesNameTheirBases) {
    EXPECT_STREQ(ORVA_RUNTIME_CLASS(CViewBuffer)->name, "CViewBuffer");
    // Base links are compared by address, so each class must have a single runtime class object.
    EXPECT_EQ(ORVA_RUNTIME_CLASS(CViewBuffer)->base, ORVA_RUNTIME_CLASS(CViewScrollSelect));
    EXPECT_EQ(ORVA_RUNTIME_CLASS(CViewLive)->base, ORVA_RUNTIME_CLASS(CViewBuffer));
    EXPECT_EQ(ORVA_RUNTIME_CLASS(CViewScrollSelect)->base, ORVA_RUNTIME_CLASS(CScrollView));
    // CViewScrollSelect serves as a base and cannot be created by name.
    EXPECT_EQ(ORVA_RUNTIME_CLASS(CViewScrollSelect)->CreateObject(), nullptr);
    EXPECT_STREQ(ORVA_RUNTIME_CLASS(CFrameChildLive)->name, "CFrameChildLive");
    EXPECT_STREQ(ORVA_RUNTIME_CLASS(CFrameChildSnap)->name, "CFrameChildSnap");
}

TEST_F(ViewTest, ActivationMakesTheDocumentAndTheLiveSessionCurrent) {
    auto session = OpenCamera();
    ASSERT_TRUE(session);
    CFrameChildLive* live = OpenLiveWindow(*main_);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->GetView(), nullptr);
    EXPECT_EQ(live->GetWindowText(), "Preview");
    EXPECT_EQ(live->DocumentId(), live->GetView()->DocumentId());
    EXPECT_EQ(manager_->FindBuffer(live->DocumentId()), live->GetView()->DocumentPtr());
    live->GetView()->GetDocument().AttachCamera(session->SessionId());
    CFrameChildSnap* snap = OpenSnapWindow(*main_);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->GetWindowText(), "Snap");
    EXPECT_EQ(manager_->CurrentBufferId(), snap->DocumentId());
    // The live document is attached to a session, but the snapshot opened last is the active
    // window and brings no session with it.
    EXPECT_EQ(manager_->CurrentSessionId(), 0u);

    live->MDIActivate();
    driver_.DrainQueues();
    EXPECT_EQ(manager_->CurrentBufferId(), live->DocumentId());
    EXPECT_EQ(manager_->CurrentSessionId(), session->SessionId());

    // A snapshot never changes the current session.
    manager_->SetCurrentCamera(0);
    snap->MDIActivate();
    driver_.DrainQueues();
    EXPECT_EQ(manager_->CurrentBufferId(), snap->DocumentId());
    EXPECT_EQ(manager_->CurrentSessionId(), 0u);
    live->DestroyWindow();
    driver_.DrainQueues();
    CloseCamera(session);
}

TEST_F(ViewTest, DestroyingTheViewTellsTheMainWindowAndFreesTheDocument) {
    CFrameChildLive* live = OpenLiveWindow(*main_);
    ASSERT_NE(live, nullptr);
    // Handle and id are copied now because the frame and view must not be used through live once
    // the window has closed.
    const HWND view = live->GetView()->GetHwnd();
    const std::uint32_t docId = live->DocumentId();
    // A weak reference, since a shared one held here would keep the document alive and defeat the
    // last check.
    std::weak_ptr<CImageDoc> doc = live->GetView()->DocumentPtr();
    driver_.Log().Clear();
    live->SendMessage(WM_CLOSE);
    driver_.DrainQueues();
    EXPECT_FALSE(IsWindow(view));
    bool told = false;
    // Looks in the log, because draining the queues has already taken the message out of the main
    // window's queue. It carries the handle of the view, not of the child frame.
    for (const MSG& m : driver_.Log().PostedTo(mainHwnd_)) {
        if (m.message == WMA_CHILD_CLOSED) {
            EXPECT_EQ(static_cast<HWND>(m.wParam), view);
            EXPECT_EQ(m.lParam, 0);
            told = true;
        }
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(manager_->FindBuffer(docId), nullptr);
    EXPECT_TRUE(doc.expired());
}

TEST_F(ViewTest, DocumentHooksOnlyInvalidatePostOrBringToTop) {
    CFrameChildSnap* snap = Snap();
    ASSERT_NE(snap, nullptr);
    CViewBuffer& view = *snap->GetView();
    Show(view, 64, 64);
    driver_.Log().Clear();
    view.GetDocument().SetRoi(DocRect{4, 6, 10, 12});
    // The hooks as the document's worker calls them: from another thread.
    std::thread worker([&view] {
        view.GetDocument().OnRoiChanged();
        view.GetDocument().OnImageChanged();
        view.GetDocument().OnDocActivate();
    });
    // This thread handles no messages while it waits, so a hook that needed an answer from the GUI
    // thread would hang here.
    worker.join();
    bool posted = false;
    for (const MSG& m : driver_.Log().PostedTo(view.GetHwnd())) {
        posted = posted || m.message == WMA_SELECTION_CHANGED;
    }
    EXPECT_TRUE(posted);
    // Read before the queues are drained: the paint that the hooks asked for can run only when
    // this thread pumps.
    const std::uint64_t painted = view.PaintedFrames();
    driver_.DrainQueues();
    EXPECT_GT(view.PaintedFrames(), painted);
    Rect r;
    ASSERT_TRUE(view.GetSelection(&r));
    EXPECT_EQ(r, (Rect{4, 6, 14, 18}));
}

}  // namespace
}  // namespace orva::capture::testing

// The display settings sheet on image documents attached to the simulated
// 12-bit camera: values typed into the levels page's fields, marker drags,
// separate levels, the zoom list, gamma correction, default levels, and
// following the camera manager's current document.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/app_messages.h"
#include "capture/display/image_doc.h"
#include "capture/frames/disp_controls.h"
#include "capture/frames/tests/dialog_fixture.h"

namespace orva::capture::testing {
namespace {

using namespace ui;

// Opens the real sheet over a frame window, with a live document attached to a simulated 12-bit
// camera. Tests act through the driver and then read the result from the document's parameters,
// the controls or both. The still document stays null except in the test that switches documents.
class DisplaySheetTest : public DialogTest {
protected:
    // The current camera and the current document are set before the sheet is created, so its
    // pages find a document to show from the start.
    void SetUp() override {
        UseCameras({"model = 13"});
        session_ = OpenCamera();
        ASSERT_TRUE(session_);
        // The expected numbers in the tests rest on 12 bits: levels are stored on a 16-bit scale,
        // so a typed value is multiplied by 16.
        ASSERT_EQ(session_->BitDepth(), 12u);
        manager_->SetCurrentCamera(session_->SessionId());
        live_ = CImageDoc::Create();
        live_->AttachCamera(session_->SessionId());
        manager_->SetState(live_->Id());
        CreateParams p;
        p.text = "frame";
        ASSERT_TRUE(frame_.CreateEx(p));
        // A raw pointer because the sheet deletes itself together with its window. A test that
        // closes the sheet must set sheet_ to null, or TearDown would use a deleted object.
        sheet_ = new CDispControls("Display Settings", &frame_);
        ASSERT_TRUE(sheet_->Create(&frame_));
        driver_.DrainQueues();
    }
    void TearDown() override {
        // The sheet goes first, while the frame, the documents and the session it refers to still
        // exist; the camera is closed last.
        if (sheet_ != nullptr) sheet_->DestroyWindow();
        frame_.DestroyWindow();
        for (auto* doc : {&live_, &still_}) {
            if (*doc) (*doc)->Close();
            doc->reset();
        }
        if (session_) CloseCamera(session_);
    }

    HWND Basic() { return sheet_->Basic().GetHwnd(); }
    HWND Levels() {
        // The page is activated before its handle is asked for, and the queues are drained so that
        // the switch is complete when the caller starts clicking.
        if (sheet_->GetActiveIndex() != 1) {
            sheet_->SetActivePage(1);
            driver_.DrainQueues();
        }
        return sheet_->Levels().GetHwnd();
    }
    // Types text into a value field of the levels page through its dialog.
    void Enter(UINT field, const std::string& text) {
        const HWND page = Levels();
        // The answer is registered before the click because the click opens a modal dialog, and
        // nothing after it runs until that dialog has ended. The empty string matches the title of
        // the value-entry dialog.
        host_.OnDialog("", [this, text](HWND h) {
            Window::FromHandle(driver_.Item(h, kValueEntryEdit))->SetWindowText(text);
            PressModalButton(h, IDOK);
        });
        ASSERT_TRUE(driver_.Click(page, field));
        driver_.DrainQueues();
    }
    DisplayParams Params(CImageDoc& doc) {
        DisplayParams p;
        doc.GetPipelineParams(&p);
        return p;
    }
    // Reads the whole parameter set, edits it and writes it back, so fields the caller leaves
    // alone keep their values. Draining lets the pages take up the change before the test looks at
    // them.
    void Change(CImageDoc& doc, const std::function<void(DisplayParams&)>& change) {
        DisplayParams p = Params(doc);
        change(p);
        doc.SetPipelineParams(&p);
        driver_.DrainQueues();
    }

    std::shared_ptr<CCameraSession> session_;
    std::shared_ptr<CImageDoc> live_, still_;
    Window frame_;
    CDispControls* sheet_ = nullptr;
};

// Typed levels are multiplied by 16 and clamped to 0..65535, and shown again divided by 16. So
// 4095 is stored as 65520, while 5000 would be 80000, is stored as 65535 and reads back as 4095.
// Gamma is kept in thousandths with a minimum of 1: 1.25 becomes 1250, 0 becomes 1 and shows as
// 0.001, and 70 is cut to 65535, shown as 65.5.
TEST_F(DisplaySheetTest, FieldValuesAreScaledToTheFramesBitDepthAndClamped) {
    struct Case {
        const char* name;
        UINT field;
        const char* typed;
        std::uint16_t LevelChannel::*member;
        std::uint16_t stored;
        const char* shown;
    };
    const Case cases[] = {
        {"white 4095", kDispWhiteField, "4095", &LevelChannel::white, 65520, "4095"},
        {"white 5000", kDispWhiteField, "5000", &LevelChannel::white, 65535, "4095"},
        {"black 100000", kDispBlackField, "100000", &LevelChannel::black, 65535, "4095"},
        {"black -3", kDispBlackField, "-3", &LevelChannel::black, 0, "0"},
        {"white value 100", kDispWhiteValueField, "100", &LevelChannel::whiteValue, 1600, "100"},
        {"gamma 0", kDispGammaField, "0", &LevelChannel::gamma, 1, "0.001"},
        {"gamma 70", kDispGammaField, "70", &LevelChannel::gamma, 65535, "65.5"},
        {"gamma 1.25", kDispGammaField, "1.25", &LevelChannel::gamma, 1250, "1.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(c.field, c.typed);
        const DisplayParams p = Params(*live_);
        // Separate levels are off here, so one entry has to reach all three channels.
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(p.levels.channel[ch].*c.member, c.stored) << ch;
        EXPECT_EQ(driver_.Text(Levels(), c.field), c.shown);
    }
}

TEST_F(DisplaySheetTest, DraggingTheWhiteMarkerFullyRightStoresFullScale) {
    Change(*live_, [](DisplayParams& p) {
        for (LevelChannel& c : p.levels.channel) c.white = 0x8000;
    });
    const HWND page = Levels();
    CLevelsCtrl& levels = sheet_->Levels().LevelsControl();
    ASSERT_EQ(levels.White(), 128);
    levels.Invalidate();
    driver_.DrainQueues();
    const Rect client = levels.GetClientRect();
    // The control works in 8-bit levels, so 0x8000 is level 128. Its plot is inset by 10 pixels on
    // each side, which puts the marker halfway across; row 6 lies in the margin above the plot.
    // The drop point is 40 pixels beyond the right edge, so the position has to be clamped.
    const int x = 10 + ((128 * (client.Width() - 20)) >> 8);
    ASSERT_TRUE(driver_.Drag(levels.GetHwnd(), {x, 6}, {client.Width() + 40, 6}));
    driver_.DrainQueues();
    const DisplayParams p = Params(*live_);
    for (const LevelChannel& c : p.levels.channel) {
        // Level 255 must be stored as full scale, 65535, and not as 255 * 256 = 65280. Black and
        // gamma keep their defaults.
        EXPECT_EQ(c.white, 65535);
        EXPECT_EQ(c.black, 0);
        EXPECT_EQ(c.gamma, 1000);
    }
    EXPECT_EQ(driver_.Text(page, kDispWhiteField), "4095");
}

// The first entry is made with common levels and sets 100 * 16 = 1600 everywhere. After the switch
// to separate levels, the second entry may change blue alone, to 200 * 16 = 3200.
TEST_F(DisplaySheetTest, SeparateLevelsChangeOnlyTheChosenChannel) {
    Enter(kDispBlackField, "100");
    for (const LevelChannel& c : Params(*live_).levels.channel) EXPECT_EQ(c.black, 1600);
    const HWND page = Levels();
    EXPECT_FALSE(driver_.Read(page, kDispBlue).enabled);

    ASSERT_TRUE(driver_.Click(page, kDispSeparate));
    driver_.DrainQueues();
    EXPECT_EQ(Params(*live_).levels.separate, 1);
    EXPECT_TRUE(driver_.Read(page, kDispBlue).enabled);
    EXPECT_EQ(driver_.Read(page, kDispGreen).check, 1);  // the channel at construction
    ASSERT_TRUE(driver_.Click(page, kDispBlue));
    driver_.DrainQueues();
    // Channel numbers follow the button order green, red, blue, so blue is 2.
    EXPECT_EQ(sheet_->Levels().Channel(), 2);
    Enter(kDispBlackField, "200");
    const DisplayParams p = Params(*live_);
    EXPECT_EQ(p.levels.channel[0].black, 1600);
    EXPECT_EQ(p.levels.channel[1].black, 1600);
    EXPECT_EQ(p.levels.channel[2].black, 3200);
    EXPECT_EQ(driver_.Text(page, kDispBlackField), "200");
}

TEST_F(DisplaySheetTest, ZoomListHasSixItemsAndSelectsTheZoom) {
    struct Case {
        std::uint32_t in, out;
        const char* selected;
    };
    // The zoom is enlarge times reduce over 100. The item "12.5" carries the whole number 12, so a
    // reduction of 12 selects it. A reduction of 33 matches no item and falls back to "100".
    const Case cases[] = {
        {200, 100, "200"}, {100, 12, "12.5"}, {100, 25, "25"}, {100, 100, "100"}, {100, 33, "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Change(*live_, [&](DisplayParams& p) {
            p.enlarge.percent = c.in;
            p.reduce.percent = c.out;
        });
        const ControlSnapshot zoom = driver_.Read(Basic(), kDispZoom);
        EXPECT_EQ(zoom.items, (std::vector<std::string>{"12.5", "25", "50", "100", "200", "400"}));
        EXPECT_EQ(zoom.itemData, (std::vector<std::uintptr_t>{12, 25, 50, 100, 200, 400}));
        ASSERT_GE(zoom.curSel, 0);
        EXPECT_EQ(zoom.items[zoom.curSel], c.selected);
    }
    // Choosing an item writes its zoom.
    ASSERT_TRUE(driver_.Select(Basic(), kDispZoom, 2));
    driver_.DrainQueues();
    // A zoom below 100 goes into reduce and one above into enlarge, with the other put back to
    // 100. The second choice therefore also has to undo the 50 left by the first.
    EXPECT_EQ(Params(*live_).reduce.percent, 50u);
    EXPECT_EQ(Params(*live_).enlarge.percent, 100u);
    ASSERT_TRUE(driver_.Select(Basic(), kDispZoom, 5));
    driver_.DrainQueues();
    EXPECT_EQ(Params(*live_).reduce.percent, 100u);
    EXPECT_EQ(Params(*live_).enlarge.percent, 400u);
}

TEST_F(DisplaySheetTest, GammaCorrectionSetsAllChannelsAndTheLevelsPageShowsIt) {
    ASSERT_TRUE(driver_.Click(Basic(), kDispGamma));
    driver_.DrainQueues();
    // Gamma is in thousandths, so 700 is the 0.7 that the levels page shows after it is activated.
    for (const LevelChannel& c : Params(*live_).levels.channel) EXPECT_EQ(c.gamma, 700);
    EXPECT_EQ(driver_.Read(Basic(), kDispGamma).check, 1);
    EXPECT_EQ(driver_.Text(Levels(), kDispGammaField), "0.7");
}

// The rotation is held twice, in the document's levels and in the session's options. Both are
// checked after switching on and after switching off, so they cannot drift apart unnoticed.
TEST_F(DisplaySheetTest, RotationFollowsTheSessionSetting) {
    ASSERT_TRUE(driver_.Click(Basic(), kDispRotate));
    driver_.DrainQueues();
    EXPECT_EQ(Params(*live_).levels.rotate180, 1);
    EXPECT_TRUE(session_->Options().rotate180);
    EXPECT_EQ(driver_.Read(Basic(), kDispRotate).check, 1);
    ASSERT_TRUE(driver_.Click(Basic(), kDispRotate));
    driver_.DrainQueues();
    EXPECT_EQ(Params(*live_).levels.rotate180, 0);
    EXPECT_FALSE(session_->Options().rotate180);
}

TEST_F(DisplaySheetTest, DefaultLevelsAndDisplayDefaults) {
    DisplayParams defaults;
    // Taken before any change, as the reference for both buttons.
    live_->GetDisplayDefaults(&defaults);
    Change(*live_, [](DisplayParams& p) {
        p.enlarge.percent = 200;
        for (LevelChannel& c : p.levels.channel) {
            c.white = 0x8000;
            c.gamma = 700;
        }
        p.levels.separate = 1;
    });
    ASSERT_TRUE(driver_.Click(Levels(), kDispDefaultLevels));
    driver_.DrainQueues();
    DisplayParams p = Params(*live_);
    // Comparing the whole levels structure also covers the separate flag set above.
    EXPECT_EQ(p.levels, defaults.levels);
    EXPECT_EQ(p.enlarge.percent, 200u);  // the zoom is kept

    sheet_->SetActivePage(0);
    driver_.DrainQueues();
    ASSERT_TRUE(driver_.Click(Basic(), kDispDefaults));
    driver_.DrainQueues();
    // Display Defaults resets the zoom as well, so here the complete parameter set must match.
    EXPECT_EQ(Params(*live_), defaults);
}

TEST_F(DisplaySheetTest, PagesFollowTheCurrentDocumentAndItsHistograms) {
    still_ = CImageDoc::Create();
    // No camera is attached to this document. Its white level of 0x4000 is 16384 and shows
    // unscaled; at 12 bits it would read 1024.
    Change(*still_, [](DisplayParams& p) {
        for (LevelChannel& c : p.levels.channel) c.white = 0x4000;
    });
    const HWND page = Levels();
    EXPECT_EQ(sheet_->Levels().DocId(), live_->Id());
    EXPECT_FALSE(session_->DisplayListenersEmpty());  // the live document joined

    manager_->SetState(still_->Id());
    driver_.DrainQueues();
    EXPECT_EQ(sheet_->Levels().DocId(), still_->Id());
    // Without a frame the still document's levels are taken at 16 bits.
    EXPECT_EQ(driver_.Text(page, kDispWhiteField), "16384");
    EXPECT_TRUE(session_->DisplayListenersEmpty());  // it left with the page

    // Back to the live document while the camera streams: its histograms
    // reach the levels control through the session.
    session_->StartLive();
    manager_->SetState(live_->Id());
    driver_.DrainQueues();
    EXPECT_EQ(driver_.Text(page, kDispWhiteField), "4095");
    EXPECT_FALSE(session_->DisplayListenersEmpty());
    const CLevelsCtrl& levels = sheet_->Levels().LevelsControl();
    // Plot height without the two 10-pixel margins. An empty bin lies on the base line at h, so a
    // smaller height proves that counts have arrived.
    const int h = levels.GetClientRect().Height() - 20;
    bool counted = false;
    // Polls up to 3000 times with 10 ms pauses, about 30 seconds, since the first frame's arrival
    // is not tied to the test's own steps.
    for (int i = 0; i < 3000 && !counted; ++i) {
        for (std::int32_t height : levels.CurveHeights(1)) counted = counted || height < h;
        if (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(counted);
    session_->StopLive();
}

TEST_F(DisplaySheetTest, ClosingTellsTheFrameAndLeavesTheManager) {
    Levels();
    // The handle is saved because the sheet object is gone after WM_CLOSE, yet the posted message
    // is recognised by it.
    const HWND sheet = sheet_->GetHwnd();
    // Cleared so that the search below sees just what closing the sheet posts.
    driver_.Log().Clear();
    sheet_->SendMessage(WM_CLOSE);
    sheet_ = nullptr;  // deleted with its window
    driver_.DrainQueues();
    EXPECT_FALSE(IsWindow(sheet));
    bool told = false;
    for (const MSG& m : driver_.Log().PostedTo(frame_.GetHwnd()))
        told = told || (m.message == WMA_CHILD_CLOSED && static_cast<HWND>(m.wParam) == sheet);
    EXPECT_TRUE(told);
    EXPECT_TRUE(session_->DisplayListenersEmpty());
    manager_->SetState(0);  // no page is told any more
}

}  // namespace
}  // namespace orva::capture::testing

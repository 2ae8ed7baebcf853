// The main frames against the simulated camera through the real layer and
// child: the update rules of menus and buttons, the zoom ladders, live
// preview and its settings sheet, snapshots and multiple exposures, Open,
// Rotate 180, the sheet toggles, Select Camera, the plug-in frame under a
// host's window, and the Exit loop with the snapshots' close prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_session.h"
#include "capture/display/image_doc.h"
#include "capture/frames/child_frames.h"
#include "capture/frames/frame_commands.h"
#include "capture/frames/image_files.h"
#include "capture/frames/main_frames.h"
#include "capture/tests/runtime_fixture.h"
#include "common/testing/scoped_cwd.h"
#include "platform/sys/sync.h"
#include "platform/ui/constants.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messaging.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_thread.h"

namespace orva::capture::testing {
namespace {

using namespace std::chrono_literals;

// ---- Data ---------------------------------------------------------------------------------------

TEST(ZoomLadders, StepUpToFourHundredAndBackDown) {
    // A zoom is a pair of percentages, of which at most one differs from 100. Zooming in first
    // raises the zoom-out value to 100 and then raises the zoom-in value, and zooming out goes
    // back the same way.
    struct Case {
        const char* name;
        const ZoomLadder* ladder;
        std::uint32_t startOut;
        // (zoom-out, zoom-in) after each Zoom In, then after each Zoom Out.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> up, down;
    } cases[] = {
        {"main frame",
         &kMultiZoomLadder,
         12,
         {{25, 100}, {50, 100}, {100, 100}, {100, 200}, {100, 400}, {100, 400}},
         {{100, 200}, {100, 100}, {50, 100}, {25, 100}, {12, 100}, {12, 100}}},
        {"plug-in frame",
         &kSingleZoomLadder,
         12,
         {{50, 100}, {100, 100}, {100, 200}, {100, 400}, {100, 400}},
         {{100, 200}, {100, 100}, {50, 100}, {25, 100}, {25, 100}}},
    };
    for (const Case& c : cases) {
        DisplayParams params;
        // Just the zoom-out side is set. The first expected pairs rely on the zoom-in side of new
        // DisplayParams being 100.
        params.reduce.percent = c.startOut;
        // The repeated last pair shows that a step at the top of the ladder changes nothing. The
        // plug-in ladder goes from 12 straight to 50.
        for (const auto& [out, in] : c.up) {
            ZoomIn(*c.ladder, params);
            EXPECT_EQ(params.reduce.percent, out) << c.name << " in";
            EXPECT_EQ(params.enlarge.percent, in) << c.name << " in";
        }
        // This goes on from the 100 and 400 that the loop above reached. On the way down the
        // plug-in ladder stops at 25, so its starting value of 12 is not reached again.
        for (const auto& [out, in] : c.down) {
            ZoomOut(*c.ladder, params);
            EXPECT_EQ(params.reduce.percent, out) << c.name << " out";
            EXPECT_EQ(params.enlarge.percent, in) << c.name << " out";
        }
    }
}

TEST(CommandRules, EnableAndCheckByFrameAndFacts) {
    FrameFacts none;
    // The flags are set by position, so a new field in FrameFacts needs a look at this line.
    FrameFacts all{true, true, true, true, true, true, true};
    // Takes away one fact from the full set, which singles out the rule for Snap: the plug-in
    // frame needs the permission, while the main frame ignores it.
    FrameFacts noSnapshot = all;
    noSnapshot.snapshotAllowed = false;
    struct Case {
        ui::UINT id;
        bool single;
        FrameFacts facts;
        bool enabled;
        int checked;
    } cases[] = {
        {kCmdAbout, false, none, true, 0},          {kCmdAbout, true, all, false, 0},
        {kCmdLivePreview, false, none, false, 0},   {kCmdLivePreview, false, all, true, 1},
        {kCmdLivePreview, true, all, true, 1},      {kCmdSnap, false, noSnapshot, true, 0},
        {kCmdSnap, true, noSnapshot, false, 0},     {kCmdSnap, true, all, true, 0},
        {kCmdCameraSettings, true, all, true, 1},   {kCmdDisplaySettings, false, none, false, 0},
        {kCmdDisplaySettings, false, all, true, 1}, {kCmdRotate180, false, all, true, 1},
        {kCmdRotate180, true, all, false, 0},       {kCmdZoomOut, true, all, true, 0},
        {kCmdSelectCamera, false, none, true, 0},   {kCmdSumExposures, true, all, false, 0},
    };
    // About, Rotate 180 and Sum Exposures are disabled in the plug-in frame even with all the
    // facts true, so there the kind of frame decides and not the state.
    for (const Case& c : cases) {
        const CommandRule* rule = FindCommandRule(c.id);
        ASSERT_NE(rule, nullptr) << c.id;
        const CommandState state = EvaluateRule(*rule, c.single, c.facts);
        EXPECT_EQ(state.enabled, c.enabled) << c.id << (c.single ? " plug-in" : " main");
        EXPECT_EQ(state.checked, c.checked) << c.id << (c.single ? " plug-in" : " main");
    }
    // A command without a rule gives a null pointer, so callers must test the result before they
    // evaluate it.
    EXPECT_EQ(FindCommandRule(kCmdSaveAs), nullptr);
}

// ---- The main frame on the simulated camera ----------------------------------------------------

class FrameTest : public RuntimeTest {
protected:
    // Runs before the base class destructor, so the GUI thread can still answer. Without it, a
    // leftover snapshot could raise a close prompt that the test did not announce.
    ~FrameTest() override {
        // Unsaved snapshots left by a test close without a question.
        if (main_ != 0 && ui::IsWindow(main_)) {
            OnFrame([](CFrameMulti& frame) {
                // The child list mixes live and snapshot windows, and the cast picks out the ones
                // that have a save prompt.
                for (ui::CMDIChildWnd* child : frame.GetChildren())
                    if (auto* snap = dynamic_cast<CFrameChildSnap*>(child))
                        snap->SetAskToSave(false);
            });
        }
    }

    // The camera writes its stream starts and stops to a file in the test's own folder, where
    // StreamLog reads them back.
    void UseCamera() { UseCameras({"model = 13\nstream_log = " + dir_.File("stream.log")}); }
    // The stand-alone start: search, the GUI thread with its main frame, shown.
    ui::HWND Start(bool hostStart = false) {
        CTessmarWin& win = Win();
        // The flag is set before the GUI thread starts. With it, Live Preview does not open the
        // camera settings sheet, which many tests use to keep that sheet out of their way. The
        // tests call CameraSearch themselves before they come here.
        win.SetHostStart(hostStart ? 1 : 0);
        EXPECT_TRUE(win.StartGui());
        // StartGui returning true is not taken as proof that the thread is up, so the window is
        // looked up after this wait.
        EXPECT_TRUE(Eventually([&] { return win.IsGuiRunning(); }));
        win.ShowMaximised();
        // Stays 0 when no such window was created, and the tests check for that before they go on.
        main_ = FindTopLevel("Tessmar");
        return main_;
    }
    // The GUI thread's top-level window of this title (the search's
    // message boxes carry it too, on a thread of their own).
    ui::HWND FindTopLevel(const std::string& title) {
        // Searches the log of created windows, which keeps the title a window had at its creation.
        // A hit therefore does not prove that the window still exists.
        for (const ui::UiEvent& e : driver_->Log().Events()) {
            if (e.kind == ui::UiEventKind::Create && e.parent == 0 && e.text == title &&
                e.thread == Win().GetThreadId())
                return e.hwnd;
        }
        return 0;
    }
    // Runs fn on the thread that owns the frame and returns when it is done, so callers may
    // capture locals by reference. The cast holds for the main frame but not for the plug-in
    // frame, and main_ must be a live window.
    void OnFrame(const std::function<void(CFrameMulti&)>& fn) {
        ui::InvokeOnOwner(main_,
                          [&] { fn(*static_cast<CFrameMulti*>(ui::Window::FromHandle(main_))); });
    }
    // Waits until the GUI thread has handled what was posted before (a
    // modal loop that a command opened handles it too).
    void Sync() {
        // Written by the GUI thread and read by the test thread, hence atomic.
        std::atomic<bool> done{false};
        ASSERT_TRUE(ui::PostTask(Win().GetThreadId(), [&] { done = true; }));
        ASSERT_TRUE(Eventually([&] { return done.load(); }));
    }
    // The driver refuses a disabled command, and the test then fails here. Sync makes the
    // command's effects visible to the next line. This does not suit commands that end the GUI
    // thread, because Sync needs that thread to answer.
    void Run(ui::UINT id) {
        ASSERT_TRUE(driver_->Command(main_, id)) << id << " is disabled";
        Sync();
    }
    ui::MenuItemState Query(ui::UINT id) {
        ui::MenuItemState state;
        OnFrame([&](CFrameMulti& frame) { state = frame.QueryCommand(id); });
        return state;
    }
    // The child windows' titles, the active one first.
    std::vector<std::string> Children() {
        // Puts the active window in front and the rest after it in the frame's own order, so tests
        // can read the active title from the first element. The list is empty when there are no
        // children.
        std::vector<std::string> titles;
        OnFrame([&](CFrameMulti& frame) {
            if (ui::CMDIChildWnd* active = frame.MDIGetActive())
                titles.push_back(active->GetWindowText());
            for (ui::CMDIChildWnd* child : frame.GetChildren())
                if (child != frame.MDIGetActive()) titles.push_back(child->GetWindowText());
        });
        return titles;
    }
    std::vector<std::string> StreamLog() {
        std::vector<std::string> lines;
        // A missing log file yields an empty list, the same as a camera that was not started.
        std::ifstream in(dir_.File("stream.log"));
        // Keeps the first word of a line. Without a space, find returns npos and substr takes the
        // whole line.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.find(' ')));
        return lines;
    }
    std::shared_ptr<CImageDoc> CurrentDocument() {
        // The lookup goes through the current buffer's id. The shared pointer then keeps the
        // document alive while the test inspects it.
        return Win().Manager().FindBuffer(Win().Manager().CurrentBufferId());
    }
    ui::HWND CameraSheet() {
        // Read on the GUI thread, where the sheets are kept, and 0 when no camera sheet is open.
        ui::HWND sheet = 0;
        OnFrame([&](CFrameMulti& frame) { sheet = frame.Sheets().Camera(); });
        return sheet;
    }
    // Counts how often a window of this title was created, not how many are open. A sheet that is
    // closed and opened again counts twice.
    int SheetsTitled(const std::string& caption) {
        int count = 0;
        for (const ui::UiEvent& e : driver_->Log().Events())
            count += e.kind == ui::UiEventKind::Create && e.text == caption;
        return count;
    }

    // 0 means there is no frame to tidy up. A test that ends the GUI itself sets it back to 0, so
    // that the destructor does not reach for a window that is gone.
    ui::HWND main_ = 0;
};

// Without a camera or a document, the commands that need one are grey. Open, Exit, Select Camera
// and Sum Exposures stay enabled.
TEST_F(FrameTest, MenusFollowTheCurrentSessionAndDocument) {
    // No camera: the search finds none and says so.
    UseCameras({});
    // The expected answer is registered before the search, because the search itself puts up the
    // message box.
    host_.ExpectMessageBox("Tessmar", "No cameras were found", ui::IDOK);
    Win().CameraSearch();
    ASSERT_NE(Start(), 0u);
    const auto acquire = driver_->OpenMenu(main_, 1);
    ASSERT_EQ(acquire.size(), 7u);
    EXPECT_FALSE(acquire[0].enabled) << "Snap";
    EXPECT_FALSE(acquire[1].enabled) << "Live Preview";
    EXPECT_TRUE(acquire[2].separator);
    EXPECT_FALSE(acquire[3].enabled) << "Camera Settings";
    EXPECT_TRUE(acquire[4].enabled) << "Select Camera";
    EXPECT_TRUE(acquire[6].enabled) << "Sum Exposures";
    const auto view = driver_->OpenMenu(main_, 2);
    ASSERT_EQ(view.size(), 6u);
    EXPECT_FALSE(view[3].enabled) << "Display Settings";
    EXPECT_FALSE(view[4].enabled) << "Image Info";
    EXPECT_FALSE(view[5].enabled) << "Rotate 180";
    const auto file = driver_->OpenMenu(main_, 0);
    ASSERT_EQ(file.size(), 6u);
    EXPECT_TRUE(file[0].enabled) << "Open";
    EXPECT_FALSE(file[1].enabled) << "Close without a child";
    EXPECT_FALSE(file[3].enabled) << "Save As without a child";
    EXPECT_TRUE(file[5].enabled) << "Exit";
    // The rules also answer without a menu being opened, and zooming has no document to work on
    // here.
    EXPECT_EQ(Query(kCmdZoomIn).enabled, false);
}

// Follows one window through start, stop and start. Stopping ends the stream and clears the check
// mark but leaves the window, which the next start uses again.
TEST_F(FrameTest, LivePreviewTwiceStartsAndStopsTheSameWindowAndOpensTheSheetOnce) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(), 0u);
    EXPECT_TRUE(Query(kCmdLivePreview).enabled);
    EXPECT_EQ(Query(kCmdLivePreview).checked, 0);
    EXPECT_FALSE(Query(kCmdDisplaySettings).enabled);

    Run(kCmdLivePreview);
    const auto session = Win().CurrentSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->IsLive());
    EXPECT_EQ(Children(), std::vector<std::string>{"Preview"});
    // The handle is kept so that the second look can tell a reused window from a new one with the
    // same title.
    ui::HWND live = 0;
    OnFrame([&](CFrameMulti& frame) { live = frame.LiveFrame(); });
    EXPECT_NE(CameraSheet(), 0u);
    EXPECT_EQ(Query(kCmdLivePreview).checked, 1);
    EXPECT_EQ(Query(kCmdCameraSettings).checked, 1);
    EXPECT_TRUE(Query(kCmdDisplaySettings).enabled) << "the live document is current";
    EXPECT_TRUE(Query(kCmdRotate180).enabled);

    Run(kCmdLivePreview);
    EXPECT_FALSE(session->IsLive());
    ui::HWND again = 0;
    OnFrame([&](CFrameMulti& frame) { again = frame.LiveFrame(); });
    EXPECT_EQ(again, live);
    EXPECT_EQ(Query(kCmdLivePreview).checked, 0);

    Run(kCmdLivePreview);
    EXPECT_TRUE(session->IsLive());
    // One creation in the whole log proves that the third command left the open sheet alone.
    EXPECT_EQ(SheetsTitled("Camera Settings"), 1) << "the open sheet is not opened again";
    EXPECT_EQ(Children().size(), 1u);
    // The camera's own log confirms that the toggles reached the device and did not merely change
    // the session's flag.
    EXPECT_EQ(StreamLog(), (std::vector<std::string>{"start", "stop", "start"}));
}

TEST_F(FrameTest, WithTheHostStartFlagLivePreviewOpensNoSheet) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdLivePreview);
    EXPECT_TRUE(Win().CurrentSession()->IsLive());
    // The first check says that no sheet is open now, the second that none was opened and closed
    // again in between.
    EXPECT_EQ(CameraSheet(), 0u);
    EXPECT_EQ(SheetsTitled("Camera Settings"), 0);
}

TEST_F(FrameTest, ClosingTheLiveWindowStopsStreaming) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdLivePreview);
    ui::HWND live = 0;
    OnFrame([&](CFrameMulti& frame) { live = frame.LiveFrame(); });
    ASSERT_NE(live, 0u);
    // The message is posted, as a user's click would be, so the close runs on the GUI thread and
    // the test has to wait for it.
    ui::PostMessage(live, ui::WM_CLOSE, 0, 0);
    Sync();
    Sync();  // the view's notice comes after the close
    EXPECT_FALSE(Win().CurrentSession()->IsLive());
    EXPECT_EQ(StreamLog(), (std::vector<std::string>{"start", "stop"}));
    // The frame must forget both handles. Otherwise the next Live Preview would act on a destroyed
    // window.
    OnFrame([&](CFrameMulti& frame) {
        EXPECT_EQ(frame.LiveFrame(), 0u);
        EXPECT_EQ(frame.LiveView(), 0u);
    });
    EXPECT_TRUE(Children().empty());
}

TEST_F(FrameTest, SnapshotsAreNumberedAndTheLiveWindowStaysActive) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdLivePreview);
    Run(kCmdSnap);
    Run(kCmdSnap);
    ASSERT_TRUE(Eventually([&] { return Children().size() == 3; }));
    std::vector<std::string> children = Children();
    // The number of windows is settled above, but the preview may regain the front a little later,
    // so the order gets a wait of its own. The size check must come first: is_permutation reads as
    // many elements from the two-item list as the first range holds.
    EXPECT_TRUE(Eventually([&] {
        children = Children();
        return children.size() == 3 && children[0] == "Preview" &&
               std::is_permutation(children.begin() + 1, children.end(),
                                   std::vector<std::string>{"Snap 1", "Snap 2"}.begin());
    })) << ::testing::PrintToString(children);
    EXPECT_TRUE(Win().CurrentSession()->IsLive());
    // The counter holds the next number to give out, so it stands at 3 after Snap 1 and Snap 2.
    OnFrame([&](CFrameMulti& frame) { EXPECT_EQ(frame.SnapCounter(), 3u); });
}

TEST_F(FrameTest, ACancelledSumUsesUpItsNumberAndClosesWithoutAQuestion) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    // The handler must be in place before the command, since it is what answers the modal dialog
    // while the command is still running.
    host_.OnDialog("Summing Snap", [](ui::HWND sheet) {
        static_cast<ui::CPropertySheet*>(ui::Window::FromHandle(sheet))->PressButton(ui::IDCANCEL);
    });
    ASSERT_TRUE(driver_->Command(main_, kCmdSumExposures));
    // Polls the counter to learn when the command has finished. Going from 1 to 2 shows that the
    // cancelled sum has used up its number.
    ASSERT_TRUE(Eventually([&] {
        std::uint32_t counter = 0;
        OnFrame([&](CFrameMulti& frame) { counter = frame.MultiCounter(); });
        return counter == 2;
    }));
    Sync();
    EXPECT_TRUE(Children().empty());
    // Looks through the windows that were shown, because the prompt must be absent and not merely
    // answered.
    for (const ui::ModalWindowInfo& seen : host_.Seen())
        EXPECT_NE(seen.kind, ui::ModalKind::MessageBox) << seen.text;
}

TEST_F(FrameTest, OpenLoadsTheChosenFileWhereverTheProcessRuns) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    // A small mono image written by the image-file writer, in a folder of its own.
    std::vector<std::uint8_t> pixels(8 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    Orva_Frame frame{};
    frame.pBuffer = pixels.data();
    frame.bufferSize = frame.size = static_cast<std::uint32_t>(pixels.size());
    frame.format = 2;
    frame.width = 8;
    frame.height = 4;
    frame.bitDepth = 8;
    const std::string folder = dir_.File("images");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/beads.tif";
    {
        // The inner scope ends the writer's life before the file is opened through the dialog.
        CTiffWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.Write(frame, false));
    }
    // The process runs elsewhere: the file is found by its full path.
    const std::string elsewhere = dir_.File("elsewhere");
    std::filesystem::create_directory(elsewhere);
    orva::testing::ScopedCwd cwd(elsewhere);
    // The path is copied into the handler, which runs later, when the dialog opens. The full path
    // must work although the current directory is another one.
    host_.ExpectFileDialog("Open", [path](ui::HWND dialog) { ui::AnswerFileDialog(dialog, path); });
    Run(kCmdOpen);
    // The window title gives the kind of file and its name without the folder or the extension.
    ASSERT_TRUE(Eventually([&] { return Children() == std::vector<std::string>{"TIFF: beads"}; }));
    const auto document = CurrentDocument();
    ASSERT_TRUE(document);
    Orva_Frame loaded{};
    // A successful GetSnapshotFrame is paired with ReleaseSnapshotFrame below, after the last use
    // of the loaded record.
    ASSERT_TRUE(document->GetSnapshotFrame(&loaded));
    EXPECT_EQ(loaded.width, 8u);
    EXPECT_EQ(loaded.height, 4u);
    document->ReleaseSnapshotFrame();
    // Opening a file must leave the current directory of the process alone.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(elsewhere));
}

TEST_F(FrameTest, Rotate180TogglesTheDocumentAndTheSessionSetting) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdLivePreview);
    const auto session = Win().CurrentSession();
    // The first pass turns the rotation on and the second turns it off. Each pass compares the
    // document, the session setting and the check mark, which have to agree.
    for (const bool rotated : {true, false}) {
        Run(kCmdRotate180);
        DisplayParams params;
        CurrentDocument()->GetPipelineParams(&params);
        EXPECT_EQ(params.levels.rotate180 != 0, rotated);
        EXPECT_EQ(session->Options().rotate180, rotated);
        EXPECT_EQ(Query(kCmdRotate180).checked, rotated ? 1 : 0);
    }
    // A new live document starts with the session's orientation.
    session->Options().rotate180 = true;
    // The old live window must go first, since Live Preview would otherwise reuse it together with
    // its unrotated document.
    ui::HWND live = 0;
    OnFrame([&](CFrameMulti& frame) { live = frame.LiveFrame(); });
    ui::PostMessage(live, ui::WM_CLOSE, 0, 0);
    Sync();
    Sync();
    Run(kCmdLivePreview);
    DisplayParams params;
    CurrentDocument()->GetPipelineParams(&params);
    // The option was changed in the session alone, so this value can come just from the new
    // document being set up from the session.
    EXPECT_EQ(params.levels.rotate180, 1);
}

TEST_F(FrameTest, SheetTogglesFollowTheirCheckMarks) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdLivePreview);
    struct Case {
        ui::UINT id;
        const char* caption;
    } cases[] = {{kCmdDisplaySettings, "Display Settings"},
                 {kCmdCameraSettings, "Camera Settings"}};
    for (const Case& c : cases) {
        // Both sheets start closed, because the host start flag kept Live Preview from opening the
        // camera sheet.
        EXPECT_EQ(Query(c.id).checked, 0) << c.caption;
        Run(c.id);
        EXPECT_EQ(Query(c.id).checked, 1) << c.caption;
        EXPECT_EQ(SheetsTitled(c.caption), 1);
        // The same command closes the sheet again, and the mark must go at once, without waiting
        // for the sheet's own notice.
        Run(c.id);
        EXPECT_EQ(Query(c.id).checked, 0) << c.caption;
        Sync();
        // The sheet's own close notice for a forgotten sheet changes nothing.
        EXPECT_EQ(Query(c.id).checked, 0) << c.caption;
    }
}

TEST_F(FrameTest, SelectCameraClosesTheSheetAndTheLiveWindowThenSearches) {
    UseCamera();
    Win().CameraSearch();
    // Started without the host flag, so that Live Preview opens the camera sheet that this test
    // needs to see closed.
    ASSERT_NE(Start(), 0u);
    Run(kCmdLivePreview);
    // The shared pointer keeps the old session readable after the frame has let go of it, which
    // the IsClosed check below needs.
    const auto before = Win().CurrentSession();
    ASSERT_TRUE(before);
    ASSERT_NE(CameraSheet(), 0u);
    Run(kCmdSelectCamera);
    EXPECT_EQ(CameraSheet(), 0u);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(before->IsClosed());
    const auto after = Win().CurrentSession();
    ASSERT_TRUE(after);
    // The search may find the same simulated camera again, so the session ids tell whether a new
    // session was made.
    EXPECT_NE(after->SessionId(), before->SessionId());
    EXPECT_FALSE(after->IsLive());
    const auto log = StreamLog();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "stop");
}

TEST_F(FrameTest, ExitAsksForEveryUnsavedSnapshotTheActiveOneFirst) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    for (int i = 1; i <= 3; ++i) {
        Run(kCmdSnap);
        // Waiting for each snapshot to become the active window before taking the next fixes the
        // order as Snap 3, Snap 2, Snap 1.
        ASSERT_TRUE(Eventually([&] { return Children().front() == "Snap " + std::to_string(i); }));
    }
    const std::vector<std::string> order = Children();
    ASSERT_EQ(order.front(), "Snap 3");
    for (const std::string& title : order)
        host_.ExpectMessageBox("", "Save \"" + title + "\"?", ui::IDNO);
    // Posted directly and not through Run, whose Sync would wait for an answer from a thread that
    // is about to end.
    ui::PostMessage(main_, ui::WM_COMMAND, kCmdExit, 0);
    Win().WaitForGuiEnd();
    std::vector<std::string> asked;
    for (const ui::ModalWindowInfo& seen : host_.Seen())
        if (seen.kind == ui::ModalKind::MessageBox) asked.push_back(seen.text);
    // Spelled out and not compared with order, so the test also pins the sequence from the newest
    // snapshot to the oldest.
    EXPECT_EQ(asked, (std::vector<std::string>{"Save \"Snap 3\"?", "Save \"Snap 2\"?",
                                               "Save \"Snap 1\"?"}));
    EXPECT_FALSE(Win().IsGuiRunning());
    main_ = 0;
}

TEST_F(FrameTest, YesThenACancelledSaveKeepsTheWindowAndTheFrameOpen) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    Run(kCmdSnap);
    ASSERT_TRUE(Eventually([&] { return Children() == std::vector<std::string>{"Snap 1"}; }));
    host_.ExpectMessageBox("", "Save \"Snap 1\"?", ui::IDYES);
    host_.ExpectFileDialog("Save As",
                           [](ui::HWND dialog) { ui::PressModalButton(dialog, ui::IDCANCEL); });
    // Run works for Exit here because the cancelled Save As dialog stops the closing and the GUI
    // thread lives on to answer Sync.
    Run(kCmdExit);
    Sync();
    // The snapshot is still unsaved at this point. main_ therefore stays set, and the fixture's
    // destructor turns the question off before the frame is closed.
    EXPECT_EQ(Children(), std::vector<std::string>{"Snap 1"});
    EXPECT_TRUE(Win().IsGuiRunning());
    EXPECT_TRUE(ui::IsWindow(main_));
}

TEST_F(FrameTest, ClosingTheFrameWhileASnapRunsEndsTheApplicationCleanly) {
    UseCamera();
    Win().CameraSearch();
    ASSERT_NE(Start(true), 0u);
    // The close comes while the progress dialog runs: the new window is
    // asked about, the frame goes, and the snap command finds it gone.
    const ui::HWND main = main_;
    host_.OnDialog("Snap", [main](ui::HWND) { ui::PostMessage(main, ui::WM_CLOSE, 0, 0); });
    // The prompt names the window "Snap" without a number, because the close arrives before the
    // command has given it one.
    host_.ExpectMessageBox("", "Save \"Snap\"?", ui::IDNO);
    // Sent without Run, since the GUI thread ends during this command and a Sync might find nobody
    // to answer.
    ASSERT_TRUE(driver_->Command(main_, kCmdSnap));
    Win().WaitForGuiEnd();
    EXPECT_FALSE(Win().IsGuiRunning());
    main_ = 0;
}

// ---- The plug-in frame
// ---------------------------------------------------------------------------

// A host program's window on a thread of the host's own.
class HostThread : public ui::UiThread {
public:
    // The object lives on the test's stack and is used again by Wait after the thread has ended,
    // so the thread must not delete it.
    HostThread() { SetAutoDelete(false); }
    bool InitInstance() override {
        // The window is made on the heap and deletes itself in PostNcDestroy, so nobody else may
        // delete it once it has been created.
        auto* window = new HostWindow;
        ui::CreateParams params;
        params.text = "Host";
        params.style = ui::WS_OVERLAPPED | ui::WS_CAPTION;
        params.rect = ui::Rect{0, 0, 800, 600};
        if (!window->CreateEx(params)) return false;
        SetMainWnd(window);
        // Stored last, after the window exists and has been made the main window. The test thread
        // polls this value and may use the handle as soon as it is not 0.
        hwnd = window->GetHwnd();
        return true;
    }
    std::atomic<ui::HWND> hwnd{0};

private:
    class HostWindow : public ui::Window {
        void PostNcDestroy() override { delete this; }
    };
};

// The parameter says whether the host allows snapshots.
class PluginFrameTest : public FrameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PluginFrameTest, StartsLivePreviewByItselfAndSnapsOnlyWhenAllowed) {
    const bool allowed = GetParam();
    UseCamera();
    HostThread host;
    ASSERT_TRUE(host.CreateThread());
    ASSERT_TRUE(Eventually([&] { return host.hwnd.load() != 0; }));
    CTessmarWin& win = Win();
    ASSERT_TRUE(win.StartPluginGui(host.hwnd.load(), allowed ? 1 : 0));
    // No command has been sent up to here, so the plug-in frame must have started the stream by
    // itself.
    ASSERT_TRUE(Eventually([&] { return win.CurrentSession() && win.CurrentSession()->IsLive(); }));
    // Looks the frame up by the title it was created with, which has changed by the time of the
    // check below. FindTopLevel would not do, as it wants a window without a parent. main_ stays
    // 0, so the fixture's destructor does not treat this frame as a CFrameMulti.
    const ui::HWND frame = [&] {
        for (const ui::UiEvent& e : driver_->Log().Events())
            if (e.kind == ui::UiEventKind::Create && e.thread == win.GetThreadId() &&
                e.text == "Tessmar")
                return e.hwnd;
        return ui::HWND{0};
    }();
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(ui::GetWindowTextOf(frame), "Tessmar Plug-In");
    // OnFrame is no use here because it casts to the main frame's class, so the call goes to the
    // owner thread directly.
    ui::InvokeOnOwner(frame, [&] {
        auto* single = static_cast<CFrameSingleLive*>(ui::Window::FromHandle(frame));
        EXPECT_EQ(single->QueryCommand(kCmdSnap).enabled, allowed);
        EXPECT_TRUE(single->QueryCommand(kCmdLivePreview).enabled);
        EXPECT_EQ(single->QueryCommand(kCmdLivePreview).checked, 1);
        EXPECT_FALSE(single->QueryCommand(kCmdOpen).enabled) << "no handler in this frame";
        EXPECT_FALSE(single->QueryCommand(kCmdRotate180).enabled);
        EXPECT_NE(single->Sheets().Camera(), 0u) << "the plug-in's live preview opens the sheet";
    });
    // The plug-in's GUI ends before the host window is closed, since its frame was started under
    // that window.
    win.EndPluginGui();
    EXPECT_FALSE(win.IsGuiRunning());
    ui::PostMessage(host.hwnd.load(), ui::WM_CLOSE, 0, 0);
    // Waits for the host thread to finish before the HostThread object goes out of scope.
    host.Wait();
}

// Runs the test with false and true and names the two runs in words, which makes a failing run
// easy to recognise.
INSTANTIATE_TEST_SUITE_P(SnapshotFlag, PluginFrameTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Allowed" : "NotAllowed"; });

}  // namespace
}  // namespace orva::capture::testing

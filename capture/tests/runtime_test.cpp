// The capture library's runtime against simulated cameras through the real
// layer and child: the GUI thread's block protocol and error reports, the
// camera search with its chooser and countdown, and snapshots through the
// progress dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "capture/auto_expose_dlg.h"
#include "capture/blockable_thread.h"
#include "capture/camera_error_text.h"
#include "capture/camera_session.h"
#include "capture/display/image_doc.h"
#include "capture/frames/select_camera_dlg.h"
#include "capture/snap_multi_win.h"
#include "capture/snapshot.h"
#include "capture/tests/runtime_fixture.h"
#include "capture/tests/table_cameras.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/priority.h"
#include "platform/sys/sync.h"
#include "platform/ui/constants.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messaging.h"
#include "platform/ui/property_sheet.h"

namespace orva::capture::testing {
namespace {

using namespace std::chrono_literals;

// The kind is decided before the code: 28 has a text of its own under kind 3, while kind 5 with
// the same 28 gives the unknown error. Code 7 stands for camera codes without a special text,
// which get the general one with the number filled in.
TEST(CameraErrorTexts, ByKindAndCode) {
    struct Case {
        std::uint32_t kind, code;
        const char* starts;
        const char* contains;
    } cases[] = {
        {3, 14, "Error Communicating with Camera (Error code 14)\n\n", "Power Management)."},
        {3, 28, "Camera Unplugged or Not Present (Error code 28)\n\n", "1394 or Aux (if present)."},
        {3, 30, "Insufficient Bandwidth Available for Camera (Error code 30)\n\n",
         "Increase Horizontal Binning."},
        {3, 31, "Software Upgrade Needed (Error code 31)\n\n",
         "Please visit www.corvanta.com to obtain the latest software."},
        {3, 7, "An error occurred when talking to the camera.\n(Error code 7)\n\n",
         "then start Tessmar again."},
        {4, 0, "Error: Out of memory.", ""},
        {5, 28, "An unknown error occurred.", ""},
    };
    for (const Case& c : cases) {
        const std::string text = CameraErrorText(c.kind, c.code);
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not search the rest of the text.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.kind << "/" << c.code << ": " << text;
        EXPECT_NE(text.find(c.contains), std::string::npos) << c.kind << "/" << c.code;
    }
}

// Host calls bracket their work with Block and Unblock. With no GUI thread there is nobody to
// park, so Block must refuse at once instead of waiting, and an Unblock after that refusal must do
// no harm.
TEST_F(RuntimeTest, BlockWithoutAGuiThreadReturnsFalseAtOnce) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    EXPECT_FALSE(win.Block());
    win.Unblock();
    EXPECT_EQ(win.WaitForEvent(), 0);
}

// The GUI thread sits in the nested message loop of a dialog when the host calls. If only its main
// loop answered block requests, GetParam would wait until somebody closed the box.
TEST_F(RuntimeTest, AHostCallParksTheGuiThreadInsideAModalDialog) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    ASSERT_TRUE(win.CurrentSession());
    ASSERT_TRUE(win.StartGui());
    ASSERT_TRUE(Eventually([&] { return win.IsRunning(); }));
    // This expectation leaves the box open for the test to answer, so the host call below is
    // certain to fall inside the modal loop.
    host_.ExpectMessageBoxLater("Busy", "");
    ui::PostTask(win.GetThreadId(), [] { ui::MessageBox(0, "working", "Busy", ui::MB_OK); });
    const ui::HWND box = host_.WaitForModal("Busy");
    ASSERT_NE(box, 0u);
    std::uint32_t gain = 0;
    EXPECT_TRUE(win.GetParam(cvprmGain, &gain));
    // The wake-up went to the thread, and the dialog is still there to answer.
    bool woken = false;
    // A posted event with window 0 was addressed to the thread itself. That is the form looked for
    // here, since a wake-up sent to a window would not prove that the thread's queue was used.
    for (const ui::UiEvent& e : driver_->Log().Events())
        woken |= e.kind == ui::UiEventKind::Posted && e.hwnd == 0 && e.message == kWmaBlockWake;
    EXPECT_TRUE(woken);
    EXPECT_TRUE(ui::IsWindow(box));
    EXPECT_TRUE(ui::PressModalButton(box, ui::IDOK));
    EXPECT_EQ(sys::ProcessPriorityClass(), sys::PriorityClass::High);
}

// Block normally waits for the GUI thread to park. Called on that very thread it would wait for
// itself for ever, and answered would stay false until Eventually gives up.
TEST_F(RuntimeTest, AHostCallOnTheGuiThreadItselfDoesNotWaitForItself) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    ASSERT_TRUE(win.StartGui());
    ASSERT_TRUE(Eventually([&] { return win.IsRunning(); }));
    std::atomic<bool> answered{false};
    // As a host frame callback on the GUI thread calling an export would.
    ui::PostTask(win.GetThreadId(), [&] {
        std::uint32_t gain = 0;
        answered = win.GetParam(cvprmGain, &gain);
    });
    EXPECT_TRUE(Eventually([&] { return answered.load(); }));
}

// The two corners may come in either order. For (100, 80) and (20, 40) the origin is the smaller
// of each pair, (20, 40), and the size is the difference, 80 x 40. The third case has origin (5,
// 5) and size 0 x 4; the session then rounds the odd 5 up to 6. A width of zero is kept as it is.
TEST_F(RuntimeTest, SetSelectionTakesTheSmallerCornerAsTheOrigin) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    struct Case {
        int x1, y1, x2, y2;
        PendingRoi roi;
    } cases[] = {{100, 80, 20, 40, {20, 40, 80, 40}},
                 {20, 40, 100, 80, {20, 40, 80, 40}},
                 {5, 5, 5, 9, {6, 6, 0, 4}}};  // the session keeps even values
    for (const Case& c : cases) {
        win.SetSelection(c.x1, c.y1, c.x2, c.y2);
        const PendingRoi& p = session->Pending();
        EXPECT_EQ(p.x, c.roi.x);
        EXPECT_EQ(p.y, c.roi.y);
        EXPECT_EQ(p.width, c.roi.width);
        EXPECT_EQ(p.height, c.roi.height);
    }
}

// Both reports are made for the same session, and the first one handled closes it. The second must
// still bring up its box even though its session is closed by then, so two boxes are expected.
TEST_F(RuntimeTest, ErrorsPostedForASessionCloseItAndShowTheirBoxEachTime) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    ASSERT_TRUE(win.StartGui());
    ASSERT_TRUE(Eventually([&] { return win.IsRunning(); }));
    host_.ExpectMessageBox("Tessmar", "Camera Unplugged or Not Present (Error code 28)", ui::IDOK);
    host_.ExpectMessageBox("Tessmar", "Camera Unplugged or Not Present (Error code 28)", ui::IDOK);
    // Two failed frames reported from streaming threads before the close.
    std::thread a([&] { session->ReportError(3, cverrCameraUnplugged); });
    std::thread b([&] { session->ReportError(3, cverrCameraUnplugged); });
    a.join();
    b.join();
    ASSERT_TRUE(Eventually([&] { return host_.Seen().size() == 2; }));
    // Nothing is polled here: once the second box has been seen, the session must already be
    // closed and no longer current.
    EXPECT_FALSE(win.CurrentSession());
    EXPECT_TRUE(session->IsClosed());
}

TEST_F(RuntimeTest, UnpluggingDuringLivePreviewClosesTheSessionAndTellsTheUser) {
    UseCameras({"model = 13\nfault = unplug 3"});
    CTessmarWin& win = Win();
    const std::string text = "Camera Unplugged or Not Present (Error code 28)";
    // The failed frame is reported once; the close ends the stream's reports.
    host_.ExpectMessageBox("Tessmar", text, ui::IDOK);
    ASSERT_TRUE(win.StartPluginGui(0, 1));
    ASSERT_TRUE(Eventually([&] { return host_.Seen().size() == 1; }));
    // The box and the loss of the current session are waited for separately, so the test does not
    // depend on which of them comes first.
    ASSERT_TRUE(Eventually([&] { return !win.CurrentSession(); }));
    EXPECT_FALSE(win.CurrentSession());
    // The live buffer goes with its session, which leaves the manager's current id at 0.
    EXPECT_EQ(win.Manager().CurrentBufferId(), 0u);
}

TEST_F(RuntimeTest, AnErrorWithoutAGuiThreadIsDropped) {
    // Win() makes the object, but StartGui is not called, so there is no thread whose queue could
    // take the error.
    UseCameras({"model = 13"});
    // Nothing is shown and nothing leaks (the sanitizer build checks).
    Win().PostCameraError(1, 3, 28);
    EXPECT_TRUE(host_.Seen().empty());
}

TEST_F(RuntimeTest, SearchOpensTheOnlyFreeCameraWithoutADialog) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    EXPECT_FALSE(win.Searched());
    win.CameraSearch();
    EXPECT_TRUE(win.Searched());
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->SessionId(), win.Manager().CurrentSessionId());
    EXPECT_TRUE(host_.Seen().empty());
}

// The cameras are described with the Vantrel first, yet the chooser must list the Sabrel first, so
// the list does not follow the order of description. The user's choice of the second row then has
// to open the Vantrel.
TEST_F(RuntimeTest, SearchWithTwoCamerasLetsTheUserChoose) {
    UseCameras({"preset = Vantrel", "preset = SabrelB"});
    Orva_CamListItem items[4] = {};
    // The count goes both ways: it holds the room in items, 4, before the call and the number of
    // cameras found, 2, after it.
    std::uint32_t count = 4;
    std::vector<std::string> lines;
    std::uint32_t chosenId = 0;
    host_.OnDialog("Select Camera", [&](ui::HWND dialog) {
        auto* chooser = static_cast<CSelectCameraDlg*>(ui::Window::FromHandle(dialog));
        auto* list = static_cast<ui::ListBox*>(chooser->GetDlgItem(kIdcCameraList));
        for (int i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetText(i));
        list->SetCurSel(1);
        // The row shows the unique id, but its item data holds the camera id, which is a different
        // field of the list item. The check on chosenId below makes sure the two are not mixed up.
        chosenId = static_cast<std::uint32_t>(list->GetItemData(1));
        chooser->OnOK();
    });
    // The thread object loads the Orva driver, so it has to exist before the test calls
    // Orva_ListCameras itself.
    CTessmarWin& win = Win();
    ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    ASSERT_EQ(count, 2u);
    win.CameraSearch();
    ASSERT_EQ(lines.size(), 2u);
    // A type that is not in the list gives a zeroed item, so a missing camera shows up as a failed
    // comparison below.
    const auto idOf = [&](std::uint32_t type) {
        for (const auto& item : items)
            if (item.cameraType == type) return item;
        return Orva_CamListItem{};
    };
    EXPECT_EQ(lines[0], "Sabrel (ID " + std::to_string(idOf(7).uniqueId) + ")");
    EXPECT_EQ(lines[1], "Vantrel (ID " + std::to_string(idOf(8).uniqueId) + ")");
    EXPECT_EQ(chosenId, idOf(8).cameraId);
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->CameraType(), 8u);
}

// A label can cover several types: 3 and 6 share one, as do 4 and 7. It therefore cannot be turned
// back into a camera type.
TEST(CameraModelLabels, ByCameraType) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {1, "PradnikPa/Aldren"}, {2, "Kelvoy"}, {3, "Aldren Kg"}, {6, "Aldren Kg"},
        {4, "Sabrel"},           {7, "Sabrel"}, {5, "Aldren Ka"}, {8, "Vantrel"},
        {11, "Ostrevo"},         {13, ""}};
    for (const auto& [type, label] : cases) EXPECT_STREQ(CameraModelLabel(type), label) << type;
}

class SearchClockTest : public RuntimeTest {
protected:
    // This driver takes the place of the one the base constructor made, before a test has called
    // Win(). Its clock is moved by the test, so a countdown of 30 seconds needs no real waiting.
    SearchClockTest() { driver_ = std::make_unique<ui::testing::Driver>(true); }
};

TEST_F(SearchClockTest, WithNoCameraTheWindowCountsDownThenNothingIsFound) {
    UseCameras({});
    CTessmarWin& win = Win();
    host_.ExpectMessageBox("Tessmar", "No cameras were found", ui::IDOK);
    std::atomic<bool> done{false};
    // CameraSearch does not return until the countdown is over, so it runs on a thread of its own
    // while this one moves the clock. Called directly, it would wait for a clock that nobody
    // advances.
    std::thread search([&] {
        win.CameraSearch();
        done = true;
    });
    orva::testing::AdvanceUntil(driver_->Clock(), 100'000, [&] { return done.load(); });
    search.join();
    const auto texts = EventsOf(ui::UiEventKind::Text, kIdcSearchCountdown);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().text, "Timeout in 30 seconds");
    // The same number may be shown twice, but it may never rise or fall below 0. The last text may
    // be 1 or 0, since the search can end before a final 0 is written.
    int previous = 30;
    for (const ui::UiEvent& e : texts) {
        int seconds = -1;
        ASSERT_EQ(std::sscanf(e.text.c_str(), "Timeout in %d seconds", &seconds), 1) << e.text;
        EXPECT_LE(seconds, previous);
        EXPECT_GE(seconds, 0);
        previous = seconds;
    }
    EXPECT_LE(previous, 1);
    EXPECT_FALSE(win.CurrentSession());
}

TEST_F(SearchClockTest, ACameraPluggedInDuringTheCountdownOpensAtTheNextPoll) {
    // The fake camera state is shared beyond this test, so it is reset on entry and again at the
    // end; otherwise the camera added below would still be there for a later test.
    FakeState() = fakechild::CameraState{};
    UseCameras({});
    CTessmarWin& win = Win();
    std::atomic<bool> done{false};
    std::thread search([&] {
        win.CameraSearch();
        done = true;
    });
    // Two seconds into the countdown the camera comes; the change is made on
    // the search thread, between two of its polls.
    orva::testing::AdvanceUntil(driver_->Clock(), 100'000, [&] {
        // The latest countdown text serves as the clock of this test: it tells how far the search
        // has come without reading anything from the search itself.
        const auto texts = EventsOf(ui::UiEventKind::Text, kIdcSearchCountdown);
        return !texts.empty() && texts.back().text == "Timeout in 28 seconds";
    });
    // The recorder notes the thread on which a text was set, which is how the test learns where to
    // post its task.
    const ui::ThreadId searchThread =
        EventsOf(ui::UiEventKind::Text, kIdcSearchCountdown).back().thread;
    // Both changes are made in one task, so a poll on that thread sees either no camera or a
    // complete one. 77 is the unique id by which the opened session is recognised below.
    ui::PostTask(searchThread, [] {
        FakeState().cameras[0] = Camera(kTypeEm, 77);
        FakeState().cameraCount = 1;
    });
    orva::testing::AdvanceUntil(driver_->Clock(), 100'000, [&] { return done.load(); });
    search.join();
    const auto texts = EventsOf(ui::UiEventKind::Text, kIdcSearchCountdown);
    // "Timeout in " has 11 characters, so the rest of "Timeout in 28 seconds" is "28 seconds", and
    // stoi stops at the space with 28. A last value of at least 27 means that the camera was
    // opened within about a second of being plugged in.
    EXPECT_GE(std::stoi(texts.back().text.substr(11)), 27);
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->UniqueId(), 77u);
    EXPECT_TRUE(host_.Seen().empty());
    // The session still has the fake camera open, so the thread object goes before the state
    // beneath it is cleared.
    DropWin();
    FakeState() = fakechild::CameraState{};
}

// Snapshots through the progress dialog on the GUI-less side: the dialog runs
// on a thread of the test, as the snapshot thread runs it.
class SnapshotTest : public RuntimeTest {
protected:
    // The dialog is built and run on the same thread, so its window and its message loop belong
    // together. The join makes the plain int safe to read here, and -1 remains if no result was
    // stored.
    int RunDialog(const std::shared_ptr<CCameraSession>& session, std::uint32_t target) {
        int result = -1;
        std::thread t([&] {
            CProgressDlg dialog(session, target);
            result = static_cast<int>(dialog.DoModal());
        });
        t.join();
        return result;
    }
};

TEST_F(SnapshotTest, AMonoSnapshotCopiesTheLiveDocumentsParameters) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    auto live = CImageDoc::Create();
    live->AttachCamera(session->SessionId());
    // The session knows the live document only by this id, and through it the snapshot finds the
    // parameters to copy.
    session->SetLiveDocId(live->Id());
    DisplayParams liveParams;
    live->GetPipelineParams(&liveParams);
    // One value is changed by hand so that equal levels at the end point to a copy and not to two
    // documents with the same defaults.
    liveParams.levels.channel[1].gamma = 1500;
    live->SetPipelineParams(&liveParams);
    auto target = CImageDoc::Create();
    EXPECT_EQ(RunDialog(session, target->Id()), ui::IDOK);
    Orva_Frame frame{};
    // Taking the frame proves that one was stored. A successful GetSnapshotFrame is paired with a
    // release before the document is used further.
    ASSERT_TRUE(target->GetSnapshotFrame(&frame));
    target->ReleaseSnapshotFrame();
    DisplayParams stored;
    target->GetPipelineParams(&stored);
    // What the user set on the live image carries over.
    EXPECT_EQ(stored.levels, liveParams.levels);
    EXPECT_EQ(stored.enlarge, liveParams.enlarge);
    EXPECT_EQ(stored.reduce, liveParams.reduce);
    live->Close();
    target->Close();
}

// No live document is set here, so the scales have to come from the session's options by way of
// the frame. Red goes to channel 0 and blue to channel 2; channel 1 was given no scale and must
// read 1000.
TEST_F(SnapshotTest, ABayerSnapshotTakesTheFramesScalesAndDemosaic) {
    UseCameras({"preset = SabrelB"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    session->Options().scaleRed = 1300;
    session->Options().scaleBlue = 1700;
    auto target = CImageDoc::Create();
    ASSERT_EQ(RunDialog(session, target->Id()), ui::IDOK);
    DisplayParams stored;
    target->GetPipelineParams(&stored);
    EXPECT_EQ(stored.levels.channel[0].scale, 1300u);
    EXPECT_EQ(stored.levels.channel[1].scale, 1000u);
    EXPECT_EQ(stored.levels.channel[2].scale, 1700u);
    EXPECT_EQ(stored.demosaic.algorithm, 1u);
    target->Close();
}

// Holds the session's worker so that the dialog's job is refused.
class HoldingJob : public CAlgBase {
public:
    // Run occupies the worker until the test sets release. The short sleep keeps the wait from
    // taking a whole processor.
    std::uint32_t Run(Orva_Handle, CCameraSession&) override {
        started = true;
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return 0;
    }
    // Cancelling has no effect on this job, so release is the way to end it. A test must set it
    // and then wait for SnapPending() to turn false before the holder, a local variable, goes out
    // of scope.
    void Cancel() override {}
    std::atomic<bool> started{false}, release{false};
};

// The session takes one job at a time. The holder is accepted, so the dialog's own job is refused
// and the dialog must end by itself with IDCANCEL, without storing a frame in the target.
TEST_F(SnapshotTest, ARefusedJobEndsTheDialogAtOnceWithCancel) {
    UseCameras({"model = 13"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    HoldingJob holder;
    ASSERT_TRUE(session->BeginSnap(&holder));
    auto target = CImageDoc::Create();
    EXPECT_EQ(RunDialog(session, target->Id()), ui::IDCANCEL);
    holder.release = true;
    // Setting release only asks the job to finish; the worker may still be inside Run, so the test
    // waits before it lets go of the holder.
    ASSERT_TRUE(Eventually([&] { return !session->SnapPending(); }));
    Orva_Frame frame{};
    EXPECT_FALSE(target->GetSnapshotFrame(&frame));
    target->Close();
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

// The summing wizard over a 2 x 2 camera whose pixels are always 255 in Mono8.
class SummingTest : public RuntimeTest {
protected:
    void SetUp() override {
        // Four pixels of one known value allow the files to be checked byte by byte against sums
        // worked out by hand.
        UseCameras(
            {"model = 13\nwidth = 2\nheight = 2\nbit_depth = 8\nscene = uniform\nreflectance = 1\n"
             "scene_offset = 1\n"});
        Win().CameraSearch();
        session_ = Win().CurrentSession();
        ASSERT_TRUE(session_);
        target_ = CImageDoc::Create();
    }
    void TearDown() override { target_->Close(); }

    // Runs the wizard on a thread of its own; the number page is filled in
    // with count and the boxes, then Next (or Cancel) is pressed.
    int RunWizard(const char* count, int raw, int text, int average, bool cancel = false) {
        // The answer is registered before the thread starts, so the sheet cannot appear without
        // one. The lambda copies the arguments because it is called later, on the wizard's thread.
        host_.OnDialog("Summing Snap", [=](ui::HWND sheet) {
            auto* wizard = static_cast<ui::CPropertySheet*>(ui::Window::FromHandle(sheet));
            ui::CPropertyPage* page = wizard->GetPage(0);
            page->SetDlgItemText(kIdcSumCount, count);
            page->CheckDlgButton(kIdcSaveRaw, raw);
            page->CheckDlgButton(kIdcSaveText, text);
            page->CheckDlgButton(kIdcShowAverage, average);
            wizard->PressButton(cancel ? ui::IDCANCEL : ui::ID_WIZNEXT);
        });
        int result = -1;
        std::thread t([&] {
            CAlgSnapMultiWin wizard(session_, target_->Id());
            result = static_cast<int>(wizard.DoModal());
            // The count is read while the wizard still exists, since the job belongs to it. The
            // join below makes summed_ visible to the test thread.
            summed_ = wizard.Job().Summed();
        });
        t.join();
        return result;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::shared_ptr<CCameraSession> session_;
    std::shared_ptr<CImageDoc> target_;
    std::uint16_t summed_ = 0;
};

// Each pixel sums to 4 x 255 = 1020, which is 0x03FC. The raw file stores it as 32 bits with the
// low byte first, FC 03 00 00, so four pixels make 16 bytes. The text file puts a space after each
// sum, the last one included, and has no line end.
TEST_F(SummingTest, FourFramesGiveRawAndTextSums) {
    const std::string raw = dir_.File("sums.raw"), text = dir_.File("sums.txt");
    host_.ExpectFileDialog(" RAW file name! ", [&](ui::HWND d) { ui::AnswerFileDialog(d, raw); });
    host_.ExpectFileDialog(" ASCII file name! ",
                           [&](ui::HWND d) { ui::AnswerFileDialog(d, text); });
    EXPECT_EQ(RunWizard("4", 1, 1, 1), ui::IDOK);
    EXPECT_EQ(summed_, 4);
    const std::string rawBytes = Read(raw);
    // The length 16 is given because the literal contains zero bytes; without it the string would
    // end after the first two bytes.
    EXPECT_EQ(rawBytes,
              std::string("\xFC\x03\x00\x00\xFC\x03\x00\x00\xFC\x03\x00\x00\xFC\x03\x00\x00", 16));
    EXPECT_EQ(Read(text), "1020 1020 1020 1020 ");
    // The average is the stored frame of the target.
    Orva_Frame frame{};
    ASSERT_TRUE(target_->GetSnapshotFrame(&frame));
    target_->ReleaseSnapshotFrame();
}

// All three frames are summed in both cases. The result tells whether something was kept: IDOK
// when the average goes to the target, IDCANCEL when no box was ticked, though the user cancelled
// nothing.
TEST_F(SummingTest, TheBoxesDecideTheOutcome) {
    struct Case {
        const char* name;
        int average;
        int result;
    } cases[] = {{"average only: no file dialog", 1, ui::IDOK},
                 {"no box: summed, nothing kept", 0, ui::IDCANCEL}};
    for (const Case& c : cases) {
        EXPECT_EQ(RunWizard("3", 0, 0, c.average), c.result) << c.name;
        EXPECT_EQ(summed_, 3) << c.name;
    }
    // The host's record runs on over both passes of the loop, so a file dialog in either of them
    // would push the count above 2.
    EXPECT_TRUE(host_.Seen().size() == 2);  // the two wizards, no file dialog
}

TEST_F(SummingTest, CancelOnTheFirstPageTakesNoFrame) {
    EXPECT_EQ(RunWizard("4", 1, 1, 1, true), ui::IDCANCEL);
    EXPECT_EQ(summed_, 0);
}

// The range ends at 65535, the largest value of the 16-bit count. RunWizard presses just one
// button, so this test brings its own handler, which looks at the page after the refused Next and
// then cancels.
TEST_F(SummingTest, AnOutOfRangeCountKeepsThePage) {
    host_.ExpectMessageBox("", "Enter an integer between 1 and 65535.", ui::IDOK);
    host_.OnDialog("Summing Snap", [](ui::HWND sheet) {
        auto* wizard = static_cast<ui::CPropertySheet*>(ui::Window::FromHandle(sheet));
        wizard->GetPage(0)->SetDlgItemText(kIdcSumCount, "0");
        wizard->PressButton(ui::ID_WIZNEXT);
        // The message box is shown and answered within PressButton, so the active page can be
        // checked as soon as that returns.
        EXPECT_EQ(wizard->GetActiveIndex(), 0);
        wizard->PressButton(ui::IDCANCEL);
    });
    int result = -1;
    std::thread t([&] {
        CAlgSnapMultiWin wizard(session_, target_->Id());
        result = static_cast<int>(wizard.DoModal());
    });
    t.join();
    EXPECT_EQ(result, ui::IDCANCEL);
}

TEST(SumFiles, AFileThatCannotBeOpenedIsReported) {
    EXPECT_FALSE(WriteRawSums("/nonexistent-folder/sums.raw", {1, 2}));
    EXPECT_FALSE(WriteTextSums("/nonexistent-folder/sums.txt", {1, 2}));
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

class AutoExposeDialogTest : public RuntimeTest {
protected:
    void Open(const std::string& camera) {
        UseCameras({camera});
        Win().CameraSearch();
        session_ = Win().CurrentSession();
        ASSERT_TRUE(session_);
        // Exposures are in nanoseconds, so each of these tests starts from 10 ms.
        ASSERT_EQ(session_->SetParam64(cvprm64Exposure, 10'000'000), cverrSuccess);
        session_->ApplyFormat();
    }
    int Run() {
        int result = -1;
        std::thread t([&] {
            CDlgAutoExpose dialog(session_);
            result = static_cast<int>(dialog.DoModal());
        });
        t.join();
        return result;
    }
    std::shared_ptr<CCameraSession> session_;
};

// The expected exposure is 25/3 of the starting one: 10,000,000 x 25 / 3 = 83,333,333 with the
// fraction dropped. The reflectance 0.1171875 is 30/256, and the same factor takes it to 250/256,
// close to full scale but not above it.
TEST_F(AutoExposeDialogTest, ASuccessEndsTheDialogWithTheNewExposureSet) {
    Open("model = 13\nscene = uniform\nreflectance = 0.1171875\n");
    EXPECT_EQ(Run(), ui::IDOK);
    std::uint64_t exposure = 0;
    session_->GetParam64(cvprm64Exposure, &exposure);
    EXPECT_EQ(exposure, 83'333'333u);
    const auto texts = EventsOf(ui::UiEventKind::Text, kIdcAutoExposeText);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "Success.");
}

// The area is 100 high but only 2 wide. Unlike a success, this failure leaves the dialog open so
// that its message can be read, which is why Run() cannot be used: it would wait for a dialog that
// nobody closes.
TEST_F(AutoExposeDialogTest, ATooSmallAreaKeepsTheDialogOpenWithItsMessage) {
    Open("model = 13\nscene = uniform\nreflectance = 0.1171875\n");
    session_->SetPendingRoi(10, 10, 2, 100);
    const std::string message =
        "The selected area is too small.  Please select a larger area and try again.";
    std::atomic<ui::HWND> dialog{0};
    // The handler only notes the window and returns without pressing anything, so the dialog stays
    // up for the test thread to press later.
    host_.OnDialog("Auto Expose", [&](ui::HWND h) { dialog = h; });
    int result = -1;
    std::thread t([&] {
        CDlgAutoExpose d(session_);
        result = static_cast<int>(d.DoModal());
    });
    ASSERT_TRUE(Eventually([&] {
        const auto texts = EventsOf(ui::UiEventKind::Text, kIdcAutoExposeText);
        return !texts.empty() && texts.back().text == message;
    }));
    // The OK button shows once the job has reported; the user closes with it.
    ASSERT_TRUE(Eventually([&] {
        for (const ui::UiEvent& e : EventsOf(ui::UiEventKind::Show, ui::IDOK))
            if (e.value == 1) return true;
        return false;
    }));
    EXPECT_TRUE(ui::PressModalButton(dialog.load(), ui::IDOK));
    t.join();
    // Closing the dialog with its OK button gives IDOK even after a failure, so this result alone
    // does not say that a new exposure was set.
    EXPECT_EQ(result, ui::IDOK);
}

// Auto exposure uses the same worker as snapshots, so a snapshot job in progress is enough to have
// it refused.
TEST_F(AutoExposeDialogTest, ARefusedJobEndsTheDialogAtOnceWithCancel) {
    Open("model = 13\n");
    HoldingJob holder;
    ASSERT_TRUE(session_->BeginSnap(&holder));
    EXPECT_EQ(Run(), ui::IDCANCEL);
    holder.release = true;
    ASSERT_TRUE(Eventually([&] { return !session_->SnapPending(); }));
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

// The progress dialog over a camera waiting for an external trigger, so the
// grab stays open while the suite clock moves.
class ProgressTest : public RuntimeTest {
protected:
    ProgressTest() { driver_ = std::make_unique<ui::testing::Driver>(true); }
    void Open(std::uint64_t exposureNs) {
        UseCameras({"model = 13"});
        Win().CameraSearch();
        session_ = Win().CurrentSession();
        ASSERT_TRUE(session_);
        ASSERT_EQ(session_->SetParam64(cvprm64Exposure, exposureNs), cverrSuccess);
        // The camera now waits for a trigger that no test sends, so the grab stays open until it
        // is cancelled.
        ASSERT_EQ(session_->SetParam(cvprmTriggerType, 2), cverrSuccess);
        target_ = CImageDoc::Create();
    }
    // The target is null when an assertion in Open failed before it was made.
    void TearDown() override {
        if (target_) target_->Close();
    }
    // Starts the dialog, moves the clock by steps of 200 ms and records the
    // progress position after each, then cancels.
    std::vector<int> Follow(int steps, int* result) {
        std::atomic<ui::HWND> dialog{0};
        host_.OnDialog("Snap", [&](ui::HWND h) { dialog = h; });
        std::thread t([&] {
            CProgressDlg d(session_, target_->Id());
            *result = static_cast<int>(d.DoModal());
        });
        std::vector<int> positions;
        EXPECT_TRUE(Eventually([&] { return dialog.load() != 0; }));
        // The job has begun once the exposure reached the dialog.
        EXPECT_TRUE(Eventually([&] {
            // The whole log is searched on each try, so the message is found even if it was posted
            // before the polling began.
            for (const ui::UiEvent& e : driver_->Log().Events())
                if (e.kind == ui::UiEventKind::Posted && e.message == kWmaJobBegin) return true;
            return false;
        }));
        // The begin message has to be handled before the clock moves, or the first 200 ms would
        // pass before the dialog had started to count.
        driver_->DrainQueues();
        for (int i = 0; i < steps; ++i) {
            driver_->AdvanceClock(200);
            // Moving the clock only makes the timers due; the dialog must work through its
            // messages before the bar is read.
            driver_->DrainQueues();
            const ui::ControlSnapshot bar = driver_->Read(dialog.load(), kIdcSnapProgress);
            positions.push_back(bar.pos);
            rangeMax_ = bar.rangeMax;
        }
        ui::PressModalButton(dialog.load(), kIdcSnapCancel);
        t.join();
        return positions;
    }
    std::shared_ptr<CCameraSession> session_;
    std::shared_ptr<CImageDoc> target_;
    int rangeMax_ = 0;
};

// Two seconds over a range of 10 make one step for each 200 ms, the step of Follow. The first
// reading is still 0, so after ten steps the bar stands at 9, and the cancel comes before it is
// full.
TEST_F(ProgressTest, ATwoSecondExposureAdvancesTenStepsAndCancelStoresNothing) {
    Open(2'000'000'000);
    int result = -1;
    const std::vector<int> positions = Follow(10, &result);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rangeMax_, 10);
    EXPECT_EQ(result, ui::IDCANCEL);
    Orva_Frame frame{};
    EXPECT_FALSE(target_->GetSnapshotFrame(&frame));
}

// Three steps make 600 ms, twice the exposure, and the bar still stays at 0.
TEST_F(ProgressTest, AShortExposureMovesNoBar) {
    Open(300'000'000);
    int result = -1;
    const std::vector<int> positions = Follow(3, &result);
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(result, ui::IDCANCEL);
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

// A snapshot job that notes the session's camera mode when its grab begins.
class ModeNotingSnap : public CAlgSnap {
public:
    ModeNotingSnap(CCameraSession& session) : CAlgSnap(0), session_(session) {}
    // The mode is read at the start of the grab because the change to mode 0 is temporary: before
    // and after the job the session reports 1.
    void OnSnapBegin(std::uint32_t) override { session_.GetParam(cvprmCameraMode, &modeAtGrab); }
    void OnSnapEnd(std::uint32_t result) override {
        // The parameter hides the member, hence this->. The result is stored before the event is
        // set, since the waiting test reads it after waking.
        this->result = result;
        ended.Set();
    }
    // 99 is neither a mode used here nor the success value 0, so a callback that did not run fails
    // the checks.
    std::uint32_t modeAtGrab = 99, result = 99;
    // With manual reset the event stays set, so the wait succeeds even if the job ended before it
    // began.
    sys::Event ended{sys::Event::Mode::ManualReset, false};

private:
    CCameraSession& session_;
};

TEST_F(SnapshotTest, AVantrelInRealTimeViewingIsTakenInModeZeroAndGoesBack) {
    UseCameras({"preset = Vantrel"});
    CTessmarWin& win = Win();
    win.CameraSearch();
    const auto session = win.CurrentSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(session->SetParam(cvprmCameraMode, 1), cverrSuccess);
    session->ApplyFormat();
    ModeNotingSnap job(*session);
    ASSERT_TRUE(session->BeginSnap(&job));
    ASSERT_EQ(job.ended.Wait(30000), sys::WaitResult::Signalled);
    // The event is set from inside the job, so the worker may not be finished with it yet. It is
    // stopped before the job's fields and the restored mode are read, and before the job goes out
    // of scope.
    session->Engine().StopWorker();
    EXPECT_EQ(job.result, 0u);
    EXPECT_EQ(job.modeAtGrab, 0u);
    EXPECT_EQ(job.Captured().frame.isRtv, 0u);
    std::uint32_t mode = 0;
    EXPECT_EQ(session->GetParam(cvprmCameraMode, &mode), cverrSuccess);
    EXPECT_EQ(mode, 1u);
    // The session's own value could be right while the camera was left in mode 0, so the settings
    // are also read back from the camera.
    Orva_Settings camera{};
    camera.size = Orva_SettingsSize;
    ASSERT_EQ(Orva_ReadSettingsFromCam(session->Handle(), &camera), cverrSuccess);
    std::uint32_t cameraMode = 0;
    Orva_GetParam(&camera, cvprmCameraMode, &cameraMode);
    EXPECT_EQ(cameraMode, 1u);
}

}  // namespace
}  // namespace orva::capture::testing

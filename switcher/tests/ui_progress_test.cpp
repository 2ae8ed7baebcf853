// The progress window on the application framework: template 101 with its
// geometry and styles, the action's text, the playing picture, and the closes
// from the main thread.
#include "switcher/ui_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/sync.h"
#include "platform/ui/constants.h"
#include "switcher/resources.h"
#include "switcher/tests/switcher_fixture.h"

namespace orva::switcher {
namespace {

// What the created hook read from the window, copied so that the test thread can check it later
// without touching a window that belongs to the dialog's thread.
struct Seen {
    ui::DWORD style = 0, exStyle = 0;
    ui::Rect rect;
    std::string text;
    bool pictureLoaded = false, picturePlaying = false;
    std::size_t frames = 0;
};

// Runs the real window under a virtual clock and records its state as it opens. A test waits for
// created before reading seen, and moves the clock itself while a close is under way.
class UiProgressTest : public ::testing::Test {
protected:
    sys::VirtualClock clock;
    sys::ScopedClock useClock{clock};
    UiProgressUi ui;
    std::atomic<int> created{0};
    Seen seen;

    UiProgressTest() {
        ui.onCreated = [this](ProgressWindow& w) {
            seen.style = w.GetStyle();
            seen.exStyle = w.GetExStyle();
            seen.rect = w.GetWindowRect();
            seen.text = w.GetDlgItemText(kProgressTextId);
            seen.pictureLoaded = w.picture.IsLoaded();
            seen.picturePlaying = w.picture.IsPlaying();
            seen.frames = w.picture.FrameCount();
            // Raised last: seen holds plain fields, and the atomic increment publishes them, so a
            // thread that loads a nonzero created finds them filled in.
            ++created;
        };
    }

    // Close gets a thread of its own so that this one stays free to advance the virtual clock;
    // called directly, it could wait on a time that nobody moves. The join comes before closed
    // goes out of scope.
    void CloseWhileTimeMoves(ProgressDialog& dialog) {
        std::atomic<bool> closed{false};
        std::thread closer([&] {
            dialog.Close();
            closed = true;
        });
        orva::testing::AdvanceUntil(clock, 50'000, [&] { return closed.load(); });
        closer.join();
    }
};

TEST_F(UiProgressTest, TemplateTextAndPlayingPictureThenClosed) {
    ASSERT_TRUE(ui.Initialise());
    const ui::DialogTemplate& t = ProgressTemplate();
    EXPECT_EQ(t.cx, 206);
    EXPECT_EQ(t.cy, 45);
    EXPECT_EQ(t.font.name, "MS Shell Dlg");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].id, kProgressTextId);
    EXPECT_EQ((std::array{t.items[0].x, t.items[0].y, t.items[0].cx, t.items[0].cy}),
              (std::array{15, 17, 157, 8}));
    EXPECT_EQ(t.items[1].id, kProgressPictureId);
    EXPECT_EQ((std::array{t.items[1].x, t.items[1].y, t.items[1].cx, t.items[1].cy}),
              (std::array{179, 7, 20, 20}));

    ProgressDialog dialog(ui.CreateDialog());
    ASSERT_TRUE(dialog.Start("Unloading Corvanta FireWire driver..."));
    while (created.load() == 0) orva::testing::LetOthersRun();
    EXPECT_EQ(seen.text, "Unloading Corvanta FireWire driver...");
    // A thin border and no caption (a caption is border and dialog frame).
    EXPECT_EQ(seen.style & ui::WS_DLGFRAME, 0u);
    for (const ui::DWORD bit :
         {ui::WS_POPUP, ui::WS_BORDER, kDsSysModal, kDsSetForeground, ui::DS_CENTER}) {
        EXPECT_EQ(seen.style & bit, bit) << bit;
    }
    // The template's style does not carry this bit; OnInitDialog adds it, so the check also shows
    // that the hook runs after that step.
    EXPECT_NE(seen.exStyle & ui::WS_EX_TOPMOST, 0u);
    // Template sizes are in dialog units, so 206 by 45 is converted before it is compared with the
    // window's pixels.
    EXPECT_EQ(seen.rect.Width(), ui::DialogUnitsToPixelsX(206));
    EXPECT_EQ(seen.rect.Height(), ui::DialogUnitsToPixelsY(45));
    EXPECT_TRUE(seen.pictureLoaded);
    EXPECT_TRUE(seen.picturePlaying);
    EXPECT_GE(seen.frames, 4u);
    CloseWhileTimeMoves(dialog);
    EXPECT_TRUE(dialog.Shown());
}

TEST_F(UiProgressTest, ACloseBeforeTheWindowExistsIsKept) {
    ASSERT_TRUE(ui.Initialise());
    sys::Event proceed(sys::Event::Mode::ManualReset, false);
    std::atomic<bool> paused{false};
    // Holds the dialog's thread inside RunModal, ahead of DoModal, so no window handle exists
    // until proceed is set.
    ui.beforeCreate = [&] {
        paused = true;
        proceed.Wait();
    };
    ProgressDialog dialog(ui.CreateDialog());
    ASSERT_TRUE(dialog.Start("text"));
    while (!paused.load()) orva::testing::LetOthersRun();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        dialog.Close();
        closed = true;
    });
    // The close is sent while the window does not exist yet; then it is made.
    while (ui.closesSent.load() == 0) orva::testing::LetOthersRun();
    // closesSent rises only after RequestClose has returned, so closeRequested_ is already set and
    // no message was sent. The window made from here on has to close itself out of OnInitDialog
    // for the dialog to end.
    proceed.Set();
    orva::testing::AdvanceUntil(clock, 50'000, [&] { return closed.load(); });
    closer.join();
    // The early close does not cancel creation: the window is still made once, then closed.
    EXPECT_EQ(created.load(), 1);
}

TEST_F(UiProgressTest, AFrameworkThatFailsToStartIsReported) {
    ui.failInitialise = true;
    EXPECT_FALSE(ui.Initialise());
}

// The whole run with the framework's window: shown with the action's text
// while the host is moved, closed before the run ends.
using UiProgressFlowTest = testing::SwitcherFixture;

TEST_F(UiProgressFlowTest, TheWindowShowsTheActionWhileTheMoveRuns) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    UiProgressUi framework;
    std::string text;
    bool lockHeld = false;
    std::atomic<bool> created{false};
    framework.onCreated = [&](ProgressWindow& w) {
        text = w.GetDlgItemText(kProgressTextId);
        // Opens the named lock again from inside the run and compares its holder with this
        // process, which shows that the run holds it while the window is up.
        shm::CrossProcessLock lock;
        lockHeld =
            shm::CrossProcessLock::Open(kLockName, lock) && lock.Holder() == shm::SelfToken();
        created = true;
    };
    // The load's pause on the clock keeps the work going until the window is there.
    EXPECT_EQ(
        Run("/loadub", "/nonexistent/Tolvane.exe", &framework, [&] { return created.load(); }), 0);
    EXPECT_EQ(text, "Loading Corvanta FireWire driver...");
    EXPECT_TRUE(lockHeld);
    EXPECT_TRUE(LockFree());
    EXPECT_EQ(tree.DriverOf(kHost), testing::dt::kFireApiInfName);

    // With the same command, a framework that fails to start turns the exit code from 0 to 1.
    framework.failInitialise = true;
    EXPECT_EQ(Run("/loadub", "/nonexistent/Tolvane.exe", &framework), 1);
    EXPECT_EQ(output, "Tolvane was unable to initialize MFC so it cannot continue.\n");
}

}  // namespace
}  // namespace orva::switcher

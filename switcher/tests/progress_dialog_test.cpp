// The progress dialog's life: shown while the work runs, a close before the
// shown mark keeps it from being shown, and a close that arrives between the
// shown mark and the window's creation is not lost.
#include "switcher/progress_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/sync.h"

namespace orva::switcher {
namespace {

class ProgressDialogTest : public ::testing::Test {
protected:
    sys::VirtualClock clock;
    sys::ScopedClock useClock{clock};
    HeadlessProgressUi ui;
    std::atomic<int> created{0};

    ProgressDialogTest() {
        ui.beforeCreate = [this] { ++created; };
    }

    // Closes dialog on another thread, moving the clock until it returns.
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

TEST_F(ProgressDialogTest, ShownWhileWorkRunsThenClosedAndItsThreadEnded) {
    ProgressDialog dialog(ui.CreateDialog());
    ASSERT_TRUE(dialog.Start("Loading Corvanta FireWire driver..."));
    while (created.load() == 0) orva::testing::LetOthersRun();
    EXPECT_TRUE(dialog.Shown());
    CloseWhileTimeMoves(dialog);
    EXPECT_EQ(ui.ClosesSent(), 1);
}

TEST_F(ProgressDialogTest, ACloseBeforeTheShownMarkEndsTheThreadWithoutShowingIt) {
    ProgressDialog dialog(ui.CreateDialog());
    // The worker stops before its shown mark until the close has cleared the
    // allow flag.
    dialog.SetBeforeShownMarkHook([&] {
        while (dialog.Allowed()) orva::testing::LetOthersRun();
    });
    ASSERT_TRUE(dialog.Start("text"));
    CloseWhileTimeMoves(dialog);
    EXPECT_FALSE(dialog.Shown());
    EXPECT_EQ(created.load(), 0);
    EXPECT_EQ(ui.ClosesSent(), 0);
}

TEST_F(ProgressDialogTest, ACloseBetweenTheShownMarkAndTheWindowIsNotLost) {
    sys::Event proceed(sys::Event::Mode::ManualReset, false);
    ui.beforeCreate = [&] {
        ++created;
        proceed.Wait();
    };
    ProgressDialog dialog(ui.CreateDialog());
    ASSERT_TRUE(dialog.Start("text"));
    while (created.load() == 0) orva::testing::LetOthersRun();
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        dialog.Close();
        closed = true;
    });
    // The close is sent while the window does not exist yet; then it is made.
    while (ui.ClosesSent() == 0) orva::testing::LetOthersRun();
    proceed.Set();
    orva::testing::AdvanceUntil(clock, 50'000, [&] { return closed.load(); });
    closer.join();
    EXPECT_TRUE(dialog.Shown());
}

TEST_F(ProgressDialogTest, ADialogNeverStartedClosesAtOnce) {
    ProgressDialog dialog(ui.CreateDialog());
    dialog.Close();
    EXPECT_EQ(ui.ClosesSent(), 0);
}

}  // namespace
}  // namespace orva::switcher

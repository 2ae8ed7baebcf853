// The white-balance dialog on a real session of the simulated camera: the
// run it hands over reports from the session's worker thread, step by step.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/frames/tests/dialog_fixture.h"
#include "capture/frames/white_balance_dlg.h"
#include "platform/ui/tests/ui_test_util.h"

namespace orva::capture::testing {
namespace {

using namespace ui;
using Step = std::function<void(CWhiteBalanceEvents&)>;

// A run that gives its notifications one step at a time, as the test allows.
class SteppedRun : public CAlgBase {
public:
    SteppedRun(CWhiteBalanceEvents* events, std::vector<Step> steps, StepGate& gate)
        : events_(events), steps_(std::move(steps)), gate_(gate) {}
    // Runs on the session's worker. Step i waits until the test has allowed more than i steps, so
    // Allow(1) releases the first step alone. A wait that fails ends the run with 1 and skips the
    // remaining steps.
    std::uint32_t Run(Orva_Handle, CCameraSession&) override {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            if (!gate_.WaitAllowed(static_cast<int>(i))) return 1;
            // A run without a receiver still goes through the gate, which lets a test use it just
            // to keep the session busy.
            if (events_ != nullptr) steps_[i](*events_);
            // Reported after the notification has returned, so WaitDone(n) means that n
            // notifications have been delivered, not merely started.
            gate_.Finished(static_cast<int>(i + 1));
        }
        return 0;
    }
    // Cancelling does not wake a waiting step; the gate has to be opened for the run to end.
    void Cancel() override {}

private:
    // Not owned, and may be null.
    CWhiteBalanceEvents* events_;
    std::vector<Step> steps_;
    StepGate& gate_;
};

class SteppedDialog : public CWhiteBalanceDlg {
public:
    SteppedDialog(std::shared_ptr<CCameraSession> session, std::vector<Step> steps, StepGate& gate)
        : CWhiteBalanceDlg(std::move(session)), steps_(std::move(steps)), gate_(gate) {}

protected:
    std::unique_ptr<CAlgBase> CreateRun() override {
        // The dialog itself receives the notifications, so it has to outlive the run. The steps
        // are copied, and both objects share the test's gate.
        return std::make_unique<SteppedRun>(this, steps_, gate_);
    }

private:
    std::vector<Step> steps_;
    StepGate& gate_;
};

// The library's own run, with the statuses it gave noted.
class StatusDialog : public CWhiteBalanceDlg {
public:
    using CWhiteBalanceDlg::CWhiteBalanceDlg;
    // The run reports from the worker thread while the test reads from its own, hence the lock. It
    // is released before the base class is called, so the dialog's own handling does not run under
    // it.
    void OnStatus(const char* text) override {
        {
            sys::CheckedLock hold(lock_);
            statuses_.emplace_back(text);
        }
        CWhiteBalanceDlg::OnStatus(text);
    }
    // Returns a copy, so the caller can go through it without the lock.
    std::vector<std::string> Statuses() {
        sys::CheckedLock hold(lock_);
        return statuses_;
    }

private:
    sys::CheckedMutex lock_;
    std::vector<std::string> statuses_ GUARDED_BY(lock_);
};

class WhiteBalanceDlgTest : public DialogTest {
protected:
    void SetUp() override {
        UseCameras({"model = 13"});
        session_ = OpenCamera();
        ASSERT_TRUE(session_);
    }
    void TearDown() override {
        // Far more than any test's number of steps: a run still waiting after a failed assertion
        // can finish. The order matters, since the dialog's thread uses the session and must end
        // before the session is closed.
        gate_.Allow(1000);
        if (thread_) EXPECT_TRUE(ui::test::Ended(*thread_));
        thread_.reset();
        if (session_) CloseCamera(session_);
    }

    // Runs the dialog modally on a UI thread of its own; returns its window.
    HWND Start(std::vector<Step> steps) {
        std::atomic<HWND> dialog{0};
        host_.OnDialog("White Balance", [&](HWND h) {
            // Stored before the handle, so that once the loop in Start sees the handle, the
            // visibility is known as well.
            visibleAtStart_ = driver_.Read(h).visible ? 1 : 0;
            dialog = h;
        });
        // The dialog is started from a posted task, so the thread's start function can return
        // first and DoModal runs inside its message loop. The steps are captured by value because
        // Start returns while the dialog is still open; PostQuitMessage then lets the thread end.
        thread_ = std::make_unique<ui::test::FnThread>([this, steps](ui::test::FnThread&) {
            PostTask(CurrentThreadId(), [this, steps] {
                SteppedDialog d(session_, steps, gate_);
                result_ = d.DoModal();
                PostQuitMessage(0);
            });
            return true;
        });
        EXPECT_TRUE(thread_->CreateThread());
        while (dialog.load() == 0) std::this_thread::yield();
        driver_.DrainQueues();
        return dialog.load();
    }
    // Lets the run give its next notifications and waits for their effect.
    void Advance(int steps) {
        // The argument is a running total, not an increment: Advance(2) followed by Advance(3)
        // releases one further step.
        gate_.Allow(steps);
        ASSERT_TRUE(gate_.WaitDone(steps));
        driver_.DrainQueues();
    }
    bool OkShown(HWND dialog) { return driver_.Read(dialog, IDOK).visible; }

    std::shared_ptr<CCameraSession> session_;
    StepGate gate_;
    std::unique_ptr<ui::test::FnThread> thread_;
    // -1 until the dialog hook has run, then 0 for hidden or 1 for visible.
    std::atomic<int> visibleAtStart_{-1};
    std::atomic<INT_PTR> result_{0};
};

TEST_F(WhiteBalanceDlgTest, ShowsEveryNotificationAndWaitsForOkAfterAFailure) {
    struct Note {
        const char* name;
        Step step;
        const char* text;
    };
    const std::vector<Note> notes = {
        {"message", [](CWhiteBalanceEvents& e) { e.OnStatus("Reading new data"); },
         "Reading new data"},
        {"area too small", [](CWhiteBalanceEvents& e) { e.OnAreaTooSmall(); },
         "The selected area is too small.  Please select a larger area and try again."},
        {"no white area", [](CWhiteBalanceEvents& e) { e.OnNoSelection(); },
         "You need to select a white area in your preview image.  This area will be used to "
         "calculate the color ratios."},
        {"red and green too low", [](CWhiteBalanceEvents& e) { e.OnTooDark(true, true, false); },
         "White balance failed: the red and green intensities are too low in your selected "
         "region."},
        {"blue too low", [](CWhiteBalanceEvents& e) { e.OnTooDark(false, false, true); },
         "White balance failed: the blue intensity is too low in your selected region."},
        {"all too low", [](CWhiteBalanceEvents& e) { e.OnTooDark(true, true, true); },
         "White balance failed: the red and blue intensities are too low in your selected "
         "region."},
        {"too dark or too light", [](CWhiteBalanceEvents& e) { e.OnFailed(); },
         "White balance failed: the selected area is too dark or too light."},
    };
    // OnBegin is step 1, the seven notes are steps 2 to 8 and OnEnd(false) is step 9, which is how
    // done counts below.
    std::vector<Step> steps = {[](CWhiteBalanceEvents& e) { e.OnBegin(); }};
    for (const Note& n : notes) steps.push_back(n.step);
    steps.push_back([](CWhiteBalanceEvents& e) { e.OnEnd(false); });

    const HWND dialog = Start(steps);
    // The dialog is created hidden; OnBegin, the first step, is what shows it.
    EXPECT_EQ(visibleAtStart_.load(), 0);
    Advance(1);
    EXPECT_TRUE(driver_.Read(dialog).visible);
    EXPECT_FALSE(OkShown(dialog));
    int done = 1;
    for (const Note& n : notes) {
        SCOPED_TRACE(n.name);
        Advance(++done);
        EXPECT_EQ(driver_.Text(dialog, kWhiteBalanceText), n.text);
    }
    // Escape and the close command do nothing.
    ASSERT_TRUE(driver_.Key(dialog, 0, VK_ESCAPE));
    // Posted rather than sent, so it passes through the dialog thread's own queue. The dialog must
    // still be there once the queues are empty.
    PostMessage(dialog, WM_CLOSE, 0, 0);
    driver_.DrainQueues();
    EXPECT_TRUE(driver_.Read(dialog).visible);

    // A failed run leaves the dialog open with its last message, and OK becomes the way out.
    Advance(++done);  // finished without success
    EXPECT_TRUE(OkShown(dialog));
    EXPECT_TRUE(driver_.Read(dialog).visible);
    ASSERT_TRUE(driver_.Click(dialog, IDOK));
    ASSERT_TRUE(ui::test::Ended(*thread_));
    EXPECT_EQ(result_.load(), IDOK);
}

TEST_F(WhiteBalanceDlgTest, ASuccessfulRunEndsTheDialogWithOk) {
    const HWND dialog = Start({[](CWhiteBalanceEvents& e) { e.OnBegin(); },
                               [](CWhiteBalanceEvents& e) { e.OnStatus("Success."); },
                               [](CWhiteBalanceEvents& e) { e.OnEnd(true); }});
    // Stops short of OnEnd(true), which closes the dialog, so the text can still be read.
    Advance(2);
    EXPECT_EQ(driver_.Text(dialog, kWhiteBalanceText), "Success.");
    Advance(3);
    ASSERT_TRUE(ui::test::Ended(*thread_));
    EXPECT_EQ(result_.load(), IDOK);
}

TEST_F(WhiteBalanceDlgTest, ARefusedHandOverShowsItsMessageAndOk) {
    // A job already pending on the session: the dialog's run is refused.
    StepGate blockerGate;
    // Its one step does nothing; the closed gate is what keeps the job pending.
    SteppedRun blocker(nullptr, {[](CWhiteBalanceEvents&) {}}, blockerGate);
    ASSERT_TRUE(session_->BeginSnap(&blocker));
    // The OnBegin step is never reached, so the visible window and the OK button checked next come
    // from the refusal itself.
    const HWND dialog = Start({[](CWhiteBalanceEvents& e) { e.OnBegin(); }});
    EXPECT_TRUE(driver_.Read(dialog).visible);
    EXPECT_TRUE(OkShown(dialog));
    EXPECT_EQ(driver_.Text(dialog, kWhiteBalanceText), CWhiteBalanceDlg::kRefusedText);
    ASSERT_TRUE(driver_.Click(dialog, IDOK));
    ASSERT_TRUE(ui::test::Ended(*thread_));
    EXPECT_EQ(result_.load(), IDOK);
    blockerGate.Allow(1);
    // The blocker and its gate are locals that the session's worker still uses. A finished step
    // does not yet mean that Run has returned, so the test also waits until the session has no job
    // pending.
    EXPECT_TRUE(blockerGate.WaitDone(1));
    while (session_->SnapPending()) std::this_thread::yield();
}

TEST_F(WhiteBalanceDlgTest, AWhiteAreaOfTheBayerCameraGetsNewColourScales) {
    // A white area that the camera sees as red 100, green 160, blue 80.
    CloseCamera(session_);
    // Dividing by 256 gives 0.390625, 0.625 and 0.3125, which std::to_string writes exactly with
    // its six decimals.
    UseCameras({"preset = SabrelB\nscene = uniform\nreflectance = " + std::to_string(100 / 256.0) +
                ", " + std::to_string(160 / 256.0) + ", " + std::to_string(80 / 256.0) + "\n"});
    session_ = OpenCamera();
    ASSERT_TRUE(session_);
    ASSERT_EQ(session_->SetParam64(cvprm64Exposure, 10000000), cverrSuccess);
    session_->ApplyFormat();
    session_->SetPendingRoi(100, 100, 200, 200);
    // Red and blue start from equal scales, so the values expected at the end must come from the
    // run.
    session_->Options().scaleRed = session_->Options().scaleBlue = 1000;

    std::atomic<HWND> dialog{0};
    host_.OnDialog("White Balance", [&](HWND h) { dialog = h; });
    // This dialog runs on the test thread, so DoModal returns when the worker's run has ended it,
    // and the statuses are complete by then.
    StatusDialog d(session_);
    EXPECT_EQ(d.DoModal(), IDOK);  // ended by the run, not by a button
    ASSERT_NE(dialog.load(), 0u);
    EXPECT_EQ(d.Statuses().back(), "Success.");
    const SessionOptions& o = session_->Options();
    // Green is the reference and stays at 1000. The others are scaled up to match it: 160 / 100 *
    // 1000 = 1600 for red and 160 / 80 * 1000 = 2000 for blue.
    EXPECT_EQ((std::array<std::uint32_t, 3>{o.scaleRed, o.scaleGreen, o.scaleBlue}),
              (std::array<std::uint32_t, 3>{1600, 1000, 2000}));
}

}  // namespace
}  // namespace orva::capture::testing

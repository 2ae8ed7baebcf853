// The live path through the real layer and the FireWire child against the
// simulated default camera: the streaming engine's slots, holds and buffers,
// the completion codes, and the session's live operations and snap jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "capture/preview_error.h"
#include "capture/stream_engine.h"
#include "capture/tests/session_fixture.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/ui/registered_messages.h"

namespace orva::capture::testing {
namespace {

// Drives live streaming at two levels. The engine tests run a CStreamEngine of their own on an
// open session's handle, with EngineOwner standing where the session would and recording what the
// engine calls back. The session tests go through StartLive, StopLive and BeginSnap and watch
// listeners, camera settings and posted errors. Callbacks come from other threads, so results pass
// through locked lists, atomics and Counter, and a test waits for a count before it looks. Tests
// about the half-second error delay swap in a virtual clock and move it by hand.
constexpr const char* kDefaultCamera = "model = 13";
// A safety bound for waits on frames; they end as soon as the frames come.
constexpr std::uint64_t kFrameWaitMillis = 30000;

// Counts under a lock and lets a test wait for a count.
class Counter {
public:
    // Notifies while still holding the lock, so a waiter that has just tested the count cannot
    // miss the change. All waiters are woken because each may be waiting for a different n.
    void Add() {
        sys::CheckedLock hold(lock_);
        ++count_;
        changed_.NotifyAll();
    }
    std::uint32_t Get() {
        sys::CheckedLock hold(lock_);
        return count_;
    }
    // True once the count reached n.
    bool WaitFor(std::uint32_t n) {
        // n is a total since construction, as the count is never reset. To wait for further events
        // a test first reads Get() and then waits for that value plus the number it wants.
        sys::CheckedLock hold(lock_);
        // The predicate reads count_ with the lock held through hold, but the static analysis
        // cannot see that from inside a lambda, hence the attribute.
        return changed_.WaitFor(hold, kFrameWaitMillis,
                                [&]() NO_THREAD_SAFETY_ANALYSIS { return count_ >= n; });
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    std::uint32_t count_ GUARDED_BY(lock_) = 0;
};

// The session side of an engine of the test's own: frames counted (with the
// slot states seen by each of the first frames), errors recorded, headers
// filled by the real session.
class EngineOwner : public CSessionBase {
public:
    // A snapshot taken inside one OnFrame: which slot was newest and the state of each slot at
    // that moment.
    struct Seen {
        std::uint32_t newest;
        std::array<std::uint32_t, CStreamEngine::kSlots> states;
    };
    // Only stores the references, so the owner can be made before the engine is initialised; Init
    // then takes the owner's pointer.
    EngineOwner(CCameraSession& session, CStreamEngine& engine)
        : session_(session), engine_(engine) {}

    // Runs once for each frame the engine hands on. The hold is given back at once, before the
    // states are read, so that the owner's own look at the frame does not show up as a held slot
    // in the snapshot. If GetNewest fails there is nothing to release, and the error code recorded
    // is 0.
    void OnFrame() override {
        Orva_Frame newest{};
        if (engine_.GetNewest(&newest, nullptr)) engine_.Release();
        {
            sys::CheckedLock hold(lock_);
            codes_.push_back(newest.errorCode);
            // Snapshots stop after four frames, while codes_ above goes on growing with each
            // frame.
            if (seen_.size() < 4) {
                Seen s{engine_.Newest(), {}};
                for (std::uint32_t i = 0; i < CStreamEngine::kSlots; ++i)
                    s.states[i] = engine_.StateOf(i);
                seen_.push_back(s);
            }
        }
        // Counted last, after the lists are filled and the lock is dropped. A test that waited for
        // n frames therefore finds at least n codes and, up to four, n snapshots.
        frames.Add();
    }
    bool RunPendingSnap() override { return true; }
    // The first field is 0 because this owner has no session id of its own; expected lists in the
    // engine tests are built with the same 0.
    void ReportError(std::uint32_t kind, std::uint32_t code) override {
        sys::CheckedLock hold(lock_);
        errors_.push_back({0, kind, code});
    }
    // Passed to the real session, so headers from GetNewest carry the open camera's settings.
    bool FillFrameHeader(FrameHeader* header) override { return session_.FillFrameHeader(header); }

    // Returns a copy made under the lock, so the caller can walk it while frames keep coming.
    std::vector<Seen> Seens() {
        sys::CheckedLock hold(lock_);
        return seen_;
    }
    std::vector<PostedError> Errors() {
        sys::CheckedLock hold(lock_);
        return errors_;
    }
    // The error code of the newest frame at each OnFrame.
    std::vector<std::uint32_t> Codes() {
        sys::CheckedLock hold(lock_);
        return codes_;
    }
    Counter frames;

private:
    // Both are borrowed and must outlive the owner. EngineTest declares owner_ last, so it is
    // destroyed before either of them.
    CCameraSession& session_;
    CStreamEngine& engine_;
    sys::CheckedMutex lock_;
    std::vector<Seen> seen_ GUARDED_BY(lock_);
    std::vector<PostedError> errors_ GUARDED_BY(lock_);
    std::vector<std::uint32_t> codes_ GUARDED_BY(lock_);
};

// Reads the preview errors broadcast to the top-level windows since it was made.
class BroadcastRecorder {
public:
    // Clears a log that is shared, so a recorder has to be made before the stream starts or the
    // first callback is fed in; broadcasts from before are gone.
    BroadcastRecorder() { ui::ClearBroadcastLog(); }
    std::vector<std::uint32_t> Codes() {
        std::vector<std::uint32_t> codes;
        for (const ui::BroadcastRecord& r : ui::BroadcastLog()) {
            // Each logged broadcast must be the preview error message with lParam 0; the error
            // code travels in wParam.
            EXPECT_EQ(r.message, PreviewErrorMessage());
            EXPECT_EQ(r.lParam, 0);
            codes.push_back(static_cast<std::uint32_t>(r.wParam));
        }
        return codes;
    }
};

// Opens a camera through the manager but streams with engine_, not with the session's own engine.
// The session lends its handle and fills the headers.
class EngineTest : public SessionTest {
protected:
    // Virtual so that a derived fixture can name another camera; SetUp asks for it when the object
    // is already fully built, so the override is the one called.
    virtual const char* Camera() const { return kDefaultCamera; }
    void SetUp() override {
        UseCameras({Camera()});
        session_ = OpenCamera();
        // Must come before Init, which is given the owner's pointer.
        owner_ = std::make_unique<EngineOwner>(*session_, engine_);
        engine_.Init(session_->Handle(), owner_.get());
    }
    // Shutdown has to run before the members go: owner_ is destroyed ahead of engine_, and the
    // engine must not call an owner that no longer exists.
    void TearDown() override { engine_.Shutdown(); }
    // Index of the first slot in the held state, or -1 when no slot is held.
    int HeldSlot() {
        for (std::uint32_t i = 0; i < CStreamEngine::kSlots; ++i)
            if (engine_.StateOf(i) == CStreamEngine::kHeld) return static_cast<int>(i);
        return -1;
    }

    std::shared_ptr<CCameraSession> session_;
    CStreamEngine engine_;
    std::unique_ptr<EngineOwner> owner_;
};

TEST_F(EngineTest, SlotsAreQueuedAfterTheNewestOneInTurn) {
    engine_.Start();
    // More than two frames may have come by the time Stop takes effect, so the size is checked as
    // at least 2 and only the first two snapshots are compared.
    ASSERT_TRUE(owner_->frames.WaitFor(2));
    engine_.Stop();
    const auto seen = owner_->Seens();
    ASSERT_GE(seen.size(), 2u);
    // Slots 1 and 2 were queued at the start; 1 completed first while slot 0
    // waited.
    EXPECT_EQ(seen[0].newest, 1u);
    // A 1 marks a slot queued at the driver and a 0 one that is not. Here slot 2 is still queued,
    // slot 1 has just completed and slot 0 has not been queued yet.
    EXPECT_EQ(seen[0].states, (std::array<std::uint32_t, 3>{0, 0, 1}));
    // After the first completion slot 0 was queued; slot 2 completed next.
    EXPECT_EQ(seen[1].newest, 2u);
    // The roles have moved on by one: slot 0 is now the queued one, and slot 1, the previous
    // newest, is not queued again yet.
    EXPECT_EQ(seen[1].states, (std::array<std::uint32_t, 3>{1, 0, 0}));
    for (std::uint32_t i = 0; i < CStreamEngine::kSlots; ++i) EXPECT_EQ(engine_.StateOf(i), 0u);
    EXPECT_TRUE(owner_->Errors().empty());
}

// Takes a hold, lets the stream run on, and checks that a second GetNewest still gives the same
// buffer. Meanwhile each OnFrame takes and releases a hold of its own, so the frame stays put only
// if holds are counted and the test's own is still open.
TEST_F(EngineTest, AHeldFrameStaysTheReadersUntilReleased) {
    engine_.Start();
    ASSERT_TRUE(owner_->frames.WaitFor(1));
    Orva_Frame first{}, again{};
    FrameHeader header;
    ASSERT_TRUE(engine_.GetNewest(&first, &header));
    EXPECT_EQ(header.settings.size, Orva_SettingsSize);
    EXPECT_EQ(first.size, first.bufferSize);
    ASSERT_NE(first.pBuffer, nullptr);
    const std::uint32_t seen = owner_->frames.Get();
    // Three further frames are as many as there are slots, so the stream has had to work around
    // the held one.
    ASSERT_TRUE(owner_->frames.WaitFor(seen + 3));
    ASSERT_TRUE(engine_.GetNewest(&again, nullptr));
    EXPECT_EQ(again.pBuffer, first.pBuffer);
    EXPECT_EQ(again.frameNumber, first.frameNumber);
    // One Release for each of the two GetNewest calls above; the slot is free only after the
    // second.
    engine_.Release();
    engine_.Release();
    EXPECT_EQ(HeldSlot(), -1);
    const std::uint32_t later = owner_->frames.Get();
    // With the hold gone, two more frames are enough for the newest frame to be a different one.
    ASSERT_TRUE(owner_->frames.WaitFor(later + 2));
    Orva_Frame newest{};
    ASSERT_TRUE(engine_.GetNewest(&newest, nullptr));
    EXPECT_NE(newest.frameNumber, first.frameNumber);
    engine_.Release();
    engine_.Stop();
}

// A hold outlives the stream it was taken from: neither Stop nor the next Start may free or refill
// the slot while a reader still has the buffer.
TEST_F(EngineTest, StoppingAndStartingKeepsTheHeldSlot) {
    engine_.Start();
    ASSERT_TRUE(owner_->frames.WaitFor(1));
    Orva_Frame held{};
    ASSERT_TRUE(engine_.GetNewest(&held, nullptr));
    const int slot = HeldSlot();
    ASSERT_GE(slot, 0);
    engine_.Stop();
    EXPECT_EQ(HeldSlot(), slot);
    const std::uint32_t seen = owner_->frames.Get();
    engine_.Start();
    // The restarted stream has to deliver frames with the two slots that are left.
    ASSERT_TRUE(owner_->frames.WaitFor(seen + 3));
    EXPECT_EQ(HeldSlot(), slot);
    Orva_Frame again{};
    ASSERT_TRUE(engine_.GetNewest(&again, nullptr));
    EXPECT_EQ(again.frameNumber, held.frameNumber);
    // Again two releases for two holds, one taken before the stop and one after the restart.
    engine_.Release();
    engine_.Release();
    engine_.Stop();
}

TEST_F(EngineTest, ABinningChangeReallocatesEachSlotOnce) {
    engine_.Start();
    // Slots are used in turn, so after four frames each of the three has been filled at least once
    // and has its buffer. The fourth frame reuses a slot without a new allocation, which keeps the
    // count at 3.
    ASSERT_TRUE(owner_->frames.WaitFor(4));
    EXPECT_EQ(engine_.Allocations(), 3u);
    Orva_Frame full{};
    // The width and sizes are copied into full, so they stay readable after the release; the
    // buffer itself is not touched again.
    ASSERT_TRUE(engine_.GetNewest(&full, nullptr));
    engine_.Release();
    engine_.Stop();

    // SetParam changes the working settings and ApplyFormat brings them to the camera, here
    // between two streams rather than during one.
    ASSERT_EQ(session_->SetParam(cvprmBinning, 2), cverrSuccess);
    ASSERT_EQ(session_->ApplyFormat(), cverrSuccess);
    const std::uint32_t seen = owner_->frames.Get();
    engine_.Start();
    ASSERT_TRUE(owner_->frames.WaitFor(seen + 4));
    // The count runs over the engine's whole life: 3 allocations at full size plus 3 after the
    // change. A smaller frame also leads to a new buffer, not only a larger one.
    EXPECT_EQ(engine_.Allocations(), 6u);
    Orva_Frame binned{};
    ASSERT_TRUE(engine_.GetNewest(&binned, nullptr));
    // Binning 2 halves the width, so 1392 becomes 696, and the buffer is fitted exactly to the
    // smaller frame.
    EXPECT_EQ(binned.width, full.width / 2);
    EXPECT_EQ(binned.bufferSize, binned.size);
    EXPECT_LT(binned.bufferSize, full.bufferSize);
    engine_.Release();
    engine_.Stop();
    EXPECT_TRUE(owner_->Errors().empty());
}

// Completion codes fed to the queue callback with streaming off, so no slot
// is queued at the driver: {slot, code, newest after, frames after, broadcast,
// reported}.
TEST_F(EngineTest, CompletionCodesDecideNewestFrameBroadcastAndReport) {
    // One callback and the totals expected after it. The rows build on each other, so their order
    // matters.
    struct Case {
        std::uint32_t slot;
        Orva_Err code;
        std::uint32_t newest;
        std::uint32_t frames;
        bool broadcast;
        bool reported;
    };
    // Traced: success on slot 1 gives newest 1 and one frame; the damaged frame on slot 2 gives
    // newest 2 and two frames. The bad frame on slot 1 moves newest back to 1 but is not handed
    // on, so frames stays at 2. The remaining codes change neither. Cancelling is silent, while
    // the last three, including the bare number 77, are both broadcast and reported.
    const Case cases[] = {
        {1, cverrSuccess, 1, 1, false, false},
        {2, cverrDamagedFrameBlackFill, 2, 2, true, false},
        {1, cverrBadFrameLostSync, 1, 2, true, false},
        {0, cverrCancelled, 1, 2, false, false},
        {0, cverrCameraUnplugged, 1, 2, true, true},
        {2, cverrFirewireOverflow, 1, 2, true, true},
        {0, static_cast<Orva_Err>(77), 1, 2, true, true},
    };
    BroadcastRecorder broadcasts;
    // These lists grow along with the recorder and the owner, which also keep everything from
    // earlier rows.
    std::vector<std::uint32_t> expectedBroadcasts;
    std::vector<PostedError> expectedReports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Called straight on the test's thread, so the results can be checked on return without
        // waiting.
        CStreamEngine::QueueCallback(&engine_, engine_.UserDataOf(c.slot), c.code, 1);
        if (c.broadcast) expectedBroadcasts.push_back(c.code);
        if (c.reported) expectedReports.push_back({0, 3, c.code});
        EXPECT_EQ(engine_.Newest(), c.newest);
        EXPECT_EQ(owner_->frames.Get(), c.frames);
        EXPECT_EQ(broadcasts.Codes(), expectedBroadcasts);
        EXPECT_EQ(owner_->Errors(), expectedReports);
        EXPECT_EQ(engine_.StateOf(c.slot), 0u);
    }
    // A slot index past the three, and a frame of a stream that has stopped
    // since, are ignored.
    CStreamEngine::QueueCallback(&engine_, engine_.UserDataOf(3), cverrCameraUnplugged, 1);
    // Read before the stop, so that it belongs to the stream that has ended. The unplugged code is
    // used because, if the callback were accepted, it would show in both lists.
    const std::uint32_t before = engine_.UserDataOf(1);
    engine_.Stop();
    CStreamEngine::QueueCallback(&engine_, before, cverrCameraUnplugged, 1);
    EXPECT_EQ(broadcasts.Codes(), expectedBroadcasts);
    EXPECT_EQ(owner_->Errors(), expectedReports);
}

// The default camera, streaming packets of version 0, with a damaged frame
// (a lost packet: code 26) and a frame cut short by the next one (code 25).
class FaultyStreamTest : public EngineTest {
protected:
    // Lines are separated by newlines, one setting or fault on each; EngineTest::SetUp picks this
    // description up through the virtual call.
    const char* Camera() const override {
        return "model = 13\nstreaming_version = 0\nfault = drop_packet 2 5\n"
               "fault = early_next_frame 4 5";
    }
};

TEST_F(FaultyStreamTest, DamagedAndBadFramesAreBroadcastAndStreamingGoesOn) {
    BroadcastRecorder broadcasts;
    engine_.Start();
    // OnFrame is not called for the bad frame, so these are eight frames handed on, enough for
    // both faults to have passed.
    ASSERT_TRUE(owner_->frames.WaitFor(8));
    engine_.Stop();
    EXPECT_EQ(broadcasts.Codes(),
              (std::vector<std::uint32_t>{cverrDamagedFrameBlackFill, cverrBadFrameLostSync}));
    // The damaged frame was handed on, the bad one only became the newest.
    const auto codes = owner_->Codes();
    // Codes() has one entry for each OnFrame, which is why the damaged frame appears once and the
    // bad one not at all.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), cverrDamagedFrameBlackFill), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), cverrBadFrameLostSync), 0);
    EXPECT_TRUE(owner_->Errors().empty());
}

// ---- Session ------------------------------------------------------------------------------

class FrameListener : public CSessionListener {
public:
    // accept is what OnFrame answers the session; a listener that answers false makes the session
    // count a refused frame.
    explicit FrameListener(bool accept = true) : accept_(accept) {}
    bool OnFrame(CCameraSession&) override {
        frames.Add();
        return accept_;
    }
    void OnSettingsChanged(CCameraSession&) override { settings.Add(); }
    void OnDisplayUpdated(CCameraSession&, CHistogramCalc* histograms) override {
        // The histograms may be null, and they are empty once cleared. A zero total does not
        // overwrite counted, so the sum of the last measured frame survives the extra call made
        // when live stops.
        if (histograms != nullptr) {
            std::uint64_t total = 0;
            for (std::uint32_t bin : histograms->Channel(1)) total += bin;
            if (total > 0) counted = total;
        }
        displays.Add();
    }
    Counter frames, settings, displays;
    std::atomic<std::uint64_t> counted{0};

private:
    bool accept_;
};

// A snap job that tells when it runs, waits until let go and records whether
// streaming was stopped around it.
class TestJob : public CAlgBase {
public:
    // A result of 0 counts as success and 1 as failure. With captureFormat the job leaves the
    // camera in the capture format, so there is something for the session to put back.
    explicit TestJob(std::uint32_t result, bool captureFormat)
        : result_(result), captureFormat_(captureFormat) {}
    // The observations are stored before started is raised, so a test that waited for started can
    // read them. The job then blocks on letGo, which keeps the snap pending while the test checks;
    // if nobody lets go, the wait ends after the frame wait bound.
    std::uint32_t Run(Orva_Handle handle, CCameraSession& session) override {
        handleSeen = handle;
        streamingDuringRun = session.Engine().IsStreaming();
        if (captureFormat_) {
            session.SetCaptureMode(1);
            session.ApplyFormat();
        }
        started.Add();
        letGo.WaitFor(1);
        return result_;
    }
    void Cancel() override {}
    Counter started, letGo;
    std::atomic<Orva_Handle> handleSeen{0};
    // Starts as true, so a false seen later can only have been written by Run.
    std::atomic<bool> streamingDuringRun{true};

private:
    std::uint32_t result_;
    bool captureFormat_;
};

class LiveTest : public SessionTest {
protected:
    void SetUp() override {
        UseCameras({kDefaultCamera});
        session_ = OpenCamera();
    }
    void TearDown() override {
        if (session_) CloseCamera(session_);
    }
    // Runs job to its end on the session's worker thread.
    void RunJob(TestJob& job) {
        ASSERT_TRUE(session_->BeginSnap(&job));
        ASSERT_TRUE(job.started.WaitFor(1));
        job.letGo.Add();
        // The worker ends after the cycle that runs the job.
        session_->Engine().StopWorker();
    }
    // Read from the camera, not from the session's working settings, so it shows what was really
    // applied.
    std::uint32_t CameraFormat() { return Word(CameraSettings(*session_), cvprmImageFormat); }

    std::shared_ptr<CCameraSession> session_;
};

TEST_F(LiveTest, FramesAreCountedAndHandedToTheFrameListeners) {
    FrameListener accepting, refusing(false);
    session_->AddFrameListener(&accepting);
    session_->AddFrameListener(&refusing);
    EXPECT_FALSE(session_->IsLive());
    session_->StartLive();
    EXPECT_TRUE(session_->IsLive());
    ASSERT_TRUE(accepting.frames.WaitFor(3));
    session_->StopLive();
    EXPECT_FALSE(session_->IsLive());
    // Taken after StopLive, when no more frames come, so the four totals can be compared exactly.
    // The single refusing listener turns down each frame, so refusals equal frames.
    const std::uint32_t frames = accepting.frames.Get();
    EXPECT_EQ(refusing.frames.Get(), frames);
    EXPECT_EQ(session_->FrameCounter().Count(), frames);
    EXPECT_EQ(session_->RefusedFrames(), frames);
    // No display listener: nothing was shown or measured.
    EXPECT_EQ(accepting.displays.Get(), 0u);
    EXPECT_EQ(session_->Histograms().BitDepth(), 0u);
    // The listeners live on the test's stack and the session lives on until TearDown, so they must
    // be taken out before the test returns.
    session_->RemoveFrameListener(&accepting);
    session_->RemoveFrameListener(&refusing);
}

TEST_F(LiveTest, DisplayListenersHearOfEveryFrameAndOfTheStop) {
    FrameListener display;
    session_->AddDisplayListener(&display);
    session_->StartLive();
    ASSERT_TRUE(display.displays.WaitFor(2));
    session_->StopLive();
    const std::uint32_t shown = display.displays.Get();
    // One call for each frame and one more for the stop.
    EXPECT_EQ(shown, session_->FrameCounter().Count() + 1);
    // Each frame was measured whole: 1392 x 1040 samples.
    EXPECT_EQ(display.counted, 1392u * 1040u);
    // The stop cleared the histograms.
    EXPECT_EQ(session_->Histograms().BitDepth(), 0u);
    session_->RemoveDisplayListener(&display);
}

TEST_F(LiveTest, GetNewestFrameRecordsTheFrameInTheHistory) {
    FrameListener listener;
    session_->AddFrameListener(&listener);
    session_->StartLive();
    ASSERT_TRUE(listener.frames.WaitFor(1));
    Orva_Frame frame{};
    FrameHeader header;
    ASSERT_TRUE(session_->GetNewestFrame(&frame, &header));
    // Only the frame number is used from here on, and that was copied into frame; the buffer must
    // not be read after the release.
    session_->ReleaseNewestFrame();
    session_->StopLive();
    // Back(0) is the latest entry, the one made by the GetNewestFrame call above.
    const CFrameHistory::Entry entry = session_->History().Back(0);
    EXPECT_TRUE(entry.filled);
    EXPECT_EQ(entry.frame.frameNumber, frame.frameNumber);
    EXPECT_EQ(header.demosaic, session_->Options().interp);
    session_->RemoveFrameListener(&listener);
}

TEST_F(LiveTest, ASnapJobRunsWithStreamingStoppedAndThePreviewFormatComesBack) {
    FrameListener listener;
    // Registered in both roles: as a plain listener it hears of changed settings, as a frame
    // listener it counts frames.
    session_->AddListener(&listener);
    session_->AddFrameListener(&listener);
    session_->StartLive();
    ASSERT_TRUE(listener.frames.WaitFor(1));
    TestJob job(0, true);
    RunJob(job);
    EXPECT_FALSE(job.streamingDuringRun);
    EXPECT_EQ(job.handleSeen, session_->Handle());
    EXPECT_FALSE(session_->SnapPending());
    // The job set capture mode 1; after its success the session is back in mode 0, the camera in
    // the 8-bit format, and listeners were told once.
    EXPECT_EQ(session_->CaptureMode(), 0u);
    EXPECT_EQ(CameraFormat(), static_cast<std::uint32_t>(cvfmtMono8));
    EXPECT_EQ(listener.settings.Get(), 1u);
    EXPECT_TRUE(session_->Engine().IsStreaming());
    const std::uint32_t seen = listener.frames.Get();
    // IsStreaming alone would not show that frames arrive, so one more is awaited from the
    // restarted stream.
    ASSERT_TRUE(listener.frames.WaitFor(seen + 1));
    session_->StopLive();
    session_->RemoveListener(&listener);
    session_->RemoveFrameListener(&listener);
}

TEST_F(LiveTest, AFailingSnapJobLeavesTheCaptureFormat) {
    FrameListener listener;
    session_->AddListener(&listener);
    TestJob job(1, true);
    RunJob(job);
    EXPECT_FALSE(session_->SnapPending());
    // With a nonzero result nothing is put back: mode 1 and the 16-bit format stay and no settings
    // change is announced. The pending mark is cleared all the same, so a later snap is not
    // blocked by the failure.
    EXPECT_EQ(session_->CaptureMode(), 1u);
    EXPECT_EQ(CameraFormat(), static_cast<std::uint32_t>(cvfmtMono16));
    EXPECT_EQ(listener.settings.Get(), 0u);
    EXPECT_FALSE(session_->Engine().IsStreaming());
    session_->RemoveListener(&listener);
}

// The job is kept waiting on letGo, so the snap stays pending while each blocked operation is
// tried.
TEST_F(LiveTest, APendingJobBlocksCommitStopLiveAndAnotherSnap) {
    FrameListener listener;
    session_->AddListener(&listener);
    session_->StartLive();
    TestJob job(0, false);
    ASSERT_TRUE(session_->BeginSnap(&job));
    ASSERT_TRUE(job.started.WaitFor(1));
    const std::uint64_t before = Word64(CameraSettings(*session_), cvprm64Exposure);
    // Changing the working settings is still allowed while the job is pending; only the commit to
    // the camera is held back.
    ASSERT_EQ(session_->SetParam64(cvprm64Exposure, before * 2), cverrSuccess);
    session_->CommitSettings();
    EXPECT_EQ(Word64(CameraSettings(*session_), cvprm64Exposure), before);
    EXPECT_EQ(listener.settings.Get(), 0u);
    TestJob second(0, false);
    EXPECT_FALSE(session_->BeginSnap(&second));
    // Has no effect while the job is pending, so live is still on and has to be stopped again at
    // the end.
    session_->StopLive();
    EXPECT_TRUE(session_->IsLive());
    job.letGo.Add();
    session_->Engine().StopWorker();
    // Once the job has run, the commit goes through.
    session_->CommitSettings();
    EXPECT_EQ(Word64(CameraSettings(*session_), cvprm64Exposure), before * 2);
    session_->StopLive();
    session_->RemoveListener(&listener);
}

TEST_F(LiveTest, StartingLiveRightAfterASnapRunsTheJobFirst) {
    FrameListener listener;
    session_->AddFrameListener(&listener);
    TestJob job(0, false);
    // Let go in advance, because StartLive waits for the worker on this very thread and nobody
    // could release the job in the meantime.
    job.letGo.Add();
    ASSERT_TRUE(session_->BeginSnap(&job));
    // The start waits for the worker, which runs the job handed over before
    // it stops.
    session_->StartLive();
    EXPECT_EQ(job.started.Get(), 1u);
    EXPECT_FALSE(session_->SnapPending());
    ASSERT_TRUE(listener.frames.WaitFor(1));
    session_->StopLive();
    session_->RemoveFrameListener(&listener);
}

TEST_F(LiveTest, AFrameErrorReachesTheGuiThreadAfterHalfASecond) {
    sys::VirtualClock clock;
    sys::ScopedClock useClock(clock);
    BroadcastRecorder broadcasts;
    bool endedEarly = true;
    // The clock counts microseconds, so 500'000 is half a second. endedEarly starts as true, so
    // the check below passes only if the helper has cleared it.
    orva::testing::WaitAcrossDeadline(
        clock, 500'000,
        [&] {
            CStreamEngine::QueueCallback(&session_->Engine(), session_->Engine().UserDataOf(1),
                                          cverrCameraUnplugged, 1);
            return true;
        },
        endedEarly);
    // The report waited the whole half second of the suite clock.
    EXPECT_FALSE(endedEarly);
    // Posted through the real session, so the first field is its id and not the 0 that EngineOwner
    // uses.
    EXPECT_EQ(manager_->Errors(),
              (std::vector<PostedError>{{session_->SessionId(), 3, cverrCameraUnplugged}}));
    EXPECT_EQ(broadcasts.Codes(), std::vector<std::uint32_t>{cverrCameraUnplugged});
}

// The default camera leaving the bus in its fourth frame.
class UnplugTest : public LiveTest {
protected:
    // Replaces the camera only; closing the session is left to LiveTest::TearDown.
    void SetUp() override {
        UseCameras({"model = 13\nfault = unplug 3"});
        session_ = OpenCamera();
    }
};

TEST_F(UnplugTest, UnpluggedFramesAreBroadcastReportedLateAndStallTheStream) {
    sys::VirtualClock clock;
    sys::ScopedClock useClock(clock);
    BroadcastRecorder broadcasts;
    FrameListener listener;
    session_->AddFrameListener(&listener);
    session_->StartLive();
    // The first unplugged frame is broadcast at once ...
    for (int i = 0; i < 30000 && broadcasts.Codes().empty(); ++i) orva::testing::LetOthersRun();
    ASSERT_EQ(broadcasts.Codes().front(), static_cast<std::uint32_t>(cverrCameraUnplugged));
    // ... and reported only once half a second has passed.
    clock.Advance(499'000);
    orva::testing::LetOthersRun();
    EXPECT_TRUE(manager_->Errors().empty());
    orva::testing::AdvanceUntil(clock, 1000, [&] { return !manager_->Errors().empty(); });
    // Every frame that ended so is reported; no slot is queued again.
    const PostedError unplugged{session_->SessionId(), 3, cverrCameraUnplugged};
    // Each unplugged frame gives one broadcast and one report, so the reports are complete when
    // the two counts agree.
    orva::testing::AdvanceUntil(clock, 100'000, [&] {
        return manager_->Errors().size() == broadcasts.Codes().size();
    });
    const std::uint32_t frames = listener.frames.Get();
    EXPECT_GT(frames, 0u);
    for (const PostedError& e : manager_->Errors()) EXPECT_EQ(e, unplugged);
    for (std::uint32_t code : broadcasts.Codes()) EXPECT_EQ(code, cverrCameraUnplugged);
    orva::testing::LetOthersRun();
    // The count stands still although other threads were given a chance to run: with no slot
    // queued, no further frame can reach the listener.
    EXPECT_EQ(listener.frames.Get(), frames);
    std::atomic<bool> stopped{false};
    // Stopping may wait on the virtual clock, which only this thread moves. It therefore runs on a
    // thread of its own while the clock is advanced here.
    std::thread stopper([&] {
        session_->StopLive();
        stopped = true;
    });
    orva::testing::AdvanceUntil(clock, 100'000, [&] { return stopped.load(); });
    stopper.join();
    session_->RemoveFrameListener(&listener);
}

TEST_F(LiveTest, ClosingALiveSessionStopsItsStreamFirst) {
    FrameListener listener;
    session_->AddFrameListener(&listener);
    session_->StartLive();
    ASSERT_TRUE(listener.frames.WaitFor(2));
    // Closed without StopLive and with slots still queued; ending them this way must not be posted
    // as an error.
    CloseCamera(session_);
    EXPECT_TRUE(manager_->Errors().empty());
}

}  // namespace
}  // namespace orva::capture::testing

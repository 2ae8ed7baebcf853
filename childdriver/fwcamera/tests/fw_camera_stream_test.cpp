// The FireWire camera object streaming from a simulated camera through the
// HAL and the FireAPI transport: exact frames in every streaming version,
// damaged frames, frames exposed before a commit, unplug, the single grab,
// abort and the software trigger.
#include <filesystem>
#include <future>
#include <thread>

#include "childdriver/fwcamera/tests/fw_stream_fixture.h"
#include "platform/sys/clock.h"

namespace CV::testing {
namespace {

using FaultKind = cam::FrameFault::Kind;

cam::FrameFault Fault(FaultKind kind, std::uint32_t frame, std::uint32_t packet) {
    cam::FrameFault f;
    f.kind = kind;
    f.frame = frame;
    f.packet = packet;
    return f;
}

struct VersionCase {
    const char* name;
    std::uint16_t version;
    std::uint32_t bitDepth;
    std::uint32_t imageFormat;  // of the delivered image
};

const VersionCase kVersionCases[] = {
    {"Version0EightBit", 0, 8, 2}, {"Version0TwelveBit", 0, 12, 3},
    {"Version1EightBit", 1, 8, 2}, {"Version1TwelveBit", 1, 12, 3},
    {"Version2EightBit", 2, 8, 2}, {"Version2TwelveBit", 2, 12, 3},
};

class FwStreamVersions : public FwStreamTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FwStreamVersions, DeliversExactFramesWithConsecutiveNumbers) {
    ControlState s;
    s.bitDepth = GetParam().bitDepth;
    Open(GetParam().version, s);
    ASSERT_EQ(Start(), kCamSuccess);
    EXPECT_TRUE(camera->IsCameraStreaming());
    ASSERT_TRUE(StreamFrames(4));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);
    EXPECT_FALSE(camera->IsCameraStreaming());

    const auto seen = sink.All();
    // The stream may deliver more than the four frames waited for before it stops, so the count is
    // a lower bound; as an ASSERT it also guards the indexing below.
    ASSERT_GE(seen.size(), 4u);
    for (std::uint16_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const ImageSink::Seen& f = seen[n];
        ASSERT_TRUE(f.hasImage);
        EXPECT_EQ(f.status, kFrameGood);
        EXPECT_EQ(f.frameNumber, n);
        EXPECT_EQ(f.width, s.width);
        EXPECT_EQ(f.height, s.height);
        EXPECT_EQ(f.bitDepth, s.bitDepth);
        EXPECT_EQ(f.imageFormat, GetParam().imageFormat);
        EXPECT_EQ(f.exposureNs, s.exposureNs);
        EXPECT_EQ(f.bytes, ExpectedFrame(s, n));
    }
    // Frame starts are reported on the expose-done thread (starts that come
    // closer together than the thread runs are reported once).
    EXPECT_TRUE(sink.WaitForExposures(1));
}

INSTANTIATE_TEST_SUITE_P(Sim, FwStreamVersions, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    std::uint16_t version;
    FaultKind fault;
    std::uint16_t status;
};

const DamageCase kDamageCases[] = {
    {"Version1LostPacket", 1, FaultKind::DropPacket, kFrameDataLost},
    {"Version1CutShortByTheNextFrame", 1, FaultKind::EarlyNextFrame, kFrameDataLost},
    {"Version0LostGroup", 0, FaultKind::DropPacket, kFrameDataLost},
    {"Version0CutShortByTheNextFrame", 0, FaultKind::EarlyNextFrame, kFrameDropped},
};

class FwStreamDamage : public FwStreamTest, public ::testing::WithParamInterface<DamageCase> {};

// Frame 1 is damaged between two intact neighbours. It must still arrive, under its own number and
// with a buffer of the full size, and tell of the damage through its status. Frame 2 must be
// exact, which shows that the receiver found the next frame start again.
TEST_P(FwStreamDamage, DamagedFramesCarryTheTransportsStatus) {
    ControlState s;
    Open(GetParam().version, s);
    InjectFault(Fault(GetParam().fault, 1, 1));
    ASSERT_EQ(Start(), kCamSuccess);
    ASSERT_TRUE(StreamFrames(3));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);
    const auto seen = sink.All();
    EXPECT_EQ(seen[0].status, kFrameGood);
    EXPECT_EQ(seen[1].status, GetParam().status);
    EXPECT_EQ(seen[1].frameNumber, 1);
    EXPECT_EQ(seen[1].bytes.size(), ExpectedFrame(s, 1).size());
    EXPECT_EQ(seen[2].status, kFrameGood);
    EXPECT_EQ(seen[2].bytes, ExpectedFrame(s, 2));
}

INSTANTIATE_TEST_SUITE_P(Sim, FwStreamDamage, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FwStreamTest, OnlyDescriptorsOfTheCurrentSizeThatTheTransportKeptAreValid) {
    ControlState s;
    Open(1, s);
    // One byte per pixel; taking one height off it below gives an image one column narrower.
    const std::uint32_t size = s.width * s.height;
    struct Case {
        const char* name;
        std::uint32_t bufferSize;
        std::uint32_t status;
        bool valid;
    } cases[] = {
        {"current size, complete", size, 0, true},
        {"current size, data lost", size, 1, true},
        {"size of other settings", size - s.height, 0, false},
        {"let go at stream stop", 0, 0, false},
        {"refused by the transport", size, 5, false},
        {"status the transport never sets", size, 9, false},
    };
    // Both checks must pass: a size of 0 is refused although its status is 0, and status 5 or 9 is
    // refused although the size fits. Status 1 passes, so that damaged frames reach the
    // application.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tStFrameInfo info;
        info.bufferSize = c.bufferSize;
        info.status = c.status;
        EXPECT_EQ(camera->IsFrameValid(&info), c.valid);
    }
    EXPECT_FALSE(camera->IsFrameValid(nullptr));
}

// Three frames are triggered and two arrive. Frame 0 has the old settings, frame 1 still carries
// the tag of the old parameter set and is dropped, and frame 2 has the new exposure. The dropped
// frame uses up its number, so the application sees 0 and then 2.
TEST_F(FwStreamTest, FramesExposedBeforeACommitAreDroppedAndLaterOnesCarryTheNewSettings) {
    ControlState s;
    s.triggerKind = 1;  // one frame per trigger: the test decides when frames start
    Open(1, s);
    ASSERT_EQ(Start(), kCamSuccess);
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);
    StepOneFrame();
    ASSERT_TRUE(sink.WaitFor(1));

    // The commit raises the parameter-set number; the next frame still
    // carries the old one (the camera exposed it before the commit).
    ControlState changed = s;
    changed.exposureNs = 2 * kTenMillis;
    camera->SetExposure(changed.exposureNs);
    ASSERT_EQ(camera->Commit(), kCamSuccess);
    sim->InjectFrameFault(Fault(FaultKind::StaleTag, 1, 0));
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);
    StepOneFrame();
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);
    StepOneFrame();
    ASSERT_TRUE(sink.WaitFor(2));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);

    const auto seen = sink.All();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].frameNumber, 0);
    EXPECT_EQ(seen[0].bytes, ExpectedFrame(s, 0));
    // Frame 1 is gone; frame 2 was filled (not the descriptor of frame 1)
    // and shows the new exposure.
    EXPECT_EQ(seen[1].frameNumber, 2);
    EXPECT_EQ(seen[1].status, kFrameGood);
    EXPECT_EQ(seen[1].exposureNs, changed.exposureNs);
    EXPECT_EQ(seen[1].bytes, ExpectedFrame(changed, 2));
}

TEST_F(FwStreamTest, AFailedStartLeavesNothingRunningAndTheNextStartStreams) {
    ControlState s;
    Open(1, s);
    // The transport cannot queue its receive requests: its thread has started.
    orva::fireapi::setup::InjectCallResult(orva::fireapi::setup::Call::IsochQueue,
                                           C1394_ERROR_INVALID_HANDLE);
    // The injected error is used up by this one start. The Start further down then has to succeed
    // on the same open camera, with no close in between to tidy up after the failure.
    EXPECT_EQ(Start(), kCamHalFailure);
    EXPECT_FALSE(camera->IsCameraStreaming());
    EXPECT_FALSE(sim->StreamChannel().has_value());

    ASSERT_EQ(Start(), kCamSuccess);
    ASSERT_TRUE(StreamFrames(2));
    EXPECT_EQ(sink.All()[1].bytes, ExpectedFrame(s, 1));
}

TEST_F(FwStreamTest, AFormatChangeStopsStreamingAndTheCommitRestartsItWithTheNewFormat) {
    ControlState s;
    Open(1, s);
    ASSERT_EQ(Start(), kCamSuccess);
    ASSERT_TRUE(StreamFrames(2));
    // The images in flight, each given back at once by the sink.
    const CvImagePool::Counts before = camera->ImagePoolCounts();
    ASSERT_EQ(before.images, FrameQueue::kSpareSlots);

    ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
    EXPECT_FALSE(camera->IsCameraStreaming());
    // Cleared between the stop and the restart, so that seen[0] and seen[1] are the first frames
    // of the new stream, whose numbers begin at 0 again.
    sink.Clear();
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_TRUE(camera->IsCameraStreaming());
    // UpdateSettingsOnCamera restarted the stream, not the fixture's Start, so the fixture is told
    // before it streams more frames.
    Restarted();
    ASSERT_TRUE(StreamFrames(2));
    ControlState deep = s;
    deep.bitDepth = 12;
    const auto seen = sink.All();
    for (std::uint16_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(seen[n].frameNumber, n);
        EXPECT_EQ(seen[n].bitDepth, 12u);
        EXPECT_EQ(seen[n].bytes, ExpectedFrame(deep, n));
    }
    // The same images carry the new format: each buffer was re-sized once,
    // at the restart, and not again for the frames after it.
    const CvImagePool::Counts changed = camera->ImagePoolCounts();
    EXPECT_EQ(changed.imagesMade, before.imagesMade);
    // buffersAllocated is a running total: with N spare slots it grows by N at the restart, one
    // new buffer for each image, while imagesMade stands still because the image objects are kept.
    EXPECT_EQ(changed.buffersAllocated, before.buffersAllocated + FrameQueue::kSpareSlots);
    ASSERT_TRUE(StreamFrames(10));
    EXPECT_EQ(camera->ImagePoolCounts().buffersAllocated, changed.buffersAllocated);
}

TEST_F(FwStreamTest, UnplugIsReportedOnceWithoutAnImage) {
    ControlState s;
    Open(1, s);
    sim->InjectFrameFault(Fault(FaultKind::Unplug, 2, 0));
    ASSERT_EQ(Start(), kCamSuccess);
    // The third record is the removal notice, not a frame: the camera vanishes at frame 2, after
    // frames 0 and 1 were delivered. The exact count further down would catch a second notice.
    ASSERT_TRUE(StreamFrames(3));
    // The stop returns a failure yet must still end streaming on this side, or IsCameraStreaming
    // would stay true for a camera that is gone.
    ASSERT_EQ(camera->StopStreamingImages(), kCamHalFailure);  // the camera did not hear it
    EXPECT_FALSE(camera->IsCameraStreaming());

    const auto seen = sink.All();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].frameNumber, 0);
    EXPECT_EQ(seen[1].frameNumber, 1);
    EXPECT_FALSE(seen[2].hasImage);
    EXPECT_EQ(seen[2].status, kFrameCameraRemoved);
    // Close still ends the threads and gives the connection back.
    EXPECT_EQ(camera->CloseCamera(), kCamSuccess);
    EXPECT_FALSE(camera->IsCameraOpen());
}

TEST_F(FwStreamTest, SoftwareTriggerAnswersByStreamingStateAndTriggerMode) {
    ControlState s;
    s.triggerKind = 1;
    Open(1, s);
    EXPECT_EQ(camera->SoftwareTrigger(), kCamTriggerNotStreaming);
    ASSERT_EQ(Start(), kCamSuccess);
    StepOneFrame();
    EXPECT_EQ(sim->FramesStarted(), 0u);  // nothing without a trigger
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);
    // Counts the triggers that reached the simulated camera: the one refused before Start is not
    // in it, and the one refused in free run further down leaves it at 1 too.
    EXPECT_EQ(sim->SoftwareTriggers(), 1u);
    StepOneFrame();
    ASSERT_TRUE(sink.WaitFor(1));
    EXPECT_EQ(sink.All()[0].bytes, ExpectedFrame(s, 0));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);

    ControlState freeRun;
    camera->LoadControl(freeRun, gainDefault);
    ASSERT_EQ(Start(), kCamSuccess);
    EXPECT_EQ(camera->SoftwareTrigger(), kCamTriggerModeNotSoftware);
    EXPECT_EQ(sim->SoftwareTriggers(), 1u);
}

// Abort does not stop the stream, it makes the next frame start be skipped. Frame 0 was triggered
// but is refused; the second trigger clears the skip, so frame 1 arrives. The order matters,
// because a trigger sent between the abort and the first step would clear the skip and let frame 0
// through.
TEST_F(FwStreamTest, AbortRefusesTheNextFrameStart) {
    ControlState s;
    s.triggerKind = 1;
    Open(1, s);
    ASSERT_EQ(Start(), kCamSuccess);
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);  // clears a pending skip
    ASSERT_EQ(camera->Abort(), kCamSuccess);
    StepOneFrame();
    ASSERT_EQ(camera->SoftwareTrigger(), kCamSuccess);
    StepOneFrame();
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);
    const auto seen = sink.All();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frameNumber, 1);  // frame 0 was refused
}

bool Ready(const auto& future) {
    // Waits up to a millisecond instead of just asking, so that the loops polling it give the
    // other thread time to run.
    return future.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
}

TEST_F(FwStreamTest, CloseFromTheImageCallbackEndsWithoutWaitingForItsOwnThread) {
    ControlState s;
    Open(1, s);
    struct Closer {
        StreamCamera* camera;
        std::promise<CameraStatus> closed;
        bool done = false;
        static void* OnImage(CvImageReceivedCallbackStruct* record) {
            auto& self = *static_cast<Closer*>(record->userData);
            delete record->image;
            // exchange returns the old value, so the first image closes the camera and a later one
            // is just deleted. A second set_value on the same promise would throw.
            if (!std::exchange(self.done, true)) self.closed.set_value(self.camera->CloseCamera());
            return nullptr;
        }
    } closer{camera.get(), {}};
    auto closed = closer.closed.get_future();
    ASSERT_EQ(camera->StartStreamingImages(&Closer::OnImage, nullptr, false, &closer), kCamSuccess);
    // CloseCamera runs on the thread that delivers images; if it waited for that thread to end, it
    // would wait for itself. The cycle limit lets such a hang surface as a failed assertion.
    for (int cycle = 0; cycle < 400 && !Ready(closed); ++cycle) bus->StepCycles(1);
    ASSERT_TRUE(Ready(closed));
    EXPECT_EQ(closed.get(), kCamSuccess);
    EXPECT_FALSE(camera->IsCameraOpen());
    // The handshake still works for the next open and close.
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
}

// Runs GetOneImage on its own thread.
std::future<std::pair<CameraStatus, std::unique_ptr<CvExImage>>> GrabAsync(StreamCamera& camera) {
    // GetOneImage blocks until a frame comes, while the test thread has to step the bus or the
    // clock. launch::async forces a real thread: a deferred call would not start before get(), and
    // Ready would never turn true. The pointer stays null when no image is returned; otherwise the
    // unique_ptr takes the image over.
    return std::async(std::launch::async, [&camera] {
        CvExImage* image = nullptr;
        const CameraStatus status = camera.GetOneImage(&image);
        return std::make_pair(status, std::unique_ptr<CvExImage>(image));
    });
}

TEST_F(FwStreamTest, SingleGrabOfAStoppedCameraReturnsTheFrameAndStopsAgain) {
    ControlState s;
    Open(2, s);
    auto grab = GrabAsync(*camera);
    // The grab starts the stream on its own thread, at a moment this thread cannot know, so the
    // stepping follows that start rather than the fixture's Start.
    StepStartedElsewhereUntil([&] { return Ready(grab); });
    auto [status, image] = grab.get();
    ASSERT_EQ(status, kCamSuccess);
    ASSERT_NE(image, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(image->GetImageData());
    const std::vector<std::uint8_t> bytes(data, data + image->GetImageSize());
    // Which frame the grab returns is left open, so the expected bytes are built from the number
    // the image itself carries.
    EXPECT_EQ(bytes, ExpectedFrame(s, image->GetRollingFrameNumber()));
    EXPECT_FALSE(camera->IsCameraStreaming());
}

TEST_F(FwStreamTest, SingleGrabWhileStreamingLeavesTheApplicationsCallbackInPlace) {
    ControlState s;
    Open(1, s);
    ASSERT_EQ(Start(), kCamSuccess);
    auto grab = GrabAsync(*camera);
    for (int cycle = 0; cycle < 4000 && !Ready(grab); ++cycle) bus->StepCycles(1);
    auto [status, image] = grab.get();
    ASSERT_EQ(status, kCamSuccess);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(camera->IsCameraStreaming());
    // Counted after the grab has ended. Three more frames are stepped and one new delivery is
    // enough to show that the sink still receives images.
    const std::size_t before = sink.Count();
    for (int i = 0; i < 3; ++i) StepOneFrame();
    EXPECT_TRUE(sink.WaitFor(before + 1));
}

TEST_F(FwStreamTest, SingleGrabTimesOutOnASilentCameraAndEndsAtOnceOnAbort) {
    ControlState s;
    s.triggerKind = 1;  // no trigger: the camera sends no frame
    Open(1, s);
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scopedClock(clock);
    // 2 x (exposure + 2.5 s)
    const std::uint64_t timeoutMicros = 2 * (s.exposureNs + 2'500'000'000) / 1000;

    // The loop advances by a whole timeout on each round, since the first steps may come before
    // the grab has taken its start time from the clock; one step after that is enough.
    auto timedOut = GrabAsync(*camera);
    while (!Ready(timedOut)) clock.Advance(timeoutMicros);
    auto [status, image] = timedOut.get();
    EXPECT_EQ(status, kCamHalFailure);
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(camera->IsCameraStreaming());

    // The virtual clock stands still: only the abort ends this grab.
    auto aborted = GrabAsync(*camera);
    while (!Ready(aborted)) ASSERT_EQ(camera->Abort(), kCamSuccess);
    // Abort is repeated until the grab ends, because a call that comes before the grab is under
    // way may not end it. The status differs from that of the timeout, so a caller can tell the
    // two apart.
    auto [abortStatus, none] = aborted.get();
    EXPECT_EQ(abortStatus, kCamNoImage);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(camera->IsCameraStreaming());
}

// Threads of the process, from /proc.
std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST_F(FwStreamTest, OpenCloseLoopsLeaveNothingBehind) {
    ControlState s;
    Open(1, s);
    ASSERT_EQ(camera->CloseCamera(), kCamSuccess);
    // The baseline is taken after one open and close, so threads that the process starts once and
    // keeps are part of it. Comparing counts right after a close needs CloseCamera to have waited
    // for its threads.
    const std::size_t threadsClosed = ThreadCount();
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
    EXPECT_EQ(ThreadCount(), threadsClosed + 2);  // the streaming and expose-done threads
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(camera->CloseCamera(), kCamSuccess);
        ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
        // Every other round leaves the camera streaming, perhaps in the middle of a frame, so the
        // next close has to end the stream as well. The last round, i = 19, does not start one.
        if (i % 2 == 0) {
            ASSERT_EQ(Start(), kCamSuccess);
            bus->StepCycles(5);
        }
    }
    ASSERT_EQ(camera->CloseCamera(), kCamSuccess);
    EXPECT_EQ(ThreadCount(), threadsClosed);
    // A camera destroyed while open ends its threads first. (Owners close a
    // streaming camera before they destroy it: the streaming thread calls
    // the camera's getters, which a destructor under way must not meet.)
    ASSERT_EQ(camera->OpenCamera(), kCamSuccess);
    camera.reset();
    EXPECT_TRUE(CvCamera::ConnectedCameras().empty());
    EXPECT_EQ(ThreadCount(), threadsClosed);
}

}  // namespace
}  // namespace CV::testing

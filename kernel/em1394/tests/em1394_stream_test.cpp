// CvEMFW image reception from user mode: the buffer armed as the EM library
// arms it, the readout script and its start sent through the command
// channel, the simulated EM camera's isochronous stream stepped cycle by
// cycle, and the frames compared with the scene computed independently.
#include <gtest/gtest.h>

#include <thread>

#include "kernel/em1394/tests/em_fixture.h"
#include "platform/wdm/deferred.h"
#include "sim/emcam/tests/script_test_support.h"

namespace orva::em1394::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One camera setup to receive from: CCD size in pixels, packet size in bytes, one or two channels,
// and the number of frames. With F = 2 * serial * parallel bytes in a frame and P = packet, the
// layouts differ mainly in how F divides into packets: 14 x 4 pixels and 40-byte packets give F =
// 112 = 3P - 8. Tests that pass their own frame count to Arm set frames to 0.
struct Layout {
    const char* name;
    std::uint32_t serial, parallel, packet;
    bool dual;
    std::uint32_t frames;
};

// Holds one camera, one open client and one host buffer. The order is Start, Arm, Run, then
// StepFrames and WaitEnded; the bus is stepped by hand, so a test decides how far the stream has
// got when it looks.
class Reception : public ::testing::Test {
protected:
    void Start(const Layout& layout) {
        sim::emcam::EmCameraDescription d;
        d.serialSize = static_cast<std::uint16_t>(layout.serial);
        d.parallelSize = static_cast<std::uint16_t>(layout.parallel);
        d.packetSize = layout.packet;
        d.dualChannel = layout.dual;
        d.firstChannel = 4;
        em = std::make_unique<EmSystem>(std::vector<sim::emcam::EmCameraDescription>{d});
        const auto paths = InterfacePaths();
        ASSERT_EQ(paths.size(), 1u);
        client = std::make_unique<ContractClient>(paths[0]);
        ASSERT_EQ(client->Open(), kOpenOk);
        serial_ = layout.serial;
        parallel_ = layout.parallel;
        // A pixel takes two bytes, so 14 x 4 pixels make a frame of 112 bytes. Parms, Arm, Slot
        // and the status checks all count in this unit, which is why Start has to run before them.
        f_ = 2 * layout.serial * layout.parallel;
    }
    // The handles close while the simulated system still exists, and both go before image does.
    // Left to the destructors, image would be freed first, since members are destroyed in reverse
    // order, while the driver could still have it pinned.
    void TearDown() override {
        client.reset();
        em.reset();
    }
    sim::emcam::EmCamera& Camera() { return *em->cameras[0]; }

    // A command through the command channel, then its reply.
    Bytes Command(const Bytes& packet, std::uint32_t replyLength = 64) {
        std::uint32_t n = 0;
        EXPECT_TRUE(devio::WriteFile(client->control, packet.data(),
                                     static_cast<std::uint32_t>(packet.size()), &n, nullptr));
        Bytes reply(replyLength);
        EXPECT_TRUE(devio::ReadFile(client->control, reply.data(), replyLength, &n, nullptr));
        // Cuts the reply to the bytes the driver reported, so callers compare the real length and
        // not the 64 bytes asked for.
        reply.resize(n);
        return reply;
    }

    std::uint32_t Parms(std::uint32_t code, std::uint32_t frames, bool circular,
                        std::uint32_t frameBytes = 0) {
        // A zero frameBytes means the frame size of the layout. Three frames of 112 bytes are sent
        // as 112 and 336. The same record serves PD_SEND_IMAGE_PARMS and PD_FIX_TABLE, and the
        // result is an error number with 0 for success.
        const std::uint32_t f = frameBytes ? frameBytes : f_;
        ImageParms p{f, frames * f, circular ? 1u : 0u, 0};
        return client->Control(code, &p, sizeof p, nullptr, 0);
    }
    // Arms `image` as the library does: by pointer, or as the request's buffer.
    std::uint32_t ArmBuffer(bool inDirect, std::uint32_t size) {
        // The size inside the request and the length of the output buffer are separate: a test can
        // arm 2 * f_ bytes of an image that holds four frames. Frames are written straight into
        // image, so it must not be resized or reassigned while it is armed.
        const std::uint32_t code =
            inDirect ? PD_SET_IMAGE_DATA_ACTIVE : PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF;
        return client->Control(code, &size, sizeof size, image.data(),
                               static_cast<std::uint32_t>(image.size()));
    }
    void Arm(std::uint32_t frames, bool circular, bool inDirect = false) {
        // The 0xEE fill makes bytes that no packet has written easy to tell from image data when a
        // slot does not match.
        image.assign(std::size_t{frames} * f_, 0xEE);
        // The order matters: the geometry goes first, then the buffer is armed, and PD_FIX_TABLE
        // comes last because it is refused unless an armed buffer can hold all the frames.
        ASSERT_EQ(Parms(PD_SEND_IMAGE_PARMS, frames, circular), 0u);
        ASSERT_EQ(ArmBuffer(inDirect, static_cast<std::uint32_t>(image.size())), 0u);
        ASSERT_EQ(Parms(PD_FIX_TABLE, frames, circular), 0u);
    }

    // Downloads a script of `frames` frames of the whole CCD and starts it.
    void Run(std::uint32_t frames) {
        Command(sim::emcam::testing::DownloadCommand(
            sim::emcam::testing::WholeCcdScript(frames, serial_, parallel_)));
        // The counter is read after the download but before the start command, so that every frame
        // of this run counts as new in StepFrames.
        sentBefore_ = Camera().Counters().framesSent;
        Command({0x3F, 0x00, 0x01, 0x2E});
    }

    // Steps the bus until the camera has sent n frames since the last start.
    void StepFrames(std::uint64_t n) {
        // framesSent keeps counting across runs, so the target is absolute: with 3 frames sent
        // before the start, n = 3 steps until the counter reaches 6. n counts from the start and
        // not from the last call, so a loop passes 1, 2, 3 and so on.
        const std::uint64_t until = sentBefore_ + n;
        for (int i = 0; i < 1'000'000 && Camera().Counters().framesSent < until; ++i)
            em->bus->StepCycles(1);
        ASSERT_GE(Camera().Counters().framesSent, until);
        // The deferred work queued by the last cycles has to run before the test looks at the
        // results. The driver's worker may still be busy after this, which is what WaitEnded is
        // for.
        wdm::FlushDeferredWork();
    }
    InterruptCounts Counts() {
        InterruptCounts c{};
        EXPECT_EQ(client->Control(PD_GET_IRQCOUNT, nullptr, 0, &c, sizeof c), 0u);
        return c;
    }
    // Waits until the driver's worker has ended n frames.
    void WaitEnded(std::uint32_t n) {
        // The frame is ended on another thread, so the count is polled. More than n ended frames
        // also satisfy the wait, and the bound turns a lost frame into a failure instead of a
        // hang.
        for (int i = 0; i < 1'000'000; ++i) {
            if (Counts().endCount >= n) return;
            std::this_thread::yield();
        }
        FAIL() << "frame " << n << " never ended";
    }
    // This query can change the driver's state: after a finished sequence it also releases the
    // buffer. Tests therefore call it before they expect Pinned() to be empty.
    ImageDataStatus Status() {
        ImageDataStatus s{};
        EXPECT_EQ(client->Control(PD_GET_IMAGE_DATA_STATUS, nullptr, 0, &s, sizeof s), 0u);
        return s;
    }
    // Computes the whole CCD for a zero-based frame number and splits each 16-bit pixel with the
    // low byte first, as it lies in the host buffer: 0x0164 becomes 0x64, 0x01.
    Bytes Expected(std::uint32_t frame) const {
        Bytes out;
        for (std::uint16_t v : sim::emcam::testing::ExpectedBand(
                 {{0, serial_ - 1, 1, 0, parallel_ - 1, 1}}, frame, 100, 1)) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return out;
    }
    Bytes Slot(std::uint32_t i) const {
        // Copies the bytes of slot i, counted from 0. With f_ = 112, slot 1 is bytes 112 to 223.
        return Bytes(image.begin() + std::ptrdiff_t{i} * f_,
                     image.begin() + std::ptrdiff_t{i + 1} * f_);
    }
    bool BridgeSent(std::uint8_t type) {
        // Byte 3 of a bridge packet is its type, so shorter entries are skipped before it is read.
        // The log covers everything since the last ClearLog, which callers use to exclude earlier
        // packets.
        for (const auto& entry : Camera().Log())
            if (entry.bridge && entry.bytes.size() > 3 && entry.bytes[3] == type) return true;
        return false;
    }
    static std::vector<std::string> Pinned() { return wdm::DefaultProcess().PinnedRegions(); }

    // Receives a whole sequence of n frames and checks it.
    void ReceiveSequence(std::uint32_t n) {
        // Needs a buffer armed for n frames that is not circular, because slot i is compared with
        // frame i at the end, after all of them have arrived.
        Run(n);
        StepFrames(n);
        WaitEnded(n);
        const ImageDataStatus s = Status();
        EXPECT_EQ(s.cam_stat, kStatusDone);
        // In a finished sequence bytes_left holds the full size and not zero: 3 frames of 112
        // bytes give 336.
        EXPECT_EQ(s.bytes_left, n * f_);
        EXPECT_EQ(s.frame_cnt, n);
        for (std::uint32_t i = 0; i < n; ++i) EXPECT_EQ(Slot(i), Expected(i)) << "frame " << i;
    }

    std::unique_ptr<EmSystem> em;
    std::unique_ptr<ContractClient> client;
    Bytes image;
    std::uint32_t serial_ = 0, parallel_ = 0, f_ = 0;
    std::uint64_t sentBefore_ = 0;
};

class Sequences : public Reception, public ::testing::WithParamInterface<Layout> {};

TEST_P(Sequences, FramesLandByteExactAndTheBufferIsReleased) {
    const Layout c = GetParam();
    Start(c);
    Arm(c.frames, false);
    ReceiveSequence(c.frames);
    const InterruptCounts counts = Counts();
    EXPECT_EQ(counts.endCount, c.frames);
    EXPECT_EQ(counts.startCount, c.frames);
    // The query released the buffer; the next one reports the same.
    EXPECT_TRUE(Pinned().empty());
    EXPECT_EQ(Status().cam_stat, kStatusDone);
    const auto camera = Camera().Counters();
    EXPECT_EQ(camera.paddingMismatches, 0u);
    EXPECT_EQ(camera.pixelCountMismatches, 0u);
    // Preset to 1 so that the 0 below has to come from the driver. The clean-up request is
    // accepted even though the status query has already released the buffer, and it leaves the
    // status at done.
    std::uint16_t answer = 1;
    std::uint32_t bytes = 0;
    EXPECT_EQ(client->Control(PD_CLEANUP_IMAGE_DATA_IDLE, nullptr, 0, &answer, 2, &bytes), 0u);
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(Status().cam_stat, kStatusDone);
}

// F is the frame size in bytes, P the packet size, and k the packets a frame needs: 8 x 4 pixels
// are 64 bytes, so packets of 40, 24, 16 and 12 bytes give k = 2, 3, 4 and 6. The large layout has
// 1728 bytes in 16-byte packets, 108 of them. With two channels and F <= P, both an even and an
// odd number of frames are covered.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Sequences,
    ::testing::Values(Layout{"one channel, F = P", 8, 4, 64, false, 4},
                      Layout{"one channel, F < P", 6, 3, 64, false, 4},
                      Layout{"one channel, F = 3P - 8", 14, 4, 40, false, 4},
                      Layout{"one channel, F > 102 P", 32, 27, 16, false, 3},
                      Layout{"two channels, F <= P paired", 4, 2, 32, true, 4},
                      Layout{"two channels, F <= P, odd frame count", 4, 2, 32, true, 3},
                      Layout{"two channels, k = 2", 8, 4, 40, true, 4},
                      Layout{"two channels, k = 3", 8, 4, 24, true, 7},
                      Layout{"two channels, k = 4", 8, 4, 16, true, 4},
                      Layout{"two channels, k = 6", 8, 4, 12, true, 3}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::to_string(info.index); });

TEST_F(Reception, InDirectArmingGivesTheSameFrames) {
    Start({"", 14, 4, 40, false, 0});
    Arm(3, false, true);
    ReceiveSequence(3);
    EXPECT_TRUE(Pinned().empty());
}

TEST_F(Reception, RefusedArmingHoldsNothing) {
    Start({"", 8, 4, 16, false, 0});
    image.assign(4 * f_, 0);
    const auto size = static_cast<std::uint32_t>(image.size());
    // The image is 4 * 64 = 256 bytes, so tooBig claims 260, four bytes past the buffer. A size of
    // zero, no size at all and a size too large each have their own status.
    std::uint32_t zero = 0, tooBig = size + 4;
    EXPECT_EQ(client->Control(PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF, &zero, 4, image.data(), size),
              Err(wdm::STATUS_UNSUCCESSFUL));
    EXPECT_EQ(client->Control(PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF, nullptr, 0, image.data(), size),
              Err(wdm::STATUS_ACCESS_VIOLATION));
    EXPECT_EQ(client->Control(PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF, &tooBig, 4, image.data(), size),
              Err(wdm::STATUS_INVALID_PARAMETER));
    EXPECT_EQ(client->Control(PD_SET_IMAGE_DATA_ACTIVE, &tooBig, 4, image.data(), size),
              Err(wdm::STATUS_INVALID_PARAMETER));
    EXPECT_EQ(client->Control(PD_SET_IMAGE_DATA_ACTIVE, &zero, 4, image.data(), size),
              Err(wdm::STATUS_UNSUCCESSFUL));
    EXPECT_TRUE(Pinned().empty());
    // A geometry without a whole frame is refused before anything is sent.
    Camera().ClearLog();
    for (std::uint32_t code : {PD_SEND_IMAGE_PARMS, PD_FIX_TABLE}) {
        // One record has a frame size of zero. The other has a frame of 256 bytes in a buffer of
        // 255, one byte short of a whole frame.
        ImageParms noFrame{0, size, 0, 0};
        ImageParms shortBuffer{size, size - 1, 0, 0};
        EXPECT_EQ(client->Control(code, &noFrame, sizeof noFrame, nullptr, 0),
                  Err(wdm::STATUS_INVALID_PARAMETER));
        EXPECT_EQ(client->Control(code, &shortBuffer, sizeof shortBuffer, nullptr, 0),
                  Err(wdm::STATUS_INVALID_PARAMETER));
    }
    EXPECT_TRUE(Camera().Log().empty());
    // Reception needs an armed buffer holding the N frames.
    EXPECT_EQ(Parms(PD_FIX_TABLE, 4, false), Err(wdm::STATUS_INVALID_PARAMETER));
    ASSERT_EQ(Parms(PD_SEND_IMAGE_PARMS, 2, false), 0u);
    // Two frames of 64 bytes are armed, 128 in all, so asking for three frames, 192 bytes, has to
    // be refused.
    ASSERT_EQ(ArmBuffer(false, 2 * f_), 0u);
    EXPECT_EQ(Parms(PD_FIX_TABLE, 3, false), Err(wdm::STATUS_INVALID_PARAMETER));
    // A geometry the camera does not accept fails the request.
    Camera().WithCommandFaults([](sim::emcam::CommandFaults& f) { f.refuseGeometry = true; });
    // A refusal by the camera is reported as STATUS_UNSUCCESSFUL, while the driver's own checks
    // above answer STATUS_INVALID_PARAMETER.
    EXPECT_EQ(Parms(PD_SEND_IMAGE_PARMS, 2, false), Err(wdm::STATUS_UNSUCCESSFUL));
}

TEST_F(Reception, OddPairedRingIsRefused) {
    Start({"", 4, 2, 32, true, 0});
    image.assign(3 * f_, 0);
    // A frame is 16 bytes and fits in one 32-byte packet, the layout in which frames are paired.
    // The geometry and the buffer are accepted with three frames; only PD_FIX_TABLE refuses them,
    // and only for a ring, since a plain sequence of three works.
    ASSERT_EQ(Parms(PD_SEND_IMAGE_PARMS, 3, true), 0u);
    ASSERT_EQ(ArmBuffer(false, 3 * f_), 0u);
    EXPECT_EQ(Parms(PD_FIX_TABLE, 3, true), Err(wdm::STATUS_INVALID_PARAMETER));
    EXPECT_EQ(em->Bus().IsochResources(), 0u);
}

class Rings : public Reception, public ::testing::WithParamInterface<Layout> {};

TEST_P(Rings, FrameNLandsInSlotNMinusOneModN) {
    const Layout c = GetParam();
    Start(c);
    const std::uint32_t n = c.frames;
    Arm(n, true);
    // Goes round the ring three times and one frame further. With n = 3 that is 10 frames, and
    // frame 10 lands in slot (10 - 1) % 3 = 0. Each slot is checked before later frames overwrite
    // it.
    const std::uint32_t total = 3 * n + 1;
    Run(total);
    for (std::uint32_t frame = 1; frame <= total; ++frame) {
        StepFrames(frame);
        WaitEnded(frame);
        const std::uint32_t status = Status().cam_stat;
        // Either state is right, depending on whether the next frame has already begun when the
        // query is made.
        EXPECT_TRUE(status == kStatusAcquiring || status == kStatusFrameInProgress) << status;
        EXPECT_EQ(Slot((frame - 1) % n), Expected(frame - 1)) << "frame " << frame;
    }
    EXPECT_EQ(Counts().endCount, total);
    ASSERT_EQ(client->Control(PD_CLEAR_IRQS, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(Counts().endCount, 0u);
    EXPECT_EQ(Counts().startCount, 0u);
    // Idle: reception stops, the camera is told, Abort is set.
    Camera().ClearLog();
    ASSERT_EQ(client->Control(PD_SET_IMAGE_DATA_IDLE, nullptr, 0, nullptr, 0), 0u);
    EXPECT_TRUE(BridgeSent(0x0C));
    EXPECT_EQ(devio::WaitForSingleObject(client->events[4], 0), devio::kWaitObject0);
    EXPECT_EQ(em->Bus().IsochResources(), 0u);
    EXPECT_TRUE(Pinned().empty());
    EXPECT_EQ(Status().cam_stat, kStatusNoBuffer);
}

// The paired layout has two slots because an odd ring is refused there.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Rings,
    ::testing::Values(Layout{"one channel, F = 3P - 8", 14, 4, 40, false, 3},
                      Layout{"one channel, F < P", 6, 3, 64, false, 2},
                      Layout{"two channels, k = 3", 8, 4, 24, true, 3},
                      Layout{"two channels, F <= P paired", 4, 2, 32, true, 2}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::to_string(info.index); });

class Interruptions : public Reception {
protected:
    void Pend(std::uint32_t mask) {
        // record and overlapped are members because the driver writes to them when the request
        // ends, long after this function has returned. A false result with the pending error is
        // the expected outcome here.
        record = KelboNotificationCB{mask, 0, 0, 0};
        overlapped = std::make_unique<devio::Overlapped>();
        overlapped->hEvent = devio::CreateEvent(nullptr, true, false);
        std::uint32_t bytes = 0;
        ASSERT_FALSE(devio::DeviceIoControl(client->notify, PD_EVENT_NOTIFICATION_REQUEST, &record,
                                            sizeof record, &record, sizeof record, &bytes,
                                            overlapped.get()));
        ASSERT_EQ(sys::GetLastError(), sys::kErrorIoPending);
    }
    void TearDown() override {
        // Tests that never call Pend leave overlapped null.
        if (overlapped && overlapped->hEvent) devio::CloseHandle(overlapped->hEvent);
        Reception::TearDown();
    }
    void WaitNoResources() {
        // Isochronous resources are given back some time after the event that ended reception, so
        // their count is polled.
        for (int i = 0; i < 1'000'000 && em->Bus().IsochResources() != 0; ++i)
            std::this_thread::yield();
        EXPECT_EQ(em->Bus().IsochResources(), 0u);
    }
    // A ring of two frames running.
    void Running() {
        Start({"", 14, 4, 40, false, 0});
        Arm(2, true);
        // The script has 20 frames but only three are stepped, so the camera is still in the
        // middle of its run when the test interrupts it. The third frame has already reused slot
        // 0.
        Run(20);
        // Frame by frame: a slot is re-attached once its frame has ended.
        for (std::uint32_t frame = 1; frame <= 3; ++frame) {
            StepFrames(frame);
            WaitEnded(frame);
        }
    }

    KelboNotificationCB record{};
    std::unique_ptr<devio::Overlapped> overlapped;
};

TEST_F(Interruptions, BusResetEndsReceptionAndArmingAgainWorks) {
    Running();
    Pend(kNotifyBusReset);
    em->bus->Reset();
    std::uint32_t bytes = 0;
    ASSERT_TRUE(devio::GetOverlappedResult(client->notify, *overlapped, &bytes, true));
    EXPECT_EQ(record.EventsNotifiedMask, kNotifyBusReset);
    EXPECT_EQ(record.NotificationStatus, 0u);
    WaitNoResources();
    // The library starts again: stop the camera, arm a sequence, run it.
    ASSERT_EQ(client->Control(PD_SET_IMAGE_DATA_IDLE, nullptr, 0, nullptr, 0), 0u);
    Arm(3, false);
    ReceiveSequence(3);
    EXPECT_TRUE(Pinned().empty());
}

TEST_F(Interruptions, ClosingTheArmingHandleStopsReceptionAndUnlocks) {
    Running();
    devio::CloseHandle(client->control);
    // The handle is already closed, so the client must not keep its old value. The checks below do
    // not wait: reception has to be over when CloseHandle returns.
    client->control = devio::kInvalidHandle;
    EXPECT_EQ(em->Bus().IsochResources(), 0u);
    EXPECT_TRUE(Pinned().empty());
}

TEST_F(Interruptions, UnplugDuringReceptionLeavesNothingOnceClosed) {
    Running();
    Camera().Unplug();
    em->Bus().WaitTopology();
    WaitNoResources();
    // No output buffer is given, yet the answer is the device's state: that check comes before the
    // one for the buffer's size.
    EXPECT_EQ(client->Control(PD_GET_IMAGE_DATA_STATUS, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
    std::uint8_t packet[4] = {0x3F, 0, 1, 0x2E};
    std::uint32_t n = 0;
    EXPECT_FALSE(devio::WriteFile(client->control, packet, 4, &n, nullptr));
    EXPECT_EQ(sys::GetLastError(), Err(wdm::STATUS_INVALID_DEVICE_STATE));
    // PD_CAM_CLOSE still closes the connection, and the buffer goes with it.
    EXPECT_FALSE(Pinned().empty());
    EXPECT_EQ(client->Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
    EXPECT_TRUE(Pinned().empty());
    client.reset();
    // The system's teardown checks pool, MDLs, IRPs, ranges and resources.
}

TEST_F(Interruptions, CameraErrorReleasesTheBufferWithTheStopCommand) {
    Running();
    Camera().ClearLog();
    // The camera reports an error into the host's status range.
    const std::uint8_t seventeen[4] = {0, 0, 0, 17};
    // Node 1 is the camera. The write only queues the driver's handling, so the deferred work is
    // flushed before the status is read.
    ASSERT_EQ(em->bus->WriteFrom(1, kHostNode, 0xFFFFF000D000ull, seventeen), fw::Status::Ok);
    wdm::FlushDeferredWork();
    const ImageDataStatus s = Status();
    EXPECT_EQ(s.cam_stat, kStatusTransferError);
    // After an error bytes_left is the size of the two-slot ring, although three frames have
    // ended.
    EXPECT_EQ(s.bytes_left, 2 * f_);
    EXPECT_TRUE(BridgeSent(0x0C));
    EXPECT_TRUE(Pinned().empty());
    EXPECT_EQ(em->Bus().IsochResources(), 0u);
}

}  // namespace
}  // namespace orva::em1394::testing

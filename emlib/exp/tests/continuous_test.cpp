// Continuous acquisition end to end: the library's setup, start, status,
// newest and oldest frames, release and stop against the simulated EM camera
// and the EM kernel driver, the bus stepped cycle by cycle or run by a cycle
// pump on the clock while a client thread walks the ring.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/testing/eventually.h"
#include "common/testing/virtual_time.h"
#include "emlib/core/tests/core_host.h"
#include "emlib/ddi/ddi_internal.h"
#include "emlib/exp/exp_state.h"
#include "platform/wdm/deferred.h"
#include "sim/emcam/tests/script_test_support.h"
#include "sim/fw1394/cycle_pump.h"

namespace orva::emlib::testing {
namespace {

const auto& kSpace = TestNamespace();
using exp::StateOf;
namespace scene = sim::emcam::testing;

constexpr u32 kExposure = 100;
constexpr u8 kUntouched = 0x5A;
constexpr u32 kFrameBytes = 64 * 48 * 2;

// A started library with a 64 x 48 camera open and the exposure state made.
class Continuous : public ::testing::Test {
protected:
    explicit Continuous(sim::emcam::EmCameraDescription d = {}) : host_({d}) {}
    void SetUp() override {
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "CvEMFWCam00";
        ASSERT_EQ(pl_cam_open(name, &h_, 0), 1) << pl_error_code();
        ASSERT_EQ(pl_exp_init_seq(), 1);
    }
    void TearDown() override { pl_exp_uninit_seq(); }

    sim::emcam::EmCamera& Camera() { return host_.Camera(); }
    void Step() {
        host_.system->bus->StepCycles(1);
        wdm::FlushDeferredWork();
    }
    // Frames the driver has counted since the arming.
    u32 Arrived() {
        u32 bytes = 0, frames = 0;
        pd_driver_get_image_data_status(0, &bytes, &frames);
        return frames;
    }
    // Frames the camera has sent since the start.
    std::uint64_t Sent() { return Camera().Counters().framesSent - sentAtStart_; }
    // Whether the driver has counted every frame the camera sent: it counts
    // them on its worker thread, some time after the bus delivered them.
    bool CaughtUp() { return Arrived() >= Sent(); }
    // Steps until the driver has counted exactly n frames. After a step that
    // ended a frame the next waits for the count: a lagging worker would
    // otherwise let the stepping run past frame n.
    void StepToFrame(u32 n) {
        for (int i = 0; i < 400000 && Arrived() < n; ++i) {
            const std::uint64_t sent = Sent();
            Step();
            if (Sent() != sent) ASSERT_TRUE(orva::testing::Eventually([&] { return CaughtUp(); }));
        }
        ASSERT_EQ(Arrived(), n);
    }
    // Sets up the whole chip in the mode and starts into buffer_.
    void Start(i16 mode, u32 bytes) {
        rgn_type whole{0, 63, 1, 0, 47, 1};
        u32 frame = 0;
        ASSERT_EQ(pl_exp_setup_cont(h_, 1, &whole, 0, kExposure, &frame, mode), 1)
            << pl_error_code();
        ASSERT_EQ(frame, kFrameBytes);
        buffer_.assign(bytes, kUntouched);
        sentAtStart_ = Camera().Counters().framesSent;
        ASSERT_EQ(pl_exp_start_cont(h_, buffer_.data(), bytes), 1) << pl_error_code();
    }
    u32 Read() { return StateOf(h_)->framesRead; }
    std::size_t SlotOf(void* frame) {
        return static_cast<std::size_t>(static_cast<u8*>(frame) - buffer_.data()) / kFrameBytes;
    }
    rs_bool Stop(i16 ccsMode) {
        rs_bool result = 0;
        host_.RunAdvancing([&] { result = pl_exp_stop_cont(h_, ccsMode); });
        return result;
    }
    // Whether the frame holds the scene of frame number f (from 0).
    static bool IsScene(const u8* frame, u32 f, u32 exposure) {
        const auto expected = scene::ExpectedBand({{0, 63, 1, 0, 47, 1}}, f, exposure, 1);
        return std::memcmp(frame, expected.data(), kFrameBytes) == 0;
    }

    CoreHost host_;
    i16 h_ = -1;
    std::vector<u8> buffer_;
    std::uint64_t sentAtStart_ = 0;
};

TEST_F(Continuous, TheRingOfThreeAndAHalfFrames) {
    Start(1, kFrameBytes * 7 / 2);
    EXPECT_EQ(StateOf(h_)->frameCount, 3u);
    EXPECT_EQ(TransferOf(0).bufferMode, 1);
    StepToFrame(5);
    i16 status = -1;
    u32 bytes = 0, passes = 0;
    ASSERT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 1) << pl_error_code();
    EXPECT_EQ(status, READOUT_COMPLETE);
    EXPECT_EQ(passes, 1u);
    void* frame = nullptr;
    ASSERT_EQ(pl_exp_get_latest_frame(h_, &frame), 1) << pl_error_code();
    EXPECT_EQ(SlotOf(frame), 1u);
    EXPECT_TRUE(IsScene(static_cast<u8*>(frame), 4, kExposure));
    EXPECT_EQ(Read(), 5u);
    // Everything is read: the status falls back to the driver's.
    ASSERT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 1);
    EXPECT_NE(status, READOUT_COMPLETE);
    // The half frame past the ring is never written.
    for (std::size_t i = 3 * kFrameBytes; i < buffer_.size(); ++i)
        ASSERT_EQ(buffer_[i], kUntouched) << i;

    // Oldest first: with R = 1 the driver is more than a ring ahead.
    ASSERT_EQ(pl_exp_set_cont_mode(h_, 2), 1);
    StateOf(h_)->framesRead = 1;
    EXPECT_EQ(pl_exp_get_latest_frame(h_, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_BUFFER_OVERRUN);
    EXPECT_EQ(Read(), 1u);
    EXPECT_EQ(pl_exp_get_oldest_frame(h_, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_BUFFER_OVERRUN);
    ASSERT_EQ(pl_exp_unlock_oldest_frame(h_), 1);
    ASSERT_EQ(pl_exp_get_latest_frame(h_, &frame), 1) << pl_error_code();
    EXPECT_EQ(Read(), 5u);
    StateOf(h_)->framesRead = 4;
    ASSERT_EQ(pl_exp_get_oldest_frame(h_, &frame), 1) << pl_error_code();
    EXPECT_EQ(SlotOf(frame), 1u);
    EXPECT_EQ(Read(), 4u);
    ASSERT_EQ(pl_exp_unlock_oldest_frame(h_), 1);
    // Nothing unreleased is left: a further release is refused.
    EXPECT_EQ(pl_exp_unlock_oldest_frame(h_), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    EXPECT_EQ(Read(), 5u);

    StepToFrame(7);
    ASSERT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 1);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(status, READOUT_COMPLETE);

    // Stop: buffer mode 0, the transfer idle (the driver's Abort answered
    // and its cleanup done), the camera told 33 00 02.
    ASSERT_EQ(Stop(2), 1) << pl_error_code();
    EXPECT_EQ(core::Entry(h_).continuousState, 0u);
    EXPECT_EQ(TransferOf(0).bufferMode, 0);
    // The ring's buffer is given back: the driver holds none.
    u32 bytesLeft = 0, frames = 0;
    EXPECT_EQ(pd_driver_get_image_data_status(0, &bytesLeft, &frames), 101);
    EXPECT_TRUE(orva::testing::Eventually([&] {
        for (const Bytes& c : host_.Commands())
            if (c == Bytes{0x33, 0x00, 0x02}) return true;
        return false;
    }));
    EXPECT_FALSE(Camera().Streaming());
}

TEST_F(Continuous, StartRefusals) {
    rgn_type whole{0, 63, 1, 0, 47, 1};
    std::vector<u8> buffer(kFrameBytes * 2);
    // No buffer mode yet.
    EXPECT_EQ(pl_exp_start_cont(h_, buffer.data(), kFrameBytes * 2), 0);
    EXPECT_EQ(pl_error_code(), C3_EXP_MODE_NOT_SUPPORTED);
    u32 frame = 0;
    ASSERT_EQ(pl_exp_setup_cont(h_, 1, &whole, 0, kExposure, &frame, 2), 1) << pl_error_code();
    // A buffer smaller than one frame holds no slot.
    EXPECT_EQ(pl_exp_start_cont(h_, buffer.data(), kFrameBytes - 2), 0);
    EXPECT_EQ(pl_error_code(), C0_NO_IMG_DATA);
    // No frame has arrived: neither frame call has an answer; status needs slots.
    void* out = nullptr;
    EXPECT_EQ(pl_exp_get_latest_frame(h_, &out), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    EXPECT_EQ(pl_exp_get_oldest_frame(h_, &out), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    EXPECT_EQ(pl_exp_unlock_oldest_frame(h_), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    i16 status = 0;
    u32 bytes = 0, passes = 0;
    EXPECT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_BAD_MODE);
    // Frames shorter than both markers.
    rgn_type tiny{0, 1, 1, 0, 0, 1};
    ASSERT_EQ(pl_exp_setup_cont(h_, 1, &tiny, 0, kExposure, &frame, 2), 1) << pl_error_code();
    ASSERT_EQ(frame, 4u);
    std::vector<u8> small(16, kUntouched);
    EXPECT_EQ(pl_exp_start_cont(h_, small.data(), 16), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
    EXPECT_EQ(small, std::vector<u8>(16, kUntouched));
    // Without the exposure state.
    pl_exp_uninit_seq();
    EXPECT_EQ(pl_exp_setup_cont(h_, 1, &whole, 0, kExposure, &frame, 2), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_EXP_STATE);
    EXPECT_EQ(pl_exp_start_cont(h_, buffer.data(), kFrameBytes * 2), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_EXP_STATE);
}

TEST_F(Continuous, ASequenceAfterContinuousModeBuildsItsOwnScript) {
    Start(1, kFrameBytes * 2);
    StepToFrame(1);
    ASSERT_EQ(Stop(2), 1) << pl_error_code();
    EXPECT_EQ(core::Entry(h_).scriptValid, 1u);
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 1, &whole, 0, kExposure, &size), 1) << pl_error_code();
    EXPECT_EQ(size, kFrameBytes);
    EXPECT_EQ(TransferOf(0).bufferMode, 0);
    ASSERT_TRUE(CoreHost::Sync(h_));
    std::size_t sent = 0;
    for (const auto& e : Camera().Log())
        if (!e.bridge && !e.bytes.empty() && e.bytes[0] == 0x3D) ++sent;
    EXPECT_EQ(sent, 2u);
}

TEST_F(Continuous, ATemperatureReadStopsTheAcquisitionAndADotDoesNot) {
    Start(2, kFrameBytes * 4);
    StepToFrame(1);
    u8 dot[1] = {'.'};
    ASSERT_EQ(pm_cam_write_read(h_, 0x3F, 1, dot, nullptr), 1) << pl_error_code();
    StepToFrame(2);
    i16 status = -1;
    u32 bytes = 0, passes = 0;
    ASSERT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 1);
    EXPECT_EQ(status, READOUT_COMPLETE);
    i16 temperature = 0;
    ASSERT_EQ(pl_ccd_get_tmp(h_, &temperature), 1) << pl_error_code();
    // The transfer is idle and its buffer given back.
    u32 left = 0, frames = 0;
    EXPECT_EQ(pd_driver_get_image_data_status(0, &left, &frames), 101);
    EXPECT_FALSE(Camera().Streaming());
}

TEST_F(Continuous, UnplugFailsTheStatusAndCloseSucceeds) {
    Start(2, kFrameBytes * 4);
    StepToFrame(1);
    Camera().Unplug();
    ASSERT_TRUE(orva::testing::EventuallyWith([] { return IsRemoved(0); }, [&] { Step(); }));
    i16 status = 0;
    u32 bytes = 0, passes = 0;
    EXPECT_EQ(pl_exp_check_cont_status(h_, &status, &bytes, &passes), 0);
    EXPECT_EQ(status, READOUT_FAILED);
    EXPECT_EQ(pl_error_code(), C3_CAMERA_REMOVED);
    EXPECT_EQ(pl_cam_close(h_), 1) << pl_error_code();
}

// The camera exposes 20 ms per frame (8 bus cycles a millisecond).
sim::emcam::EmCameraDescription TimedCamera() {
    sim::emcam::EmCameraDescription d;
    d.exposureCyclesPerUnit = 8;
    return d;
}

class ContinuousOnTheClock : public Continuous {
protected:
    ContinuousOnTheClock() : Continuous(TimedCamera()) {}
};

TEST_F(ContinuousOnTheClock, AClientThreadWalksTwoHundredFramesInOrder) {
    constexpr u32 kFrames = 200;
    constexpr u32 kExposureMillis = 20;
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 frame = 0;
    ASSERT_EQ(pl_exp_setup_cont(h_, 1, &whole, 0, kExposureMillis, &frame, 2), 1)
        << pl_error_code();
    buffer_.assign(frame * 8, 0);
    sentAtStart_ = Camera().Counters().framesSent;
    ASSERT_EQ(pl_exp_start_cont(h_, buffer_.data(), frame * 8), 1) << pl_error_code();
    auto pump = std::make_unique<sim::fw1394::CyclePump>(host_.system->bus);

    std::atomic<u32> consumed{0};
    std::atomic<bool> failed{false};
    std::atomic<u32> wrongFrames{0};
    std::thread client([&] {
        u32 next = 0;
        while (next < kFrames && !failed) {
            i16 status = 0;
            u32 bytes = 0, passes = 0;
            if (pl_exp_check_cont_status(h_, &status, &bytes, &passes) == 0) {
                failed = true;
                break;
            }
            if (status != READOUT_COMPLETE) {
                std::this_thread::yield();
                continue;
            }
            void* oldest = nullptr;
            if (pl_exp_get_oldest_frame(h_, &oldest) == 0) {
                failed = true;
                break;
            }
            if (!IsScene(static_cast<const u8*>(oldest), next, kExposureMillis)) ++wrongFrames;
            if (pl_exp_unlock_oldest_frame(h_) == 0) {
                failed = true;
                break;
            }
            consumed = ++next;
        }
    });
    // The clock moves 5 ms at a time, less than a frame, and only once the
    // client has taken every frame the camera sent (not merely those the
    // driver has counted so far: the bus fills the ring ahead of its count),
    // and then waits for the pump to run cycles on it, so that the bus never
    // gets a ring ahead of the client.
    auto& bus = *host_.system->bus;
    bool stalled = false;
    for (int i = 0; i < 100000 && consumed < kFrames && !failed && !stalled; ++i) {
        stalled = !orva::testing::Eventually(
            [&] { return failed || consumed >= kFrames || consumed >= Sent(); });
        const std::uint32_t cycles = bus.CycleCount();
        host_.clock.Advance(5000);
        stalled = stalled || !orva::testing::Eventually([&] { return bus.CycleCount() != cycles; });
    }
    if (stalled) failed = true;
    client.join();
    EXPECT_FALSE(stalled);
    EXPECT_FALSE(failed) << pl_error_code();
    EXPECT_EQ(consumed.load(), kFrames);
    EXPECT_EQ(wrongFrames.load(), 0u);
    pump.reset();
    ASSERT_EQ(Stop(2), 1) << pl_error_code();
}

}  // namespace
}  // namespace orva::emlib::testing

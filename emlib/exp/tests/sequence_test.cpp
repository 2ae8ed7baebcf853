// Exposure sequences end to end: the library's setup, start, progress,
// status, finish, abort and unravel against the simulated EM camera and the
// EM kernel driver, the bus stepped cycle by cycle, and the decoded images
// compared with the scene binned here from the region list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "emlib/buf/tests/image_pixels.h"
#include "emlib/core/records.h"
#include "emlib/core/tests/core_host.h"
#include "emlib/ddi/ddi_internal.h"
#include "emlib/exp/exp_state.h"
#include "platform/wdm/deferred.h"
#include "sim/emcam/tests/script_test_support.h"

namespace orva::emlib::testing {
namespace {

const auto& kSpace = TestNamespace();
using sim::emcam::ScriptOp;
namespace scene = sim::emcam::testing;

constexpr u32 kExposure = 100;

scene::Region AsRegion(const rgn_type& r) { return {r.s1, r.s2, r.sbin, r.p1, r.p2, r.pbin}; }

// A started library with a 64 x 48 camera open and the exposure state made.
class Sequence : public ::testing::Test {
protected:
    explicit Sequence(sim::emcam::EmCameraDescription d = {}) : host_({d}) {}
    void SetUp() override {
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "CvEMFWCam00";
        ASSERT_EQ(pl_cam_open(name, &h_, 0), 1) << pl_error_code();
        ASSERT_EQ(pl_exp_init_seq(), 1);
    }
    void TearDown() override {
        for (i16 b = 1; b <= 128; ++b)
            if (pv_is_hbuf_valid(b) == 1) pl_buf_free(b);
        pl_exp_uninit_seq();
    }

    sim::emcam::EmCamera& Camera() { return host_.Camera(); }
    void Sync() { ASSERT_TRUE(CoreHost::Sync(h_)); }
    // Whether the camera's log comes to show what pred looks for (a command
    // without a reply returns before the camera has taken it).
    template <typename Pred>
    static bool Eventually(Pred pred) {
        return orva::testing::Eventually(pred);
    }
    // The readout scripts the camera received, oldest first.
    std::vector<std::vector<ScriptOp>> Scripts() {
        Sync();
        std::vector<std::vector<ScriptOp>> out;
        for (const auto& e : Camera().Log())
            if (!e.bridge && e.bytes.size() >= 3 && e.bytes[0] == 0x3D)
                out.push_back(sim::emcam::DecodeScript(std::span(e.bytes).subspan(3)));
        return out;
    }
    bool CommandSeen(const Bytes& command) {
        for (const Bytes& c : host_.Commands())
            if (c == command) return true;
        return false;
    }
    void Step(std::uint32_t cycles = 1) {
        host_.system->bus->StepCycles(cycles);
        wdm::FlushDeferredWork();
    }
    // Steps until the camera has sent n frames since it was made.
    void StepFrames(std::uint64_t n) {
        for (int i = 0; i < 200000 && Camera().Counters().framesSent < n; ++i) Step();
        ASSERT_GE(Camera().Counters().framesSent, n);
    }
    std::vector<u16> Image(i16 hbuf, i16 exposure, i16 image) {
        return ImagePixels(hbuf, exposure, image);
    }

    CoreHost host_;
    i16 h_ = -1;
};

TEST_F(Sequence, ThreeExposuresOfTheWholeChip) {
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 1) << pl_error_code();
    EXPECT_EQ(size, 18432u);
    const std::vector<ScriptOp> golden = {{0, 27}, {0, 29},  {1, 12}, {100, 3}, {96, 7},   {3, 1},
                                          {96, 7}, {0, 5},   {1, 32}, {0, 6},   {128, 11}, {48, 1},
                                          {1, 8},  {64, 13}, {0, 2},  {0, 17},  {0, 2},    {0, 0}};
    ASSERT_EQ(Scripts().size(), 1u);
    EXPECT_EQ(Scripts()[0], golden);
    // The driver is armed with frames of 6144 bytes, 18432 in all, not circular.
    EXPECT_EQ(TransferOf(0).frameBytes, 6144u);
    EXPECT_EQ(TransferOf(0).bufferMode, 0);
    EXPECT_EQ(core::Entry(h_).expBytes, 18432u);

    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(h_, stream.data()), 1) << pl_error_code();
    EXPECT_TRUE(Eventually([&] { return CommandSeen({'.'}); }));
    // Progress follows the frame markers: 1 while a frame's first word is
    // untouched, 2 once it has changed, 3 when all three are done.
    std::vector<i16> seen;
    i16 status = -1;
    u32 done = 0;
    for (int i = 0; i < 200000 && status != READOUT_COMPLETE; ++i) {
        ASSERT_EQ(pl_exp_check_progress(h_, &status, &done), 1);
        if (seen.empty() || seen.back() != status) seen.push_back(status);
        Step();
    }
    ASSERT_EQ(status, READOUT_COMPLETE);
    EXPECT_EQ(done, 18432u);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), EXPOSURE_IN_PROGRESS);
    EXPECT_NE(std::find(seen.begin(), seen.end(), READOUT_IN_PROGRESS), seen.end());
    for (int i = 0; i < 1000 && status != READOUT_COMPLETE; ++i) Step();
    u32 arrived = 0;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(pl_exp_check_status(h_, &status, &arrived), 1) << pl_error_code();
        if (status == READOUT_COMPLETE) break;
        Step();
    }
    EXPECT_EQ(status, READOUT_COMPLETE);

    i16 hbuf = 0;
    ASSERT_EQ(pl_buf_alloc(&hbuf, 3, 2, 1, &whole), 1);
    ASSERT_EQ(pl_exp_finish_seq(h_, stream.data(), hbuf), 1) << pl_error_code();
    for (i16 f = 0; f < 3; ++f)
        EXPECT_EQ(Image(hbuf, f, 0),
                  scene::ExpectedBand({AsRegion(whole)}, static_cast<u32>(f), kExposure, 1))
            << "frame " << f;

    // The same setup again reuses the camera's script.
    ASSERT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 1);
    EXPECT_EQ(size, 18432u);
    EXPECT_EQ(Scripts().size(), 1u);
    // A clearing change makes the next setup send a new one.
    ASSERT_EQ(pl_ccd_set_clear_mode(h_, 0), 1) << pl_error_code();
    ASSERT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 1);
    EXPECT_EQ(Scripts().size(), 2u);
}

TEST_F(Sequence, AChangeInTheSecondRegionOnlyGivesANewScript) {
    rgn_type regions[] = {{0, 9, 1, 0, 9, 1}, {20, 29, 1, 0, 9, 1}};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 2, regions, 0, kExposure, &size), 1) << pl_error_code();
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(h_, stream.data()), 1);
    StepFrames(1);
    ASSERT_EQ(pl_exp_finish_seq(h_, stream.data(), 0), 1);
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 2, regions, 0, kExposure, &size), 1);
    EXPECT_EQ(Scripts().size(), 1u);
    regions[1].s2 = 27;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 2, regions, 0, kExposure, &size), 1);
    EXPECT_EQ(Scripts().size(), 2u);
}

TEST_F(Sequence, TwoBinnedRegionsSideBySide) {
    rgn_type regions[] = {{2, 12, 2, 3, 13, 2}, {30, 40, 2, 3, 13, 2}};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 2, regions, 0, kExposure, &size), 1) << pl_error_code();
    EXPECT_EQ(size, 2u * 2 * 25);
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(h_, stream.data()), 1);
    StepFrames(1);
    i16 hbuf = 0;
    ASSERT_EQ(pl_buf_alloc(&hbuf, 1, 2, 2, regions), 1);
    ASSERT_EQ(pl_exp_finish_seq(h_, stream.data(), hbuf), 1) << pl_error_code();
    for (i16 r = 0; r < 2; ++r)
        EXPECT_EQ(Image(hbuf, 0, r), scene::ExpectedBand({AsRegion(regions[r])}, 0, kExposure, 1))
            << "region " << r;

    // The same frame unravelled, as the setup read it: every region, then
    // one by selector.
    std::vector<u16> left(25), right(25);
    u16* out[] = {left.data(), right.data()};
    ASSERT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 2, regions, out), 1) << pl_error_code();
    EXPECT_EQ(left, Image(hbuf, 0, 0));
    EXPECT_EQ(right, Image(hbuf, 0, 1));
    std::vector<u16> only(25, 0);
    // Region 1 stays second after sorting, so its pixels go to out[0].
    u16* one[] = {only.data(), nullptr};
    ASSERT_EQ(pl_exp_unravel(h_, 1, stream.data(), 2, regions, one), 1);
    EXPECT_EQ(only, Image(hbuf, 0, 1));
}

TEST_F(Sequence, RegionsOutsideTheSetupUnravelOneAfterAnother) {
    // Listed right one first: the stream is taken in column order.
    rgn_type regions[] = {{30, 34, 1, 0, 1, 1}, {0, 3, 2, 5, 8, 2}};
    std::vector<u16> stream(14);
    std::iota(stream.begin(), stream.end(), 1);
    std::vector<u16> right(10, 0), left(4, 0);
    u16* out[] = {right.data(), left.data()};
    ASSERT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 2, regions, out), 1) << pl_error_code();
    EXPECT_EQ(left, (std::vector<u16>{1, 2, 3, 4}));
    EXPECT_EQ(right, (std::vector<u16>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // A null destination skips its region.
    std::fill(left.begin(), left.end(), 0);
    u16* skip[] = {right.data(), nullptr};
    ASSERT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 2, regions, skip), 1);
    EXPECT_EQ(left, (std::vector<u16>(4, 0)));
}

TEST_F(Sequence, RefusalsLeaveTheCameraUntouched) {
    const std::size_t before = Scripts().size();
    rgn_type overlapping[] = {{0, 20, 1, 0, 20, 1}, {10, 30, 1, 10, 30, 1}};
    u32 size = 0;
    EXPECT_EQ(pl_exp_setup_seq(h_, 1, 2, overlapping, 0, kExposure, &size), 0);
    EXPECT_EQ(pl_error_code(), C32_REGIONS_OVERLAP);
    EXPECT_EQ(Scripts().size(), before);
    // Starting without a script, unravelling without regions or with bad ones.
    std::vector<u8> stream(64);
    EXPECT_EQ(pl_exp_start_seq(h_, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_SCRIPT);
    u16* out[1] = {nullptr};
    rgn_type zero{0, 9, 0, 0, 9, 1};
    rgn_type reversed{9, 0, 1, 0, 9, 1};
    EXPECT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 0, &zero, out), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_REGIONS);
    EXPECT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 1, &zero, out), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_REGION);
    EXPECT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 1, &reversed, out), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_REGION);
    void* driverBuffer = nullptr;
    EXPECT_EQ(pl_exp_get_driver_buffer(h_, &driverBuffer, &size), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_DRIVER_BUFFER);
    // Null outputs are refused before anything is written.
    rgn_type one{0, 9, 1, 0, 9, 1};
    i16 value = 0;
    u32 bytes = 0;
    struct Case {
        const char* name;
        std::function<rs_bool()> call;
    } nulls[] = {
        {"setup's stream size", [&] { return pl_exp_setup_seq(h_, 1, 1, &one, 0, 1, nullptr); }},
        {"setup's regions", [&] { return pl_exp_setup_seq(h_, 1, 1, nullptr, 0, 1, &size); }},
        {"status", [&] { return pl_exp_check_status(h_, nullptr, &bytes); }},
        {"arrived bytes", [&] { return pl_exp_check_status(h_, &value, nullptr); }},
        {"progress", [&] { return pl_exp_check_progress(h_, &value, nullptr); }},
        {"unravel's arrays",
         [&] { return pl_exp_unravel(h_, 0xFFFF, stream.data(), 1, &one, nullptr); }},
        {"unravel's stream", [&] { return pl_exp_unravel(h_, 0xFFFF, nullptr, 1, &one, out); }},
        {"expected bytes", [&] { return pv_exp_get_bytes(h_, nullptr); }},
        {"frames", [&] { return pv_exp_get_frames(h_, nullptr); }},
        {"buffer handle", [&] { return pl_buf_alloc(nullptr, 1, 2, 1, &one); }},
    };
    for (const Case& c : nulls) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(pl_error_code(), C0_NULL_POINTER) << c.name;
    }
    // Without the exposure state.
    pl_exp_uninit_seq();
    rgn_type whole{0, 63, 1, 0, 47, 1};
    EXPECT_EQ(pl_exp_setup_seq(h_, 1, 1, &whole, 0, kExposure, &size), 0);
    EXPECT_EQ(pl_error_code(), C3_NO_EXP_STATE);
}

TEST_F(Sequence, UnravelRefusesRegionsBeyondTheCurrentFrame) {
    rgn_type small{0, 9, 1, 0, 9, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 1, &small, 0, kExposure, &size), 1);
    std::vector<u8> stream(size);
    std::vector<u16> out(64 * 48);
    u16* destination[] = {out.data()};
    rgn_type whole{0, 63, 1, 0, 47, 1};
    EXPECT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 1, &whole, destination), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_REGION);
    EXPECT_EQ(pl_exp_unravel(h_, 0xFFFF, stream.data(), 1, &small, destination), 1);
}

TEST_F(Sequence, AbortStopsTheCameraAfterAPause) {
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 1);
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(h_, stream.data()), 1);
    Step(20);
    rs_bool result = 0;
    const std::uint64_t millis = host_.RunAdvancing([&] { result = pl_exp_abort(h_, 2); });
    EXPECT_EQ(result, 1) << pl_error_code();
    EXPECT_GE(millis, 200u);
    EXPECT_TRUE(Eventually([&] { return CommandSeen({0x33, 0x00, 0x02}); }));
    EXPECT_FALSE(Camera().Streaming());
    // Mode 0 stops the transfer and sends nothing to the camera: only the
    // read that follows reaches it.
    Sync();
    const std::size_t commands = host_.Commands().size();
    host_.RunAdvancing([&] { result = pl_exp_abort(h_, 0); });
    EXPECT_EQ(result, 1);
    Sync();
    EXPECT_EQ(host_.Commands().size(), commands + 1);
}

TEST_F(Sequence, UnplugDuringASequenceFailsTheStatus) {
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 1);
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(h_, stream.data()), 1);
    Step(20);
    Camera().Unplug();
    // The device layer learns of the removal on its notification thread.
    ASSERT_TRUE(orva::testing::EventuallyWith([] { return IsRemoved(0); }, [&] { Step(); }));
    i16 status = 0;
    u32 arrived = 0;
    EXPECT_EQ(pl_exp_check_status(h_, &status, &arrived), 0);
    EXPECT_EQ(status, READOUT_FAILED);
    EXPECT_EQ(pl_error_code(), C3_CAMERA_REMOVED);
    EXPECT_EQ(pl_cam_close(h_), 1) << pl_error_code();
}

TEST_F(Sequence, StartAndFinishChecks) {
    rgn_type tiny{0, 1, 1, 0, 0, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 2, 1, &tiny, 0, kExposure, &size), 1);
    ASSERT_EQ(size, 8u);
    // Frames of 4 bytes cannot hold both markers.
    std::vector<u8> stream(size, 0);
    EXPECT_EQ(pl_exp_start_seq(h_, stream.data()), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
    // A start without a buffer sends the command and nothing else.
    i16 status = -1;
    u32 done = 7;
    ASSERT_EQ(pl_exp_start_seq(h_, nullptr), 1);
    EXPECT_TRUE(Eventually([&] { return CommandSeen({'.'}); }));
    ASSERT_EQ(pl_exp_check_progress(h_, &status, &done), 1);
    EXPECT_EQ(status, READOUT_NOT_ACTIVE);
    // Finishing with buffer 0 only stops the transfer.
    EXPECT_EQ(pl_exp_finish_seq(h_, stream.data(), 0), 1);
}

TEST_F(Sequence, IoActionsAppearInTheScriptInTheOrderAdded) {
    // Port 0 is a TTL output up to 1, port 1 a DAC output up to 5.0; a state
    // exactly at the maximum is accepted.
    ASSERT_EQ(pl_io_script_control(h_, 0, 1.0, 4), 1) << pl_error_code();
    ASSERT_EQ(pl_io_script_control(h_, 1, 2.5, 4), 1) << pl_error_code();
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 1, &whole, 0, kExposure, &size), 1) << pl_error_code();
    const std::vector<ScriptOp> script = Scripts().back();
    const auto at = std::find(script.begin(), script.end(), ScriptOp{0, 33});
    ASSERT_NE(at, script.end());
    const std::vector<ScriptOp> expected = {{0, 33}, {1, 35}, {1, 33}, {2500, 34}, {1, 32}};
    EXPECT_EQ(std::vector<ScriptOp>(at, at + 5), expected);

    ASSERT_EQ(pl_io_clear_script_control(h_), 1);
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 1, &whole, 0, kExposure, &size), 1);
    const std::vector<ScriptOp> cleared = Scripts().back();
    EXPECT_EQ(std::count_if(cleared.begin(), cleared.end(),
                            [](const ScriptOp& op) { return op.code == 33; }),
              0);
    // An action left in place goes with the camera's records when the
    // library stops (the leak checker sees it otherwise).
    ASSERT_EQ(pl_io_script_control(h_, 1, 5.0, 9), 1) << pl_error_code();
}

sim::emcam::EmCameraDescription WithInputPort() {
    sim::emcam::EmCameraDescription d;
    d.ports.push_back(sim::emcam::IoPort{2, 1, 2, 0, 0, 0, 1, 0});
    return d;
}

class SequenceWithInputPort : public Sequence {
protected:
    SequenceWithInputPort() : Sequence(WithInputPort()) {}
};

TEST_F(SequenceWithInputPort, IoActionRefusals) {
    struct Case {
        const char* name;
        u16 port;
        double state;
        u32 location;
        i16 code;
    } cases[] = {
        {"port beyond the camera's", 3, 0.0, 4, C3_IO_BAD_PORT},
        {"above the port's maximum", 0, 1.5, 4, C3_IO_STATE_OUT_OF_RANGE},
        {"below the port's minimum", 1, -0.5, 4, C3_IO_STATE_OUT_OF_RANGE},
        {"location 10", 0, 1.0, 10, C3_IO_BAD_LOCATION},
        {"an input port", 2, 0.0, 4, C3_IO_NOT_OUTPUT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pl_io_script_control(h_, c.port, c.state, c.location), 0) << c.name;
        EXPECT_EQ(pl_error_code(), c.code) << c.name;
    }
}

TEST_F(Sequence, ExposureModeCommandBeforeANewScript) {
    core::ReadsOf(h_).expModeCommand = 1;
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 1, 1, &whole, 3, kExposure, &size), 1) << pl_error_code();
    Sync();
    bool sent = false;
    for (const auto& e : Camera().Log())
        if (!e.bridge && e.bytes.size() == 11 && e.bytes[0] == 0x31)
            sent = Bytes(e.bytes.begin() + 3, e.bytes.end()) ==
                   Bytes{0x0A, 0x00, 0x03, 0x26, 0x07, 0x28, 0x00, 0x02};
    EXPECT_TRUE(sent);
    EXPECT_EQ(Scripts().size(), 1u);
}

u32 gHookCalls = 0;
u16 HookOf100Pixels(u16, u16, u16, rgn_type*, i16, u32, u32* pixels, ScriptCameraInfo* info) {
    ++gHookCalls;
    *pixels = info->serialSize == 64 ? 100 : 0;
    return 0;
}

u16 HookOfAGigapixel(u16, u16, u16, rgn_type*, i16, u32, u32* pixels, ScriptCameraInfo*) {
    *pixels = 0x40000000;
    return 0;
}

TEST_F(Sequence, AHookTakesThePlaceOfTheGenerator) {
    core::Entry(h_).scriptHook = &HookOf100Pixels;
    rgn_type whole{0, 63, 1, 0, 47, 1};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(h_, 2, 1, &whole, 0, kExposure, &size), 1) << pl_error_code();
    EXPECT_EQ(gHookCalls, 1u);
    EXPECT_EQ(size, 400u);
    EXPECT_TRUE(Scripts().empty());
    // A stream whose bytes would not fit 32 bits is refused.
    core::Entry(h_).scriptHook = &HookOfAGigapixel;
    EXPECT_EQ(pl_exp_setup_seq(h_, 3, 1, &whole, 0, kExposure, &size), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
    core::Entry(h_).scriptHook = nullptr;
}

}  // namespace
}  // namespace orva::emlib::testing

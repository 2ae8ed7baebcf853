// Sequences and continuous acquisition of a plug-in camera through the
// public exposure calls, against the simulated plug-in: what the controller
// is told, the frames of its scene decoded or handed out, status, progress,
// the ring rules, abort, and the failures of each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "emlib/buf/tests/image_pixels.h"
#include "emlib/plugin/tests/open_plugin_suite.h"
#include "platform/sys/os_facts.h"

namespace orva::emlib::testing {
namespace {

namespace fake = sim::emplugin;

const auto& kSpace = TestNamespace();
constexpr int kWidth = 10, kHeight = 8;
// Two bytes for each of the 80 pixels make 160 bytes, the unit of the sizes, offsets and progress
// counts the tests expect.
constexpr u32 kFrameBytes = kWidth * kHeight * 2;
// The parameter reads.cpp reads as the CCD kind; the trigger test writes it to change which
// trigger mode a setup picks.
constexpr u32 kHardwareKind = 85;

// Searches the whole log for an exact entry, arguments included, so it also finds calls made by
// earlier steps. CallsSince is the one to use when only the latest step counts.
bool Called(const std::string& call) {
    const auto calls = fake::Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The calls made since the log held `first` of them.
std::vector<std::string> CallsSince(std::size_t first) {
    const auto calls = fake::Calls();
    // The start is capped at the log's length, so a log that has become shorter than `first` gives
    // an empty list instead of a range that runs backwards.
    return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(first, calls.size())),
            calls.end()};
}

// The -1 comes back when the fake writes no value, which keeps a parameter that was never set
// apart from one set to 0.
std::intptr_t IntegerSet(u32 param) {
    std::intptr_t value = -1;
    RowanixFake_IntegerSet(param, &value);
    return value;
}

// The pixels a region of frame number `frame` decodes to: its binned count
// of columns and rows, read from its first row and column onwards.
std::vector<u16> ExpectedRegion(u32 frame, const rgn_type& r) {
    std::vector<u16> out;
    // Binning shrinks the counts but does not space out the source pixels. Region {0, 9, 2, 0, 7,
    // 2} gives 5 columns and 4 rows, taken from scene columns 0 to 4 and rows 0 to 3, which is how
    // CopyRegions reads a frame.
    const int columns = (r.s2 - r.s1 + 1) / r.sbin, rows = (r.p2 - r.p1 + 1) / r.pbin;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            out.push_back(
                fake::ScenePixel(frame, static_cast<u32>(r.s1 + x), static_cast<u32>(r.p1 + y)));
    return out;
}

std::vector<u16> ExpectedFrame(u32 frame) {
    return ExpectedRegion(frame, rgn_type{0, kWidth - 1, 1, 0, kHeight - 1, 1});
}

// Copies 80 pixels from the pointer, so it must point at a complete frame. The copy lets gtest
// compare and print the frame as a vector.
std::vector<u16> FrameAt(const void* pixels) {
    const auto* p = static_cast<const u16*>(pixels);
    return {p, p + kWidth * kHeight};
}

// Gives each test an open camera with a 10 by 8 frame of two-byte pixels and the exposure table
// set up. Frame sizes follow these controller answers, not the regions a test asks for, so a test
// that changes an answer must do so before its setup call.
class Acquisition : public OpenPluginSuite {
protected:
    void SetUp() override {
        OpenPluginSuite::SetUp();
        // Answers 135, 136 and 218 are the frame's width, its height and the bytes of a pixel;
        // their product is the 160 bytes of kFrameBytes.
        RowanixFake_SetAnswer(135, kWidth);
        RowanixFake_SetAnswer(136, kHeight);
        RowanixFake_SetAnswer(218, 2);
        ASSERT_EQ(pl_exp_init_seq(), 1);
    }
    // Buffers go first, while the library is still set up, then the exposure table, then the base
    // suite, the reverse of the order in SetUp.
    void TearDown() override {
        for (i16 b = 1; b <= 128; ++b)
            if (pv_is_hbuf_valid(b) == 1) pl_buf_free(b);
        // The result is not checked, because one test has already taken the exposure table down
        // itself.
        pl_exp_uninit_seq();
        OpenPluginSuite::TearDown();
    }

    // A continuous ring of `slots` whole frames plus half a frame, started.
    void StartRing(i16 bufferMode, u32 slots) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on after a failed start.
        u32 frameSize = 0;
        ASSERT_EQ(pl_exp_setup_cont(kCam, 1, &whole, 0, 10, &frameSize, bufferMode), 1)
            << pl_error_code();
        ASSERT_EQ(frameSize, kFrameBytes);
        // The sum is in bytes and the last division turns it into pixels. Three slots make 480 +
        // 80 = 560 bytes, or 280 elements. The extra half frame checks that only whole frames are
        // used.
        ring.assign((slots * kFrameBytes + kFrameBytes / 2) / 2, 0);
        ASSERT_EQ(pl_exp_start_cont(kCam, ring.data(), static_cast<u32>(ring.size() * 2)), 1)
            << pl_error_code();
    }
    // Counts in bytes from the start of the ring, so slot 2 begins at byte 320. Pointers from an
    // earlier ring may dangle once StartRing has assigned the vector again.
    const u8* Slot(u32 k) const {
        return reinterpret_cast<const u8*>(ring.data()) + std::size_t{k} * kFrameBytes;
    }

    rgn_type whole{0, kWidth - 1, 1, 0, kHeight - 1, 1};
    // A member rather than a local of StartRing, because the simulated controller writes into this
    // memory after that function has returned.
    std::vector<u16> ring;
};

TEST_F(Acquisition, SequenceSetupProgramsTheController) {
    // Columns 2 to 7 binned by 2 and rows 1 to 4 unbinned. The controller counts from 1 and takes
    // rows first, so the log shows 2 3 5 8 for first row, first column, last row and last column.
    rgn_type region{2, 7, 2, 1, 4, 1};
    const std::size_t first = fake::Calls().size();
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 3, 1, &region, 0, 250, &size), 1) << pl_error_code();
    // The size is that of three whole controller frames, 480 bytes, although the region itself
    // holds only 3 by 4 pixels.
    EXPECT_EQ(size, 3 * kFrameBytes);
    EXPECT_EQ(IntegerSet(122), 1);  // timed exposures on a controller of no named kind
    // The full list is compared, so an added, missing or reordered call fails the test. The 250
    // milliseconds arrive as 0.25 seconds, and the frame count of 3 is the argument of entry 248.
    EXPECT_EQ(CallsSince(first),
              (std::vector<std::string>{"set 122 1", "entry 171", "entry 166", "entry 156 2",
                                        "entry 158 1", "entry 163 2 3 5 8 0", "entry 172 1",
                                        "entry 174 1", "entry 165", "set double 127 0.250000",
                                        "entry 248 3", "stop 32767", "set 262 4", "entry 3",
                                        "entry 1", "entry 337"}));
}

TEST_F(Acquisition, SequenceOfThreeFramesDecodesTheScene) {
    // The regions overlap and differ in binning: the first is 6 by 4 pixels, the second 5 by 4
    // after binning by 2. Each must be cut from the same frame on its own.
    rgn_type regions[] = {{1, 6, 1, 2, 5, 1}, {0, 9, 2, 0, 7, 2}};
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 3, 2, regions, 0, 10, &size), 1) << pl_error_code();
    ASSERT_EQ(size, 3 * kFrameBytes);
    std::vector<u16> stream(size / 2);
    ASSERT_EQ(pl_exp_start_seq(kCam, stream.data()), 1) << pl_error_code();
    // With a caller's buffer, 289 is switched on, 290 holds the buffer's address and 291 its size
    // in bytes. Without one, 289 is 0, as a later test checks.
    EXPECT_EQ(IntegerSet(289), 1);
    EXPECT_EQ(IntegerSet(290), reinterpret_cast<std::intptr_t>(stream.data()));
    EXPECT_EQ(IntegerSet(291), static_cast<std::intptr_t>(size));
    EXPECT_TRUE(Called("entry 413"));
    EXPECT_TRUE(Called("entry 310"));

    i16 status = -1;
    u32 bytes = 0;
    ASSERT_EQ(pl_exp_check_progress(kCam, &status, &bytes), 1);
    EXPECT_EQ(status, EXPOSURE_IN_PROGRESS);  // the frame markers are untouched
    ASSERT_EQ(pl_exp_check_status(kCam, &status, &bytes), 1);
    EXPECT_EQ(status, ACQUISITION_RUNNING);
    EXPECT_EQ(bytes, 0u);

    // Only the third of three frames completes the readout. The byte count grows by a whole frame
    // each time, 160, 320 and 480, and the status and progress calls must agree on it.
    const i16 wantStatus[] = {ACQUISITION_RUNNING, ACQUISITION_RUNNING, READOUT_COMPLETE};
    for (u32 n = 1; n <= 3; ++n) {
        RowanixFake_DeliverFrames(1);
        ASSERT_EQ(pl_exp_check_status(kCam, &status, &bytes), 1) << "frame " << n;
        EXPECT_EQ(status, wantStatus[n - 1]) << "frame " << n;
        EXPECT_EQ(bytes, n * kFrameBytes) << "frame " << n;
        ASSERT_EQ(pl_exp_check_progress(kCam, &status, &bytes), 1);
        EXPECT_EQ(bytes, n * kFrameBytes) << "frame " << n;
    }
    EXPECT_EQ(status, READOUT_COMPLETE);

    i16 hbuf = 0;
    // Three frames with one image for each region, so finishing has six images to fill. The region
    // list must match the one given to the setup for the comparison below to hold.
    ASSERT_EQ(pl_buf_alloc(&hbuf, 3, 2, 2, regions), 1) << pl_error_code();
    ASSERT_EQ(pl_exp_finish_seq(kCam, stream.data(), hbuf), 1) << pl_error_code();
    // Scene frames count from 0 in order of delivery, so buffer frame f must hold scene frame f.
    for (i16 f = 0; f < 3; ++f)
        for (i16 i = 0; i < 2; ++i)
            EXPECT_EQ(ImagePixels(hbuf, f, i), ExpectedRegion(static_cast<u32>(f), regions[i]))
                << "frame " << f << " image " << i;
    // Finishing without a buffer only succeeds.
    EXPECT_EQ(pl_exp_finish_seq(kCam, stream.data(), 0), 1);
}

TEST_F(Acquisition, FrameSizesThatCannotHoldTheControllersFrameFail) {
    // One byte per pixel makes frames too small for the 16-bit pixels the
    // decode reads: finishing refuses rather than read past the stream.
    RowanixFake_SetAnswer(218, 1);
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 2, 1, &whole, 0, 10, &size), 1);
    // Two frames of 80 bytes make 160, half of what 16-bit pixels need.
    EXPECT_EQ(size, 2 * kFrameBytes / 2);
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(kCam, stream.data()), 1);
    i16 hbuf = 0;
    ASSERT_EQ(pl_buf_alloc(&hbuf, 2, 2, 1, &whole), 1);
    // The setup and the start both succeed with these sizes; only finishing, which reads the
    // pixels, refuses them.
    EXPECT_EQ(pl_exp_finish_seq(kCam, stream.data(), hbuf), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
    // Answers whose frame does not fit 32 bits fail the setup.
    RowanixFake_SetAnswer(135, 0x7FFFFFFF);
    RowanixFake_SetAnswer(136, 0x7FFFFFFF);
    RowanixFake_SetAnswer(218, 0x7FFFFFFF);
    // Three factors just under 2 to the 31st multiply to nearly 2 to the 93rd, which passes 64
    // bits as well, so a check made only on a finished 64-bit product could miss it.
    EXPECT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
}

TEST_F(Acquisition, TriggerModeByExposureModeAndHardwareKind) {
    struct Case {
        i16 expMode;
        i32 hardware;
        i32 trigger;  // 0: refused
    };
    // Each row gives exposure mode, hardware kind and expected trigger value. Kinds 3 and 8 have
    // triggers of their own, and kind 1 stands for the others. Mode 2 works on kind 8 only, mode 3
    // on kinds 3 and 8, and mode 6 gives 26 on all three.
    const Case cases[] = {
        {0, 3, 20}, {5, 8, 1},  {0, 1, 1},  {1, 3, 22}, {1, 8, 25}, {1, 1, 3},
        {2, 3, 0},  {2, 8, 24}, {2, 1, 0},  {3, 3, 21}, {3, 8, 23}, {3, 1, 0},
        {6, 3, 26}, {6, 8, 26}, {6, 1, 26}, {4, 3, 0},  {4, 8, 0},  {7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("exposure mode " + std::to_string(c.expMode) + ", hardware kind " +
                     std::to_string(c.hardware));
        // Set before the setup, since the trigger value is chosen there from the kind the
        // controller reports at that moment.
        RowanixFake_SetValue(kHardwareKind, c.hardware);
        const std::size_t first = fake::Calls().size();
        u32 size = 0;
        const rs_bool ok = pl_exp_setup_seq(kCam, 1, 1, &whole, c.expMode, 10, &size);
        if (c.trigger == 0) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(pl_error_code(), C3_EXP_MODE_NOT_SUPPORTED);
            // The controller's region list is left alone.
            EXPECT_TRUE(CallsSince(first).empty());
        } else {
            EXPECT_EQ(ok, 1) << pl_error_code();
            // These are the values pi_convert_timing_enums maps back to exposure modes: 3, 22 and
            // 25, for example, all come from mode 1. A new trigger value needs a change in both
            // places.
            EXPECT_EQ(IntegerSet(122), c.trigger);
        }
    }
}

TEST_F(Acquisition, ARegionWithoutBinningIsRefusedBeforeTheController) {
    // Only the second region has a zero binning. The empty log therefore shows that the whole list
    // is checked before the first region reaches the controller.
    rgn_type regions[] = {{0, 9, 1, 0, 7, 1}, {0, 9, 0, 0, 7, 1}};
    const std::size_t first = fake::Calls().size();
    u32 size = 0;
    EXPECT_EQ(pl_exp_setup_seq(kCam, 1, 2, regions, 0, 10, &size), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_REGION);
    EXPECT_TRUE(CallsSince(first).empty());
}

TEST_F(Acquisition, ExposureTimeInTheLibrarysUnit) {
    struct Case {
        u16 resolution;  // 0 milliseconds, 1 microseconds, 2 seconds
        u32 setupTime;
        double seconds;
        u16 sequenceTime;  // read back after pl_exp_set_time_seq(250)
        double sequenceSeconds;
    };
    // The same number means a different time under each resolution: 250 is 0.25 seconds in
    // milliseconds, 0.00025 in microseconds and 250 in seconds. The controller is always given
    // seconds.
    const Case cases[] = {
        {0, 1500, 1.5, 250, 0.25},
        {1, 2500000, 2.5, 250, 0.00025},
        {2, 3, 3.0, 250, 250.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("resolution " + std::to_string(c.resolution));
        u16 index = c.resolution;
        // The index must be set before the setup, which uses it to turn the exposure time into
        // seconds.
        ASSERT_EQ(pl_set_param(kCam, PRM_EXP_RES_INDEX, &index), 1);
        u32 size = 0;
        ASSERT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, c.setupTime, &size), 1);
        EXPECT_DOUBLE_EQ(RowanixFake_ExposureSeconds(), c.seconds);

        ASSERT_EQ(pl_exp_set_time_seq(kCam, 250), 1) << pl_error_code();
        EXPECT_DOUBLE_EQ(RowanixFake_ExposureSeconds(), c.sequenceSeconds);
        const std::size_t first = fake::Calls().size();
        u16 time = 0;
        ASSERT_EQ(pl_exp_get_time_seq(kCam, &time), 1) << pl_error_code();
        EXPECT_EQ(time, c.sequenceTime);
        // The controller's time unit is restored after the read in seconds.
        EXPECT_EQ(CallsSince(first), (std::vector<std::string>{"entry 107", "entry 106 3",
                                                               "entry 102", "entry 106 1"}));
    }
    // The parameter goes the same way.
    u16 time = 40;
    // The loop ended with resolution 2, so this 40 is in whole seconds.
    ASSERT_EQ(pl_set_param(kCam, PRM_EXP_TIME, &time), 1) << pl_error_code();
    time = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_EXP_TIME, PA_CURRENT, &time), 1) << pl_error_code();
    EXPECT_EQ(time, 40);
    u32 resolution = 0;
    EXPECT_EQ(pv_exp_get_res(kCam, 0, &resolution), 0);
    EXPECT_EQ(pl_error_code(), C3_EXP_RES_UNAVAILABLE);
}

TEST_F(Acquisition, TransferSizeIsWholeFramesWithinTheInterfaceLimit) {
    // An odd frame size: 101 by 101 pixels of two bytes make 20402 bytes, which is no multiple of
    // 4 and so brings out the rounding to 20404.
    RowanixFake_SetAnswer(135, 101);
    RowanixFake_SetAnswer(136, 101);
    rgn_type region{0, 100, 1, 0, 100, 1};
    struct Case {
        i32 interfaceKind;
        u32 size;
        std::intptr_t transfer;
    };
    // The second row shows the limit at work: 5000000 bytes hold 245 frames, but 205 are
    // transferred. In the first row 205 frames is also all that fits, since 206 would need 4203224
    // bytes.
    const Case cases[] = {
        {11, 4194305, 4182820},  // 205 frames of 20404 bytes
        {20, 5000000, 4182820},
        {0, 5000000, 4998980},  // 245 frames, no limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("interface kind " + std::to_string(c.interfaceKind));
        RowanixFake_SetInterfaceKind(c.interfaceKind);
        u32 frameSize = 0;
        ASSERT_EQ(pl_exp_setup_cont(kCam, 1, &region, 0, 10, &frameSize, 1), 1);
        EXPECT_EQ(frameSize, 20404u);  // 20402 rounded up to a multiple of 4
        std::vector<u8> buffer(c.size);
        ASSERT_EQ(pl_exp_start_cont(kCam, buffer.data(), c.size), 1) << pl_error_code();
        EXPECT_EQ(IntegerSet(291), c.transfer);
    }
    // A sequence transfers its whole frames.
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 3, 1, &region, 0, 10, &size), 1);
    EXPECT_EQ(size, 3 * 20404u);
    std::vector<u8> stream(size);
    ASSERT_EQ(pl_exp_start_seq(kCam, stream.data()), 1);
    // Three frames of 20404 bytes, 61212 in all, the same size the setup reported for the stream.
    EXPECT_EQ(IntegerSet(291), 3 * 20404);
}

TEST_F(Acquisition, ContinuousSetupAndModeChangeProgramTheController) {
    core::Entry(kCam).pluginExposure = 4;
    const std::size_t first = fake::Calls().size();
    u32 frameSize = 0;
    ASSERT_EQ(pl_exp_setup_cont(kCam, 1, &whole, 0, 10, &frameSize, 1), 1) << pl_error_code();
    EXPECT_EQ(frameSize, kFrameBytes);
    // The first part is the sequence setup for a single frame, with the whole frame given as 1 1 8
    // 10 and 10 milliseconds as 0.01 seconds. The calls from set 289 0 onwards then switch the
    // controller to the continuous mode.
    EXPECT_EQ(CallsSince(first), (std::vector<std::string>{"set 122 1",   "entry 171",
                                                           "entry 166",   "entry 156 1",
                                                           "entry 158 1", "entry 163 1 1 8 10 0",
                                                           "entry 172 1", "entry 174 1",
                                                           "entry 165",   "set double 127 0.010000",
                                                           "entry 248 1", "stop 32767",
                                                           "set 262 4",   "entry 3",
                                                           "set 289 0",   "entry 248 4",
                                                           "stop 32767",  "set 262 3",
                                                           "entry 1",     "entry 337"}));

    const std::size_t second = fake::Calls().size();
    ASSERT_EQ(pl_exp_set_cont_mode(kCam, 2), 1);
    // Changing the mode repeats only the closing part of the setup; the regions and the exposure
    // time are not sent again.
    EXPECT_EQ(CallsSince(second),
              (std::vector<std::string>{"set 289 0", "entry 248 0", "stop 32767", "set 262 4",
                                        "entry 1", "entry 337"}));

    // A controller that refuses the configuration fails the setup.
    RowanixFake_SetAnswer(1, 0);
    // Entry 1 is called near the end of the setup, so its answer of 0 must fail the whole call
    // even though the earlier steps went through.
    EXPECT_EQ(pl_exp_setup_cont(kCam, 1, &whole, 0, 10, &frameSize, 1), 0);
    EXPECT_EQ(pl_error_code(), C3_CNTRL_INIT_FAILED);
}

TEST_F(Acquisition, OldestFirstRingWalksEveryFrame) {
    // Buffer mode 2 hands out the oldest frame first, and mode 1, used in the next test, the
    // newest.
    StartRing(2, 3);
    EXPECT_EQ(IntegerSet(291), 3 * kFrameBytes);  // the half frame is not transferred
    i16 status = -1;
    u32 bytes = 7, count = 7;
    ASSERT_EQ(pl_exp_check_cont_status(kCam, &status, &bytes, &count), 1);
    EXPECT_EQ(status, ACQUISITION_RUNNING);
    void* frame = nullptr;
    EXPECT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);

    // Five frames into three slots, walked oldest first: slots 0, 1, 2, 0, 1.
    RowanixFake_DeliverFrames(2);
    ASSERT_EQ(pl_exp_check_cont_status(kCam, &status, &bytes, &count), 1);
    EXPECT_EQ(status, READOUT_COMPLETE);
    EXPECT_EQ(bytes, kFrameBytes);
    EXPECT_EQ(count, 0u);
    const u32 slots[] = {0, 1, 2, 0, 1};
    for (u32 n = 0; n < 5; ++n) {
        // Deliveries are spaced so that no more than three frames wait at once. Frames 3 and 4
        // arrive only after the first three were released and wrap into slots 0 and 1.
        if (n == 2) RowanixFake_DeliverFrames(1);
        if (n == 3) RowanixFake_DeliverFrames(2);
        ASSERT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 1) << "frame " << n;
        EXPECT_EQ(frame, Slot(slots[n])) << "frame " << n;
        // The address alone could pass with old contents: slot 0 is handed out for frame 0 and
        // again for frame 3, and the pixels tell the two apart.
        EXPECT_EQ(FrameAt(frame), ExpectedFrame(n)) << "frame " << n;
        // Each frame is given back before the next is asked for, which lets the walk move on to
        // the following slot.
        ASSERT_EQ(pl_exp_unlock_oldest_frame(kCam), 1);
    }
    EXPECT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    // The newest frame belongs to the other mode.
    EXPECT_EQ(pl_exp_get_latest_frame(kCam, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_BAD_MODE);
}

TEST_F(Acquisition, NewestFrameRingHandsOutTheLatest) {
    StartRing(1, 3);
    // Four frames into three slots without a read in between. The fourth lands in slot 3 modulo 3,
    // which is 0, over the first, and carries scene frame 3.
    RowanixFake_DeliverFrames(4);
    void* frame = nullptr;
    ASSERT_EQ(pl_exp_get_latest_frame(kCam, &frame), 1) << pl_error_code();
    EXPECT_EQ(frame, Slot(0));  // the fourth frame wrote slot 0 again
    EXPECT_EQ(FrameAt(frame), ExpectedFrame(3));
    // Everything was released with it.
    EXPECT_EQ(pl_exp_get_latest_frame(kCam, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_NOT_RETURNED);
    EXPECT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_BAD_MODE);
    // Unlocking goes with the oldest-first mode, so it is refused here with the same code as
    // asking for the oldest frame.
    EXPECT_EQ(pl_exp_unlock_oldest_frame(kCam), 0);
    EXPECT_EQ(pl_error_code(), C3_FRAME_BAD_MODE);
}

TEST_F(Acquisition, SequenceWithoutABufferReadsTheControllersFrames) {
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 2, 1, &whole, 0, 10, &size), 1);
    ASSERT_EQ(pl_exp_start_seq(kCam, nullptr), 1);
    EXPECT_EQ(IntegerSet(289), 0);
    // A sequence without a buffer is kept in the state of an oldest-first ring, which is why the
    // oldest-frame and unlock calls below work on it.
    EXPECT_EQ(core::Entry(kCam).continuousState, 2);
    i16 status = -1;
    u32 bytes = 0;
    ASSERT_EQ(pl_exp_check_progress(kCam, &status, &bytes), 1);
    // Progress is watched through markers in the caller's stream; with no stream it reports an
    // inactive readout even though the sequence has started.
    EXPECT_EQ(status, READOUT_NOT_ACTIVE);
    RowanixFake_DeliverFrames(2);
    for (u32 n = 0; n < 2; ++n) {
        void* frame = nullptr;
        ASSERT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 1) << pl_error_code();
        EXPECT_EQ(FrameAt(frame), ExpectedFrame(n));
        ASSERT_EQ(pl_exp_unlock_oldest_frame(kCam), 1);
    }
}

TEST_F(Acquisition, FailedHandOutsNameTheirCause) {
    StartRing(2, 2);
    // One frame is waiting, so the failures below come from the flags and not from an empty ring.
    RowanixFake_DeliverFrames(1);
    struct Case {
        u32 flags;
        u16 code;
    };
    // With both 0x80 and 0x100 set, as in 0x180, the overrun is the one reported.
    const Case cases[] = {
        {0x1, C3_FRAME_NOT_RETURNED},
        {0x100, C3_TAXI_VIOLATION},
        {0x80, C3_BUFFER_OVERRUN},
        {0x180, C3_BUFFER_OVERRUN},
    };
    for (const Case& c : cases) {
        RowanixFake_SetHandOutFailure(c.flags);
        void* frame = nullptr;
        EXPECT_EQ(pl_exp_get_oldest_frame(kCam, &frame), 0) << "flags " << c.flags;
        EXPECT_EQ(pl_error_code(), c.code) << "flags " << c.flags;
    }
}

TEST_F(Acquisition, StatusWordsOfSequenceAndContinuousAcquisition) {
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size), 1);
    // A value none of the expected statuses uses, so a status the call did not write can be
    // recognised afterwards.
    constexpr i16 kKept = -7;
    struct Case {
        u32 word;
        i16 status, contStatus;  // kKept: the caller's value stays
        u16 code, contCode;      // 0: success
    };
    // Where bits are combined, the error wins over the running bit 0x1, and the command error 0x8
    // over the taxi violation 0x100. The two calls part on 0x2, which only the sequence call
    // treats as a failure, and on 0x4000, which only the continuous call does.
    const Case cases[] = {
        {0x1, ACQUISITION_RUNNING, ACQUISITION_RUNNING, 0, 0},
        {0x1000, READOUT_NOT_ACTIVE, READOUT_NOT_ACTIVE, 0, 0},
        {0x2000, READOUT_NOT_ACTIVE, READOUT_NOT_ACTIVE, 0, 0},
        {0x2, READOUT_FAILED, kKept, C3_UNKNOWN_ERROR, 0},
        {0x1 | 0x4, READOUT_FAILED, READOUT_FAILED, C3_STAT_CNTRL_ERROR, C3_STAT_CNTRL_ERROR},
        {0x8 | 0x100, READOUT_FAILED, READOUT_FAILED, C3_STAT_CMD_ERROR, C3_STAT_CMD_ERROR},
        {0x20, READOUT_FAILED, READOUT_FAILED, C3_CAM_NEVER_OPENED, C3_CAM_NEVER_OPENED},
        {0x80, READOUT_FAILED, READOUT_FAILED, C3_STAT_DMA_OVERRUN, C3_STAT_DMA_OVERRUN},
        {0x100, READOUT_FAILED, READOUT_FAILED, C3_STAT_TAXI_VIOLATION, C3_STAT_TAXI_VIOLATION},
        {0x200, READOUT_FAILED, READOUT_FAILED, C3_STAT_MAILBOX_ERROR, C3_STAT_MAILBOX_ERROR},
        {0x400, READOUT_FAILED, READOUT_FAILED, C3_STAT_CH0_ERROR, C3_STAT_CH0_ERROR},
        {0x800, READOUT_FAILED, READOUT_FAILED, C3_STAT_CH1_ERROR, C3_STAT_CH1_ERROR},
        {0x1 | 0x4000, ACQUISITION_RUNNING, READOUT_FAILED, 0, C3_UNKNOWN_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("word " + std::to_string(c.word));
        RowanixFake_SetStatusWord(c.word, true);
        i16 status = kKept;
        u32 bytes = 0, count = 0;
        EXPECT_EQ(pl_exp_check_status(kCam, &status, &bytes), c.code == 0 ? 1 : 0);
        EXPECT_EQ(status, c.status);
        if (c.code != 0) EXPECT_EQ(pl_error_code(), c.code);
        // Reset so that a status the continuous call leaves alone shows as kKept and not as the
        // answer of the sequence call before it.
        status = kKept;
        EXPECT_EQ(pl_exp_check_cont_status(kCam, &status, &bytes, &count), c.contCode == 0 ? 1 : 0);
        EXPECT_EQ(status, c.contStatus);
        if (c.contCode != 0) EXPECT_EQ(pl_error_code(), c.contCode);
    }
}

TEST_F(Acquisition, AbortHaltsTheControllerInEveryMode) {
    // The clear after the sequence, which the abort sets by ccs mode, is a
    // controller parameter (number 540) written through the library's own.
    constexpr u32 kPostClear = PRM_POST_SEQ_CLEAR & 0xFFFF;
    // Without this description the fake controller has no parameter 540 to accept the write.
    DescribeParam(kPostClear, TYPE_FLAG, 0, 1, ACCESS_READ_WRITE, 0, 1, 1);
    // Indexed by ccs mode, where a null entry means no write is expected: modes 1 and 2 write 0,
    // modes 3, 4 and 6 write 1, and modes 0, 5 and 7 leave the parameter alone.
    const char* const postClear[] = {nullptr,     "set 540 0", "set 540 0", "set 540 1",
                                     "set 540 1", nullptr,     "set 540 1", nullptr};
    for (i16 mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE("ccs mode " + std::to_string(mode));
        u32 size = 0;
        // Set up and started again in each round, because the abort of the round before ended its
        // sequence.
        ASSERT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size), 1);
        std::vector<u16> stream(size / 2);
        ASSERT_EQ(pl_exp_start_seq(kCam, stream.data()), 1);
        const std::size_t first = fake::Calls().size();
        EXPECT_EQ(pl_exp_abort(kCam, mode), 1);
        const auto calls = CallsSince(first);
        // The halt must come before the write of the clear parameter, so it has to be the first
        // call logged.
        EXPECT_EQ(calls.front(), "entry 3");
        std::vector<std::string> clears;
        // rfind with position 0 tests for the prefix, so a write of either value is caught, and a
        // second write would make the list too long.
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(clears),
                     [](const std::string& c) { return c.rfind("set 540 ", 0) == 0; });
        EXPECT_EQ(clears, postClear[mode] == nullptr ? std::vector<std::string>{}
                                                     : std::vector<std::string>{postClear[mode]});
        i16 status = -1;
        u32 bytes = 0;
        ASSERT_EQ(pl_exp_check_status(kCam, &status, &bytes), 1);
        EXPECT_EQ(status, READOUT_NOT_ACTIVE);
    }
    // Stopping a continuous acquisition aborts the same way.
    StartRing(1, 2);
    const std::size_t first = fake::Calls().size();
    EXPECT_EQ(pl_exp_stop_cont(kCam, 0), 1);
    // Mode 0 changes no clear parameter, which leaves the halt as the only call.
    EXPECT_EQ(CallsSince(first), std::vector<std::string>{"entry 3"});
}

TEST_F(Acquisition, InterruptCountersReachTheController) {
    // Mode 3 counts both the start and the end of each frame, so two frames add 4 and a third
    // brings the total to 6.
    ASSERT_EQ(pv_exp_enable_ints(kCam, 3), 1) << pl_error_code();
    EXPECT_TRUE(Called("entry 383 3"));
    StartRing(1, 2);
    RowanixFake_DeliverFrames(2);
    u32 count = 0;
    ASSERT_EQ(pv_exp_get_ints(kCam, &count), 1);
    EXPECT_EQ(count, 4u);  // a start and an end per frame
    {
        // Without transfer events the waits count by the mode just enabled.
        sys::OsFacts nt4;
        nt4.platformNt = true;
        nt4.major = 4;
        // The faked system facts hold until the closing brace, so the checks after it run under
        // the real ones.
        sys::ScopedOsFacts older(nt4);
        EXPECT_EQ(pl_exp_wait_end_xfer(kCam, 0), 1);
        // With a timeout of 0 the wait only looks at what has been counted. The first wait used up
        // the ends of both delivered frames, so this one fails until another frame arrives.
        EXPECT_EQ(pl_exp_wait_end_xfer(kCam, 0), 0);
        RowanixFake_DeliverFrames(1);
        EXPECT_EQ(pl_exp_wait_start_xfer(kCam, 0), 1);
        EXPECT_EQ(pl_exp_wait_end_xfer(kCam, 0), 1);
    }
    // The waits do not consume the controller's counter: it still holds all six interrupts until
    // it is cleared.
    ASSERT_EQ(pv_exp_get_ints(kCam, &count), 1);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(pv_exp_clear_ints(kCam), 1);
    EXPECT_TRUE(Called("entry 381"));
    ASSERT_EQ(pv_exp_get_ints(kCam, &count), 1);
    EXPECT_EQ(count, 0u);
}

// Takes the camera's controller away for the life of the guard.
class WithoutController {
public:
    explicit WithoutController(i16 hcam) : hcam_(hcam), saved_(core::Entry(hcam).controller) {
        // The pointer is saved by the initialiser above before it is cleared here. The destructor
        // puts it back even when a test leaves early, so TearDown finds the camera with its
        // controller.
        core::Entry(hcam).controller = nullptr;
    }
    ~WithoutController() { core::Entry(hcam_).controller = saved_; }

private:
    i16 hcam_;
    void* saved_;
};

TEST_F(Acquisition, EveryCallButProgressNeedsTheController) {
    u32 size = 0;
    // Set up while the controller is still present, so that the calls below fail for want of it
    // and not for want of a sequence or a buffer.
    ASSERT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size), 1);
    std::vector<u16> stream(size / 2);
    i16 status = 0;
    u32 bytes = 0, count = 0;
    u16 time = 0;
    void* frame = nullptr;
    i16 hbuf = 0;
    ASSERT_EQ(pl_buf_alloc(&hbuf, 1, 2, 1, &whole), 1);
    const std::pair<const char*, std::function<rs_bool()>> calls[] = {
        {"setup_seq", [&] { return pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size); }},
        {"start_seq", [&] { return pl_exp_start_seq(kCam, stream.data()); }},
        {"check_status", [&] { return pl_exp_check_status(kCam, &status, &bytes); }},
        {"finish_seq", [&] { return pl_exp_finish_seq(kCam, stream.data(), hbuf); }},
        {"abort", [&] { return pl_exp_abort(kCam, 1); }},
        {"setup_cont", [&] { return pl_exp_setup_cont(kCam, 1, &whole, 0, 10, &size, 1); }},
        {"start_cont", [&] { return pl_exp_start_cont(kCam, stream.data(), size); }},
        {"check_cont_status",
         [&] { return pl_exp_check_cont_status(kCam, &status, &bytes, &count); }},
        {"latest", [&] { return pl_exp_get_latest_frame(kCam, &frame); }},
        {"set_cont_mode", [&] { return pl_exp_set_cont_mode(kCam, 2); }},
        {"oldest", [&] { return pl_exp_get_oldest_frame(kCam, &frame); }},
        {"unlock", [&] { return pl_exp_unlock_oldest_frame(kCam); }},
        {"driver buffer", [&] { return pl_exp_get_driver_buffer(kCam, &frame, &size); }},
        {"get_time_seq", [&] { return pl_exp_get_time_seq(kCam, &time); }},
        {"set_time_seq", [&] { return pl_exp_set_time_seq(kCam, 5); }},
        {"clear_ints", [&] { return pv_exp_clear_ints(kCam); }},
        {"get_ints", [&] { return pv_exp_get_ints(kCam, &count); }},
        {"enable_ints", [&] { return pv_exp_enable_ints(kCam, 1); }},
    };
    // Declared after the setup and the buffer allocation, and alive to the end of the test, so the
    // progress call at the bottom also runs without a controller.
    WithoutController gone(kCam);
    for (const auto& [name, call] : calls) {
        // Cleared before each call, so a call that fails without setting a code cannot pass on the
        // code of the one before.
        pv_set_error_code(0);
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER) << name;
    }
    // Progress comes from the frame markers in the caller's memory, which need no controller.
    EXPECT_EQ(pl_exp_check_progress(kCam, &status, &bytes), 1);
}

TEST_F(Acquisition, WithoutTheExposureTableTheSequenceCallsFail) {
    u32 size = 0;
    ASSERT_EQ(pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size), 1);
    // Takes down the table the fixture set up, after a valid setup, so the missing table is the
    // only thing wrong with the calls below.
    ASSERT_EQ(pl_exp_uninit_seq(), 1);
    std::vector<u16> stream(kFrameBytes / 2);
    i16 status = 0;
    u32 bytes = 0;
    const std::pair<const char*, std::function<rs_bool()>> calls[] = {
        {"setup_seq", [&] { return pl_exp_setup_seq(kCam, 1, 1, &whole, 0, 10, &size); }},
        {"setup_cont", [&] { return pl_exp_setup_cont(kCam, 1, &whole, 0, 10, &size, 1); }},
        {"start_seq", [&] { return pl_exp_start_seq(kCam, stream.data()); }},
        {"check_status", [&] { return pl_exp_check_status(kCam, &status, &bytes); }},
        {"check_progress", [&] { return pl_exp_check_progress(kCam, &status, &bytes); }},
        {"finish_seq", [&] { return pl_exp_finish_seq(kCam, stream.data(), 1); }},
    };
    // Progress does not need the controller but it does need this table. Finishing is given handle
    // 1, which was never allocated here, and must still name the missing table as the cause.
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(pl_error_code(), C3_NO_EXP_STATE) << name;
    }
}

}  // namespace
}  // namespace orva::emlib::testing

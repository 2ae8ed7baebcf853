// The device layer against a scripted device for what the EM kernel driver
// never does: other statuses, an old driver version, an Abort that never
// comes, a stacked reply, a failing status request, other open statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/testing/scoped_env.h"
#include "emlib/tests/em_host_fixture.h"
#include "platform/debug_output/debug_output.h"

namespace orva::emlib::testing {
namespace {

// Checks the pd_ calls against a scripted device: a test sets the device's status, version, reply
// or failure flags, makes the call, then compares the returned code and the requests or writes the
// device recorded. The fixture holds one host, and Open() brings up the layer and camera 0 on it;
// the open-outcome test builds a host for each row instead. Calls that may block run inside
// RunAdvancing, whose elapsed milliseconds are held against bounds. Clear() drops the requests
// recorded so far, so that a later check sees only those of the call under test.
bool Sent(const std::vector<u32>& codes, u32 code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class DdiScripted : public ::testing::Test {
protected:
    // Called by each test instead of from SetUp, because some tests must script the device or the
    // environment before the camera opens. The handle must be 0, since the tests pass a literal 0
    // from here on.
    void Open() {
        ASSERT_EQ(pd_ddi_init(), 0);
        i16 handle = -1;
        ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
        ASSERT_EQ(handle, 0);
    }
    ScriptedDevice& Device() { return *host.device; }

    ScriptedHost host;
};

TEST_F(DdiScripted, EveryStatusTranslates) {
    Open();
    struct Case {
        u32 status;
        u16 result;
    };
    // The same status can carry bit 15: 0x8000 | 205 is 0x80CD and gives 101, just as 205 does.
    // 0x7FFF and 5000 match no named status and give 72.
    const Case cases[] = {
        {0, 0},       {1, 72},     {13, 72},
        {14, 14},     {15, 72},    {50, 72},
        {99, 72},     {100, 0},    {101, 0},
        {102, 0},     {103, 0},    {104, 3005},
        {105, 3005},  {106, 72},   {107, 3003},
        {108, 3006},  {109, 3006}, {110, 3042},
        {111, 3042},  {112, 72},   {113, 72},
        {114, 72},    {115, 3043}, {116, 72},
        {117, 3004},  {118, 118},  {150, 150},
        {199, 199},   {200, 0},    {201, 97},
        {202, 98},    {203, 0},    {204, 100},
        {205, 101},   {219, 115},  {220, 72},
        {221, 72},    {5000, 72},  {0x8000 | 205, 101},
        {0x7FFF, 72},
    };
    for (const Case& c : cases) {
        Device().camStat = c.status;
        EXPECT_EQ(pd_cam_check_com_err(0, 0), c.result) << c.status;
    }
    // A status that cannot be read: 220 while the camera is there, 14 once
    // it is marked removed.
    Device().statusFails = true;
    EXPECT_EQ(pd_cam_check_com_err(0, 0), 72);
    // statusFails stays set, so the changed answer comes from nState alone.
    Ddi().Cam[0].nState.store(kRemoved);
    EXPECT_EQ(pd_cam_check_com_err(0, 0), DDI_CABLE_DISCONNECTED);
}

TEST_F(DdiScripted, CommandResultIsTheTranslatedStatus) {
    Open();
    Device().reply = {1, 2, 3};
    Device().camStat = 205;
    const u8 command[2] = {0x10, 0x20};
    u8 reply[3] = {};
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 2, command, 3, reply), 101);
    // The reply bytes are delivered even though the call returns 101, the translation of status
    // 205.
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{1, 2, 3}));
    const auto writes = Device().Writes();
    ASSERT_EQ(writes.size(), 1u);
    // The write is the class byte 0x3F, two zero bytes and then the two command bytes, five in
    // all.
    EXPECT_EQ(writes[0], (Bytes{0x3F, 0, 0, 0x10, 0x20}));
}

TEST_F(DdiScripted, AWriteTheDriverRefusesFailsAtOnce) {
    Open();
    Device().writeFails = true;
    const u8 command[1] = {0x01};
    u8 reply[2];
    u16 result = 0;
    // No wait for an IOSend that cannot come.
    const std::uint64_t took =
        host.RunAdvancing([&] { result = pd_cam_write_read(0, 0x3F, 1, command, 2, reply); });
    EXPECT_EQ(result, DDI_SYS_ERR_SEND_BYTE);
    EXPECT_LT(took, 3000u);
    // Reset so that the second check cannot pass on the code left by the first call.
    result = 0;
    host.RunAdvancing([&] { result = pd_cam_write_read_passthrough(0, 1, command, 2, reply); });
    EXPECT_EQ(result, DDI_SYS_ERR_SEND_BYTE);
}

TEST_F(DdiScripted, DriverVersionChoosesTheArmingAndTheNotificationThread) {
    struct Case {
        u16 version;
        bool fails;
        u32 armingCode;
        bool thread;
    };
    // The rows sit on both sides of the switch: 0x01FF still arms the plain way without a thread,
    // 0x0200 takes the large-buffer request and starts the thread.
    const Case cases[] = {
        {0x0100, false, em1394::PD_SET_IMAGE_DATA_ACTIVE, false},
        {0x01FF, false, em1394::PD_SET_IMAGE_DATA_ACTIVE, false},
        {0x0200, false, em1394::PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF, true},
        // A version query that fails reads as version 0.
        {0x0200, true, em1394::PD_SET_IMAGE_DATA_ACTIVE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Set before Open(), because largeBuffer and the thread are already decided when it
        // returns.
        Device().version = c.version;
        Device().versionFails = c.fails;
        Open();
        EXPECT_EQ(Ddi().largeBuffer[0], c.thread ? 1u : 0u);
        EXPECT_EQ(Ddi().threads[0].thread != nullptr, c.thread);
        Device().Clear();
        TransferOf(0) = {64, 1, 0};
        Bytes image(256);
        EXPECT_EQ(pd_driver_set_image_data_active(0, 256, image.data()), 0);
        auto codes = Device().Codes();
        // Notification requests are not arming steps. They are removed so that the exact list and
        // order of the three arming requests can be compared.
        codes.erase(std::remove(codes.begin(), codes.end(), em1394::PD_EVENT_NOTIFICATION_REQUEST),
                    codes.end());
        EXPECT_EQ(codes, (std::vector<u32>{em1394::PD_SEND_IMAGE_PARMS, c.armingCode,
                                           em1394::PD_FIX_TABLE}));
        // Each row closes and shuts down, so that the next Open() starts from a fresh init and
        // gets handle 0 again.
        EXPECT_EQ(pd_cam_close(0), 0);
        EXPECT_EQ(pd_ddi_uninit(), 0);
    }
}

TEST_F(DdiScripted, IdleWhoseAbortNeverComes) {
    Open();
    // Without a busy status the idle call returns 0 early and never reaches the wait.
    Device().camStat = em1394::kStatusAcquiring;
    Device().abortNever = true;
    Device().Clear();
    u16 result = 0;
    const std::uint64_t took =
        host.RunAdvancing([&] { result = pd_driver_set_image_data_idle(0); });
    EXPECT_EQ(result, DDI_SYS_ERR_IM_ABORT);
    // The lower bound shows that the whole 3000 ms wait ran, the upper one that it ran only once.
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 4000u);
    const auto codes = Device().Codes();
    EXPECT_TRUE(Sent(codes, em1394::PD_SET_IMAGE_DATA_IDLE));
    // The cleanup request must go out even though the abort was never confirmed.
    EXPECT_TRUE(Sent(codes, em1394::PD_CLEANUP_IMAGE_DATA_IDLE));
}

TEST_F(DdiScripted, PassThroughReadsAStackedReplyWithoutWaiting) {
    Open();
    // With IORecv never signalled, the first call can succeed only through the stacked reply.
    Device().signalRecv = false;
    Device().reply = {0x23, 0x00, 0x02, 0x0D, 0x00, 0x00};
    const Bytes packet{0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00};
    Bytes reply(6);
    // A reply already stacked: no wait for IORecv.
    Device().stackedReply = true;
    EXPECT_EQ(pd_cam_write_read_passthrough(0, 7, packet.data(), 6, reply.data()), 0);
    EXPECT_EQ(reply, Device().reply);
    // The packet goes out unchanged, without the class and zero bytes that pd_cam_write_read puts
    // in front.
    EXPECT_EQ(Device().Writes().back(), packet);
    // None stacked, and IORecv never comes: 52 after 10 s.
    Device().stackedReply = false;
    u16 result = 0;
    const std::uint64_t took = host.RunAdvancing(
        [&] { result = pd_cam_write_read_passthrough(0, 7, packet.data(), 6, reply.data()); });
    EXPECT_EQ(result, DDI_SYS_ERR_READ_BYTE);
    EXPECT_GE(took, 10000u);
}

TEST_F(DdiScripted, InterruptCountsByMode) {
    Open();
    Device().counts = {5, 7};  // end of frame 5, start of frame 7
    // Mode 3 adds both counts, 7 + 5 = 12; modes without a meaning, such as 5 and -1, give 0.
    const std::pair<i16, u32> cases[] = {{0, 0}, {1, 7}, {2, 5}, {3, 12}, {5, 0}, {-1, 0}};
    for (const auto& [mode, expected] : cases) {
        TransferOf(0).interruptMode = mode;
        // Starts at 99 so that an expected 0 proves the call wrote the count.
        u32 count = 99;
        EXPECT_EQ(pd_exp_get_ints(0, &count), 0);
        EXPECT_EQ(count, expected) << mode;
    }
}

TEST_F(DdiScripted, StatusTrackingSendsOneLinePerChange) {
    orva::testing::ScopedEnv track("KELBO_DDI_TRACK_STATUS", "");
    Open();
    dbgout::ScopedCapture capture;
    Device().bytesLeft = 64;
    Device().frameCount = 1;
    // Five queries with three changes: lines come from the first, third and fifth query, and the
    // repeated 100 and 102 add none.
    for (u32 status : {100u, 100u, 102u, 102u, 103u}) {
        Device().camStat = status;
        u32 bytes = 0, frames = 0;
        // This call returns the raw status, so 100 stays 100, where pd_cam_check_com_err turns it
        // into 0.
        EXPECT_EQ(pd_driver_get_image_data_status(0, &bytes, &frames), status);
        EXPECT_EQ(bytes, 64u);
        EXPECT_EQ(frames, 1u);
    }
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"STATRAK: Status 100, ByteCount 64, FrameCount 1",
                                        "STATRAK: Status 102, ByteCount 64, FrameCount 1",
                                        "STATRAK: Status 103, ByteCount 64, FrameCount 1"}));
}

TEST_F(DdiScripted, AFailingStatusRequestGives113WithZeroCounts) {
    Open();
    Device().statusFails = true;
    u32 bytes = 5, frames = 5;
    EXPECT_EQ(pd_driver_get_image_data_status(0, &bytes, &frames), DDI_STATUS_UNKNOWN);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(frames, 0u);
    // A failed status counts as not busy: a command runs without a stop.
    Device().Clear();
    const u8 command[1] = {1};
    // The command is sent, but its result is still 72, because the status read for it fails as
    // well.
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 1, command, 0, nullptr), 72);
    EXPECT_FALSE(Sent(Device().Codes(), em1394::PD_SET_IMAGE_DATA_IDLE));
}

TEST(DdiScriptedOpen, OpenOutcomes) {
    struct Case {
        const char* name;
        // The driver's answers to successive open requests; -1 makes the request itself fail.
        std::vector<std::int32_t> statuses;
        u16 result;
        int opens;
    };
    // Only 50 leads to a second attempt. With {50, 45} the second answer, 45, is the one returned;
    // 45 or 198 at first ends the open after one request.
    const Case cases[] = {
        {"opened", {0}, 0, 1},
        {"not the maker's camera", {45}, 45, 1},
        {"events not resolved", {198}, 198, 1},
        {"request failed", {-1}, DDI_SYS_ERR_DEV_DRIVER, 1},
        {"held open, recovered", {50, 0}, 0, 2},
        {"held open, still held", {50, 50}, 50, 2},
        {"held open, then refused", {50, 45}, 45, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost scripted;
        scripted.device->openStatuses = c.statuses;
        ASSERT_EQ(pd_ddi_init(), 0);
        i16 handle = -1;
        EXPECT_EQ(pd_cam_open("CvEMFWCam00", &handle), c.result);
        // A failed open must leave the caller's handle at -1.
        EXPECT_EQ(handle, c.result == 0 ? 0 : -1);
        EXPECT_EQ(Ddi().Cam[0].nState.load(), c.result == 0 ? kOpen : kClosed);
        const auto codes = scripted.device->Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), em1394::PD_CAM_OPEN), c.opens);
        // The recovery's close reaches the driver before the second open.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), em1394::PD_CAM_CLOSE), c.opens - 1);
    }
}

}  // namespace
}  // namespace orva::emlib::testing

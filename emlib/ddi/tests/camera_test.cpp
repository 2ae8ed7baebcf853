// Opening, closing and commanding simulated EM cameras through the EM kernel
// driver: the notification thread, the recovery of a camera left open, the
// command channel, stopping an acquisition, and removal.
#include <gtest/gtest.h>

#include <thread>

#include "emlib/tests/em_host_fixture.h"
#include "platform/sys/last_error.h"
#include "platform/wdm/process.h"

namespace orva::emlib::testing {
namespace {

// The camera-information command (class 0x3F) and the camera's reply to it.
const Bytes kInfoCommand{0x26, 0x04, 0x08, 0x09, 0x0A, 0x13, 0x14, 0x03, 0x17, 0x18, 0x0D,
                         0x0C, 0x0F, 0x0E, 0x19, 0x24, 0x38, 0x05, 0x28, 0x00, 0x2A};
// Its 42 bytes also set the read length that Info passes to the driver.
const Bytes kInfoReply{0x00, 0x00, 0x00, 0xB4, 0x01, 0x00, 0x02, 0x00, 0x00, 0x04, 0xD2,
                       0x00, 0x09, 0xC4, 0xE0, 0xC0, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10,
                       0x00, 0x10, 0x03, 0x08, 0x03, 'E',  'M',  'X',  '-',  '6',  '4',
                       0,    0,    0,    0,    0,    0,    0,    0,    0};

// The tests start with the device layer initialised, camera 0 open and the simulated camera's log
// empty, so they pass handle 0 directly. A fatal failure in SetUp keeps the test body from
// running.
class DdiCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pd_ddi_init(), 0);
        ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
        ASSERT_EQ(handle, 0);
        // Tests count log entries from this point, so anything logged during the open stays out of
        // their totals.
        host.Camera().ClearLog();
    }
    u16 Info(Bytes& reply) {
        // 0xEE occurs nowhere in kInfoReply, so a byte that the read leaves unwritten shows up as
        // a difference.
        reply.assign(kInfoReply.size(), 0xEE);
        return pd_cam_write_read(0, 0x3F, static_cast<u16>(kInfoCommand.size()),
                                 kInfoCommand.data(), static_cast<u16>(reply.size()), reply.data());
    }
    u32 Status() {
        u32 bytes = 0, frames = 0;
        return pd_driver_get_image_data_status(0, &bytes, &frames);
    }
    // Arms a sequence of two frames into image.
    void Arm() {
        // At 64 bytes a frame, the 128-byte image below takes 128 / 64 = 2 frames.
        TransferOf(0) = {64, 0, 0};
        image.assign(128, 0);
        ASSERT_EQ(pd_driver_set_image_data_active(0, 128, image.data()), 0);
        ASSERT_EQ(Status(), em1394::kStatusAcquiring);
    }

    EmHost host;
    // Starts at -1 so that the check for 0 in SetUp proves that the open wrote the handle.
    i16 handle = -1;
    // The acquisition is still running when Arm returns, so its buffer is a member and not a
    // local.
    Bytes image;
};

// Looks at what the open in SetUp left behind: the state in the table, a running notification
// thread, the named events and the pending request.
TEST_F(DdiCamera, OpenHandsTheDriverItsEventsAndOneNotificationRequest) {
    EXPECT_EQ(Ddi().Cam[0].nState.load(), kOpen);
    EXPECT_EQ(Ddi().largeBuffer[0], 1u);
    ASSERT_NE(Ddi().threads[0].thread, nullptr);
    // The driver answers through the five events: IOSend and IORecv for a
    // command, Abort for a stop.
    for (const char* format : {em1394::kEventIoSend, em1394::kEventIoRecv, em1394::kEventSot,
                               em1394::kEventEot, em1394::kEventAbort}) {
        // The formats take the camera number, so these are the event names of camera 0.
        char name[40];
        std::snprintf(name, sizeof name, format, 0);
        // The events are looked up by name, and a handle of 0 means that no such event was found.
        const devio::Handle event = devio::OpenEvent(name);
        EXPECT_NE(event, 0u) << name;
        devio::CloseHandle(event);
    }
    // The notification thread's request holds the device's one slot.
    NotificationProbe probe(0);
    EXPECT_TRUE(probe.WaitPending());
}

// Closed slots and handles outside the table have different codes: a second close of 0 gives
// DDI_DRV_CLOS_CLOSE_CAM, while 16, one past the last slot, and -1 give DDI_BAD_DEVH_CLOSE_CAM.
TEST_F(DdiCamera, OpenAndCloseResults) {
    i16 again = -1;
    EXPECT_EQ(pd_cam_open("CvEMFWCam00", &again), DDI_DRIVER_IN_USE);
    // A refused open must leave the caller's handle variable as it was.
    EXPECT_EQ(again, -1);
    EXPECT_EQ(pd_cam_open("NoSuchCamera", &again), DDI_BAD_DEV_NAME);
    EXPECT_EQ(pd_cam_close(0), 0);
    EXPECT_EQ(Ddi().Cam[0].nState.load(), kClosed);
    EXPECT_EQ(Ddi().threads[0].thread, nullptr);
    EXPECT_EQ(pd_cam_close(0), DDI_DRV_CLOS_CLOSE_CAM);
    EXPECT_EQ(pd_cam_close(16), DDI_BAD_DEVH_CLOSE_CAM);
    EXPECT_EQ(pd_cam_close(-1), DDI_BAD_DEVH_CLOSE_CAM);
    // Closed in the driver too: it opens again.
    EXPECT_EQ(pd_cam_open("CvEMFWCam00", &again), 0);
    EXPECT_EQ(again, 0);
}

// Builds the leftover open by hand: the fixture's own open is closed first, a simulated process
// then opens the device, and that process ends with the device still open. The library's next open
// has to succeed all the same.
TEST_F(DdiCamera, CameraLeftOpenByAnEndedProcessIsRecovered) {
    ASSERT_EQ(pd_cam_close(0), 0);
    {
        auto process = wdm::CreateSimulatedProcess("emlib-crashed");
        wdm::ScopedProcess in(*process);
        em1394::testing::ContractClient old(Ddi().Cam[0].device_path, 0);
        ASSERT_EQ(old.Open(), em1394::kOpenOk);
        // Called while old is still in scope and with no close before it, so the process ends with
        // its open outstanding.
        devio::EndProcess(*process);
    }
    i16 again = -1;
    EXPECT_EQ(pd_cam_open("CvEMFWCam00", &again), 0);
    EXPECT_EQ(again, 0);
    Bytes reply;
    // A good handle alone would not show that the recovered driver works, so a full command and
    // reply follow.
    EXPECT_EQ(Info(reply), 0);
    EXPECT_EQ(reply, kInfoReply);
}

TEST_F(DdiCamera, CommandsReturnTheCamerasReply) {
    Bytes reply;
    EXPECT_EQ(Info(reply), 0);
    EXPECT_EQ(reply, kInfoReply);
    const auto log = host.Camera().Log();
    ASSERT_EQ(log.size(), 1u);
    // Compares the last 21 bytes of the entry, the length of kInfoCommand, so that bytes placed in
    // front of the command do not matter.
    EXPECT_EQ(Bytes(log[0].bytes.end() - static_cast<std::ptrdiff_t>(kInfoCommand.size()),
                    log[0].bytes.end()),
              kInfoCommand);
    // Read length 0: the call returns after the write.
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, static_cast<u16>(kInfoCommand.size()), kInfoCommand.data(),
                                0, nullptr),
              0);
    // With no reply to read, the call can return before the camera has taken the command; reading
    // the log without this wait would be a race.
    host.Camera().WaitTaken(3);
    EXPECT_EQ(host.Camera().Log().size(), 2u);
}

// The calls break one condition at a time: 16 is outside the table, 1 is a valid slot that is not
// open, and then the send size is 0. The empty log at the end shows that the refusals happen
// before the camera sees a command.
TEST_F(DdiCamera, EarlyChecksComeInTheirOrder) {
    Bytes reply(4);
    const u8 command[1] = {0x01};
    EXPECT_EQ(pd_cam_write_read(16, 0x3F, 1, command, 4, reply.data()), DDI_BAD_DEVH_SEND_BYTE);
    EXPECT_EQ(pd_cam_write_read(1, 0x3F, 1, command, 4, reply.data()), DDI_DRV_CLOS_SEND_BYTE);
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 0, command, 4, reply.data()), DDI_ZERO_SEND_SIZE);
    EXPECT_EQ(pd_cam_write_read_passthrough(0, 0, command, 4, reply.data()), DDI_ZERO_SEND_SIZE);
    // Without the public layer's retries query the camera is not held.
    SetRetriesQuery(nullptr);
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 1, command, 4, reply.data()), DDI_BAD_DEVH_GET_RETRY);
    SetRetriesQuery(&RetriesThroughDeviceLayer);
    EXPECT_TRUE(host.Camera().Log().empty());
}

TEST_F(DdiCamera, CommandsTooLongForTheDriverAreRefusedBeforeAnyCopy) {
    // The class byte and two more bytes go in front of a classed command, so 4094 + 3 = 4097
    // bytes, the same length that the pass-through call below is given directly.
    Bytes command(4094, 0x01);
    Bytes reply(4);
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 4094, command.data(), 4, reply.data()),
              DDI_COMMAND_TOO_LONG);
    command.resize(4097);
    EXPECT_EQ(pd_cam_write_read_passthrough(0, 4097, command.data(), 4, reply.data()),
              DDI_COMMAND_TOO_LONG);
    // Claims 65535 bytes while command holds 4097, so copying before the length check would read
    // past the buffer. The sum 65535 + 3 = 65538 would also wrap to 2 in 16 bits and look short,
    // so the length has to be compared in a wider type.
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 0xFFFF, command.data(), 4, reply.data()),
              DDI_COMMAND_TOO_LONG);
    EXPECT_TRUE(host.Camera().Log().empty());
}

TEST_F(DdiCamera, ACommandStopsAnAcquisitionUnlessItBeginsWithADot) {
    Arm();
    // '.' may run during the acquisition.
    const u8 start[1] = {'.'};
    // The read length is 0, so the call returns after the write, and the status checks that follow
    // see the acquisition still running.
    EXPECT_EQ(pd_cam_write_read(0, 0x3F, 1, start, 0, nullptr), 0);
    EXPECT_TRUE(IsBusy(Status()));
    EXPECT_NE(Status(), em1394::kStatusDone);
    // Any other command stops it first: idle, the Abort event, the cleanup.
    Bytes reply;
    // This command begins with 0x26, not with '.' (0x2E), so the acquisition is stopped first. The
    // reply must still arrive whole after the stop.
    EXPECT_EQ(Info(reply), 0);
    EXPECT_EQ(reply, kInfoReply);
    EXPECT_EQ(Status(), em1394::kStatusDone);
}

TEST_F(DdiCamera, IdleOfACameraNotAcquiringSendsNothing) {
    // Nothing has been armed yet, and that counts as success. The second call, after Arm, takes
    // the path that really stops an acquisition.
    EXPECT_EQ(pd_driver_set_image_data_idle(0), 0);
    Arm();
    EXPECT_EQ(pd_driver_set_image_data_idle(0), 0);
    EXPECT_EQ(Status(), em1394::kStatusDone);
}

TEST_F(DdiCamera, ACameraThatNeverAnswersGivesReadFailure) {
    host.Camera().DropReplies(1);
    Bytes reply;
    u16 result = 0;
    // The read waits on the simulated clock, so the call has to run while RunAdvancing moves the
    // time forward; called directly, it would have nothing to end its wait.
    const std::uint64_t took = host.RunAdvancing([&] { result = Info(reply); });
    EXPECT_EQ(result, DDI_SYS_ERR_READ_BYTE);
    // The driver's own reply wait ends the read.
    EXPECT_GE(took, 3000u);
}

// Settings are read, changed and read again. The new values 7 and 9 differ from the starting value
// 1000, so a set that had no effect would be noticed.
TEST_F(DdiCamera, DriverSettingsAndAnswersOfItsOwn) {
    u16 word = 0;
    EXPECT_EQ(pd_driver_get_retries(0, &word), 0);
    EXPECT_EQ(word, 1000);
    EXPECT_EQ(pd_driver_set_retries(0, 7), 0);
    EXPECT_EQ(pd_driver_get_retries(0, &word), 0);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(pd_driver_set_timeout(0, 9), 0);
    EXPECT_EQ(pd_driver_get_timeout(0, &word), 0);
    EXPECT_EQ(word, 9);
    EXPECT_EQ(pd_driver_get_info_length(0, &word), 0);
    EXPECT_EQ(word, 256);
    char info[256] = {};
    EXPECT_EQ(pd_driver_get_info_dump(0, sizeof info, info), 0);
    EXPECT_EQ(pd_driver_get_ver(0, &word), 0);
    EXPECT_EQ(word, 0x0200);
    EXPECT_EQ(pd_driver_get_pci_cap(0, &word), 0);
    EXPECT_EQ(word, 1);
    EXPECT_EQ(pd_driver_get_image_data_gran(0, &word), 0);
    EXPECT_EQ(word, 2);
    EXPECT_EQ(pd_driver_get_pixtime(0, &word), 0);
    EXPECT_EQ(word, 1000);
    // Success is 1 here, unlike the 0 of the neighbouring calls.
    EXPECT_EQ(pd_reset_interface(0), 1);
    EXPECT_EQ(pd_send_transfer_speed_to_interface(0, 0), 0);
    // The driver refuses the readout time-out; the library reports 0.
    EXPECT_EQ(pd_send_readout_timeout_setting_to_interface(0, 1), 0);
    EXPECT_EQ(pd_exp_clear_ints(0), 0);
    // Starts at 9 so that the 0 below must have been written by the call.
    u32 count = 9;
    EXPECT_EQ(pd_exp_get_ints(0, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(DdiCamera, RangeAndOpenCodes) {
    // The calls differ in their output arguments, so each is wrapped to take just the handle. The
    // captured locals are declared before the table and outlive it.
    struct Case {
        const char* name;
        std::function<u16(i16)> call;
        u16 badHandle, notOpen;
    };
    u16 word = 0;
    u32 a = 0, b = 0;
    char text[8];
    // The expected codes are plain numbers, so a renumbered constant fails here. For example, the
    // status call gives 41 for handle 16 and 27 for handle 5.
    const Case cases[] = {
        {"status", [&](i16 h) { return pd_driver_get_image_data_status(h, &a, &b); }, 41, 27},
        {"granularity", [&](i16 h) { return pd_driver_get_image_data_gran(h, &word); }, 44, 30},
        {"idle", [&](i16 h) { return pd_driver_set_image_data_idle(h); }, 42, 28},
        {"active", [&](i16 h) { return pd_driver_set_image_data_active(h, 8, text); }, 43, 29},
        {"clear ints", [&](i16 h) { return pd_exp_clear_ints(h); }, 40, 26},
        {"get ints", [&](i16 h) { return pd_exp_get_ints(h, &a); }, 40, 26},
        {"info dump", [&](i16 h) { return pd_driver_get_info_dump(h, 8, text); }, 39, 25},
        {"info length", [&](i16 h) { return pd_driver_get_info_length(h, &word); }, 38, 24},
        {"get retries", [&](i16 h) { return pd_driver_get_retries(h, &word); }, 34, 20},
        {"set retries", [&](i16 h) { return pd_driver_set_retries(h, 1); }, 35, 21},
        {"get timeout", [&](i16 h) { return pd_driver_get_timeout(h, &word); }, 36, 22},
        {"set timeout", [&](i16 h) { return pd_driver_set_timeout(h, 1); }, 37, 23},
        {"version", [&](i16 h) { return pd_driver_get_ver(h, &word); }, 40, 26},
        {"capabilities", [&](i16 h) { return pd_driver_get_pci_cap(h, &word); }, 40, 26},
        {"firmware", [&](i16 h) { return pd_driver_get_pci_fw(h, &word); }, 40, 26},
        {"pixel time", [&](i16 h) { return pd_driver_get_pixtime(h, &word); }, 179, 177},
        {"reset", [&](i16 h) { return pd_reset_interface(h); }, 179, 177},
    };
    for (const Case& c : cases) {
        // 16 and -3 lie on either side of the table's range 0 to 15, while 5 lies inside it but
        // was not opened.
        EXPECT_EQ(c.call(16), c.badHandle) << c.name;
        EXPECT_EQ(c.call(-3), c.badHandle) << c.name;
        EXPECT_EQ(c.call(5), c.notOpen) << c.name;
    }
}

// Waits until the notification thread has marked camera 0 removed.
bool WaitRemoved() {
    // The state changes on another thread, so it is polled through the atomic and not read once.
    return orva::testing::Eventually([] { return Ddi().Cam[0].nState.load() == kRemoved; });
}

// A removed camera keeps its slot: it can't be opened again until it has been closed, and the
// calls in between fail or succeed without anything reaching the camera.
TEST_F(DdiCamera, UnpluggingMarksTheCameraRemoved) {
    NotificationProbe probe(0);
    // The unplug must find the notification request already pending, as that request is how the
    // thread learns of the removal.
    ASSERT_TRUE(probe.WaitPending());
    host.Camera().Unplug();
    host.system->Bus().WaitTopology();
    ASSERT_TRUE(WaitRemoved());
    // Cleared here so that the empty log at the end covers the calls made after the removal.
    host.Camera().ClearLog();
    Bytes reply;
    EXPECT_EQ(Info(reply), DDI_SYS_ERR_SEND_BYTE);
    // Starts both at 77 to show that the removed status also sets them to 0.
    u32 bytes = 77, frames = 77;
    EXPECT_EQ(pd_driver_get_image_data_status(0, &bytes, &frames), DDI_STATUS_REMOVED);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(frames, 0u);
    u32 lastError = 0;
    u16 error = 0;
    // The return value is 0 even though nothing was armed; the failure is reported through error.
    EXPECT_EQ(pd_driver_set_image_data_active_1394(0, 8, reply.data(), &lastError, &error), 0);
    EXPECT_EQ(error, DDI_MEM_ALLOC_FAILED);
    EXPECT_EQ(pd_driver_set_retries(0, 3), 0);
    i16 again = -1;
    EXPECT_EQ(pd_cam_open("CvEMFWCam00", &again), DDI_DRIVER_IN_USE);
    // Closing takes the slot from kRemoved to kClosed and reports success although the device is
    // gone.
    EXPECT_EQ(pd_cam_close(0), 0);
    EXPECT_EQ(Ddi().Cam[0].nState.load(), kClosed);
    EXPECT_TRUE(host.Camera().Log().empty());
}

}  // namespace
}  // namespace orva::emlib::testing

// Start and stop, the version, the error code and its messages, and the
// camera table, open and close against simulated cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "emlib/core/tests/core_host.h"

namespace orva::emlib::testing {
namespace {

// Bound at namespace scope, so TestNamespace() runs during static initialisation and not inside
// whichever test happens to come first.
const auto& kSpace = TestNamespace();

// The buffer starts full of 'X', so the returned string is right only if the call wrote both the
// text and a terminator. The return value goes to result when the caller wants it.
std::string Message(i16 code, rs_bool* result = nullptr) {
    char buffer[ERROR_MSG_LEN];
    std::memset(buffer, 'X', sizeof buffer);
    const rs_bool r = pl_error_message(code, buffer);
    if (result != nullptr) *result = r;
    return buffer;
}

// Walks through one whole life: not started, started, started twice, stopped, stopped twice,
// started again. Each call depends on the state the one before left.
TEST(EmLifecycle, StartStopAndVersion) {
    CoreHost host(Cameras(3));
    EXPECT_EQ(pl_error_code(), C0_KELBO_NOT_INITED);
    // The second read shows that reading the code does not clear it.
    EXPECT_EQ(pl_error_code(), C0_KELBO_NOT_INITED);
    u16 version = 0;
    EXPECT_EQ(pl_kelbo_get_ver(&version), 1);
    // The version call works before the start too, with a different answer: 0x0277 here and 0x0191
    // once the library has started.
    EXPECT_EQ(version, 0x0277);
    i16 total = -1;
    EXPECT_EQ(pl_cam_get_total(&total), 0);
    EXPECT_EQ(pl_error_code(), C0_KELBO_NOT_INITED);

    ASSERT_EQ(pl_kelbo_init(), 1);
    // A successful start resets the code that the failed pl_cam_get_total left behind.
    EXPECT_EQ(pl_error_code(), 0);
    EXPECT_EQ(pl_kelbo_get_ver(&version), 1);
    EXPECT_EQ(version, 0x0191);
    EXPECT_EQ(pl_cam_get_total(&total), 1);
    EXPECT_EQ(total, 3);

    // The refused second start leaves the library running, since the stop that follows still
    // succeeds.
    EXPECT_EQ(pl_kelbo_init(), 0);
    EXPECT_EQ(pl_error_code(), C2_KELBO_ALREADY_INITED);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    EXPECT_EQ(pl_kelbo_uninit(), 0);
    EXPECT_EQ(pl_error_code(), C0_KELBO_NOT_INITED);  // not started: 195 replaces 2002
    // A stop and a new start build the table again with the same three cameras.
    EXPECT_EQ(pl_kelbo_init(), 1);
    EXPECT_EQ(pl_cam_get_total(&total), 1);
    EXPECT_EQ(total, 3);
}

TEST(EmLifecycle, StopWhenNotStartedGives2002) {
    CoreHost host;
    EXPECT_EQ(pl_kelbo_uninit(), 0);
    // Reads the stored code directly, because pl_error_code answers 195 while the library is not
    // started and would hide the 2002.
    EXPECT_EQ(core::ErrorCode(), C2_KELBO_NOT_INITED);
}

TEST(EmErrorMessages, Table) {
    // The name has 19 characters and is padded to 26, so the description begins at index 26 after
    // 7 spaces.
    const std::string alreadyOpen = std::string("C0_CAM_ALREADY_OPEN") + std::string(26 - 19, ' ') +
                                    "This user has already opened this camera";
    // A code without a row still fills the buffer, with "Unknown error"; only the result 0 tells
    // it apart. Padding, tabs and trailing blanks are compared exactly.
    struct Case {
        i16 code;
        std::string message;
        rs_bool result;
    } cases[] = {
        {117, alreadyOpen, 1},
        {0, "No error", 1},
        {-1, "Unknown error", 0},
        {2031, "Unknown error", 0},
        {2033, "Unknown error", 0},
        {999, "Unknown error", 0},
        {2030, "C2_END", 1},
        {197, "C0_CAMERA_BUSY,\t\t         Camera is in active state and cannot accept cmds", 1},
        {32002, "CCL_SCRIPT_IS_NOT_VALID ", 1},
        {2001, "C2_KELBO_ALREADY_INITED  Init_kelbo has been called twice without closing", 1},
        {3035, "C3_EXP_RES_OUT_OF_RANGE       Exposure resolution index non-existent", 1},
        {7005, "C7_INVALID_OPCODE", 1},
        {14001,
         "C14_CANT_READ_INI_FILE             Unable to read the current INI file. Please run "
         "VMConfig.exe",
         1},
        {136, "C0_STSF_EU_CPU            Subsystem fault: electronics unit main CPU", 1},
        {158, "C0_STSF_ADC_BOARD_4       Subsystem fault: A/D board #4", 1},
    };
    for (const Case& c : cases) {
        // -1 is neither 0 nor 1, so a result that was never stored fails the comparison.
        rs_bool result = -1;
        EXPECT_EQ(Message(c.code, &result), c.message) << c.code;
        EXPECT_EQ(result, c.result) << c.code;
    }
    EXPECT_EQ(pl_error_message(1, nullptr), 0);
}

TEST(EmErrorMessages, BufferIsZeroFilledAndCutAt254) {
    char buffer[ERROR_MSG_LEN];
    std::memset(buffer, 'X', sizeof buffer);
    pl_error_message(0, buffer);
    // "No error" ends at index 7, so the 247 bytes from 8 to 254 must all have turned from 'X' to
    // zero.
    for (std::size_t i = std::strlen("No error"); i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], '\0') << i;
    const std::string longText(300, 'm');
    std::memset(buffer, 'X', sizeof buffer);
    // Called directly so that a text longer than the buffer can be used: of 300 characters 254
    // stay, and the last of the 255 bytes is the terminator.
    core::CopyMessage(longText.c_str(), buffer);
    EXPECT_EQ(std::string(buffer), std::string(254, 'm'));
}

TEST(EmCameraTable, NamesWithTheIniRename) {
    CoreHost host(Cameras(3));
    const auto paths = em1394::testing::InterfacePaths();
    // Stops the test here if the list is short, since paths[1] is read below.
    ASSERT_EQ(paths.size(), 3u);
    // The device layer finds the INI file beside the module or on PATH.
    orva::testing::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the library starts.
    std::ofstream(dir.File("CvEMCam.INI")) << "[EnumeratedCameras]\n" << paths[1] << "=Left\n";
    orva::testing::ScopedEnv path("PATH", dir.path().string() + ":" + getenv("PATH"));
    ASSERT_EQ(pl_kelbo_init(), 1);
    // Default numbers follow the table position: the third camera stays 02 although the second one
    // carries the INI name.
    const char* expected[] = {"CvEMFWCam00", "Left", "CvEMFWCam02"};
    for (i16 i = 0; i < 3; ++i) {
        char name[CAM_NAME_LEN];
        std::memset(name, 'X', sizeof name);
        ASSERT_EQ(pl_cam_get_name(i, name), 1);
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(name[CAM_NAME_LEN - 1], '\0');
    }
    char name[CAM_NAME_LEN];
    // The values just outside the valid indices 0 to 2.
    for (i16 bad : {i16{-1}, i16{3}}) {
        EXPECT_EQ(pl_cam_get_name(bad, name), 0);
        EXPECT_EQ(pl_error_code(), C0_CAM_NAME_OUT_OF_RNG);
    }
    EXPECT_EQ(pl_cam_get_name(0, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_NULL_POINTER);
    EXPECT_EQ(pl_cam_get_total(nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_NULL_POINTER);
}

// Having no camera is not a failed start: the count is 0 and an open then fails for want of the
// name.
TEST(EmCameraTable, NoCameraStartsWithCountZero) {
    CoreHost host(Cameras(0));
    ASSERT_EQ(pl_kelbo_init(), 1);
    i16 total = -1;
    EXPECT_EQ(pl_cam_get_total(&total), 1);
    EXPECT_EQ(total, 0);
    i16 h = -1;
    char name[] = "CvEMFWCam00";
    EXPECT_EQ(pl_cam_open(name, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_NAME_NOT_FOUND);
}

TEST(EmOpenClose, OpenSendsTheStartCommandsInOrder) {
    CoreHost host;
    ASSERT_EQ(pl_kelbo_init(), 1);
    // Drops what the start itself sent, so the log holds the open's commands alone.
    host.Camera().ClearLog();
    i16 h = -1;
    char name[] = "CvEMFWCam00";
    ASSERT_EQ(pl_cam_open(name, &h, 0), 1) << pl_error_code();
    EXPECT_EQ(h, 0);
    const auto commands = host.Commands();
    // Description: firmware 8.3, capabilities D9 03 (I/O and exposure
    // resolution commands), two exposure resolutions.
    const std::vector<Bytes> expected = {
        {0x26, 0x21, 0x00, 0x28, 0x00, 0x03},
        {0x2A, 0x03, 0xE8},
        {0x26, 0x04, 0x08, 0x09, 0x0A, 0x13, 0x14, 0x03, 0x17, 0x18, 0x0D,
         0x0C, 0x0F, 0x0E, 0x19, 0x24, 0x38, 0x05, 0x28, 0x00, 0x2A},
        {0x26, 0x3B, 0x28, 0x00, 0x08},
        {0x26, 0x41, 0x28, 0x00, 0x01},
        {0x26, 0x3E, 0x3F, 0x28, 0x00, 0x03},
        {0x26, 0x1F, 0x28, 0x00, 0x02},
        {0x26, 0x20, 0x28, 0x00, 0x02},
        {0x26, 0x40, 0x00, 0x00, 0x28, 0x00, 0x02},
        {0x26, 0x40, 0x00, 0x01, 0x28, 0x00, 0x02},
    };
    // Compares count, order and bytes at once. The last two commands differ only in their fourth
    // byte, 0 and 1, one for each exposure resolution.
    EXPECT_EQ(commands, expected);
}

// The driver's requests around the commands of an open: the interface reset
// before the first, the transfer preparation after the last.
TEST(EmOpenClose, DriverSeesResetBeforeAndPreparationAfter) {
    ScriptedHost host;
    core::InstallDeviceLayerHooks();
    host.device->reply.assign(64, 0);
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[CAM_NAME_LEN] = {};
    ASSERT_EQ(pl_cam_get_name(0, name), 1);
    // Forgets the requests of the start, so the positions below count from the open.
    host.device->Clear();
    i16 h = -1;
    ASSERT_EQ(pl_cam_open(name, &h, 0), 1) << pl_error_code();
    const auto codes = host.device->Codes();
    // Gives the first position of a code, or codes.size() if it is absent. A missing reset
    // therefore fails the order check, as its position would be the largest.
    const auto at = [&](u32 code) {
        return std::find(codes.begin(), codes.end(), code) - codes.begin();
    };
    // Each command's exchange asks the driver for its retries first.
    ASSERT_LT(at(em1394::PD_GET_RETRIES), static_cast<long>(codes.size()));
    EXPECT_LT(at(em1394::PD_RESET_INTERFACE), at(em1394::PD_GET_RETRIES));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), em1394::PD_CAM_PREP_TRANSFER);
    EXPECT_FALSE(host.device->Writes().empty());
    pl_cam_close(h);
    pl_kelbo_uninit();
}

TEST(EmOpenClose, SecondOpenModeAndClose) {
    CoreHost host(Cameras(2));
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[] = "CvEMFWCam00";
    i16 h = -1;
    EXPECT_EQ(pl_cam_open(name, &h, 1), 0);
    EXPECT_EQ(pl_error_code(), C0_OPEN_MODE_UNAVAIL);
    char unknown[] = "Nobody";
    // Name and mode are both wrong here, so the code that comes back shows which is tested first.
    EXPECT_EQ(pl_cam_open(unknown, &h, 1), 0);
    EXPECT_EQ(pl_error_code(), C0_OPEN_MODE_UNAVAIL);  // the mode is checked first
    EXPECT_EQ(pl_cam_open(unknown, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_NAME_NOT_FOUND);
    // Names are compared with regard to case.
    char lower[] = "cvemfwcam00";
    EXPECT_EQ(pl_cam_open(lower, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_NAME_NOT_FOUND);

    ASSERT_EQ(pl_cam_open(name, &h, 0), 1);
    i16 again = -1;
    EXPECT_EQ(pl_cam_open(name, &again, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_ALREADY_OPEN);
    // A refused open leaves the caller's handle variable as it was.
    EXPECT_EQ(again, -1);
    EXPECT_EQ(pl_cam_check(h), 1);
    i16 device = -1;
    EXPECT_EQ(pv_cam_get_dev_handle(h, &device), 1);
    EXPECT_EQ(device, 0);

    // Index 1 is in the table but not open, so being in range is not enough for a valid handle.
    EXPECT_EQ(pl_cam_check(1), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
    EXPECT_EQ(pl_cam_check(-1), 0);
    EXPECT_EQ(pl_cam_check(2), 0);

    EXPECT_EQ(pl_cam_close(h), 1);
    EXPECT_EQ(pl_cam_close(h), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
    char slot[CAM_NAME_LEN];
    ASSERT_EQ(pl_cam_get_name(0, slot), 1);
    EXPECT_STREQ(slot, "CvEMFWCam00");
    EXPECT_EQ(pl_cam_open(name, &h, 0), 1);
    EXPECT_EQ(pl_cam_open(nullptr, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_NULL_POINTER);
}

TEST(EmOpenClose, StopWithACameraOpenKeepsItsMarkUntilClosed) {
    CoreHost host;
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[] = "CvEMFWCam00";
    i16 h = -1;
    ASSERT_EQ(pl_cam_open(name, &h, 0), 1);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    ASSERT_EQ(pl_kelbo_init(), 1);
    // The mark outlives the stop, so even the process that set it is refused after the new start.
    EXPECT_EQ(pl_cam_open(name, &h, 0), 0);
    EXPECT_EQ(pl_error_code(), C0_CAM_ALREADY_OPEN);
    // Its device is not ours: the close fails in the device layer but
    // clears the mark.
    pl_cam_close(0);
    EXPECT_FALSE(core::OpenMarkSet(0));
    EXPECT_EQ(pl_cam_open(name, &h, 0), 1);
}

}  // namespace
}  // namespace orva::emlib::testing

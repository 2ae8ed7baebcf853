// Camera commands, the information records, driver queries and the
// parameter cache, against simulated cameras of several descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emlib/core/records.h"
#include "emlib/core/tests/core_host.h"

namespace orva::emlib::testing {
namespace {

// Runs the library's C functions against a simulated camera and checks results, error codes and
// the command bytes that reached the camera. Tests that need a camera build an OpenCamera, which
// starts the library and opens camera 0, so the information record and parameter cache are already
// filled when the body starts. To prove that an answer came from memory, a test clears the command
// log and then expects it to stay empty. Table tests call the decoders directly, without a camera.
// This reference sets up the shared-memory namespace before any test runs.
const auto& kSpace = TestNamespace();
using sim::emcam::EmCameraDescription;

// A started library with camera 0 of the description open.
class OpenCamera {
public:
    // A constructor cannot use ASSERT_TRUE, so the outcome is kept in opened for each test to
    // assert. If the start fails, the open is not attempted.
    explicit OpenCamera(EmCameraDescription d = {}) : host({d}) {
        started = pl_kelbo_init() == 1;
        char name[] = "CvEMFWCam00";
        opened = started && pl_cam_open(name, &h, 0) == 1;
    }
    // Its destructor closes cameras still open and stops the library, so tests can return early
    // without cleaning up.
    CoreHost host;
    bool started = false;
    bool opened = false;
    i16 h = -1;
};

// Some rows break more than one rule, and the expected code shows which check comes first: zero
// bytes with a null command must report the byte count, not the pointer.
TEST(EmCommands, ChecksInTheirOrder) {
    OpenCamera cam;
    ASSERT_TRUE(cam.opened);
    // One byte more than 32768. It also lacks a reply request at its end, so the expected length
    // error shows that the size is checked before the contents.
    std::vector<u8> big(32769, 0x26);
    // The last three bytes ask for the reply: 0x28, then a big-endian length of 2. The next three
    // arrays each spoil one part of that tail.
    u8 read[] = {0x26, 0x07, 0x28, 0x00, 0x02};
    u8 noRequest[] = {0x26, 0x07, 0x29, 0x00, 0x02};
    u8 zeroLength[] = {0x26, 0x07, 0x28, 0x00, 0x00};
    // 0x8001 is 32769, one more than 32768.
    u8 tooLong[] = {0x26, 0x07, 0x28, 0x80, 0x01};
    u8 two[] = {0x28, 0x01};
    u8 reply[64] = {};
    struct Case {
        const char* what;
        u8 cls;
        u16 bytes;
        u8* command;
        u8* reply;
        i16 code;
    } cases[] = {
        {"no bytes", 0x3F, 0, read, reply, C0_WRITE_BYTES_TOO_SML},
        {"no bytes, null command", 0x3F, 0, nullptr, reply, C0_WRITE_BYTES_TOO_SML},
        {"null command", 0x3F, 5, nullptr, reply, C0_NULL_POINTER},
        {"32769 bytes", 0x3F, 32769, big.data(), reply, C0_WRITE_BYTES_TOO_LRG},
        {"read in another class", 0x31, 5, read, reply, C0_WRONG_READ_CLASS},
        {"no reply request", 0x3F, 5, noRequest, reply, C0_WRONG_READ_CMD},
        {"shorter than three bytes", 0x3F, 2, two, reply, C0_WRONG_READ_CMD},
        {"zero read length", 0x3F, 5, zeroLength, reply, C0_READ_BYTES_TOO_SML},
        {"read length 32769", 0x3F, 5, tooLong, reply, C0_READ_BYTES_TOO_LRG},
        // The device layer's own limit on one command.
        {"4094 bytes", 0x3F, 4094, big.data(), nullptr, C0_WRITE_BYTES_TOO_LRG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pm_cam_write_read(cam.h, c.cls, c.bytes, c.command, c.reply), 0) << c.what;
        EXPECT_EQ(pl_error_code(), c.code) << c.what;
    }
    EXPECT_EQ(pv_cam_write_read(cam.h, 0x3F, sizeof read, read, reply), 1);
    // A successful call must also clear the code left by the last failing row.
    EXPECT_EQ(pl_error_code(), 0);
    // The reply is joined as an unsigned value, so -6000 is compared as 59536.
    EXPECT_EQ((reply[0] << 8 | reply[1]), static_cast<u16>(-6000));
    EXPECT_EQ(pv_cam_write_read(5, 0x3F, sizeof read, read, reply), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

TEST(EmCommands, DebugReplyIsLimitedToTextPlusTen) {
    OpenCamera cam;
    ASSERT_TRUE(cam.opened);
    char text[] = "hello";
    char reply[64];
    // The filler makes untouched bytes visible, so the check of reply[15] can prove that nothing
    // was written past the cut.
    std::memset(reply, 'X', sizeof reply);
    ASSERT_EQ(pv_cam_send_debug(cam.h, text, 60, reply), 1) << pl_error_code();
    // "dbg:hello" from the camera, cut to 5 + 10 bytes and zero-filled.
    EXPECT_STREQ(reply, "dbg:hello");
    EXPECT_EQ(reply[15], 'X');
    // The text length 0x0005 precedes the text, and the requested reply is 0x000F, 5 + 10, instead
    // of the 60 the caller gave.
    EXPECT_EQ(cam.host.Commands().back(),
              (Bytes{0x26, 0x34, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o', 0x28, 0x00, 0x0F}));
    char empty[] = "";
    EXPECT_EQ(pv_cam_send_debug(cam.h, empty, 0, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_WRITE_BYTES_TOO_SML);
    EXPECT_EQ(pv_cam_send_debug(cam.h, text, 4, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_NULL_POINTER);
    // The text would cut the reply to 15 bytes, yet 40000 is refused: the limit applies to the
    // size the caller asks for.
    EXPECT_EQ(pv_cam_send_debug(cam.h, text, 40000, reply), 0);
    EXPECT_EQ(pl_error_code(), C0_READ_BYTES_TOO_LRG);
}

TEST(EmCommands, PassThroughAndHook) {
    OpenCamera cam;
    ASSERT_TRUE(cam.opened);
    u8 packet[4] = {};
    EXPECT_EQ(pm_ddi_cam_pass_through(0, 0, packet, 0, nullptr), 0);
    EXPECT_EQ(core::ErrorCode(), C0_WRITE_BYTES_TOO_SML);
    EXPECT_EQ(pm_ddi_cam_pass_through(0, 4, nullptr, 0, nullptr), 0);
    EXPECT_EQ(core::ErrorCode(), C0_NULL_POINTER);
    // The packet has only four bytes, so the count must be refused before the data is touched.
    EXPECT_EQ(pm_ddi_cam_pass_through(0, 32701, packet, 0, nullptr), 0);
    EXPECT_EQ(core::ErrorCode(), C0_WRITE_BYTES_TOO_LRG);
    EXPECT_EQ(pm_ddi_cam_pass_through(9, 4, packet, 0, nullptr), 0);
    EXPECT_EQ(core::ErrorCode(), DDI_SYS_ERR_READ_BYTE);

    static int calls = 0;
    // The plus sign converts the lambda to a plain function pointer, which is possible only
    // without captures; calls is static for that reason.
    auto hook = +[](u16, u16, u16, rgn_type*, i16, u32, u32*, ScriptCameraInfo*) -> u16 {
        ++calls;
        return 0;
    };
    EXPECT_EQ(pm_script_set_hook(hook), 1);
    EXPECT_EQ(core::ProcessScriptHook(), hook);
    pl_cam_close(cam.h);
    char name[] = "CvEMFWCam00";
    ASSERT_EQ(pl_cam_open(name, &cam.h, 0), 1);
    // A native open clears the process-wide hook before the entry copies it.
    EXPECT_EQ(core::ProcessScriptHook(), nullptr);
    EXPECT_EQ(core::Entry(cam.h).scriptHook, nullptr);
}

TEST(EmRecords, InformationAndCapabilities) {
    EmCameraDescription d;
    // Fills the whole name field of the reply, leaving no zero byte, so the terminator has to come
    // from the decoder.
    d.chipName = "ABCDEFGHIJKLMNO";  // 15 characters
    d.frameTransfer = 1;
    d.mpp = 1;
    OpenCamera cam(d);
    ASSERT_TRUE(cam.opened);
    const core::CameraReads& reads = core::ReadsOf(cam.h);
    EXPECT_STREQ(reads.chipName, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(reads.chipName[16], '\0');
    EXPECT_EQ(reads.fullWell, 180000u);
    EXPECT_EQ(reads.serialSize, 16);  // pixel size
    EXPECT_EQ(reads.parallelPitch, 16);
    EXPECT_EQ(reads.firmwareMajor, 8);
    EXPECT_EQ(reads.ioPorts, 2);
    EXPECT_EQ(reads.expResCount, 2);
    EXPECT_EQ(reads.scriptCapable, 1);
    const std::vector<i32> modes(reads.parallelModes.mode,
                                 reads.parallelModes.mode + reads.parallelModes.count);
    // Frame transfer with mpp 1 gives 0 and 1, and the alternate modes add 4 and 5.
    EXPECT_EQ(modes, (std::vector<i32>{0, 1, 4, 5}));
    EXPECT_EQ(reads.timingModes.count, 6u);

    // Answered from the record until it is read again.
    cam.host.Camera().ClearLog();
    EXPECT_EQ(pv_cam_get_reads(cam.h), 1);
    EXPECT_TRUE(cam.host.Commands().empty());
    EXPECT_EQ(pv_cam_do_reads(cam.h), 1);
    // Byte 0 is the leading 0x26, so byte 1 is the first opcode; 0x04 opens the information read
    // and shows that the camera was asked again.
    EXPECT_EQ(cam.host.Commands().front().at(1), 0x04);
    u16 valid = 0;
    EXPECT_EQ(pv_cam_get_reads_valid(cam.h, &valid), 1);
    EXPECT_EQ(valid, 1);

    EXPECT_EQ(pv_cam_get_rws(cam.h), 1);
    // This is the CCD's serial size, unlike the pixel size of 16 in the field of the same name in
    // reads.
    EXPECT_EQ(core::RwsOf(cam.h).serialSize, 64);
    // The geometry reply does not carry this setting, so its default must survive the read.
    EXPECT_EQ(core::RwsOf(cam.h).clearCycles, 2);
}

TEST(EmRecords, FirmwareBelowEightSendsNoCapabilityRead) {
    EmCameraDescription d;
    d.firmwareMajor = 7;
    OpenCamera cam(d);
    ASSERT_TRUE(cam.opened);
    // A capability read would have 0x3B as its first opcode, right after the leading 0x26.
    for (const Bytes& c : cam.host.Commands()) EXPECT_NE(c.at(1), 0x3B);
    const core::CameraReads& r = core::ReadsOf(cam.h);
    // altParallelModes is left out because DecodeCapabilities sets it to 1 whatever the firmware.
    for (u16 flag :
         {r.adcOffset, r.colour, r.expResCommands, r.ioCapable, r.alphaSerial, r.alphaFirmware,
          r.scriptCapable, r.pairedFrames, r.accumulation, r.emGainSettable, r.flashDownload})
        EXPECT_EQ(flag, 0);
}

// Sets the fields directly, because DecodeCapabilities fixes interline at 0 and altParallelModes
// at 1 and could not produce the rows with other values. The last row shows interline overriding
// everything else.
TEST(EmRecords, ParallelModeListsAsTable) {
    struct Case {
        u16 frameTransfer, mpp, interline, alt;
        std::vector<i32> modes;
    } cases[] = {
        {1, 3, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, 1, 0, 1, {0, 1, 4, 5}},
        {0, 3, 0, 1, {0, 2, 4, 6}},
        {0, 2, 0, 0, {0}},
        {0, 0, 0, 1, {0, 4}},
        {1, 3, 1, 1, {8}},
    };
    for (const Case& c : cases) {
        core::CameraReads r;
        r.frameTransfer = c.frameTransfer;
        r.mpp = c.mpp;
        r.interline = c.interline;
        r.altParallelModes = c.alt;
        core::BuildParallelModes(r);
        EXPECT_EQ(
            std::vector<i32>(r.parallelModes.mode, r.parallelModes.mode + r.parallelModes.count),
            c.modes);
    }
}

TEST(EmDriverQueries, DiagnosticsBitsAsTable) {
    // The expected code is a base plus the bit number: 135 for b3, 143 for b2, 151 for b5 and 159
    // for b4, so 0x80 in b3 gives 135 + 7 = 142. Bit 0 of b3 and bit 4 of b4 count as no fault.
    // The highest bit in a byte wins, b3 goes before b2, and b5 before b4.
    struct Case {
        u8 b2, b3, b4, b5;
        u16 code;
    } cases[] = {
        {0, 0x01, 0, 0, 0},      {0, 0x02, 0, 0, 136},    {0, 0x80, 0, 0, 142},
        {0x02, 0x80, 0, 0, 142}, {0x02, 0, 0, 0, 144},    {0x80, 0, 0, 0, 150},
        {0x01, 0, 0, 0, 143},    {0x81, 0, 0, 0, 150},    {0, 0, 0x01, 0, 159},
        {0, 0, 0x08, 0, 162},    {0, 0, 0x01, 0x01, 151}, {0, 0, 0, 0x80, 158},
        {0, 0, 0x10, 0, 0},      {0x01, 0x01, 0, 0, 143},
    };
    for (const Case& c : cases) {
        const u8 reply[6] = {0, 0, c.b2, c.b3, c.b4, c.b5};
        EXPECT_EQ(core::DecodeDiagnostics(reply), c.code)
            << int(c.b2) << " " << int(c.b3) << " " << int(c.b4) << " " << int(c.b5);
    }
}

TEST(EmDriverQueries, ThroughTheCamera) {
    EmCameraDescription d;
    // Byte 3 has bit 2 set, which by the table above is fault 135 + 2 = 137.
    d.statusBlock = {0, 0, 0, 0x04, 0, 0, 0, 0, 0x80, 0x02};
    OpenCamera cam(d);
    ASSERT_TRUE(cam.opened);
    // A fault makes the call itself fail, and its number arrives as the error code.
    EXPECT_EQ(pl_cam_get_diags(cam.h), 0);
    EXPECT_EQ(pl_error_code(), 137);
    u16 part = 0;
    u8 revision = 0;
    EXPECT_EQ(pl_subsys_get_id(cam.h, 3, &part, &revision), 1);
    EXPECT_EQ(part, 0x1003);
    EXPECT_EQ(revision, 1);
    char name[128];
    // With this filler, the zero expected at index 127 shows that the name is padded to the end of
    // the buffer.
    std::memset(name, 'X', sizeof name);
    EXPECT_EQ(pl_subsys_get_name(cam.h, 2, name), 1);
    EXPECT_STREQ(name, "subsystem 2");
    EXPECT_EQ(name[127], '\0');
    // Starts non-zero so that the expected 0 must have been written by the call.
    u16 result = 7;
    EXPECT_EQ(pl_subsys_do_diag(cam.h, 1, &result), 1);
    EXPECT_EQ(result, 0);
    u16 size = 0;
    EXPECT_EQ(pv_cam_get_ccs_mem(cam.h, &size), 1);
    EXPECT_EQ(size, 4096);
    u16 version = 0;
    EXPECT_EQ(pl_ddi_get_ver(&version), 1);
    EXPECT_EQ(version, 0x0430);
    EXPECT_EQ(pl_dd_get_retries(cam.h, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_NULL_POINTER);
    char info[4];
    EXPECT_EQ(pl_dd_get_info(cam.h, 0, info), 0);
    EXPECT_EQ(pl_error_code(), C0_NEED_POSITIVE_VAL);

    int buffer = 0;
    EXPECT_EQ(pv_dd_active(cam.h, &buffer), 0);
    EXPECT_EQ(pl_error_code(), C0_CCL_SCRIPT_INVALID);
    // Marking the script valid gets past the first refusal, so the same call now fails for lack of
    // image data.
    ASSERT_EQ(pv_exp_set_script(cam.h, 1), 1);
    EXPECT_EQ(pv_dd_active(cam.h, &buffer), 0);
    EXPECT_EQ(pl_error_code(), C0_NO_IMG_DATA);
}

TEST(EmDriverQueries, CcsMemoryOfOldFirmware) {
    // Both replies carry the same size bytes and differ only in the first byte, on either side of
    // the limit of 5.
    const u8 low[3] = {5, 0x10, 0x00};
    const u8 high[3] = {6, 0x10, 0x00};
    EXPECT_EQ(core::DecodeCcsMemory(low), 8192);
    EXPECT_EQ(core::DecodeCcsMemory(high), 0x1000);
}

TEST(EmParameterCache, FilledAtOpen) {
    EmCameraDescription d;
    // The last value is 16960, what remains of 1000000 in 16 bits.
    d.exposureResolutions = {1, 1000, 1000000 % 65536};
    d.openDelay = 11;
    d.closeDelay = 22;
    OpenCamera cam(d);
    ASSERT_TRUE(cam.opened);
    // A result of 0 means the value is cached. The three resolutions fill indexes 0 to 2, so index
    // 3 must still be dirty.
    for (u16 i = 0; i < 3; ++i) EXPECT_EQ(pm_cached_param_dirty(cam.h, 2, i), 0) << i;
    EXPECT_EQ(pm_cached_param_dirty(cam.h, 2, 3), 1);
    for (u16 kind = 0; kind < 3; ++kind) EXPECT_EQ(pm_cached_param_dirty(cam.h, kind, 10), 1);
    u32 res = 0;
    pm_get_cached_parameter(cam.h, 2, 1, &res);
    EXPECT_EQ(res, 1000u);
    // Drops the commands sent while opening, so the log shows only what the getters below send.
    cam.host.Camera().ClearLog();
    u16 delay = 0;
    EXPECT_EQ(pm_shtr_get_open_dly(cam.h, &delay), 1);
    EXPECT_EQ(delay, 11);
    EXPECT_EQ(pm_shtr_get_close_dly(cam.h, &delay), 1);
    EXPECT_EQ(delay, 22);
    EXPECT_TRUE(cam.host.Commands().empty());
    // Index 3 is not cached: read from the camera.
    EXPECT_EQ(pm_exp_get_res(cam.h, 3, &res), 1);
    // Exactly one command, which also shows that the empty log above was not merely a log that
    // records nothing.
    EXPECT_EQ(cam.host.Commands().size(), 1u);
}

TEST(EmLowerLayer, UnknownCamerasAndNullResultsAreRefused) {
    OpenCamera cam;
    // The null-pointer rows use camera 0, so it has to be open for the pointer, not the handle, to
    // be the expected reason.
    ASSERT_TRUE(cam.opened);
    u16 value = 0;
    char text[8];
    int buffer = 0;
    struct Case {
        const char* what;
        // One signature for all rows lets lambdas without captures share the table; each uses just
        // the arguments it needs.
        rs_bool (*call)(u16*, char*, int*);
        i16 code;
    } cases[] = {
        {"reads", [](u16*, char*, int*) { return pm_cam_get_reads(7); }, C0_INVALID_HANDLE},
        {"capabilities", [](u16*, char*, int*) { return pm_cam_get_capabilities(-1); },
         C0_INVALID_HANDLE},
        {"rws", [](u16*, char*, int*) { return pm_cam_get_rws(16); }, C0_INVALID_HANDLE},
        {"close", [](u16*, char*, int*) { return pm_cam_close(3); }, C0_INVALID_HANDLE},
        {"info", [](u16*, char* t, int*) { return pm_dd_get_info(5, 8, t); }, C0_INVALID_HANDLE},
        {"active", [](u16*, char*, int* b) { return pm_dd_active(9, b); }, C0_INVALID_HANDLE},
        {"diag null", [](u16*, char*, int*) { return pm_subsys_do_diag(0, 0, nullptr); },
         C0_NULL_POINTER},
        {"memory null", [](u16*, char*, int*) { return pm_cam_get_ccs_mem(0, nullptr); },
         C0_NULL_POINTER},
        {"subsystem getter null",
         [](u16*, char*, int*) { return pl_subsys_get_id(0, 0, nullptr, nullptr); },
         C0_NULL_POINTER},
        {"delay null", [](u16*, char*, int*) { return pm_shtr_get_open_dly(0, nullptr); },
         C0_NULL_POINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(&value, text, &buffer), 0) << c.what;
        EXPECT_EQ(core::ErrorCode(), c.code) << c.what;
    }
}

}  // namespace
}  // namespace orva::emlib::testing

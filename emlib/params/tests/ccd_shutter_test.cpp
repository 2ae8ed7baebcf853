// CCD and shutter settings against simulated cameras: the clocking-mode
// rules, clear mode, readout port, temperatures, ADC offset, alphanumeric
// texts, shutter open mode, delays and status.
#include <cstring>

#include "emlib/core/core_internal.h"
#include "emlib/core/records.h"
#include "emlib/params/tests/params_host.h"

namespace orva::emlib::testing {
namespace {

// Drives the CCD and shutter calls on simulated cameras and checks the return value, the error
// code, the value read back and, where it matters, the exact bytes sent. A test fills in an
// EmCameraDescription, opens a ParamCamera on it and stops at once if opening failed. EntryOf
// reaches the core's entry for that handle, where tests set settingsChanged, scriptValid and
// rwsValid by hand and then see which call moved them. Opening leaves settingsChanged set, so
// tests that watch for a change clear it first. Mark starts a new record of commands, and Sent
// returns what went out since.
core::CameraEntry& EntryOf(const ParamCamera& cam) { return core::Entry(cam.h); }

// The refusals follow two rules. Without frame transfer the odd modes give 2007; with MPP fixed on
// or off, modes 2, 3, 6 and 7 give 2009. Mode 3 in the last row breaks both rules and gives 2007,
// so the frame-transfer rule is applied first. An mpp of 0 overrides both and refuses even mode 0
// with 2009.
TEST(EmCcd, ParallelClockingModesBySensor) {
    struct Case {
        const char* what;
        std::uint8_t frameTransfer, mpp;
        i16 refused[9];  // error per mode 0..8, 0 when accepted
    } cases[] = {
        {"MPP unknown refuses every mode",
         1,
         0,
         {2009, 2009, 2009, 2009, 2009, 2009, 2009, 2009, 2009}},
        {"frame transfer with MPP on", 1, 2, {0, 0, 2009, 2009, 0, 0, 2009, 2009, 0}},
        {"no frame transfer, MPP selectable", 0, 3, {0, 2007, 0, 2007, 0, 2007, 0, 2007, 0}},
        {"no frame transfer, MPP off", 0, 1, {0, 2007, 2009, 2007, 0, 2007, 2009, 2007, 0}},
    };
    for (const Case& c : cases) {
        EmCameraDescription d;
        d.frameTransfer = c.frameTransfer;
        d.mpp = c.mpp;
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened) << c.what;
        for (i16 mode = 0; mode <= 8; ++mode) {
            // Cleared before each mode, so that a code left by the previous refusal cannot pass
            // for this one.
            pv_set_error_code(0);
            i16 before = -1;
            ASSERT_EQ(pl_ccd_get_pmode(cam.h, &before), 1);
            const rs_bool ok = pl_ccd_set_pmode(cam.h, mode);
            // Taken before the getter below runs, so the code belongs to the set call.
            const i16 code = pl_error_code();
            EXPECT_EQ(ok, c.refused[mode] == 0 ? 1 : 0) << c.what << " mode " << mode;
            i16 after = -1;
            ASSERT_EQ(pl_ccd_get_pmode(cam.h, &after), 1);
            if (c.refused[mode] != 0) {
                EXPECT_EQ(code, c.refused[mode]) << c.what << " mode " << mode;
                // A refused mode leaves the last accepted one in place: in the last row mode 4 is
                // accepted, then 5, 6 and 7 are refused and 4 is still read back.
                EXPECT_EQ(after, before) << c.what << " mode " << mode;
            } else {
                EXPECT_EQ(after, mode) << c.what;
            }
        }
    }
}

// Modes 6 and -1 fall outside the range. The flag may move on a real change alone, so the refusals
// and the stored value must all leave it at 0, and the step from 1 to 3 sets it.
TEST(EmCcd, ClearModeRangeAndSettingsChanged) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    EntryOf(cam).settingsChanged = 0;
    EXPECT_EQ(pl_ccd_set_clear_mode(cam.h, 6), 0);
    EXPECT_EQ(pl_error_code(), C2_CLEAR_MODE_INVALID);
    EXPECT_EQ(pl_ccd_set_clear_mode(cam.h, -1), 0);
    EXPECT_EQ(pl_ccd_set_clear_mode(cam.h, 1), 1);  // the stored value
    EXPECT_EQ(EntryOf(cam).settingsChanged, 0);
    EXPECT_EQ(pl_ccd_set_clear_mode(cam.h, 3), 1);
    EXPECT_EQ(EntryOf(cam).settingsChanged, 1);
    i16 mode = 0;
    EXPECT_EQ(pl_ccd_get_clear_mode(cam.h, &mode), 1);
    EXPECT_EQ(mode, 3);
    // The clear mode is kept on the host: neither setting nor reading it sends a command.
    EXPECT_TRUE(cam.Sent().empty());
}

TEST(EmCcd, ClearCyclesMarkTheScriptStale) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    EntryOf(cam).settingsChanged = 0;
    // Planted by hand, because a fresh camera need not have a valid script and the test has to see
    // the flag fall from 1 to 0.
    EntryOf(cam).scriptValid = 1;
    EXPECT_EQ(pl_ccd_set_clear_cycles(cam.h, 2), 1);  // unchanged
    EXPECT_EQ(EntryOf(cam).scriptValid, 1);
    EXPECT_EQ(pl_ccd_set_clear_cycles(cam.h, 5), 1);
    EXPECT_EQ(EntryOf(cam).scriptValid, 0);
    u16 cycles = 0;
    EXPECT_EQ(pl_ccd_get_clear_cycles(cam.h, &cycles), 1);
    EXPECT_EQ(cycles, 5);
}

TEST(EmCcd, OnePortCameraTakesAnyPortWithoutSelecting) {
    EmCameraDescription d;
    d.readoutPorts = 1;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    u16 premask = 0;
    // Loads the geometry before the record starts. The same getter sends one command at the end of
    // the test, which then proves a reload and not a first load.
    ASSERT_EQ(pl_ccd_get_premask(cam.h, &premask), 1);
    cam.Mark();
    // Port 5 does not exist here, yet the call succeeds. The single command is the one that also
    // comes first in the two-port case below; no selection follows it.
    EXPECT_EQ(pl_ccd_set_readout_port(cam.h, 5), 1);
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x26, 0x1A, 0x28, 0x00, 0x01}}));
    // The records are marked stale although no port was selected, so the setter does not depend on
    // the port having changed.
    EXPECT_EQ(EntryOf(cam).rwsValid, 0);
    EXPECT_EQ(EntryOf(cam).settingsChanged, 1);
    // The geometry is read again on its next use.
    cam.Mark();
    ASSERT_EQ(pl_ccd_get_premask(cam.h, &premask), 1);
    EXPECT_EQ(cam.Sent().size(), 1u);
}

TEST(EmCcd, ReadoutPortSelectionKeepsThePixelTimes) {
    EmCameraDescription d;
    // One speed entry, on port 0 with a pixel time of 250, so the reload after the selection can
    // give just one pixel time.
    d.speeds = {SpeedEntry{0, 250, 16, 3}};
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    // A value the camera would not give. After the selection 250 is the current time and 77 has
    // moved to previousPixelTime, which shows that the old time is saved before the records are
    // filled again.
    core::RwsOf(cam.h).pixelTime = 77;
    cam.Mark();
    EXPECT_EQ(pl_ccd_set_readout_port(cam.h, 1), 1) << pl_error_code();
    EXPECT_EQ(cam.Sent(),
              (std::vector<Bytes>{{0x26, 0x1A, 0x28, 0x00, 0x01},
                                  {0x56, 0x00, 0x01, 0x26, 0x57, 0x29, 0x02, 0x28, 0x00, 0x05}}));
    EXPECT_EQ(core::RwsOf(cam.h).pixelTime, 250);
    EXPECT_EQ(core::RwsOf(cam.h).previousPixelTime, 77);
    // Another port read back: 2003, and the records are stale all the same.
    cam.Camera().WithCommandFaults([](auto& f) { f.echoMismatches = 1; });
    // Set by hand, so that the 0 checked below must come from the failing call.
    EntryOf(cam).rwsValid = 1;
    EXPECT_EQ(pl_ccd_set_readout_port(cam.h, 0), 0);
    EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE);
    EXPECT_EQ(EntryOf(cam).rwsValid, 0);
}

TEST(EmCcd, TemperatureAndSetPoint) {
    EmCameraDescription d;
    d.temperature = -2550;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    i16 t = 0;
    EXPECT_EQ(pl_ccd_get_tmp(cam.h, &t), 1);
    EXPECT_EQ(t, -2550);
    cam.Mark();
    // The set point goes out as a 16-bit two's complement number, high byte first: -6000 is 65536
    // - 6000 = 59536, or 0xE890.
    EXPECT_EQ(pl_ccd_set_tmp_setpoint(cam.h, -6000), 1);
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x2D, 0xE8, 0x90, 0x26, 0x23, 0x28, 0x00, 0x02}}));
    cam.Camera().WithCommandFaults([](auto& f) { f.echoMismatches = 1; });
    // The same set point was accepted a moment ago. Now the simulated camera reads back another
    // value, and the setter judges success by comparing the two.
    EXPECT_EQ(pl_ccd_set_tmp_setpoint(cam.h, -6000), 0);
    EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE);
    // Outside the camera's range it keeps the old set point.
    EXPECT_EQ(pl_ccd_set_tmp_setpoint(cam.h, 9000), 0);
    EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE);
    i16 upper = 0, lower = 0;
    EXPECT_EQ(pl_ccd_get_tmp_range(cam.h, &upper, &lower), 1);
    EXPECT_EQ(upper, 2500);
    EXPECT_EQ(lower, -8000);
}

// The ADC offset depends on a bit in the first capability byte and the gain factor on a bit in the
// second. Without its bit a call fails with an error of its own, so the two cases tell the gates
// apart.
TEST(EmCcd, CapabilitiesGateAdcOffsetAndGainFactor) {
    struct Case {
        const char* what;
        std::uint8_t first, second;
        bool adc, gain;
    } cases[] = {
        {"both", kCapAdcOffset, kCapEmGain, true, true},
        {"neither", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        ParamCamera cam(WithCapabilities(c.first, c.second));
        ASSERT_TRUE(cam.opened) << c.what;
        i16 offset = 0;
        EXPECT_EQ(pl_ccd_get_adc_offset(cam.h, &offset), c.adc ? 1 : 0) << c.what;
        EXPECT_EQ(pl_ccd_set_adc_offset(cam.h, 200), c.adc ? 1 : 0) << c.what;
        if (!c.adc) EXPECT_EQ(pl_error_code(), C2_CANT_SET_ADC_OFFSET) << c.what;
        EXPECT_EQ(pm_ccd_set_gain_mult_factor(cam.h, 50), c.gain ? 1 : 0) << c.what;
        if (!c.gain) EXPECT_EQ(pl_error_code(), C2_CANT_SET_GAIN_MULT) << c.what;
        if (c.gain) {
            u16 factor = 0;
            EXPECT_EQ(pm_ccd_get_gain_mult_factor(cam.h, &factor), 1);
            EXPECT_EQ(factor, 50);
            // A factor the camera refuses is read back as the old one.
            EXPECT_EQ(pm_ccd_set_gain_mult_factor(cam.h, 5000), 0);
            EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE);
        }
    }
}

// Runs the serial and firmware getters over the same replies. A reply that contains the whole
// alphabet, even after another character, counts as no text: the call succeeds with an empty
// string and length 0. A null text in the table stands for a refusal.
TEST(EmCcd, AlphanumericTexts) {
    struct Case {
        const char* what;
        std::string reply;
        bool capable;
        const char* text;
        u32 length;
    } cases[] = {
        {"a serial", "EMX-0001", true, "EMX-0001", 8},
        {"the alphabet means none", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, "", 0},
        {"the alphabet inside means none", "xABCDEFGHIJKLMNOPQRSTUVWXYZ", true, "", 0},
        {"31 characters", std::string(40, 's'), true, "sssssssssssssssssssssssssssssss", 31},
        {"no capability", "EMX-0001", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The two capability bits sit in different bytes, so both are set or cleared together to
        // let one loop cover both getters.
        EmCameraDescription d =
            WithCapabilities(c.capable ? kCapAlphaSerial : 0, c.capable ? kCapAlphaFirmware : 0);
        d.serialText = c.reply;
        d.firmwareText = c.reply;
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened);
        for (auto getter : {pv_ccd_get_head_ser_num_alpha, pv_cam_get_head_fw_version_alpha}) {
            // Room for 31 characters and the terminator: a reply of 40 characters is cut to 31 and
            // fills the buffer exactly.
            char text[32];
            std::memset(text, 'X', sizeof text);
            // Starts at a wrong length, so that the 0 expected for an empty text must have been
            // written by the getter.
            u32 length = 99;
            const rs_bool ok = getter(cam.h, text, &length);
            if (c.text == nullptr) {
                EXPECT_EQ(ok, 0) << c.what;
                // The firmware getter answers with the serial number's error code too.
                EXPECT_EQ(pl_error_code(), C2_NO_ALPHA_SER_NUM) << c.what;
                continue;
            }
            ASSERT_EQ(ok, 1) << c.what;
            EXPECT_STREQ(text, c.text) << c.what;
            EXPECT_EQ(length, c.length) << c.what;
        }
    }
}

TEST(EmCcd, GeometrySettersKeepTheValuesWithoutACommand) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    using Set = rs_bool (*)(i16, u16);
    using Get = rs_bool (*)(i16, u16*);
    const std::pair<Set, Get> pairs[] = {
        {pv_ccd_set_premask, pl_ccd_get_premask},   {pv_ccd_set_prescan, pl_ccd_get_prescan},
        {pv_ccd_set_postmask, pl_ccd_get_postmask}, {pv_ccd_set_postscan, pl_ccd_get_postscan},
        {pv_ccd_set_par_size, pl_ccd_get_par_size}, {pv_ccd_set_ser_size, pl_ccd_get_ser_size}};
    u16 value = 0;
    // Brings the geometry records in from the camera first. Without this the first getter in the
    // loop could send commands, and the check for silence at the end would fail.
    ASSERT_EQ(pl_ccd_get_premask(cam.h, &value), 1);
    cam.Mark();
    // Runs from 11 to 16 over the six pairs, so a getter that returned a neighbour's field would
    // show a different number.
    u16 v = 11;
    for (const auto& [set, get] : pairs) {
        EXPECT_EQ(set(cam.h, v), 1);
        EXPECT_EQ(get(cam.h, &value), 1);
        EXPECT_EQ(value, v);
        ++v;
    }
    EXPECT_TRUE(cam.Sent().empty());
}

// The status is a 16-bit value from bytes 8 and 9, high byte first. Values from 0 to 3 are passed
// on and larger ones become 0, as 4 does here.
TEST(EmCcd, CcsStatusKeepsZeroToThree) {
    for (const auto& [low, expected] : {std::pair<std::uint8_t, i16>{2, 2}, {3, 3}, {4, 0}}) {
        EmCameraDescription d;
        // Byte 8 also carries the shutter status. Left nonzero it would lift the value past 3 and
        // give 0 whatever the low byte holds.
        d.statusBlock[8] = 0;
        d.statusBlock[9] = low;
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened);
        i16 status = -1;
        EXPECT_EQ(pl_ccs_get_status(cam.h, &status), 1);
        EXPECT_EQ(status, expected);
    }
}

TEST(EmCcd, NullOutputsAreRefused) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    EXPECT_EQ(pl_ccd_get_tmp(cam.h, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    EXPECT_EQ(pl_ccd_get_chip_name(cam.h, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    i16 upper = 0;
    // One null among two outputs is enough for a refusal.
    EXPECT_EQ(pl_ccd_get_tmp_range(cam.h, &upper, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    EXPECT_EQ(pl_shtr_get_status(cam.h, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    // A closed or unknown camera first.
    i16 t = 0;
    // The output pointer is valid here, so the error can come from the handle alone.
    EXPECT_EQ(pl_ccd_get_tmp(7, &t), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

TEST(EmShutter, OpenModeOutOfRangeBecomesOne) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    // Just opened: the settings changed, so even the stored mode marks the
    // script stale.
    EntryOf(cam).scriptValid = 1;
    EXPECT_EQ(pl_shtr_set_open_mode(cam.h, 1), 1);
    EXPECT_EQ(EntryOf(cam).scriptValid, 0);
    // With this flag down, setting the stored mode changes nothing and the script stays valid,
    // unlike the first call above.
    EntryOf(cam).settingsChanged = 0;
    EntryOf(cam).scriptValid = 1;
    EXPECT_EQ(pl_shtr_set_open_mode(cam.h, 1), 1);
    EXPECT_EQ(EntryOf(cam).scriptValid, 1);
    EXPECT_EQ(pl_shtr_set_open_mode(cam.h, 3), 1);
    EXPECT_EQ(EntryOf(cam).settingsChanged, 1);
    // An out-of-range mode is no error: the call answers 1 and mode 1 replaces the stored 3.
    EXPECT_EQ(pl_shtr_set_open_mode(cam.h, 9), 1);
    i16 mode = 0;
    EXPECT_EQ(pl_shtr_get_open_mode(cam.h, &mode), 1);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(pl_shtr_set_open_mode(cam.h, -2), 1);
    EXPECT_EQ(pl_shtr_get_open_mode(cam.h, &mode), 1);
    EXPECT_EQ(mode, 1);
}

// Covers both delays with one table: the setter sends the delay and reads it back in one
// transmission, and the getter answers from the host's copy.
TEST(EmShutter, DelaysGoThroughTheCache) {
    struct Case {
        const char* what;
        rs_bool (*set)(i16, u16);
        rs_bool (*get)(i16, u16*);
        std::uint8_t write, read;
    } cases[] = {
        {"open", pl_shtr_set_open_dly, pl_shtr_get_open_dly, 0x30, 0x1F},
        {"close", pl_shtr_set_close_dly, pl_shtr_get_close_dly, 0x31, 0x20},
    };
    for (const Case& c : cases) {
        ParamCamera cam;
        ASSERT_TRUE(cam.opened);
        // 33 goes out as 0x00 0x21, high byte first.
        EXPECT_EQ(c.set(cam.h, 33), 1) << c.what;
        EXPECT_EQ(cam.Sent(),
                  (std::vector<Bytes>{{c.write, 0x00, 0x21, 0x26, c.read, 0x28, 0x00, 0x02}}))
            << c.what;
        // Refused: the cache holds the written delay all the same.
        cam.Camera().WithCommandFaults([](auto& f) { f.echoMismatches = 1; });
        EXPECT_EQ(c.set(cam.h, 44), 0) << c.what;
        EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE) << c.what;
        // Starts a new record, so the empty list below speaks for the getter alone.
        cam.Mark();
        u16 delay = 0;
        EXPECT_EQ(c.get(cam.h, &delay), 1) << c.what;
        EXPECT_EQ(delay, 44) << c.what;
        EXPECT_TRUE(cam.Sent().empty()) << c.what;
    }
}

// The upper four bits of byte 8 select the status, 0x10 to 0x80 giving 1 to 4. No bit or two bits
// at once, as in 0x30, give 0. Bit 0x08 of byte 7 forces 0 whatever byte 8 holds. The last case
// sets all other bits of byte 7 and the low half of byte 8 to show that they are ignored.
TEST(EmShutter, StatusFromTheStatusBytes) {
    struct Case {
        std::uint8_t byte7, byte8;
        i16 status;
    } cases[] = {
        {0x00, 0x10, 1}, {0x00, 0x20, 2}, {0x00, 0x40, 3}, {0x00, 0x80, 4},
        {0x00, 0x00, 0}, {0x00, 0x30, 0}, {0x08, 0x20, 0}, {0xF7, 0x2F, 2},
    };
    for (const Case& c : cases) {
        EmCameraDescription d;
        d.statusBlock[7] = c.byte7;
        d.statusBlock[8] = c.byte8;
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened);
        i16 status = -1;
        EXPECT_EQ(pl_shtr_get_status(cam.h, &status), 1);
        EXPECT_EQ(status, c.status) << int(c.byte7) << " " << int(c.byte8);
        // The status comes from the camera and not from a cache, so the status read must be the
        // last command sent.
        EXPECT_EQ(cam.Sent().back(), (Bytes{0x26, 0x1D, 0x28, 0x00, 0x09}));
    }
}

}  // namespace
}  // namespace orva::emlib::testing

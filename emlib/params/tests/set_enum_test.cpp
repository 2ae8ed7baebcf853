// The generic parameter write and the enumerations against simulated
// cameras.
#include <cstring>

#include "emlib/core/core_internal.h"
#include "emlib/params/tests/params_host.h"

namespace orva::emlib::testing {
namespace {

// A read-only id and an unknown one fail alike, with 0 and C2_PARAMETER_INVALID, so the error code
// does not tell a caller which of the two it met.
TEST(EmSetParam, ReadOnlyAndUnknownIdsGive2018) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    i16 value = 0;
    for (u32 id : {u32{PRM_TEMP}, u32{PRM_CHIP_NAME}, u32{PRM_BIT_DEPTH}, 0x01020999u}) {
        EXPECT_EQ(pl_set_param(cam.h, id, &value), 0) << id;
        EXPECT_EQ(pl_error_code(), C2_PARAMETER_INVALID) << id;
    }
}

TEST(EmSetParam, ExposureResolutionIndex) {
    u16 index = 2;
    {
        ParamCamera cam;  // two exposure resolutions
        ASSERT_TRUE(cam.opened);
        // Cleared by hand because opening the camera may have set it already; the check below then
        // shows that even the refused write raises it.
        core::Entry(cam.h).settingsChanged = 0;
        cam.Mark();
        EXPECT_EQ(pl_set_param(cam.h, PRM_EXP_RES_INDEX, &index), 0);
        EXPECT_EQ(pl_error_code(), C3_EXP_RES_OUT_OF_RANGE);
        EXPECT_EQ(core::Entry(cam.h).settingsChanged, 1);
        index = 1;
        EXPECT_EQ(pl_set_param(cam.h, PRM_EXP_RES_INDEX, &index), 1);
        // The mark lies before both writes, so neither the refused 2 nor the accepted 1 caused a
        // command, and the new index must still read back.
        EXPECT_TRUE(cam.Sent().empty());
        u16 read = 0;
        EXPECT_EQ(pl_get_param(cam.h, PRM_EXP_RES_INDEX, PA_CURRENT, &read), 1);
        EXPECT_EQ(read, 1);
    }
    // A camera without the exposure-resolution commands: not available,
    // the settings changed all the same.
    ParamCamera plain(WithCapabilities(kCapAdcOffset, 0));
    ASSERT_TRUE(plain.opened);
    core::Entry(plain.h).settingsChanged = 0;
    // The index still holds 1, which the first camera accepted, so the refusal comes from the
    // missing capability and not from the value.
    EXPECT_EQ(pl_set_param(plain.h, PRM_EXP_RES_INDEX, &index), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
    EXPECT_EQ(core::Entry(plain.h).settingsChanged, 1);
}

TEST(EmSetParam, GainMultiplicationEnableIsFixed) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    cam.Mark();
    u16 on = 1;
    // The refusal has its own code instead of the C2_PARAMETER_INVALID of read-only ids, and it
    // comes without a command to the camera.
    EXPECT_EQ(pl_set_param(cam.h, PRM_GAIN_MULT_ENABLE, &on), 0);
    EXPECT_EQ(pl_error_code(), C2_GAIN_MULT_ENABLE_FIXED);
    EXPECT_TRUE(cam.Sent().empty());
}

TEST(EmSetParam, WritesReachTheirSetters) {
    struct Case {
        const char* what;
        u32 id;
        // The setter gets the address of this 64-bit value and takes as many bytes as its
        // parameter is wide, which needs a machine that stores the low byte first. 700 lies in
        // memory as BC 02 00 and so on, while the command carries it as 0x02, 0xBC.
        std::uint64_t value;  // the bytes of the value, little end first
        Bytes command;        // the last command sent; empty: none
        u32 readBack;         // read with pl_get_param afterwards (same width)
    } cases[] = {
        {"open delay",
         PRM_SHTR_OPEN_DELAY,
         12,
         {0x30, 0x00, 0x0C, 0x26, 0x1F, 0x28, 0x00, 0x02},
         12},
        {"close delay",
         PRM_SHTR_CLOSE_DELAY,
         13,
         {0x31, 0x00, 0x0D, 0x26, 0x20, 0x28, 0x00, 0x02},
         13},
        {"open mode", PRM_SHTR_OPEN_MODE, 2, {}, 2},
        {"clear cycles", PRM_CLEAR_CYCLES, 4, {}, 4},
        {"clear mode", PRM_CLEAR_MODE, 5, {}, 5},
        {"temperature set point",
         PRM_TEMP_SETPOINT,
         0xF060,
         {0x2D, 0xF0, 0x60, 0x26, 0x23, 0x28, 0x00, 0x02},
         0xF060},
        {"ADC offset", PRM_ADC_OFFSET, 7, {0x3D, 0x00, 0x07, 0x26, 0x3C, 0x28, 0x00, 0x02}, 7},
        {"preamp off", PRM_PREAMP_OFF_CONTROL, 0x12345678, {}, 0x12345678},
        // The geometry is read once; the value itself is not sent.
        {"premask",
         PRM_PREMASK,
         9,
         {0x26, 0x12, 0x15, 0x10, 0x11, 0x0B, 0x16, 0x28, 0x00, 0x0A},
         9},
        {"serial size",
         PRM_SER_SIZE,
         60,
         {0x26, 0x12, 0x15, 0x10, 0x11, 0x0B, 0x16, 0x28, 0x00, 0x0A},
         60},
        {"gain factor", PRM_GAIN_MULT_FACTOR, 20, {0x26, 0x54, 0x28, 0x00, 0x02}, 20},
        {"gain index", PRM_GAIN_INDEX, 2, {0x2C, 0x02, 0x26, 0x1B, 0x28, 0x00, 0x01}, 2},
        {"exposure time", PRM_EXP_TIME, 700, {0x39, 0x02, 0xBC, 0x26, 0x3A, 0x28, 0x00, 0x02}, 700},
        {"retries", PRM_DD_RETRIES, 5, {}, 5},
    };
    for (const Case& c : cases) {
        // Each case needs its own camera because the geometry is read once: premask and serial
        // size both expect that command, and on a shared camera the second of them would send
        // nothing.
        ParamCamera cam;
        ASSERT_TRUE(cam.opened);
        cam.Mark();
        std::uint64_t value = c.value;
        ASSERT_EQ(pl_set_param(cam.h, c.id, &value), 1) << c.what << " " << pl_error_code();
        const auto sent = cam.Sent();
        // An empty command is a demand, not a gap: such a setting must cause no traffic. In the
        // other branch sent is tested before back(), which is undefined on an empty vector.
        if (c.command.empty())
            EXPECT_TRUE(sent.empty()) << c.what;
        else if (!sent.empty())
            EXPECT_EQ(sent.back(), c.command) << c.what;
        else
            ADD_FAILURE() << c.what << ": nothing sent";
        // Zeroed in full because the read fills only the parameter's own width. The set point must
        // come back as 0xF060 without sign extension, though as a signed 16-bit number it is
        // -4000.
        std::uint64_t back = 0;
        ASSERT_EQ(pl_get_param(cam.h, c.id, PA_CURRENT, &back), 1) << c.what;
        EXPECT_EQ(back, c.readBack) << c.what;
    }
}

TEST(EmEnums, StringsAndLengths) {
    // Neither the colour bit nor the I/O bit is set here, yet the colour and I/O type rows still
    // expect an answer.
    EmCameraDescription d = WithCapabilities(kCapAdcOffset | kCapExpRes, 0);
    d.mpp = 3;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    struct Case {
        const char* what;
        u32 id;
        u32 index;
        // Lengths include the terminator: "Color CCD (RGGB)" has 16 characters and gives 17.
        u32 length;  // 0: refused
        i16 error;
    } cases[] = {
        {"exposure resolution 2", PRM_EXP_RES, 2, 0, C2_INDEX_OUT_OF_RANGE},
        {"exposure resolution 0", PRM_EXP_RES, 0, 36, 0},
        {"exposure resolution 1", PRM_EXP_RES, 1, 36, 0},
        {"colour 1", PRM_COLOR_MODE, 1, 17, 0},
        {"colour 2", PRM_COLOR_MODE, 2, 0, C2_INDEX_OUT_OF_RANGE},
        {"shutter status 5", PRM_SHTR_STATUS, 5, 23, 0},
        {"open mode 4", PRM_SHTR_OPEN_MODE, 4, 28, 0},
        {"clear mode 5", PRM_CLEAR_MODE, 5, 37, 0},
        {"IRQ mask 3", PRM_IRQ_MASK, 3, 12, 0},
        {"cooling 1", PRM_COOLING_MODE, 1, 18, 0},
        {"MPP 3", PRM_MPP_CAPABLE, 3, 20, 0},
        {"port 3", PRM_READOUT_PORT, 2, 10, 0},
        {"exposure mode 6", PRM_EXPOSURE_MODE, 6, 16, 0},
        {"I/O type of the selected port", PRM_IO_TYPE, 0, 9, 0},
        {"I/O type index 1", PRM_IO_TYPE, 1, 0, C2_INDEX_OUT_OF_RANGE},
        {"not enumerated", PRM_TEMP, 0, 0, C2_PARAMETER_INVALID},
    };
    for (const Case& c : cases) {
        u32 length = 99;
        // Cleared for each row, or the code left by an earlier refusal could pass for this one's.
        pv_set_error_code(0);
        const rs_bool ok = pl_enum_str_length(cam.h, c.id, c.index, &length);
        EXPECT_EQ(ok, c.length != 0 ? 1 : 0) << c.what;
        if (c.length != 0)
            EXPECT_EQ(length, c.length) << c.what;
        else
            EXPECT_EQ(pl_error_code(), c.error) << c.what;
    }
}

TEST(EmEnums, TheSpecifiedLengths) {
    // A frame-transfer camera with selectable MPP and the alternate modes:
    // the full list of parallel clocking modes.
    EmCameraDescription d;
    d.frameTransfer = 1;
    d.mpp = 3;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    u32 length = 0;
    // The full list has the indices 0 to 7, so this is its last entry and 8 is the first one
    // refused.
    ASSERT_EQ(pl_enum_str_length(cam.h, PRM_PMODE, 7, &length), 1) << pl_error_code();
    EXPECT_EQ(length, 52u);
    EXPECT_EQ(pl_enum_str_length(cam.h, PRM_PMODE, 8, &length), 0);
    EXPECT_EQ(pl_error_code(), C2_INDEX_OUT_OF_RANGE);
    // The exposure resolutions by value.
    char text[64];
    u32 textLength = 0;
    // This call takes a value and no camera handle, so 2 has a string here, although the camera in
    // StringsAndLengths refuses index 2.
    EXPECT_EQ(pv_get_enum_string(PRM_EXP_RES, 2, sizeof text, text, &textLength), 1);
    EXPECT_EQ(textLength, 31u);
    EXPECT_EQ(pv_get_enum_string(PRM_EXP_RES, 0, sizeof text, text, &textLength), 1);
    EXPECT_EQ(textLength, 36u);
    // A value outside the table: the empty string, length 1; exposure modes
    // outside it write nothing.
    EXPECT_EQ(pv_get_enum_string(PRM_PMODE, 42, sizeof text, text, &textLength), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(textLength, 1u);
    // Both outputs get marks first, because the call below returns 1 without touching them. The
    // result does not reveal this, so a caller has to preset its own buffer and length.
    textLength = 77;
    std::memset(text, 'X', sizeof text);
    EXPECT_EQ(pv_get_enum_string(PRM_EXPOSURE_MODE, 9, sizeof text, text, &textLength), 1);
    EXPECT_EQ(textLength, 77u);
    EXPECT_EQ(text[0], 'X');
}

TEST(EmEnums, WalkingAnEnumeration) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    i32 value = -1;
    char text[64];
    std::memset(text, 'X', sizeof text);
    ASSERT_EQ(pl_get_enum_param(cam.h, PRM_COLOR_MODE, 1, &value, text, sizeof text), 1);
    // Index and value are different things: entry 1 of the colour list has the value 2.
    EXPECT_EQ(value, 2);
    EXPECT_STREQ(text, "Color CCD (RGGB)");
    // Five bytes: five characters, no terminator.
    std::memset(text, 'X', sizeof text);
    ASSERT_EQ(pl_get_enum_param(cam.h, PRM_CLEAR_MODE, 2, &value, text, 5), 1);
    EXPECT_EQ(value, 2);
    // The string is built with an explicit length because the text has no terminator. Its sixth
    // character is still the X of the fill, which shows that the call stopped at five bytes.
    EXPECT_EQ(std::string(text, 6), "ClearX");
    // No text buffer: the value only.
    ASSERT_EQ(pl_get_enum_param(cam.h, PRM_SHTR_OPEN_MODE, 3, &value, nullptr, 0), 1);
    EXPECT_EQ(value, 3);
    // The camera's clocking modes by index; beyond the list the native
    // path has no answer.
    ASSERT_EQ(pl_get_enum_param(cam.h, PRM_PMODE, 1, &value, text, sizeof text), 1);
    EXPECT_EQ(value, 4);
    EXPECT_STREQ(text, "Alternate Normal Parallel Clocking");
    // This camera lists two clocking modes, 0 and 1. Past the end the code is
    // C2_PARAMETER_INVALID, where pl_enum_str_length gives C2_INDEX_OUT_OF_RANGE.
    EXPECT_EQ(pl_get_enum_param(cam.h, PRM_PMODE, 2, &value, text, sizeof text), 0);
    EXPECT_EQ(pl_error_code(), C2_PARAMETER_INVALID);
    EXPECT_EQ(pl_get_enum_param(cam.h, PRM_CLEAR_MODE, 6, &value, text, sizeof text), 0);
    EXPECT_EQ(pl_error_code(), C2_PARAMETER_INVALID);
    // Answered by the native path's minimum and maximum.
    ASSERT_EQ(pl_get_enum_param(cam.h, PRM_EXPOSURE_MODE, 6, &value, text, sizeof text), 1);
    EXPECT_EQ(value, 6);
    EXPECT_STREQ(text, "Internal Strobe");
    // The value pointer is required even when a text buffer is given, whereas the text pointer may
    // be null, as shown above.
    EXPECT_EQ(pl_get_enum_param(cam.h, PRM_COLOR_MODE, 0, nullptr, text, sizeof text), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    u32 length = 0;
    EXPECT_EQ(pl_enum_str_length(cam.h, PRM_COLOR_MODE, 0, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    EXPECT_EQ(pl_enum_str_length(3, PRM_COLOR_MODE, 0, &length), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

}  // namespace
}  // namespace orva::emlib::testing

// The generic parameter read: every parameter of the native table, every
// attribute, on simulated cameras of several capability sets; then the
// limits and values of notable parameters.
#include <cstring>
#include <functional>
#include <optional>

#include "emlib/core/core_internal.h"
#include "emlib/params/tests/params_host.h"

namespace orva::emlib::testing {
namespace {

using D = EmCameraDescription;

// How a parameter tells whether the camera has it.
enum class Gate { Plain, Capability, Dispatcher };

// One row of the walk. The expectations are functions of the description the camera was built
// from, so the same row serves all the simulated cameras.
struct Param {
    // The top byte holds the parameter's type, which TypeWidth and Decode read from it.
    u32 id;
    const char* name;
    // Decides which error a camera without the parameter gives, and whether that check comes
    // before or after the one on the attribute.
    Gate gate;
    std::function<bool(const D&)> available;
    // The current value the camera of the description gives; none where
    // the walk does not compare it.
    std::function<std::optional<double>(const D&)> current;
    // Null for the numeric parameters, and for the driver's information text, which the walk
    // measures but does not compare.
    std::function<std::string(const D&)> text;  // text parameters
};

// Byte 0 is the first argument of WithCapabilities and byte 1 the second, so a bit must be tested
// in the byte it was set in.
bool Cap(const D& d, int byte, std::uint8_t bit) { return (d.capabilities[byte] & bit) != 0; }
auto Always = [](const D&) { return true; };
// For values that the descriptions of the walk do not influence, such as defaults set when the
// camera is opened.
auto Value = [](double v) { return [v](const D&) -> std::optional<double> { return v; }; };
// An empty optional tells the walk to check success and width but not the value.
auto Unchecked = [](const D&) -> std::optional<double> { return std::nullopt; };
template <typename F>
auto From(F f) {
    // Results of different integer types are brought to double, so that one comparison serves all
    // numeric parameters.
    return [f](const D& d) -> std::optional<double> { return static_cast<double>(f(d)); };
}
// The driver's buffer capability: bit 0 of its capability word.
bool DriverBuffers(const D&) {
    u16 capability = 0;
    // This call reports success with 0, unlike the pl_ calls, which answer 1. It goes through
    // entry 0 because a row receives a description and no handle, so the camera under test has to
    // occupy that entry.
    return pd_driver_get_pci_cap(static_cast<i16>(core::Entry(0).devHandle), &capability) == 0 &&
           (capability & 1) != 0;
}

// clang-format off
const std::vector<Param>& Params() {
    // Some rows repeat a rule of the library instead of a plain field. The readout port is the
    // selected one with two or more ports, otherwise the port of the current speed entry. An
    // exposure resolution of 2 or more reads as 0, as does a CCS status above 3. The full well is
    // given in thousands, and the firmware version packs major and minor into two bytes. MPP
    // counts as available for the values 2 and 3 alone.
    static const std::vector<Param> params = {
        {PRM_DD_INFO_LENGTH, "DD_INFO_LENGTH", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_DD_VERSION, "DD_VERSION", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_DD_RETRIES, "DD_RETRIES", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_DD_TIMEOUT, "DD_TIMEOUT", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_DD_INFO, "DD_INFO", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_PREMASK, "PREMASK", Gate::Plain, Always, From([](const D& d) { return d.premask; }), nullptr},
        {PRM_POSTMASK, "POSTMASK", Gate::Plain, Always, From([](const D& d) { return d.postmask; }), nullptr},
        {PRM_PRESCAN, "PRESCAN", Gate::Plain, Always, From([](const D& d) { return d.prescan; }), nullptr},
        {PRM_POSTSCAN, "POSTSCAN", Gate::Plain, Always, From([](const D& d) { return d.postscan; }), nullptr},
        {PRM_PAR_SIZE, "PAR_SIZE", Gate::Plain, Always, From([](const D& d) { return d.parallelSize; }), nullptr},
        {PRM_SER_SIZE, "SER_SIZE", Gate::Plain, Always, From([](const D& d) { return d.serialSize; }), nullptr},
        {PRM_PIX_SER_SIZE, "PIX_SER_SIZE", Gate::Plain, Always, From([](const D& d) { return d.serialPixel; }), nullptr},
        {PRM_PIX_PAR_SIZE, "PIX_PAR_SIZE", Gate::Plain, Always, From([](const D& d) { return d.parallelPixel; }), nullptr},
        {PRM_CLEAR_CYCLES, "CLEAR_CYCLES", Gate::Plain, Always, Value(2), nullptr},
        {PRM_CHIP_NAME, "CHIP_NAME", Gate::Plain, Always, Unchecked, [](const D& d) { return d.chipName; }},
        {PRM_ADC_OFFSET, "ADC_OFFSET", Gate::Plain, [](const D& d) { return Cap(d, 0, kCapAdcOffset); }, From([](const D& d) { return d.adcOffset; }), nullptr},
        {PRM_COOLING_MODE, "COOLING_MODE", Gate::Plain, Always, From([](const D& d) { return d.coolingMode; }), nullptr},
        {PRM_MPP_CAPABLE, "MPP_CAPABLE", Gate::Capability, [](const D& d) { return d.mpp == 2 || d.mpp == 3; }, From([](const D& d) { return d.mpp; }), nullptr},
        {PRM_READOUT_PORT, "READOUT_PORT", Gate::Plain, Always, From([](const D& d) { return d.readoutPorts >= 2 ? d.selectedPort : d.speeds[d.speedIndex].port; }), nullptr},
        {PRM_PIX_PAR_DIST, "PIX_PAR_DIST", Gate::Plain, Always, From([](const D& d) { return d.parallelPitch; }), nullptr},
        {PRM_PIX_SER_DIST, "PIX_SER_DIST", Gate::Plain, Always, From([](const D& d) { return d.serialPitch; }), nullptr},
        {PRM_PREAMP_DELAY, "PREAMP_DELAY", Gate::Plain, Always, From([](const D& d) { return d.preampDelay; }), nullptr},
        {PRM_PREFLASH, "PREFLASH", Gate::Plain, Always, From([](const D& d) { return d.preflash; }), nullptr},
        {PRM_COLOR_MODE, "COLOR_MODE", Gate::Plain, Always, From([](const D& d) { return Cap(d, 0, kCapColour) ? 2 : 0; }), nullptr},
        {PRM_SUMMING_WELL, "SUMMING_WELL", Gate::Capability, [](const D& d) { return d.summingWell != 0; }, Value(1), nullptr},
        {PRM_FWELL_CAPACITY, "FWELL_CAPACITY", Gate::Plain, Always, From([](const D& d) { return d.fullWellKilo * 1000; }), nullptr},
        {PRM_PREAMP_OFF_CONTROL, "PREAMP_OFF_CONTROL", Gate::Plain, Always, Value(10000), nullptr},
        {PRM_SERIAL_NUM, "SERIAL_NUM", Gate::Capability, Always, From([](const D& d) { return d.serialNumber; }), nullptr},
        {PRM_FRAME_CAPABLE, "FRAME_CAPABLE", Gate::Capability, [](const D& d) { return d.frameTransfer != 0; }, Value(1), nullptr},
        {PRM_CCS_STATUS, "CCS_STATUS", Gate::Plain, Always, From([](const D& d) { const int v = d.statusBlock[8] << 8 | d.statusBlock[9]; return v <= 3 ? v : 0; }), nullptr},
        {PRM_BIT_DEPTH, "BIT_DEPTH", Gate::Plain, Always, From([](const D& d) { return d.speeds[d.speedIndex].bits; }), nullptr},
        {PRM_GAIN_INDEX, "GAIN_INDEX", Gate::Plain, Always, From([](const D& d) { return d.gainIndex; }), nullptr},
        {PRM_SPDTAB_INDEX, "SPDTAB_INDEX", Gate::Plain, Always, From([](const D& d) { return d.speedIndex; }), nullptr},
        {PRM_PIX_TIME, "PIX_TIME", Gate::Plain, Always, From([](const D& d) { return d.speeds[d.speedIndex].pixelTime; }), nullptr},
        {PRM_SHTR_CLOSE_DELAY, "SHTR_CLOSE_DELAY", Gate::Plain, Always, From([](const D& d) { return d.closeDelay; }), nullptr},
        {PRM_SHTR_OPEN_DELAY, "SHTR_OPEN_DELAY", Gate::Plain, Always, From([](const D& d) { return d.openDelay; }), nullptr},
        {PRM_SHTR_OPEN_MODE, "SHTR_OPEN_MODE", Gate::Plain, Always, Value(1), nullptr},
        {PRM_SHTR_STATUS, "SHTR_STATUS", Gate::Plain, Always, Value(4), nullptr},
        {PRM_CLEAR_MODE, "CLEAR_MODE", Gate::Plain, Always, Value(1), nullptr},
        {PRM_PMODE, "PMODE", Gate::Plain, Always, Value(0), nullptr},
        {PRM_TEMP, "TEMP", Gate::Plain, Always, From([](const D& d) { return d.temperature; }), nullptr},
        {PRM_TEMP_SETPOINT, "TEMP_SETPOINT", Gate::Plain, Always, From([](const D& d) { return d.setPoint; }), nullptr},
        {PRM_IO_ADDR, "IO_ADDR", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapIo); }, Value(0), nullptr},
        {PRM_IO_TYPE, "IO_TYPE", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapIo); }, From([](const D& d) { return d.ports[0].type; }), nullptr},
        {PRM_IO_DIRECTION, "IO_DIRECTION", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapIo); }, From([](const D& d) { return d.ports[0].direction; }), nullptr},
        {PRM_IO_STATE, "IO_STATE", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapIo); }, From([](const D& d) { return d.ports[0].state; }), nullptr},
        {PRM_IO_BITDEPTH, "IO_BITDEPTH", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapIo); }, From([](const D& d) { return d.ports[0].bitDepth; }), nullptr},
        {PRM_CAM_FW_VERSION, "CAM_FW_VERSION", Gate::Plain, Always, From([](const D& d) { return d.firmwareMajor << 8 | d.firmwareMinor; }), nullptr},
        {PRM_HEAD_SER_NUM_ALPHA, "HEAD_SER_NUM_ALPHA", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapAlphaSerial); }, Unchecked, [](const D& d) { return d.serialText; }},
        {PRM_PCI_FW_VERSION, "PCI_FW_VERSION", Gate::Plain, Always, Unchecked, nullptr},
        {PRM_CAM_FW_VERSION_ALPHA, "CAM_FW_VERSION_ALPHA", Gate::Dispatcher, [](const D& d) { return Cap(d, 1, kCapAlphaFirmware); }, Unchecked, [](const D& d) { return d.firmwareText; }},
        {PRM_EXPOSURE_MODE, "EXPOSURE_MODE", Gate::Plain, Always, Value(0), nullptr},
        {PRM_GAIN_MULT_FACTOR, "GAIN_MULT_FACTOR", Gate::Capability, [](const D& d) { return Cap(d, 1, kCapEmGain); }, From([](const D& d) { return d.emGain; }), nullptr},
        {PRM_ACCUM_CAPABLE, "ACCUM_CAPABLE", Gate::Capability, [](const D& d) { return Cap(d, 0, kCapAccumulation); }, Value(1), nullptr},
        {PRM_FLASH_DWNLD_CAPABLE, "FLASH_DWNLD_CAPABLE", Gate::Capability, [](const D& d) { return Cap(d, 1, kCapFlash); }, Value(1), nullptr},
        {PRM_GAIN_MULT_ENABLE, "GAIN_MULT_ENABLE", Gate::Capability, [](const D& d) { return Cap(d, 1, kCapEmGain); }, Value(1), nullptr},
        {PRM_EXP_TIME, "EXP_TIME", Gate::Plain, Always, From([](const D& d) { return d.sequenceExposureTime; }), nullptr},
        {PRM_EXP_RES, "EXP_RES", Gate::Dispatcher, Always, From([](const D& d) { return d.exposureResolutions[0] >= 2 ? 0 : d.exposureResolutions[0]; }), nullptr},
        {PRM_EXP_MIN_TIME, "EXP_MIN_TIME", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapExpRes); }, From([](const D& d) { return d.minExposure; }), nullptr},
        {PRM_EXP_RES_INDEX, "EXP_RES_INDEX", Gate::Dispatcher, [](const D& d) { return Cap(d, 0, kCapExpRes); }, Value(0), nullptr},
        {PRM_IRQ_MASK, "IRQ_MASK", Gate::Plain, DriverBuffers, Value(0), nullptr},
        {PRM_INT_COUNTS, "INT_COUNTS", Gate::Plain, Always, Value(0), nullptr},
        {PRM_INT_CLEAR, "INT_CLEAR", Gate::Plain, Always, Value(1), nullptr},
        {PRM_CIRC_BUFFER, "CIRC_BUFFER", Gate::Plain, DriverBuffers, Unchecked, nullptr},
        {PRM_ACCUM_FLAG, "ACCUM_FLAG", Gate::Plain, [](const D& d) { return Cap(d, 0, kCapAccumulation); }, Unchecked, nullptr},
        {PRM_PAIRED_FLAG, "PAIRED_FLAG", Gate::Plain, [](const D& d) { return Cap(d, 0, kCapAccumulation); }, Unchecked, nullptr},
        {PRM_ACCUM_NUMBER, "ACCUM_NUMBER", Gate::Plain, [](const D& d) { return Cap(d, 0, kCapAccumulation); }, Unchecked, nullptr},
    };
    return params;
}
// clang-format on

std::size_t TypeWidth(u32 id) {
    switch (id >> 24) {
        case TYPE_INT8:
        case TYPE_UNS8:
            return 1;
        case TYPE_INT16:
        case TYPE_UNS16:
        case TYPE_FLAG:
            return 2;
        case TYPE_FLOAT64:
            return 8;
        default:
            return 4;
    }
}

double Decode(u32 id, const std::uint8_t* p) {
    // The argument matters for its type alone: i16{} makes this copy two bytes and read them as
    // signed. The copy avoids reading a number through a byte pointer that may not be aligned for
    // it.
    auto get = [p](auto v) {
        std::memcpy(&v, p, sizeof v);
        return static_cast<double>(v);
    };
    switch (id >> 24) {
        case TYPE_INT16:
            return get(i16{});
        case TYPE_UNS16:
        case TYPE_FLAG:
            return get(u16{});
        case TYPE_INT32:
            return get(i32{});
        // Double is the common result because it holds any 16-bit or 32-bit integer exactly.
        case TYPE_FLOAT64:
            return get(double{});
        default:
            return get(u32{});
    }
}

// What a read is expected to give: success with a value of a width, or an
// error code (0: a failure that sets none).
struct Outcome {
    bool ok;
    i16 code;
};

// Restates the library's rules in the order they apply; the first that fits decides the error.
// Moving a line changes the expected code wherever two rules fit the same read.
Outcome Expected(const Param& p, const D& d, i16 attribute) {
    const bool available = p.available(d);
    // Availability can be asked of any parameter, present or not, so it comes before all refusals.
    if (attribute == PA_AVAILABLE) return {true, 0};
    // Comes before the range check: on a camera without I/O, attribute -1 of IO_ADDR gives
    // C2_NOT_AVAILABLE and not C2_ATTRIBUTE_INVALID.
    if (p.gate == Gate::Dispatcher && !available) return {false, C2_NOT_AVAILABLE};
    // PA_AVAILABLE itself was answered above; it is the highest valid attribute.
    if (attribute < 0 || attribute > PA_AVAILABLE) return {false, C2_ATTRIBUTE_INVALID};
    // These parameters report a missing capability with the same code as a bad attribute.
    if (p.gate == Gate::Capability && !available) return {false, C2_ATTRIBUTE_INVALID};
    const bool value = attribute == PA_CURRENT || attribute == PA_MIN || attribute == PA_MAX ||
                       attribute == PA_DEFAULT;
    // Without the capability just the current offset is refused. Its type, access and limits can
    // still be read.
    if (p.id == PRM_ADC_OFFSET && !available && attribute == PA_CURRENT)
        return {false, C2_CANT_SET_ADC_OFFSET};
    // The count is found by trying gains on the camera, which also saves and restores the ADC
    // offset, as GainCountProbesAndRestores shows. A camera without that offset therefore cannot
    // give it.
    if (p.id == PRM_GAIN_INDEX && attribute == PA_COUNT && !Cap(d, 0, kCapAdcOffset))
        return {false, C2_CANT_SET_ADC_OFFSET};
    // Holds even when the driver has the buffers: the parameter has a type, an access and a count,
    // but no value or limits to read.
    if (p.id == PRM_CIRC_BUFFER && value) return {false, C2_NOT_AVAILABLE};
    // The frame-function plug-in is not beside this program: no value.
    if ((p.id == PRM_ACCUM_FLAG || p.id == PRM_PAIRED_FLAG || p.id == PRM_ACCUM_NUMBER) &&
        attribute == PA_CURRENT)
        return {false, 0};
    return {true, 0};
}

// The cameras of the walk.
struct Camera {
    const char* what;
    D description;
};

// The full camera has every capability the table tests, the bare one has none, and the mixed one
// has some. Between them, each parameter gated by a capability bit is walked both present and
// absent.
std::vector<Camera> Cameras() {
    D full = WithCapabilities(
        kCapAdcOffset | kCapColour | kCapAccumulation | kCapExpRes | kCapIo | kCapAlphaSerial,
        kCapEmGain | kCapAlphaFirmware | kCapFlash);
    full.frameTransfer = 1;
    full.mpp = 3;
    full.summingWell = 1;
    full.ports = {IoPort{0, 16, 1, 2, 0, 0, 0xFFFF, 0xBEEF}, IoPort{1, 12, 1, 2, 1, 0, 5000, 0}};
    // The first entry, 1, is below 2 and is passed on as it is; the mixed camera's 5 has to read
    // as 0.
    full.exposureResolutions = {1, 1000, 3};
    full.temperature = -2550;
    full.premask = 3;
    full.postscan = 5;
    D bare = WithCapabilities(0, 0);
    // MPP is known here but not capable, so MPP_CAPABLE must be refused.
    bare.mpp = 1;
    bare.firmwareMajor = 3;
    bare.firmwareMinor = 12;
    D mixed = WithCapabilities(kCapAdcOffset | kCapIo | kCapAlphaSerial, kCapAlphaFirmware);
    mixed.frameTransfer = 1;
    mixed.mpp = 2;
    // The alphabet stands for no serial text, so this camera has the capability and still reads as
    // an empty string.
    mixed.serialText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    mixed.ports = {IoPort{0, 1, 1, 2, 0, 0, 1, 1}};
    // With one port the readout port comes from the current speed entry, and the two entries name
    // different ports.
    mixed.speeds = {SpeedEntry{1, 500, 14, 2}, SpeedEntry{0, 100, 16, 3}};
    mixed.readoutPorts = 1;
    mixed.exposureResolutions = {5};
    return {{"full", full}, {"bare", bare}, {"mixed", mixed}};
}

// Reads each parameter with each attribute twice and compares the result with Expected: success or
// error code, the number of bytes written and, for the current value, the value itself. The camera
// is opened once per description and stays open for the whole table, so reads that probe the
// hardware must leave it as they found it.
TEST(EmParamTable, EveryParameterEveryAttribute) {
    for (const Camera& camera : Cameras()) {
        ParamCamera cam(camera.description);
        ASSERT_TRUE(cam.opened) << camera.what;
        const D& d = camera.description;
        for (const Param& p : Params()) {
            // Runs past both ends of the valid range, with 9 above and -1 below.
            for (i16 attribute : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}) {
                const std::string where = std::string(camera.what) + " " + p.name + " attribute " +
                                          std::to_string(attribute);
                const Outcome expected = Expected(p, d, attribute);
                // Two reads into buffers of different fill show every byte
                // written.
                std::uint8_t a[512], b[512];  // room for the driver's information text
                std::memset(a, 0xCC, sizeof a);
                std::memset(b, 0x33, sizeof b);
                // Some refusals set no error at all; a stale code would hide that they leave 0.
                pv_set_error_code(0);
                const rs_bool okA = pl_get_param(cam.h, p.id, attribute, a);
                const i16 codeA = pl_error_code();
                pv_set_error_code(0);
                const rs_bool okB = pl_get_param(cam.h, p.id, attribute, b);
                // The two reads differ in nothing but the fill, so unequal answers would make the
                // byte count below meaningless.
                ASSERT_EQ(okA, okB) << where;
                std::size_t written = 0;
                for (std::size_t i = 0; i < sizeof a; ++i)
                    if (a[i] != 0xCC || b[i] != 0x33) written = i + 1;
                if (!expected.ok) {
                    EXPECT_EQ(okA, 0) << where;
                    EXPECT_EQ(codeA, expected.code) << where;
                    // A refused read must leave the caller's buffer alone.
                    EXPECT_EQ(written, 0u) << where;
                    continue;
                }
                ASSERT_EQ(okA, 1) << where << " error " << codeA;
                std::size_t width = TypeWidth(p.id);
                // Counts take four bytes whatever the parameter's own type; the summing well is
                // the one exception, with two.
                if (attribute == PA_COUNT) width = p.id == PRM_SUMMING_WELL ? 2 : 4;
                // These three describe the parameter and come as 16-bit values, even for text and
                // floating-point parameters.
                if (attribute == PA_TYPE || attribute == PA_ACCESS || attribute == PA_AVAILABLE)
                    width = 2;
                // For the remaining attributes a text parameter writes characters, so its type
                // says nothing about the length.
                const bool text = p.id >> 24 == TYPE_TEXT && attribute != PA_COUNT &&
                                  attribute != PA_TYPE && attribute != PA_ACCESS &&
                                  attribute != PA_AVAILABLE;
                // Both buffers received the same text, so the first is enough to measure it, with
                // the terminator included.
                if (text) width = std::strlen(reinterpret_cast<const char*>(a)) + 1;
                // The chip name fills its 17 bytes; the driver's text its
                // announced length.
                if (text && p.id == PRM_CHIP_NAME && attribute != PA_INCREMENT) width = 17;
                if (text && p.id == PRM_DD_INFO && attribute != PA_INCREMENT) {
                    i16 length = 0;
                    // Asked of the driver at this point, because the length is not part of the
                    // camera's description.
                    ASSERT_EQ(pl_dd_get_info_length(cam.h, &length), 1);
                    width = static_cast<std::size_t>(length);
                }
                EXPECT_EQ(written, width) << where;
                if (attribute == PA_AVAILABLE) {
                    u16 available = 0;
                    std::memcpy(&available, a, 2);
                    EXPECT_EQ(available, p.available(d) ? 1 : 0) << where;
                }
                if (attribute == PA_CURRENT && text && p.text) {
                    // A text that is the alphabet means none, so the read must give an empty
                    // string.
                    const std::string want = p.text(d).find("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == 0
                                                 ? std::string()
                                                 : p.text(d);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a)), want) << where;
                }
                if (attribute == PA_CURRENT && !text) {
                    if (const auto value = p.current(d))
                        EXPECT_EQ(Decode(p.id, a), *value) << where;
                }
            }
        }
    }
}

// An unknown id is no error when asked for availability, where the answer is 0; reading its value
// is refused. Three of the ids have names, but this library treats them like the made-up ones.
TEST(EmParamTable, UnknownIdsAndNullValues) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    for (u32 id : {0x01020999u, u32{PRM_TIMING_MODE}, u32{PRM_POST_SEQ_CLEAR}, u32{PRM_CONT_SETUP},
                   0x0B020216u}) {
        // Starts nonzero, so the 0 below must have been written by the call.
        u16 available = 7;
        EXPECT_EQ(pl_get_param(cam.h, id, PA_AVAILABLE, &available), 1) << id;
        EXPECT_EQ(available, 0) << id;
        u32 value = 0;
        EXPECT_EQ(pl_get_param(cam.h, id, PA_CURRENT, &value), 0) << id;
        EXPECT_EQ(pl_error_code(), C2_PARAMETER_INVALID) << id;
    }
    EXPECT_EQ(pl_get_param(cam.h, PRM_TEMP, PA_CURRENT, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    EXPECT_EQ(pl_set_param(cam.h, PRM_CLEAR_MODE, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C2_NULL_POINTER);
    i16 t = 0;
    // The parameter and the pointer are valid here, which leaves the handle as the reason for the
    // error.
    EXPECT_EQ(pl_get_param(12, PRM_TEMP, PA_CURRENT, &t), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

// Shows the two kinds of refusal on one camera without capabilities: IO_ADDR gives
// C2_NOT_AVAILABLE, while FRAME_CAPABLE gives C2_ATTRIBUTE_INVALID for a value although it answers
// availability.
TEST(EmParamTable, GatedBeforeTheReader) {
    ParamCamera cam(WithCapabilities(0, 0));
    ASSERT_TRUE(cam.opened);
    u16 max = 0;
    cam.Mark();
    EXPECT_EQ(pl_get_param(cam.h, PRM_IO_ADDR, PA_MAX, &max), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
    // No command went out, so the refusal came before the reader asked the camera for its ports.
    EXPECT_TRUE(cam.Sent().empty());
    u16 available = 9;
    EXPECT_EQ(pl_get_param(cam.h, PRM_FRAME_CAPABLE, PA_AVAILABLE, &available), 1);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(pl_get_param(cam.h, PRM_FRAME_CAPABLE, PA_CURRENT, &available), 0);
    EXPECT_EQ(pl_error_code(), C2_ATTRIBUTE_INVALID);
}

// Reads one attribute as a double (numbers) of the id's type.
double Read(i16 h, u32 id, i16 attribute) {
    // Wide enough for the largest numeric type, eight bytes. It starts at zero, so a failed read
    // that writes nothing decodes to 0.
    std::uint8_t buffer[16] = {};
    // The fatal ASSERT macros need a function that returns void, so a failure is recorded here and
    // the test goes on.
    EXPECT_EQ(pl_get_param(h, id, attribute, buffer), 1)
        << id << " " << attribute << " " << pl_error_code();
    return Decode(id, buffer);
}

TEST(EmParamTable, NotableLimitsAndValues) {
    D d;
    d.temperature = -2550;
    d.tempUpper = 2000;
    d.tempLower = -6000;
    d.firmwareMajor = 3;
    d.firmwareMinor = 12;
    // The first resolution is 2, which the current value below reports as 0.
    d.exposureResolutions = {2, 1};
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    EXPECT_EQ(Read(cam.h, PRM_TEMP, PA_CURRENT), -2550);
    EXPECT_EQ(Read(cam.h, PRM_TEMP_SETPOINT, PA_MIN), -6000);
    EXPECT_EQ(Read(cam.h, PRM_TEMP_SETPOINT, PA_MAX), 2000);
    // The default set point is the camera's lower limit and not its present set point.
    EXPECT_EQ(Read(cam.h, PRM_TEMP_SETPOINT, PA_DEFAULT), -6000);
    EXPECT_EQ(Read(cam.h, PRM_TEMP_SETPOINT, PA_INCREMENT), 1);
    // Major 3 goes into the high byte and minor 12 into the low one: 3 * 256 + 12 = 780, or
    // 0x030C.
    EXPECT_EQ(Read(cam.h, PRM_CAM_FW_VERSION, PA_CURRENT), 0x030C);
    EXPECT_EQ(Read(cam.h, PRM_EXP_RES, PA_CURRENT), 0);  // a resolution of 2 or more
    u32 count = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_SPDTAB_INDEX, PA_COUNT, &count), 1);
    EXPECT_EQ(count, 3u);
    // Indexes start at 0, so a table of three speeds ends at 2.
    EXPECT_EQ(Read(cam.h, PRM_SPDTAB_INDEX, PA_MAX), 2);
    ASSERT_EQ(pl_get_param(cam.h, PRM_CHIP_NAME, PA_COUNT, &count), 1);
    EXPECT_EQ(count, 17u);
    char text[32];
    std::memset(text, 'X', sizeof text);
    ASSERT_EQ(pl_get_param(cam.h, PRM_CHIP_NAME, PA_MIN, text), 1);
    // The minimum of the chip name is 16 spaces and a terminator, the 17 bytes counted above. The
    // byte after them must still hold the fill.
    EXPECT_EQ(std::string(text, 17), std::string(16, ' ') + '\0');
    EXPECT_EQ(text[17], 'X');
    ASSERT_EQ(pl_get_param(cam.h, PRM_CHIP_NAME, PA_CURRENT, text), 1);
    EXPECT_STREQ(text, "EMX-64");
    // The interrupt-clear reader needs no camera.
    u16 flag = 0;
    // Called directly with an attribute and an output, without a handle; the increment is 0
    // because this parameter is a trigger and not a range.
    EXPECT_EQ(pv_get_int_clear(PA_INCREMENT, &flag), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(pv_get_int_clear(PA_ACCESS, &flag), 1);
    EXPECT_EQ(flag, ACCESS_WRITE_ONLY);
    EXPECT_EQ(pv_get_int_clear(9, &flag), 0);
    EXPECT_EQ(pl_error_code(), C2_ATTRIBUTE_INVALID);
}

// The count of a text parameter is the buffer size a caller needs, so eight characters count as 9.
TEST(EmParamTable, TextCountsIncludeTheTerminator) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    u32 count = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_HEAD_SER_NUM_ALPHA, PA_COUNT, &count), 1);
    EXPECT_EQ(count, 9u);  // "EMX-0001"
    ASSERT_EQ(pl_get_param(cam.h, PRM_CAM_FW_VERSION_ALPHA, PA_COUNT, &count), 1);
    EXPECT_EQ(count, 9u);  // "EMFW 8.3"
    char text[40];
    ASSERT_EQ(pl_get_param(cam.h, PRM_CAM_FW_VERSION_ALPHA, PA_CURRENT, text), 1);
    EXPECT_STREQ(text, "EMFW 8.3");
    i16 length = 0;
    ASSERT_EQ(pl_dd_get_info_length(cam.h, &length), 1);
    ASSERT_EQ(pl_get_param(cam.h, PRM_DD_INFO, PA_COUNT, &count), 1);
    // The driver's text follows the same rule: the count is one more than the announced length,
    // although the walk finds that a read writes just the announced length.
    EXPECT_EQ(count, static_cast<u32>(length + 1));
}

// Counting the gains changes the camera's gain while it probes, so the test plants a gain of 2 and
// an offset of 321 and expects both back afterwards.
TEST(EmParamTable, GainCountProbesAndRestores) {
    D d;
    // The last number is the highest gain of this speed, which the probe has to find as a count of
    // 3.
    d.speeds = {SpeedEntry{0, 100, 16, 3}};
    d.gainIndex = 2;
    d.adcOffset = 321;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    u32 count = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_GAIN_INDEX, PA_COUNT, &count), 1) << pl_error_code();
    EXPECT_EQ(count, 3u);
    i16 gain = 0, offset = 0;
    EXPECT_EQ(pl_spdtab_get_gain(cam.h, &gain), 1);
    EXPECT_EQ(gain, 2);
    EXPECT_EQ(pl_ccd_get_adc_offset(cam.h, &offset), 1);
    EXPECT_EQ(offset, 321);
    // The last two commands set them back.
    const auto sent = cam.Sent();
    ASSERT_GE(sent.size(), 4u);
    // The two getters above account for the last two entries, so the restoring commands sit just
    // before them: first the gain of 2, then the offset, with 321 sent as 0x01 0x41.
    EXPECT_EQ(sent[sent.size() - 4], (Bytes{0x2C, 0x02, 0x26, 0x1B, 0x28, 0x00, 0x01}));
    EXPECT_EQ(sent[sent.size() - 3], (Bytes{0x3D, 0x01, 0x41, 0x26, 0x3C, 0x28, 0x00, 0x02}));
    EXPECT_EQ(Read(cam.h, PRM_GAIN_INDEX, PA_MAX), 3);
    // Gains are numbered from 1, so the highest gain equals the count, unlike the speed index.
    EXPECT_EQ(Read(cam.h, PRM_GAIN_INDEX, PA_MIN), 1);
}

// In the first case two ports exist and the selected port 1 wins over the speed entry's 0. In the
// second there is one port, so the selection of 1 is ignored and the entry's 3 is read.
TEST(EmParamTable, ReadoutPortByPortTotal) {
    for (const auto& [ports, selected, entryPort, expected] :
         {std::tuple<std::uint8_t, std::uint16_t, std::uint8_t, double>{2, 1, 0, 1},
          {1, 1, 3, 3}}) {
        D d;
        d.readoutPorts = ports;
        d.selectedPort = selected;
        d.speeds = {SpeedEntry{entryPort, 100, 16, 3}};
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened);
        EXPECT_EQ(Read(cam.h, PRM_READOUT_PORT, PA_CURRENT), expected);
        // The default comes from the speed entry in both cases, even where the current value is
        // the selected port.
        EXPECT_EQ(Read(cam.h, PRM_READOUT_PORT, PA_DEFAULT), entryPort);
        // The maximum is the number of ports and not the highest port in use: the second case
        // reads 3 with a maximum of 1.
        EXPECT_EQ(Read(cam.h, PRM_READOUT_PORT, PA_MAX), ports);
    }
}

}  // namespace
}  // namespace orva::emlib::testing

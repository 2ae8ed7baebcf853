// Feeds a plug-in camera's information read and parameter paths arbitrary
// controller answers: the simulated plug-in's descriptions (whole 52-byte
// records, odd doubles and counts included), integer, double and
// enumeration values, entry answers and read statuses all come from the
// input. The library runs as in use: started, with its plug-in camera open.
// Every caller buffer is allocated to the width the caller gives, so a
// write past one shows under the address sanitizer.
//
// Input: per controller number of kAnsweredNumbers (controller_answers_input.h)
// a flag byte (described by the next 52 bytes, an integer value, a double
// value, up to 8 enumeration values), then the entry answers, the read
// status, the clear cycles, the set point and its status, one speed, the
// stream bytes.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/testing/fuzz_input.h"
#include "emlib/exp/exp_state.h"
#include "emlib/params/params_internal.h"
#include "emlib/plugin/fuzz/controller_answers_input.h"
#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace {

using orva::emlib::testing::PluginHost;
using orva::testing::FuzzInput;

constexpr i16 kCam = PluginHost::kPlugin;
constexpr std::size_t kInfoBytes = 52;
constexpr std::size_t kTextBytes = 256;

// An id of a controller's own parameter with the given type field.
constexpr u32 Own(u32 type) { return (type << 24) | (2u << 16) | 0x400; }

constexpr u32 kIds[] = {PRM_TEMP,
                        PRM_TEMP_SETPOINT,
                        PRM_CLEAR_CYCLES,
                        PRM_CLEAR_MODE,
                        PRM_POST_SEQ_CLEAR,
                        PRM_COOLING_MODE,
                        PRM_READOUT_PORT,
                        PRM_GAIN_MULT_ENABLE,
                        PRM_GAIN_MULT_FACTOR,
                        PRM_IO_ADDR,
                        PRM_IO_TYPE,
                        PRM_IO_DIRECTION,
                        PRM_IO_STATE,
                        PRM_IO_BITDEPTH,
                        PRM_DD_VERSION,
                        PRM_EXP_RES,
                        PRM_EXP_RES_INDEX,
                        PRM_CIRC_BUFFER,
                        PRM_BIT_DEPTH,
                        PRM_SPDTAB_INDEX,
                        PRM_PIX_TIME,
                        PRM_GAIN_INDEX,
                        PRM_SHTR_CLOSE_DELAY,
                        PRM_PMODE,
                        PRM_EXPOSURE_MODE,
                        PRM_SHTR_OPEN_MODE,
                        PRM_CHIP_NAME,
                        PRM_PIX_SER_SIZE,
                        PRM_FRAME_CAPABLE,
                        Own(TYPE_INT8),
                        Own(TYPE_UNS8),
                        Own(TYPE_INT16),
                        Own(TYPE_UNS16),
                        Own(TYPE_INT32),
                        Own(TYPE_UNS32),
                        Own(TYPE_FLOAT64),
                        Own(TYPE_ENUMERATED),
                        Own(TYPE_FLAG),
                        Own(0)};

constexpr u32 kEnumIds[] = {PRM_READOUT_PORT, PRM_EXP_RES,       PRM_PMODE,
                            PRM_CLEAR_MODE,   PRM_EXPOSURE_MODE, Own(TYPE_ENUMERATED)};

// The width a caller gives for an attribute of an id.
std::size_t Width(u32 id, i16 attribute) {
    switch (attribute) {
        case PA_COUNT:
            return 4;
        case PA_TYPE:
        case PA_ACCESS:
        case PA_AVAILABLE:
            return 2;
        default: {
            const std::size_t width = orva::emlib::params::TypeWidth(static_cast<u16>(id >> 24));
            return width != 0 ? width : kTextBytes;
        }
    }
}

// Keeps this program's shared objects apart from other programs'.
const auto& kSpace = orva::emlib::testing::TestNamespace();

void Arrange(FuzzInput& in) {
    RowanixFake_Reset();
    for (u32 number : orva::emlib::fuzz::kAnsweredNumbers) {
        const std::uint8_t flags = in.U8();
        if ((flags & orva::emlib::fuzz::kDescribed) != 0) {
            std::array<std::uint8_t, kInfoBytes> info{};
            const auto bytes = in.Bytes(kInfoBytes);
            std::memcpy(info.data(), bytes.data(), bytes.size());
            RowanixFake_Describe(number, info.data());
        }
        if ((flags & orva::emlib::fuzz::kInteger) != 0)
            RowanixFake_SetValue(number, static_cast<std::int32_t>(in.U32()));
        if ((flags & orva::emlib::fuzz::kDouble) != 0) {
            const std::uint64_t bits = in.U64();
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            RowanixFake_SetDoubleValue(number, value);
        }
        if ((flags & orva::emlib::fuzz::kEnumeration) != 0) {
            std::vector<std::int32_t> values(in.Below(9));
            for (auto& v : values) v = static_cast<std::int32_t>(in.U32());
            RowanixFake_SetEnumValues(number, values.data(), static_cast<u32>(values.size()));
        }
    }
    for (std::int32_t entry : {135, 136, 192, 197})
        RowanixFake_SetAnswer(entry, static_cast<std::int32_t>(in.U32()));
    RowanixFake_SetReadStatus(in.U8() % 4);
    RowanixFake_SetClearCycles(static_cast<std::int32_t>(in.U32()));
    std::uint64_t bits = in.U64();
    double setPoint = 0;
    std::memcpy(&setPoint, &bits, sizeof setPoint);
    RowanixFake_SetSetPoint(setPoint, in.U8() % 3);
    RowanixFake_SetSpeed(static_cast<std::int32_t>(in.U32()), static_cast<std::int32_t>(in.U32()),
                         static_cast<std::int32_t>(in.U32()));
    orva::emlib::exp::StateOf(kCam)->streamBytes = in.U32();
}

void ReadParameters() {
    for (u32 id : kIds) {
        for (i16 attribute = PA_CURRENT; attribute <= PA_AVAILABLE + 1; ++attribute) {
            const std::size_t width = Width(id, attribute);
            const auto value = std::make_unique<std::uint8_t[]>(width);
            pl_get_param(kCam, id, attribute, value.get());
        }
    }
    for (u32 id : kEnumIds) {
        for (u32 index = 0; index < 4; ++index) {
            i32 value = 0;
            const auto text = std::make_unique<char[]>(kTextBytes);
            pl_get_enum_param(kCam, id, index, &value, text.get(), kTextBytes);
            u32 length = 0;
            pl_enum_str_length(kCam, id, index, &length);
        }
    }
}

void WriteParameters() {
    // Writes the controller describes as wider than the caller's value.
    for (u32 id : {u32{PRM_TEMP_SETPOINT}, Own(TYPE_UNS8), Own(TYPE_INT16), Own(TYPE_ENUMERATED),
                   u32{PRM_GAIN_MULT_FACTOR}, u32{PRM_GAIN_MULT_ENABLE}, u32{PRM_IO_STATE}}) {
        const std::size_t width = Width(id, PA_CURRENT);
        const auto value = std::make_unique<std::uint8_t[]>(width);
        pl_set_param(kCam, id, value.get());
    }
}

void ReadSettings() {
    i16 i = 0;
    u16 u = 0;
    pl_ccd_get_tmp(kCam, &i);
    pl_ccd_get_tmp_setpoint(kCam, &i);
    pl_ccd_get_clear_cycles(kCam, &u);
    pl_shtr_get_close_dly(kCam, &u);
    pl_dd_get_ver(kCam, &u);
    pl_ccd_get_par_size(kCam, &u);
    std::vector<u16> buffer(4);
    pv_dd_active(kCam, buffer.data());
    pl_spdtab_get_bits(kCam, &i);
    pl_spdtab_get_gain(kCam, &i);
    pl_spdtab_get_max_gain(kCam, &i);
    pl_spdtab_get_port(kCam, &i);
    pl_spdtab_get_time(kCam, &u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each input starts the library with its plug-in camera open; the host
    // closes and stops it again.
    PluginHost plugin;
    RowanixFake_Reset();
    if (pl_kelbo_init() == 0) return 0;
    char name[] = "Plug-in camera";
    i16 hcam = -1;
    if (pl_cam_open(name, &hcam, OPEN_EXCLUSIVE) == 0 || hcam != kCam || pl_exp_init_seq() == 0)
        return 0;
    FuzzInput in(data, size);
    Arrange(in);
    // The information read, then everything that reads the controller.
    pv_cam_do_reads(kCam);
    orva::emlib::core::Entry(kCam).rwsValid = 0;
    pv_cam_get_rws(kCam);
    ReadParameters();
    WriteParameters();
    ReadSettings();
    pl_exp_uninit_seq();
    RowanixFake_Reset();
    return 0;
}

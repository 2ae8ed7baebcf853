// The generic parameter write: the two writes the library handles for every
// camera, the native dispatcher as one table, and the writers of the
// exposure-resolution index and the I/O port address, state and direction.
#include <cmath>
#include <cstring>

#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// Reads the caller's value in the width the write takes.
template <typename T>
T Take(const void* value) {
    // The caller's pointer carries no type or alignment, so the bytes are copied instead of
    // dereferenced. The buffer must hold at least sizeof(T) bytes: eight for PRM_IO_STATE, two for
    // the u16 and i16 rows.
    T v{};
    std::memcpy(&v, value, sizeof v);
    return v;
}

// The parameter must be available on the camera (2016).
bool Available(i16 hcam, u32 id) {
    u16 available = 0;
    // A failed query keeps the error it came with; 2016 is set only when the query succeeds and
    // answers zero.
    if (pl_get_param(hcam, id, PA_AVAILABLE, &available) == 0) return false;
    if (available == 0) {
        SetError(C2_NOT_AVAILABLE);
        return false;
    }
    return true;
}

using Writer = rs_bool (*)(i16 hcam, const void* value);

// The setter is a template argument, so each table row becomes a plain function of the Writer
// shape. T fixes the width read from the buffer, and the value then converts to the setter's own
// parameter type: a PRM_SHTR_OPEN_MODE of 0xFFFF is read as u16 and arrives as -1.
template <auto Setter, typename T>
rs_bool Pass(i16 hcam, const void* value) {
    return Setter(hcam, Take<T>(value));
}

// The frame-function writes answer the plug-in's result.
template <u16 (*Forwarder)(i16, u16), typename T>
rs_bool Forward(i16 hcam, const void* value) {
    return Forwarder(hcam, static_cast<u16>(Take<T>(value))) != 0 ? 1 : 0;
}

rs_bool ExpResIndex(i16 hcam, const void* value) {
    // The readout script follows the index: marked first, also when the
    // write then fails.
    Entry(hcam).settingsChanged = 1;
    if (!Available(hcam, PRM_EXP_RES_INDEX)) return 0;
    return pm_set_exp_res_index(hcam, Take<u16>(value));
}

// The address kept here picks the port that later PRM_IO_STATE and PRM_IO_DIRECTION writes act on.
rs_bool IoAddr(i16 hcam, const void* value) {
    if (!Available(hcam, PRM_IO_ADDR)) return 0;
    return pm_set_io_addr(hcam, Take<u16>(value));
}

rs_bool IoState(i16 hcam, const void* value) {
    if (!Available(hcam, PRM_IO_STATE)) return 0;
    return pm_set_io_state(hcam, Take<f64>(value));
}

rs_bool IoDirection(i16 hcam, const void* value) {
    if (!Available(hcam, PRM_IO_DIRECTION)) return 0;
    u16 access = 0;
    if (pl_get_param(hcam, PRM_IO_DIRECTION, PA_ACCESS, &access) == 0) return 0;
    // Being available is not enough for this write: the access attribute must be exactly
    // read-write, or the call fails before a command is sent.
    if (access != ACCESS_READ_WRITE) {
        SetError(C2_CANT_SET_PARAMETER);
        return 0;
    }
    return pm_set_io_direction(hcam, Take<u32>(value));
}

// Ties a parameter id to its writer. pm_set_param takes the first row that matches, so an id
// belongs in the table once, and an id without a row is refused as invalid.
struct WriteRow {
    u32 id;
    Writer write;
};

// clang-format off
constexpr WriteRow kWrites[] = {
    {PRM_SHTR_OPEN_DELAY, Pass<pl_shtr_set_open_dly, u16>},
    {PRM_SHTR_CLOSE_DELAY, Pass<pl_shtr_set_close_dly, u16>},
    {PRM_SHTR_OPEN_MODE, Pass<pl_shtr_set_open_mode, u16>},
    {PRM_CLEAR_CYCLES, Pass<pl_ccd_set_clear_cycles, u16>},
    {PRM_CLEAR_MODE, Pass<pl_ccd_set_clear_mode, u16>},
    {PRM_PMODE, Pass<pl_ccd_set_pmode, u16>},
    {PRM_READOUT_PORT, Pass<pl_ccd_set_readout_port, u16>},
    {PRM_TEMP_SETPOINT, Pass<pl_ccd_set_tmp_setpoint, i16>},
    {PRM_ADC_OFFSET, Pass<pl_ccd_set_adc_offset, i16>},
    {PRM_PREAMP_OFF_CONTROL, Pass<pl_ccd_set_preamp_off_control, u32>},
    {PRM_PREMASK, Pass<pv_ccd_set_premask, u16>},
    {PRM_POSTMASK, Pass<pv_ccd_set_postmask, u16>},
    {PRM_PRESCAN, Pass<pv_ccd_set_prescan, u16>},
    {PRM_POSTSCAN, Pass<pv_ccd_set_postscan, u16>},
    {PRM_PAR_SIZE, Pass<pv_ccd_set_par_size, u16>},
    {PRM_SER_SIZE, Pass<pv_ccd_set_ser_size, u16>},
    {PRM_GAIN_MULT_FACTOR, Pass<pm_ccd_set_gain_mult_factor, u16>},
    {PRM_GAIN_MULT_ENABLE, Pass<pm_set_gain_mult_enable, u16>},
    {PRM_DD_RETRIES, Pass<pl_dd_set_retries, u16>},
    {PRM_DD_TIMEOUT, Pass<pl_dd_set_timeout, u16>},
    {PRM_GAIN_INDEX, Pass<pl_spdtab_set_gain, i16>},
    {PRM_SPDTAB_INDEX, Pass<pl_spdtab_set_num, i16>},
    {PRM_EXP_TIME, Pass<pl_exp_set_time_seq, u16>},
    {PRM_ACCUM_FLAG, Forward<t_pl_lumbra_set_accum_mode, u16>},
    {PRM_PAIRED_FLAG, Forward<t_pl_lumbra_set_paired_mode, u16>},
    {PRM_ACCUM_NUMBER, Forward<t_pl_lumbra_set_accum_num, u32>},
    {PRM_EXP_RES_INDEX, ExpResIndex},
    {PRM_IO_ADDR, IoAddr},
    {PRM_IO_STATE, IoState},
    {PRM_IO_DIRECTION, IoDirection},
};
// clang-format on

// An index below a count of the camera's refreshed records is kept.
rs_bool SetIndex(i16 hcam, u16 index, u16 CameraReads::*count, u16 CameraRws::*field, u16 code) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    // Valid indices run from 0 to count - 1: with a count of 4, index 3 is kept and 4 is refused.
    // A count of 0 refuses every index. The member pointers let one check serve both the
    // resolution index and the port address.
    if (index >= ReadsOf(hcam).*count) {
        SetError(code);
        return 0;
    }
    RwsOf(hcam).*field = index;
    return 1;
}

}  // namespace

rs_bool pl_set_param(i16 hcam, u32 param_id, void* value) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Given(value)) return 0;
    // The two writes common to all cameras are tried first. Other ids answer 0 there and go on to
    // the routing by driver type.
    if (pv_set_param(hcam, param_id, value) != 0) return 1;
    if (IsPlugin(hcam)) return pi_set_param(hcam, param_id, value);
    return pm_set_param(hcam, param_id, value);
}

rs_bool pv_set_param(i16 hcam, u32 param_id, void* value) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (param_id == PRM_IRQ_MASK)
        return Given(value) ? pv_exp_enable_ints(hcam, Take<i16>(value)) : 0;
    // Clearing takes no value, so only the mask write above checks the pointer.
    if (param_id == PRM_INT_CLEAR) return pv_exp_clear_ints(hcam);
    return 0;
}

rs_bool pm_set_param(i16 hcam, u32 param_id, void* value) {
    // Checked here as well because this function can be called without passing through
    // pl_set_param, and the writers index the camera's records.
    if (!orva::emlib::core::KnownCamera(hcam) || !Given(value)) return 0;
    for (const WriteRow& row : kWrites)
        if (row.id == param_id) return row.write(hcam, value) != 0 ? 1 : 0;
    // Reached only when no row matched; a writer's own failure has already returned with the error
    // it set.
    SetError(C2_PARAMETER_INVALID);
    return 0;
}

rs_bool pm_set_exp_res_index(i16 hcam, u16 index) {
    return SetIndex(hcam, index, &CameraReads::expResCount, &CameraRws::expResIndex,
                    C3_EXP_RES_OUT_OF_RANGE);
}

rs_bool pm_set_io_addr(i16 hcam, u16 address) {
    return SetIndex(hcam, address, &CameraReads::ioPorts, &CameraRws::ioAddress,
                    C2_ADDR_OUT_OF_RANGE);
}

rs_bool pm_set_io_state(i16 hcam, f64 state) {
    if (!orva::emlib::core::KnownCamera(hcam)) return 0;
    // The port is not an argument: it is the one last kept by pm_set_io_addr.
    const u16 address = RwsOf(hcam).ioAddress;
    u32 type = 0;
    // The port's type decides the scaling below, so it is read before anything is sent. A failure
    // here is reported as a failed value read.
    if (pv_io_get_type(hcam, address, &type) == 0) {
        SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    if (type > 1) {
        SetError(C2_IO_TYPE_INVALID);
        return 0;
    }
    // A DAC takes thousandths. A value that does not fit the 16 bits sent is
    // refused rather than cut.
    const double scaled = std::trunc(type == 1 ? state * 1000.0 : state);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too. A
    // DAC state of 2.5 becomes 2500 and goes out as 09 C4, while 70.0 would be 70000 and is
    // refused.
    if (!(scaled >= 0.0 && scaled <= 65535.0)) {
        SetError(C3_IO_STATE_OUT_OF_RANGE);
        return 0;
    }
    const u16 v = static_cast<u16>(scaled);
    u8 reply[4] = {};
    return Exchange(hcam, {0x48, Hi(address), Lo(address), Hi(v), Lo(v)}, sizeof reply, reply);
}

rs_bool pm_set_io_direction(i16 hcam, u32 direction) {
    if (!orva::emlib::core::KnownCamera(hcam)) return 0;
    const u16 address = RwsOf(hcam).ioAddress;
    // Only the low 16 bits of the direction are sent.
    const u16 d = static_cast<u16>(direction & 0xFFFF);
    u8 reply[2] = {};
    // Two commands travel in one exchange: 4A with address and direction, then 26 45 with the same
    // address, which the two-byte reply answers.
    return Exchange(
        hcam, {0x4A, Hi(address), Lo(address), Hi(d), Lo(d), 0x26, 0x45, Hi(address), Lo(address)},
        sizeof reply, reply);
}

// Refuses every value. Its row in the table gives callers this specific error instead of the one
// for an unknown parameter.
rs_bool pm_set_gain_mult_enable(i16, u16) {
    SetError(C2_GAIN_MULT_ENABLE_FIXED);
    return 0;
}

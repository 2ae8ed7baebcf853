// The generic parameter read: the native parameter table, the dispatcher
// and one attribute reader per parameter. Plain readers answer from the
// table; the special ones (texts, access by port, the gain count ...) are
// written out below it.
#include <cstring>
#include <string>

#include "emlib/params/param_sources.h"

namespace orva::emlib::params {
namespace {

using K = Bound::Kind;
// A constant answer: Evaluate returns v as it stands and makes no camera call, so reading such an
// attribute costs nothing and cannot fail at that step.
constexpr Bound F(double v) { return Bound{K::Fixed, v, nullptr}; }
// An answer worked out on each read: Evaluate calls fn with the camera handle, and a 0 from fn
// fails the whole attribute read.
constexpr Bound Fn(ValueFn fn) { return Bound{K::Fn, 0.0, fn}; }
// Points a limit or default at the row's current bound. Evaluate follows this only once, so a row
// whose current is itself Cur, as in the text rows, would yield the number 0. Those rows need a
// reader that answers their value attributes before Answer is reached.
constexpr Bound Cur{K::Current, 0.0, nullptr};
// The same bound as F(0). It marks a column whose number carries no meaning for the row, and
// Evaluate would still answer 0 for it without an error.
constexpr Bound None{K::Fixed, 0.0, nullptr};

// Functions that go straight to Entry, ReadsOf or RwsOf without a camera call before them test
// this first, so that they don't look up the records of a handle that core doesn't know.
bool Known(i16 hcam) { return core::KnownCamera(hcam); }
// The handle that the pd_ driver calls take, which is not hcam itself. Callers test Known first
// because this reads the camera's entry.
i16 Device(i16 hcam) { return static_cast<i16>(Entry(hcam).devHandle); }

// --- availability ---------------------------------------------------------------------------
rs_bool MppCapable(i16 hcam, u16& available) {
    i16 mpp = 0;
    // A failed getter counts as "not available" here, not as an error, so the function always
    // returns 1. Only 2 and 3 count as capable: a reported 1 gives 0, a reported 3 gives 1.
    available = pl_ccd_get_mpp_capable(hcam, &mpp) != 0 && (mpp == 2 || mpp == 3) ? 1 : 0;
    return 1;
}
rs_bool SummingWell(i16 hcam, u16& available) {
    i16 present = 0;
    // Unlike MppCapable, a failed read fails the availability test itself, so the caller gets 0
    // from the read and no answer is written.
    if (pl_ccd_get_summing_well(hcam, &present) == 0) return 0;
    available = present != 0 ? 1 : 0;
    return 1;
}
rs_bool SerialNumber(i16 hcam, u16& available) {
    u16 serial = 0;
    // The test is whether the getter succeeds. The number it delivers is dropped, so a serial
    // number of 0 still counts as available.
    available = pl_ccd_get_serial_num(hcam, &serial) != 0 ? 1 : 0;
    return 1;
}
rs_bool FrameCapable(i16 hcam, u16& available) {
    u16 capable = 0;
    // Both conditions must hold: the getter succeeds and it delivers a nonzero flag. Either one
    // missing gives 0 with a successful return.
    available = pl_ccd_get_frame_capable(hcam, &capable) != 0 && capable != 0 ? 1 : 0;
    return 1;
}
rs_bool AccumCapable(i16 hcam, u16& available) {
    u16 capable = 0;
    // Follows the rule of FrameCapable: a failing getter reads as "not capable" and the test
    // itself still succeeds.
    available = pv_ccd_get_accum_capable(hcam, &capable) != 0 && capable != 0 ? 1 : 0;
    return 1;
}
// As last read: no refresh.
rs_bool FlashDownload(i16 hcam, u16& available) {
    if (!Known(hcam)) return 0;
    available = ReadsOf(hcam).flashDownload != 0 ? 1 : 0;
    return 1;
}
rs_bool SetpointRange(i16 hcam, u16& available) {
    i16 upper = 0, lower = 0;
    // The range query serves as the test and its two limits are dropped. A failure is passed on as
    // a failed read, so this function never delivers 0 in available.
    if (pl_ccd_get_tmp_range(hcam, &upper, &lower) == 0) return 0;
    available = 1;
    return 1;
}
// Bit 0 of the driver's capability word.
rs_bool DriverBuffers(i16 hcam, u16& available) {
    if (!Known(hcam)) return 0;
    u16 capability = 0;
    // The pd_ driver calls return a status where 0 means success, the reverse of the rs_bool
    // getters. Keep the comparison this way round when copying the pattern.
    if (pd_driver_get_pci_cap(Device(hcam), &capability) != 0) {
        SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    // Only the lowest bit counts: a capability of 6 (binary 110) gives 0, and 7 (binary 111) gives
    // 1.
    available = capability & 1;
    return 1;
}
// Refreshes the records and answers 1 for every camera.
rs_bool ExposureResolution(i16 hcam, u16& available) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    available = 1;
    return 1;
}

// --- values ----------------------------------------------------------------------------------
rs_bool PortTotal(i16 hcam, double& v) { return Via<&pl_spdtab_get_port_total>(hcam, v); }
rs_bool ReadoutPort(i16 hcam, double& v) {
    double total = 0;
    if (PortTotal(hcam, total) == 0) return 0;
    // With two or more ports the answer comes from the pm_ccd getter, and with one or none from
    // the speed table. The port total is asked for first on each read, and if that fails neither
    // getter is called.
    return total >= 2 ? Via<&pm_ccd_get_readout_port>(hcam, v) : Via<&pl_spdtab_get_port>(hcam, v);
}
rs_bool TempHigh(i16 hcam, double& v) {
    i16 upper = 0, lower = 0;
    // One call delivers both limits, so TempHigh and TempLow each make the same query and keep one
    // half of it. Reading the minimum and the maximum therefore asks the camera twice.
    if (pl_ccd_get_tmp_range(hcam, &upper, &lower) == 0) return 0;
    v = upper;
    return 1;
}
rs_bool TempLow(i16 hcam, double& v) {
    i16 upper = 0, lower = 0;
    if (pl_ccd_get_tmp_range(hcam, &upper, &lower) == 0) return 0;
    v = lower;
    return 1;
}
rs_bool PmodeCount(i16 hcam, double& v) {
    // The refresh has to come before ReadsOf, so that the count is that of the records just read
    // and not of an earlier state.
    if (pv_cam_get_reads(hcam) == 0) return 0;
    v = ReadsOf(hcam).parallelModes.count;
    return 1;
}
rs_bool TimingModeCount(i16 hcam, double& v) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    v = ReadsOf(hcam).timingModes.count;
    return 1;
}
rs_bool ExposureMode(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    // Comes from the camera's entry without asking the camera, so it is the mode last stored
    // there.
    v = Entry(hcam).expMode;
    return 1;
}
rs_bool CamFirmware(i16 hcam, double& v) {
    if (pv_cam_get_reads(hcam) == 0) return 0;
    const CameraReads& reads = ReadsOf(hcam);
    // Packs the two numbers into one 16-bit value with major in the high byte. Major 3 and minor
    // 18 give 3 * 256 + 18 = 786 (0x0312). The masks keep each part within 8 bits, so a minor
    // number above 255 can't spill into the major one.
    v = ((reads.firmwareMajor & 0xFF) << 8) | (reads.firmwareMinor & 0xFF);
    return 1;
}
rs_bool PciFirmware(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    u16 firmware = 0;
    if (const u16 status = pd_driver_get_pci_fw(Device(hcam), &firmware); status != 0) {
        // The driver's own status becomes the error code here, while DriverBuffers reports every
        // driver failure as C2_FAILED_TO_GET_VALUE.
        SetError(status);
        return 0;
    }
    v = firmware;
    return 1;
}
rs_bool IoPortCount(i16 hcam, double& v) { return ReadsValue<u16, &CameraReads::ioPorts>(hcam, v); }
rs_bool IoAddress(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    // The selected address is state kept per camera, and OfSelectedPort uses the same field. The
    // type, direction, state and bit depth parameters therefore all describe the port selected
    // here, and their answers change with it.
    v = RwsOf(hcam).ioAddress;
    return 1;
}
// A port reader on the selected address.
template <typename T, rs_bool (*Getter)(i16, u16, T*)>
rs_bool OfSelectedPort(i16 hcam, double& v) {
    // Must come before RwsOf, which supplies the address for the getter. The output is zeroed and
    // copied to v only on success, so a failed getter leaves v untouched.
    if (!Known(hcam)) return 0;
    T out{};
    if (Getter(hcam, RwsOf(hcam).ioAddress, &out) == 0) return 0;
    v = static_cast<double>(out);
    return 1;
}
rs_bool ExpRes(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    u32 resolution = 0;
    // Looks up the resolution that belongs to the selected index, so the answer follows
    // RwsOf(hcam).expResIndex in the same way as the port values follow the selected address.
    if (pv_exp_get_res(hcam, RwsOf(hcam).expResIndex, &resolution) == 0) return 0;
    // The row's range is 0 to 1, so a larger resolution code is reported as 0: 1 stays 1, while 2
    // and 3 both become 0. A caller can't tell such a code from a real 0.
    v = resolution >= 2 ? 0 : resolution;
    return 1;
}
rs_bool ExpResCount(i16 hcam, double& v) {
    return ReadsValue<u16, &CameraReads::expResCount>(hcam, v);
}
rs_bool ExpResIndex(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    // The index is stored state and needs no refresh. Its count and maximum come from ExpResCount,
    // which does refresh the records.
    v = RwsOf(hcam).expResIndex;
    return 1;
}
rs_bool IrqMask(i16 hcam, double& v) {
    if (!Known(hcam)) return 0;
    // Read from the camera's entry and not from the driver, so no driver call can fail here.
    v = Entry(hcam).interruptMask;
    return 1;
}
// A frame-function value, for cameras with the capability; otherwise FALSE
// with no code.
template <u16 CameraReads::*Flag, u16 (*Forwarder)(i16, u16*)>
rs_bool FrameFunction(i16 hcam, double& v) {
    u16 capable = 0;
    // The capability is tested before the forwarder is called, so a camera without the function is
    // never asked for it. A row's minimum, maximum and default are fixed numbers and can still be
    // read on such a camera. Only the current value fails.
    if (ReadsCapability<Flag>(hcam, capable) == 0 || capable == 0) return 0;
    u16 out = 0;
    if (Forwarder(hcam, &out) == 0) return 0;
    v = out;
    return 1;
}
rs_bool DdInfoCount(i16 hcam, double& v) {
    i16 length = 0;
    if (pl_dd_get_info_length(hcam, &length) == 0) return 0;
    // One more than the driver's text length, for the terminator: a length of 40 gives a count of
    // 41, which is the buffer size that pm_get_dd_info needs.
    v = length + 1;
    return 1;
}

// --- the table ---------------------------------------------------------------------------------
constexpr u16 RO = ACCESS_READ_ONLY, RW = ACCESS_READ_WRITE, CHK = ACCESS_CHECK_ONLY,
              WO = ACCESS_WRITE_ONLY;
// The first step Prelude takes for a row: nothing, pl_cam_check or a refresh of the information
// records. A row with N relies on its own getters to reject a bad handle.
constexpr First N = First::Nothing, CC = First::CameraCheck, RD = First::Reads;
// Where the availability test is applied. With P it only answers PA_AVAILABLE, with CAP Prelude
// applies it to every attribute, and with G pm_get_param applies it before calling the reader. CAP
// and G rows need an available function for the test to mean anything, and CAP calls it without a
// null check.
constexpr Gate P = Gate::Plain, CAP = Gate::Capability, G = Gate::Dispatcher;

// Gives pv_get_int_clear the signature the table's reader column needs. The handle is dropped
// because that function takes none.
rs_bool IntClearReader(i16, i16 attribute, void* value) {
    return pv_get_int_clear(attribute, value);
}

// clang-format off
const ParamRow kTable[] = {
// id, name, type, access, count, min, max, default, increment, available, gate, current, 2017, first, reader
{PRM_DD_INFO_LENGTH, "PRM_DD_INFO_LENGTH", TYPE_INT16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_dd_get_info_length>), false, N, pm_get_dd_info_length},
{PRM_DD_VERSION, "PRM_DD_VERSION", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_dd_get_ver>), false, N, pm_get_dd_version},
{PRM_DD_RETRIES, "PRM_DD_RETRIES", TYPE_UNS16, RW, F(0), F(0), F(65535), F(0), F(1), nullptr, P, Fn(Via<&pl_dd_get_retries>), false, N, pm_get_dd_retries},
{PRM_DD_TIMEOUT, "PRM_DD_TIMEOUT", TYPE_UNS16, RW, F(0), F(0), F(65535), F(0), F(1), nullptr, P, Fn(Via<&pl_dd_get_timeout>), false, N, pm_get_dd_timeout},
{PRM_DD_INFO, "PRM_DD_INFO", TYPE_TEXT, RO, Fn(DdInfoCount), Cur, Cur, Cur, None, nullptr, P, Cur, false, N, pm_get_dd_info},
{PRM_PREMASK, "PRM_PREMASK", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_premask>), false, N, pm_get_premask},
{PRM_POSTMASK, "PRM_POSTMASK", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_postmask>), false, N, pm_get_postmask},
{PRM_PRESCAN, "PRM_PRESCAN", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_prescan>), false, N, pm_get_prescan},
{PRM_POSTSCAN, "PRM_POSTSCAN", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_postscan>), false, N, pm_get_postscan},
{PRM_PAR_SIZE, "PRM_PAR_SIZE", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_par_size>), false, N, pm_get_par_size},
{PRM_SER_SIZE, "PRM_SER_SIZE", TYPE_UNS16, RW, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_ser_size>), false, N, pm_get_ser_size},
{PRM_PIX_SER_SIZE, "PRM_PIX_SER_SIZE", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_pix_ser_size>), false, N, pm_get_pix_ser_size},
{PRM_PIX_PAR_SIZE, "PRM_PIX_PAR_SIZE", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_pix_par_size>), false, N, pm_get_pix_par_size},
{PRM_CLEAR_CYCLES, "PRM_CLEAR_CYCLES", TYPE_UNS16, RW, F(0), F(0), F(65535), F(2), F(1), nullptr, P, Fn(Via<&pl_ccd_get_clear_cycles>), true, N, pm_get_clear_cycles},
{PRM_CHIP_NAME, "PRM_CHIP_NAME", TYPE_TEXT, RO, F(17), None, None, None, None, nullptr, P, Cur, false, CC, pv_get_chip_name},
{PRM_ADC_OFFSET, "PRM_ADC_OFFSET", TYPE_INT16, RW, F(0), F(-32768), F(32767), F(0), F(1), ReadsCapability<&CameraReads::adcOffset>, P, Fn(Via<&pl_ccd_get_adc_offset>), false, N, pm_get_adc_offset},
{PRM_COOLING_MODE, "PRM_COOLING_MODE", TYPE_ENUMERATED, RO, F(2), F(0), F(1), F(0), F(0), nullptr, P, Fn(Via<&pl_ccd_get_cooling_mode>), false, N, pm_get_cooling_mode},
{PRM_MPP_CAPABLE, "PRM_MPP_CAPABLE", TYPE_ENUMERATED, RO, F(4), F(0), F(3), F(0), F(0), MppCapable, CAP, Fn(Via<&pl_ccd_get_mpp_capable>), false, N, pm_get_mpp_capable},
{PRM_READOUT_PORT, "PRM_READOUT_PORT", TYPE_ENUMERATED, RW, Fn(PortTotal), F(0), Fn(PortTotal), Fn(Via<&pl_spdtab_get_port>), F(1), nullptr, P, Fn(ReadoutPort), false, N, pm_get_readout_port},
{PRM_PIX_PAR_DIST, "PRM_PIX_PAR_DIST", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_pix_par_dist>), false, N, pm_get_pix_par_dist},
{PRM_PIX_SER_DIST, "PRM_PIX_SER_DIST", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_pix_ser_dist>), false, N, pm_get_pix_ser_dist},
{PRM_PREAMP_DELAY, "PRM_PREAMP_DELAY", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_preamp_dly>), false, N, pm_get_preamp_delay},
{PRM_PREFLASH, "PRM_PREFLASH", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_preflash>), false, N, pm_get_preflash},
{PRM_COLOR_MODE, "PRM_COLOR_MODE", TYPE_ENUMERATED, RO, F(2), F(0), F(2), F(0), F(0), nullptr, P, Fn(Via<&pl_ccd_get_color_mode>), false, N, pm_get_color_mode},
{PRM_SUMMING_WELL, "PRM_SUMMING_WELL", TYPE_FLAG, CHK, F(1), Cur, Cur, Cur, F(0), SummingWell, CAP, Fn(Via<&pl_ccd_get_summing_well>), false, N, pm_get_summing_well},
{PRM_FWELL_CAPACITY, "PRM_FWELL_CAPACITY", TYPE_UNS32, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_ccd_get_fwell_capacity>), false, N, pm_get_fwell_capacity},
{PRM_PREAMP_OFF_CONTROL, "PRM_PREAMP_OFF_CONTROL", TYPE_UNS32, RW, F(0), F(0), F(4294967295.0), F(0), F(1), nullptr, P, Fn(Via<&pl_ccd_get_preamp_off_control>), true, N, pm_get_preamp_off_control},
{PRM_SERIAL_NUM, "PRM_SERIAL_NUM", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), SerialNumber, CAP, Fn(Via<&pl_ccd_get_serial_num>), false, N, pm_get_serial_num},
{PRM_FRAME_CAPABLE, "PRM_FRAME_CAPABLE", TYPE_FLAG, CHK, F(1), F(0), F(1), F(0), F(0), FrameCapable, CAP, Fn(Via<&pl_ccd_get_frame_capable>), false, N, pm_get_frame_capable},
{PRM_CCS_STATUS, "PRM_CCS_STATUS", TYPE_INT16, RO, F(4), F(0), F(3), F(0), F(0), nullptr, P, Fn(Via<&pl_ccs_get_status>), true, N, pm_get_ccs_status},
{PRM_BIT_DEPTH, "PRM_BIT_DEPTH", TYPE_INT16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_spdtab_get_bits>), false, CC, pv_get_bit_depth},
{PRM_GAIN_INDEX, "PRM_GAIN_INDEX", TYPE_INT16, RW, None, F(1), Fn(Via<&pl_spdtab_get_max_gain>), F(1), F(0), nullptr, P, Fn(Via<&pl_spdtab_get_gain>), false, CC, pv_get_gain_index},
{PRM_SPDTAB_INDEX, "PRM_SPDTAB_INDEX", TYPE_INT16, RW, Fn(Via<&pl_spdtab_get_entries>), F(0), Fn(LastIndex<Via<&pl_spdtab_get_entries>>), F(0), F(1), nullptr, P, Fn(Via<&pl_spdtab_get_num>), false, CC, pv_get_spdtab_index},
{PRM_PIX_TIME, "PRM_PIX_TIME", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pl_spdtab_get_time>), false, CC, pv_get_pix_time},
{PRM_SHTR_CLOSE_DELAY, "PRM_SHTR_CLOSE_DELAY", TYPE_UNS16, RW, F(0), F(0), F(65535), F(0), F(1), nullptr, P, Fn(Via<&pl_shtr_get_close_dly>), false, N, pm_get_shtr_close_delay},
{PRM_SHTR_OPEN_DELAY, "PRM_SHTR_OPEN_DELAY", TYPE_UNS16, RW, F(0), F(0), F(65535), F(0), F(1), nullptr, P, Fn(Via<&pl_shtr_get_open_dly>), false, N, pm_get_shtr_open_delay},
{PRM_SHTR_OPEN_MODE, "PRM_SHTR_OPEN_MODE", TYPE_ENUMERATED, RW, F(5), F(0), F(4), F(1), F(0), nullptr, P, Fn(Via<&pl_shtr_get_open_mode>), true, CC, pv_get_shtr_open_mode},
{PRM_SHTR_STATUS, "PRM_SHTR_STATUS", TYPE_ENUMERATED, RO, F(6), F(0), F(5), F(5), F(0), nullptr, P, Fn(Via<&pl_shtr_get_status>), false, N, pm_get_shtr_status},
{PRM_CLEAR_MODE, "PRM_CLEAR_MODE", TYPE_ENUMERATED, RW, F(6), F(0), F(5), F(1), F(0), nullptr, P, Fn(Via<&pl_ccd_get_clear_mode>), true, CC, pv_get_clear_mode},
{PRM_PMODE, "PRM_PMODE", TYPE_ENUMERATED, RW, Fn(PmodeCount), F(0), F(8), F(0), F(0), nullptr, P, Fn(Via<&pl_ccd_get_pmode>), true, RD, pv_get_pmode},
{PRM_TEMP, "PRM_TEMP", TYPE_INT16, RO, F(0), F(-32768), F(32767), F(0), F(1), nullptr, P, Fn(Via<&pl_ccd_get_tmp>), false, N, pm_get_temp},
{PRM_TEMP_SETPOINT, "PRM_TEMP_SETPOINT", TYPE_INT16, RW, F(0), Fn(TempLow), Fn(TempHigh), Fn(TempLow), F(1), SetpointRange, P, Fn(Via<&pl_ccd_get_tmp_setpoint>), false, N, pm_get_temp_setpoint},
{PRM_IO_ADDR, "PRM_IO_ADDR", TYPE_UNS16, RW, Fn(IoPortCount), F(0), Fn(LastIndex<IoPortCount>), F(0), F(1), ReadsCapability<&CameraReads::ioCapable>, G, Fn(IoAddress), false, N, pm_get_io_addr},
{PRM_IO_TYPE, "PRM_IO_TYPE", TYPE_ENUMERATED, RO, F(1), F(0), F(1), F(0), F(0), ReadsCapability<&CameraReads::ioCapable>, G, Fn(OfSelectedPort<u32, pv_io_get_type>), true, N, pm_get_io_type},
{PRM_IO_DIRECTION, "PRM_IO_DIRECTION", TYPE_ENUMERATED, RO, F(1), F(0), F(2), F(0), F(0), ReadsCapability<&CameraReads::ioCapable>, G, Fn(OfSelectedPort<u32, pv_io_get_direction>), true, N, pm_get_io_direction},
{PRM_IO_STATE, "PRM_IO_STATE", TYPE_FLOAT64, RO, F(1), Fn(OfSelectedPort<f64, pv_io_get_min_state>), Fn(OfSelectedPort<f64, pv_io_get_max_state>), F(0), F(0), ReadsCapability<&CameraReads::ioCapable>, G, Fn(OfSelectedPort<f64, pv_io_get_current_state>), true, N, pm_get_io_state},
{PRM_IO_BITDEPTH, "PRM_IO_BITDEPTH", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), ReadsCapability<&CameraReads::ioCapable>, G, Fn(OfSelectedPort<u16, pv_io_get_bitdepth>), true, N, pm_get_io_bitdepth},
{PRM_CAM_FW_VERSION, "PRM_CAM_FW_VERSION", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(CamFirmware), false, N, pm_get_cam_fw_version},
{PRM_HEAD_SER_NUM_ALPHA, "PRM_HEAD_SER_NUM_ALPHA", TYPE_TEXT, RO, None, None, None, None, None, ReadsCapability<&CameraReads::alphaSerial>, G, Cur, false, N, pm_get_head_ser_num_alpha},
{PRM_PCI_FW_VERSION, "PRM_PCI_FW_VERSION", TYPE_UNS16, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(PciFirmware), false, N, pm_get_pci_fw_version},
{PRM_CAM_FW_VERSION_ALPHA, "PRM_CAM_FW_VERSION_ALPHA", TYPE_TEXT, RO, None, None, None, None, None, ReadsCapability<&CameraReads::alphaFirmware>, G, Cur, false, N, pm_get_cam_fw_version_alpha},
{PRM_EXPOSURE_MODE, "PRM_EXPOSURE_MODE", TYPE_ENUMERATED, RO, Fn(TimingModeCount), F(0), F(6), F(0), F(1), nullptr, P, Fn(ExposureMode), false, RD, pv_get_exposure_mode},
{PRM_GAIN_MULT_FACTOR, "PRM_GAIN_MULT_FACTOR", TYPE_UNS16, RW, F(0), F(0), Fn(Via<&pm_ccd_get_max_gain_mult_factor>), F(0), F(1), ReadsCapability<&CameraReads::emGainSettable>, CAP, Fn(Via<&pm_ccd_get_gain_mult_factor>), false, N, pm_get_gain_mult_factor},
{PRM_ACCUM_CAPABLE, "PRM_ACCUM_CAPABLE", TYPE_FLAG, RO, F(1), F(0), F(1), F(0), F(0), AccumCapable, CAP, Fn(Via<&pv_ccd_get_accum_capable>), false, N, pm_get_accum_capable},
{PRM_FLASH_DWNLD_CAPABLE, "PRM_FLASH_DWNLD_CAPABLE", TYPE_FLAG, RO, F(1), F(0), F(1), F(0), F(0), FlashDownload, CAP, F(1), false, N, pm_get_flash_dwnld_capable},
{PRM_GAIN_MULT_ENABLE, "PRM_GAIN_MULT_ENABLE", TYPE_FLAG, RO, F(0), F(0), F(1), F(1), F(0), ReadsCapability<&CameraReads::emGainSettable>, CAP, F(1), false, N, pm_get_gain_mult_enable},
{PRM_EXP_TIME, "PRM_EXP_TIME", TYPE_UNS16, RW, F(0), F(0), F(65535), F(0), F(1), nullptr, P, Fn(Via<&pl_exp_get_time_seq>), true, N, pm_get_exp_time},
{PRM_EXP_RES, "PRM_EXP_RES", TYPE_ENUMERATED, RO, F(2), F(0), F(1), F(0), F(0), ExposureResolution, G, Fn(ExpRes), true, N, pm_get_exp_res},
{PRM_EXP_MIN_TIME, "PRM_EXP_MIN_TIME", TYPE_FLOAT64, RO, F(1), Cur, Cur, Cur, F(0), ReadsCapability<&CameraReads::expResCommands>, G, Fn(ReadsValue<double, &CameraReads::minExposure>), false, N, pm_get_exp_min_time},
{PRM_EXP_RES_INDEX, "PRM_EXP_RES_INDEX", TYPE_UNS16, RW, Fn(ExpResCount), F(0), Fn(LastIndex<ExpResCount>), F(0), F(1), ReadsCapability<&CameraReads::expResCommands>, G, Fn(ExpResIndex), false, N, pm_get_exp_res_index},
{PRM_IRQ_MASK, "PRM_IRQ_MASK", TYPE_ENUMERATED, RW, F(4), F(0), F(3), F(0), F(0), DriverBuffers, P, Fn(IrqMask), false, CC, pv_get_irq_mask},
{PRM_INT_COUNTS, "PRM_INT_COUNTS", TYPE_UNS32, RO, F(1), Cur, Cur, Cur, F(0), nullptr, P, Fn(Via<&pv_exp_get_ints>), false, CC, pv_get_int_counts},
{PRM_INT_CLEAR, "PRM_INT_CLEAR", TYPE_FLAG, WO, F(1), F(1), F(1), F(1), F(0), nullptr, P, F(1), false, N, IntClearReader},
{PRM_CIRC_BUFFER, "PRM_CIRC_BUFFER", TYPE_FLAG, CHK, F(1), None, None, None, F(0), DriverBuffers, P, None, false, N, pm_get_circ_buffer},
{PRM_ACCUM_FLAG, "PRM_ACCUM_FLAG", TYPE_FLAG, RW, F(0), F(0), F(1), F(0), F(1), ReadsCapability<&CameraReads::accumulation>, P, Fn(FrameFunction<&CameraReads::accumulation, t_pl_lumbra_get_accum_mode>), false, N, pm_get_accum_flag},
{PRM_PAIRED_FLAG, "PRM_PAIRED_FLAG", TYPE_FLAG, RW, F(0), F(0), F(1), F(0), F(1), ReadsCapability<&CameraReads::pairedFrames>, P, Fn(FrameFunction<&CameraReads::pairedFrames, t_pl_lumbra_get_paired_mode>), false, N, pm_get_paired_flag},
{PRM_ACCUM_NUMBER, "PRM_ACCUM_NUMBER", TYPE_UNS32, RW, F(0), F(0), F(65535), F(0), F(1), ReadsCapability<&CameraReads::accumulation>, P, Fn(FrameFunction<&CameraReads::accumulation, t_pl_lumbra_get_accum_num>), false, N, pm_get_accum_number},
};
// clang-format on

const ParamRow& Row(u32 id) { return *FindParam(id); }

// What Prelude tells a reader to do next: return 0, return 1 because value is already written, or
// produce its own answer. Each reader must test for Continue before it writes anything.
enum class Step : u8 { Failed, Answered, Continue };

// The conventions every reader applies before its own answer: the attribute
// range, the output pointer, the reader's first step and the capability.
Step Prelude(const ParamRow& row, i16 hcam, i16 attribute, void* value) {
    // The cast folds the lower bound into the same test: -1 becomes 65535 and fails like any code
    // that is too large. Answer relies on this check, because it uses the attribute as an array
    // index.
    if (static_cast<u16>(attribute) > PA_AVAILABLE) {
        SetError(C2_ATTRIBUTE_INVALID);
        return Step::Failed;
    }
    // Comes before the row's first step, so that a bad pointer is refused without any traffic to
    // the camera.
    if (!Given(value)) return Step::Failed;
    if (row.first == First::CameraCheck && pl_cam_check(hcam) == 0) return Step::Failed;
    if (row.first == First::Reads && pv_cam_get_reads(hcam) == 0) return Step::Failed;
    // One test serves all attributes of these rows. Since PA_AVAILABLE is answered from the same
    // result, Answer never has to run the test a second time for it.
    if (row.gate == Gate::Capability) {
        u16 available = 0;
        if (row.available(hcam, available) == 0) return Step::Failed;
        if (attribute == PA_AVAILABLE) {
            // Copies exactly two bytes, so a caller asking for availability needs no more than a
            // 16-bit variable.
            std::memcpy(value, &available, sizeof available);
            return Step::Answered;
        }
        if (available == 0) {
            // An unavailable parameter of this kind reports the same code as an attribute out of
            // range. The Dispatcher gate in pm_get_param reports C2_NOT_AVAILABLE, so the two
            // gates can be told apart by their code.
            SetError(C2_ATTRIBUTE_INVALID);
            return Step::Failed;
        }
    }
    return Step::Continue;
}

rs_bool Evaluate(const ParamRow& row, const Bound& bound, i16 hcam, double& v) {
    // Replaces Cur by the row's current bound. For PRM_PREMASK a read of the minimum thus calls
    // pl_ccd_get_premask and yields the value in force, so minimum, maximum and default all equal
    // it.
    const Bound& b = bound.kind == K::Current ? row.current : bound;
    if (b.kind != K::Fn) {
        v = b.fixed;
        return 1;
    }
    if (b.fn(hcam, v) != 0) return 1;
    // Only rows with failedToGet set get this code. For the others nothing is added here, and
    // whatever error the getter left stands.
    if (row.failedToGet) SetError(C2_FAILED_TO_GET_VALUE);
    return 0;
}

// The table's answer to one attribute.
rs_bool Answer(const ParamRow& row, i16 hcam, i16 attribute, void* value) {
    // The type used for writing the value is the top byte of the id: 0x01020003 gives 1. PA_TYPE
    // reports row.type instead, so a new row must have the two in agreement or callers will size
    // their variable wrongly.
    const u16 valueType = static_cast<u16>(row.id >> 24);
    // All numbers pass through a double, which holds every 32-bit integer exactly, so even the
    // limit 4294967295 reaches WriteTyped without rounding.
    double v = 0;
    switch (attribute) {
        case PA_AVAILABLE: {
            // Starts at 1 so that a row without a test function counts as available for every
            // camera.
            u16 available = 1;
            if (row.available != nullptr && row.available(hcam, available) == 0) return 0;
            WriteTyped(TYPE_UNS16, available, value);
            return 1;
        }
        case PA_TYPE:
            WriteTyped(TYPE_UNS16, row.type, value);
            return 1;
        case PA_ACCESS:
            WriteTyped(TYPE_UNS16, row.access, value);
            return 1;
        case PA_COUNT:
            if (Evaluate(row, row.count, hcam, v) == 0) return 0;
            // The count is written as 32 bits whatever the parameter's own type is. A caller who
            // asks for the count of a 16-bit parameter must still pass a 32-bit variable.
            WriteTyped(TYPE_UNS32, v, value);
            return 1;
        default:
            break;
    }
    // Indexed by the attribute code: current sits at 0, minimum at 3, maximum at 4, default at 5
    // and increment at 6. Slots 1 and 2 are null and there is no slot above 6, so the switch must
    // have handled every other code. A new attribute needs a case there or a slot here.
    const Bound* bounds[] = {&row.current, nullptr,  nullptr,       &row.min,
                             &row.max,     &row.def, &row.increment};
    // Nothing is written when this fails, so the caller's variable keeps its old content.
    if (Evaluate(row, *bounds[attribute], hcam, v) == 0) return 0;
    WriteTyped(valueType, v, value);
    return 1;
}

// The id must be in kTable, because Row dereferences the result of FindParam without a test. The
// named readers pass constants that have a row.
rs_bool Plain(u32 id, i16 hcam, i16 attribute, void* value) {
    return ReadAttribute(Row(id), hcam, attribute, value);
}

// Copies a text and its terminator into the caller's buffer, zero-filled to
// width bytes when that is longer.
void PutText(const std::string& text, void* value, std::size_t width = 0) {
    // Counts the terminator. The caller's buffer must hold the larger of n and width, as the text
    // is never shortened to fit.
    const std::size_t n = text.size() + 1;
    std::memcpy(value, text.c_str(), n);
    // Clears the rest of a fixed-width buffer. With the text "AB" and width 17, n is 3 and the
    // remaining 14 bytes become zero, so no stale bytes stay behind the name.
    if (width > n) std::memset(static_cast<char*>(value) + n, 0, width - n);
}

// A text parameter: the count is the length + 1 of its current text; the
// limits and default are the current text or a fixed one.
using TextFn = rs_bool (*)(i16 hcam, std::string& text);
// Sorts the attributes into three groups: fixed texts, those that need the current text, and the
// rest, which the table answers. A null limits means that minimum, maximum and default are the
// current text, whereas increment must always be a valid string. A nonzero width both pads the
// text and leaves the count to the table row.
rs_bool ReadText(u32 id, i16 hcam, i16 attribute, void* value, TextFn current, const char* limits,
                 const char* increment, std::size_t width = 0) {
    const ParamRow& row = Row(id);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    const bool isLimit = attribute == PA_MIN || attribute == PA_MAX || attribute == PA_DEFAULT;
    // Fixed texts are settled before the current text is fetched, so these attributes make no call
    // for it and succeed even when it can't be read.
    if (attribute == PA_INCREMENT || (isLimit && limits != nullptr)) {
        PutText(attribute == PA_INCREMENT ? increment : limits, value);
        return 1;
    }
    // Without a fixed width the count is that of the current text.
    if (attribute == PA_CURRENT || isLimit || (attribute == PA_COUNT && width == 0)) {
        std::string text;
        // The text is fetched for the count too, since its length is only known from the text
        // itself. Count and current are separate fetches, so a caller sizing a buffer by the count
        // relies on the text staying the same between them.
        if (current(hcam, text) == 0) return 0;
        if (attribute == PA_COUNT)
            WriteTyped(TYPE_UNS32, static_cast<double>(text.size() + 1), value);
        else
            PutText(text, value, width);
        return 1;
    }
    // Left over are type, access and availability, and the count of a fixed-width text. All of
    // these are numbers, so the row's Cur and None bounds are not evaluated as values.
    return Answer(row, hcam, attribute, value);
}

rs_bool ChipNameText(i16 hcam, std::string& text) {
    // Room for 16 characters and a terminator, which matches the row's count of 17. The zero fill
    // ends a name for which the getter writes fewer than 17 bytes.
    char name[17] = {};
    if (pl_ccd_get_chip_name(hcam, name) == 0) return 0;
    text.assign(name);
    return 1;
}
template <rs_bool (*Getter)(i16, char*, u32*)>
rs_bool AlphaText(i16 hcam, std::string& text) {
    char buffer[kAlphaReplyBytes + 1] = {};
    u32 length = 0;
    if (Getter(hcam, buffer, &length) == 0) return 0;
    // The length comes from the getter and not from the first zero byte. A reply of 4 characters
    // gives a text of size 4, and ReadText reports a count of 5.
    text.assign(buffer, length);
    return 1;
}

// The access the port's direction attribute gives: whenFixed for 0 (a fixed
// direction), read-write for 1.
rs_bool AttributeAccess(i16 hcam, u16 whenFixed, u16& access) {
    u16 attribute = 0;
    // Uses RwsOf without a check of its own. Both callers test Known before they get here.
    if (pv_io_get_dir_attr(hcam, RwsOf(hcam).ioAddress, &attribute) == 0) {
        SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    // Only 0 and 1 have a meaning below. Any other attribute is refused with its own code, so it
    // can't be taken for read-write.
    if (attribute > 1) {
        SetError(C2_ACCESS_ATTR_INVALID);
        return 0;
    }
    access = attribute == 0 ? whenFixed : ACCESS_READ_WRITE;
    return 1;
}

// The access of a port's direction and state, by what the port allows.
rs_bool DirectionAccess(i16 hcam, u16& access) {
    if (!Known(hcam)) return 0;
    return AttributeAccess(hcam, ACCESS_READ_ONLY, access);
}

// Access to the state follows the selected port's present direction: 0 is read-only and 2 is
// read-write. For 1 the direction attribute decides, giving write-only for attribute 0 and
// read-write for attribute 1. The answer can therefore change after the port is reconfigured or
// another one is selected.
rs_bool StateAccess(i16 hcam, u16& access) {
    if (!Known(hcam)) return 0;
    u32 direction = 0;
    if (pv_io_get_direction(hcam, RwsOf(hcam).ioAddress, &direction) == 0) {
        SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    switch (direction) {
        case 0:
            access = ACCESS_READ_ONLY;
            return 1;
        case 2:
            access = ACCESS_READ_WRITE;
            return 1;
        case 1:
            // Only this direction needs the second query, so the other two make one port call and
            // can't fail on the attribute.
            return AttributeAccess(hcam, ACCESS_WRITE_ONLY, access);
        default:
            SetError(C2_IO_DIRECTION_INVALID);
            return 0;
    }
}

// Only PA_ACCESS differs from a plain reader. The access column of these rows is never reported,
// because the function passed in works it out for the selected port.
rs_bool PortAccessReader(u32 id, rs_bool (*access)(i16, u16&), i16 hcam, i16 attribute,
                         void* value) {
    const ParamRow& row = Row(id);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    if (attribute != PA_ACCESS) return Answer(row, hcam, attribute, value);
    u16 code = 0;
    // A failed lookup returns before anything is written, with the error set by the access
    // function where it sets one.
    if (access(hcam, code) == 0) return 0;
    WriteTyped(TYPE_UNS16, code, value);
    return 1;
}

// The number of gain indices the camera accepts, probed by setting each of
// 1 to 16 and reading it back; the gain and the ADC offset are set back.
rs_bool GainCount(i16 hcam, void* value) {
    i16 gain = 0, offset = 0;
    // Both settings are saved before the first gain is set. If either can't be read the function
    // stops here, with the camera unchanged and no count written.
    if (pl_spdtab_get_gain(hcam, &gain) == 0 || pl_ccd_get_adc_offset(hcam, &offset) == 0) return 0;
    u32 count = 0;
    for (i16 i = 1; i <= 16; ++i) {
        i16 back = 0;
        // An index counts only if it is accepted and read back unchanged. A camera that takes 1 to
        // 3 and answers 3 to a request for 5 gives 3, since 5 doesn't match. The result is a
        // number of matches and not the highest index: accepting 1, 2 and 4 also gives 3.
        if (pl_spdtab_set_gain(hcam, i) != 0 && pl_spdtab_get_gain(hcam, &back) != 0 && back == i)
            ++count;
    }
    // Setting a gain can change the offset.
    const rs_bool ok =
        pl_spdtab_set_gain(hcam, gain) != 0 && pl_ccd_set_adc_offset(hcam, offset) != 0;
    // The count is written even if setting back failed, but the return value is then 0. The offset
    // is set back only once the gain has been, as the second call is skipped after a failed first.
    WriteTyped(TYPE_UNS32, count, value);
    return ok;
}

}  // namespace

// Searches from the top and returns the first match, so an id should appear in one row only. The
// pointer refers to the constant table and stays valid for the whole run. An unknown id gives
// null, which callers taking outside ids must test.
const ParamRow* FindParam(u32 id) {
    for (const ParamRow& row : kTable)
        if (row.id == id) return &row;
    return nullptr;
}

// The whole path of a plain reader: shared checks, then the table's answer. A special reader
// repeats the Prelude step itself so that it can put its own cases between the two.
rs_bool ReadAttribute(const ParamRow& row, i16 hcam, i16 attribute, void* value) {
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    return Answer(row, hcam, attribute, value);
}

}  // namespace orva::emlib::params

using namespace orva::emlib::params;

rs_bool pl_get_param(i16 hcam, u32 param_id, i16 attribute, void* value) {
    // The handle is checked before IsPlugin is asked, so the choice between the two kinds of
    // camera is made only for a camera that passed the check.
    if (pl_cam_check(hcam) == 0) return 0;
    if (!Given(value)) return 0;
    // Plug-in cameras are described by their controller.
    if (IsPlugin(hcam)) return pi_get_param(hcam, param_id, attribute, value);
    return pm_get_param(hcam, param_id, attribute, value);
}

rs_bool pm_get_param(i16 hcam, u32 param_id, i16 attribute, void* value) {
    // Checked here as well, because this function can be called directly, and the branch for
    // unknown ids writes to value before any reader has checked it.
    if (!Given(value)) return 0;
    const ParamRow* row = FindParam(param_id);
    if (row == nullptr) {
        // Asking whether an unknown parameter exists is a valid question with the answer 0, so
        // callers can probe ids without causing an error. Every other attribute of such an id
        // fails.
        if (attribute == PA_AVAILABLE) {
            WriteTyped(TYPE_UNS16, 0, value);
            return 1;
        }
        SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    // PA_AVAILABLE is left out because it must be answerable with 0 for a camera that lacks the
    // parameter. For other attributes this test comes before the reader's range check, so a bad
    // attribute on an unavailable parameter reports C2_NOT_AVAILABLE.
    if (row->gate == Gate::Dispatcher && attribute != PA_AVAILABLE) {
        u16 available = 0;
        // Goes through the row's own reader, so its first step and checks apply to the test too.
        // The 16-bit variable fits because availability is written as TYPE_UNS16.
        if (row->reader(hcam, PA_AVAILABLE, &available) == 0) return 0;
        if (available == 0) {
            SetError(C2_NOT_AVAILABLE);
            return 0;
        }
    }
    // Readers may return any nonzero value for success, as some pass on a driver result. Callers
    // get exactly 0 or 1.
    return row->reader(hcam, attribute, value) != 0 ? 1 : 0;
}

// --- the plain readers ----------------------------------------------------------------------
#define PLAIN_READER(name, id) \
    rs_bool name(i16 hcam, i16 attribute, void* value) { return Plain(id, hcam, attribute, value); }
// These readers can also be called by name. The Dispatcher gate sits in pm_get_param, so a direct
// call of a reader such as pm_get_io_addr answers without the availability test.
PLAIN_READER(pm_get_dd_info_length, PRM_DD_INFO_LENGTH)
PLAIN_READER(pm_get_dd_version, PRM_DD_VERSION)
PLAIN_READER(pm_get_dd_retries, PRM_DD_RETRIES)
PLAIN_READER(pm_get_dd_timeout, PRM_DD_TIMEOUT)
PLAIN_READER(pm_get_premask, PRM_PREMASK)
PLAIN_READER(pm_get_postmask, PRM_POSTMASK)
PLAIN_READER(pm_get_prescan, PRM_PRESCAN)
PLAIN_READER(pm_get_postscan, PRM_POSTSCAN)
PLAIN_READER(pm_get_par_size, PRM_PAR_SIZE)
PLAIN_READER(pm_get_ser_size, PRM_SER_SIZE)
PLAIN_READER(pm_get_pix_ser_size, PRM_PIX_SER_SIZE)
PLAIN_READER(pm_get_pix_par_size, PRM_PIX_PAR_SIZE)
PLAIN_READER(pm_get_clear_cycles, PRM_CLEAR_CYCLES)
PLAIN_READER(pm_get_adc_offset, PRM_ADC_OFFSET)
PLAIN_READER(pm_get_cooling_mode, PRM_COOLING_MODE)
PLAIN_READER(pm_get_mpp_capable, PRM_MPP_CAPABLE)
PLAIN_READER(pm_get_readout_port, PRM_READOUT_PORT)
PLAIN_READER(pm_get_pix_par_dist, PRM_PIX_PAR_DIST)
PLAIN_READER(pm_get_pix_ser_dist, PRM_PIX_SER_DIST)
PLAIN_READER(pm_get_preamp_delay, PRM_PREAMP_DELAY)
PLAIN_READER(pm_get_preflash, PRM_PREFLASH)
PLAIN_READER(pm_get_color_mode, PRM_COLOR_MODE)
PLAIN_READER(pm_get_fwell_capacity, PRM_FWELL_CAPACITY)
PLAIN_READER(pm_get_preamp_off_control, PRM_PREAMP_OFF_CONTROL)
PLAIN_READER(pm_get_serial_num, PRM_SERIAL_NUM)
PLAIN_READER(pm_get_frame_capable, PRM_FRAME_CAPABLE)
PLAIN_READER(pv_get_bit_depth, PRM_BIT_DEPTH)
PLAIN_READER(pv_get_spdtab_index, PRM_SPDTAB_INDEX)
PLAIN_READER(pv_get_pix_time, PRM_PIX_TIME)
PLAIN_READER(pm_get_shtr_close_delay, PRM_SHTR_CLOSE_DELAY)
PLAIN_READER(pm_get_shtr_open_delay, PRM_SHTR_OPEN_DELAY)
PLAIN_READER(pv_get_shtr_open_mode, PRM_SHTR_OPEN_MODE)
PLAIN_READER(pm_get_shtr_status, PRM_SHTR_STATUS)
PLAIN_READER(pv_get_clear_mode, PRM_CLEAR_MODE)
PLAIN_READER(pv_get_pmode, PRM_PMODE)
PLAIN_READER(pm_get_temp, PRM_TEMP)
PLAIN_READER(pm_get_temp_setpoint, PRM_TEMP_SETPOINT)
PLAIN_READER(pm_get_io_addr, PRM_IO_ADDR)
PLAIN_READER(pm_get_io_type, PRM_IO_TYPE)
PLAIN_READER(pm_get_io_bitdepth, PRM_IO_BITDEPTH)
PLAIN_READER(pm_get_cam_fw_version, PRM_CAM_FW_VERSION)
PLAIN_READER(pm_get_pci_fw_version, PRM_PCI_FW_VERSION)
PLAIN_READER(pv_get_exposure_mode, PRM_EXPOSURE_MODE)
PLAIN_READER(pm_get_gain_mult_factor, PRM_GAIN_MULT_FACTOR)
PLAIN_READER(pm_get_accum_capable, PRM_ACCUM_CAPABLE)
PLAIN_READER(pm_get_flash_dwnld_capable, PRM_FLASH_DWNLD_CAPABLE)
PLAIN_READER(pm_get_gain_mult_enable, PRM_GAIN_MULT_ENABLE)
PLAIN_READER(pm_get_exp_time, PRM_EXP_TIME)
PLAIN_READER(pm_get_exp_res, PRM_EXP_RES)
PLAIN_READER(pm_get_exp_min_time, PRM_EXP_MIN_TIME)
PLAIN_READER(pm_get_exp_res_index, PRM_EXP_RES_INDEX)
PLAIN_READER(pv_get_irq_mask, PRM_IRQ_MASK)
PLAIN_READER(pv_get_int_counts, PRM_INT_COUNTS)
PLAIN_READER(pm_get_accum_flag, PRM_ACCUM_FLAG)
PLAIN_READER(pm_get_paired_flag, PRM_PAIRED_FLAG)
PLAIN_READER(pm_get_accum_number, PRM_ACCUM_NUMBER)
#undef PLAIN_READER

// --- the special readers ---------------------------------------------------------------------

rs_bool pm_get_dd_info(i16 hcam, i16 attribute, void* value) {
    const ParamRow& row = Row(PRM_DD_INFO);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    // The increment is a fixed text and needs no driver call. It has to be caught here, as Answer
    // would write the row's None as a number.
    if (attribute == PA_INCREMENT) {
        PutText("", value);
        return 1;
    }
    if (attribute != PA_CURRENT && attribute != PA_MIN && attribute != PA_MAX &&
        attribute != PA_DEFAULT)
        return Answer(row, hcam, attribute, value);
    // The driver's text of its announced length, into the caller's buffer
    // of the count (that length + 1).
    i16 length = 0;
    // The length is asked for again on every read, even if the caller has just read the count. The
    // two agree only as long as the driver's text doesn't change in between.
    if (pl_dd_get_info_length(hcam, &length) == 0) return 0;
    return pl_dd_get_info(hcam, length, static_cast<char*>(value));
}

rs_bool pv_get_chip_name(i16 hcam, i16 attribute, void* value) {
    static constexpr char kBlanks[] = "                ";  // 16 blanks
    // The width of 17 leaves the count to the table's fixed 17 and pads a shorter name with zeros,
    // so the whole buffer is defined. The 16 blanks and their terminator also fill exactly 17
    // bytes, so limits and increment need the same buffer.
    return ReadText(PRM_CHIP_NAME, hcam, attribute, value, ChipNameText, kBlanks, kBlanks, 17);
}

rs_bool pm_get_head_ser_num_alpha(i16 hcam, i16 attribute, void* value) {
    // No width is passed, so the count is taken from the serial text itself and the row's None
    // count is never used.
    return ReadText(PRM_HEAD_SER_NUM_ALPHA, hcam, attribute, value,
                    AlphaText<pv_ccd_get_head_ser_num_alpha>, "", "");
}

rs_bool pm_get_cam_fw_version_alpha(i16 hcam, i16 attribute, void* value) {
    // Works like the head serial number, including a count that fetches the text. Both rows carry
    // the Dispatcher gate, so pm_get_param tests the capability before it gets here.
    return ReadText(PRM_CAM_FW_VERSION_ALPHA, hcam, attribute, value,
                    AlphaText<pv_cam_get_head_fw_version_alpha>, "", "");
}

rs_bool pm_get_summing_well(i16 hcam, i16 attribute, void* value) {
    const ParamRow& row = Row(PRM_SUMMING_WELL);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    // Its count is a 16-bit value.
    if (attribute == PA_COUNT) {
        // Answer would write 32 bits here. A caller with a 32-bit variable should clear it first,
        // because its other two bytes are left as they were.
        WriteTyped(TYPE_UNS16, 1, value);
        return 1;
    }
    return Answer(row, hcam, attribute, value);
}

rs_bool pm_get_ccs_status(i16 hcam, i16 attribute, void* value) {
    const ParamRow& row = Row(PRM_CCS_STATUS);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    // Only the current value is special. The other attributes follow the table, whose limits for
    // this row are fixed.
    if (attribute != PA_CURRENT) return Answer(row, hcam, attribute, value);
    i16 status = 0;
    const rs_bool ok = pl_ccs_get_status(hcam, &status);
    if (ok == 0) {
        // The status is cleared and still written below, so after a failure the caller finds 0 in
        // value and not old content. Answer leaves value untouched in that case. A 0 is thus a
        // real status only if the return value is nonzero.
        status = 0;
        SetError(C2_FAILED_TO_GET_VALUE);
    }
    WriteTyped(TYPE_INT16, status, value);
    return ok;
}

rs_bool pv_get_gain_index(i16 hcam, i16 attribute, void* value) {
    const ParamRow& row = Row(PRM_GAIN_INDEX);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    // Asking for this count sets gains on the camera and is therefore not a pure read. Every other
    // attribute leaves the settings alone, and the maximum comes from the speed table without
    // probing.
    if (attribute == PA_COUNT) return GainCount(hcam, value);
    return Answer(row, hcam, attribute, value);
}

rs_bool pm_get_io_direction(i16 hcam, i16 attribute, void* value) {
    // The access follows the selected port's direction attribute alone: 0 gives read-only and 1
    // gives read-write.
    return PortAccessReader(PRM_IO_DIRECTION, DirectionAccess, hcam, attribute, value);
}

rs_bool pm_get_io_state(i16 hcam, i16 attribute, void* value) {
    // The access also depends on the present direction. Minimum, maximum and current are table
    // lookups on the same selected port.
    return PortAccessReader(PRM_IO_STATE, StateAccess, hcam, attribute, value);
}

rs_bool pm_get_circ_buffer(i16 hcam, i16 attribute, void* value) {
    const ParamRow& row = Row(PRM_CIRC_BUFFER);
    const Step step = Prelude(row, hcam, attribute, value);
    if (step != Step::Continue) return step == Step::Answered ? 1 : 0;
    switch (attribute) {
        case PA_CURRENT:
        case PA_MIN:
        case PA_MAX:
        case PA_DEFAULT:
            // The parameter only says whether the feature is there, so its values are refused. The
            // row's None bounds would otherwise be written as a valid-looking 0. Count, type,
            // access, increment and availability still come from the table.
            SetError(C2_NOT_AVAILABLE);
            return 0;
        default:
            return Answer(row, hcam, attribute, value);
    }
}

rs_bool pv_get_int_clear(i16 attribute, void* value) {
    // No camera is involved, so -1 stands in for the handle. This works because the row has no
    // first step, no availability test and only fixed bounds, so nothing uses the handle. Giving
    // the row a check or a getter would pass -1 on to it.
    return ReadAttribute(Row(PRM_INT_CLEAR), -1, attribute, value);
}

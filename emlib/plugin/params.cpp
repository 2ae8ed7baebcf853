// Parameters of the cameras the controller-manager plug-in serves: the
// library's own answers and writes for some ids, everything else read and
// written through the camera's controller as it describes the parameter.
#include <cmath>
#include <cstring>

#include "emlib/params/params_internal.h"
#include "emlib/plugin/plugin_internal.h"

namespace orva::emlib::plugin {
namespace {

using params::Given;
using params::WriteTyped;

// Controller parameter numbers that differ from the id's low 16 bits.
constexpr u32 kNumberIoPort = 91;
constexpr u32 kNumberDriverVersion = 191;
constexpr u32 kNumberCooling = 214;
constexpr u32 kNumberTimingMode = 217;
constexpr u32 kNumberClocking = 224;
// Ids with a type field of 0: their writes are typed by the controller's
// description.
constexpr u32 kIdGainEnable = 0x013D;
constexpr u32 kIdGainFactor = 0x013F;
// 0x005B is 91, the same number as kNumberIoPort, so the state that pi_local_set writes through
// this id reaches the parameter whose description IoAnswer reads.
constexpr u32 kIdIoPort = 0x005B;
constexpr u32 kIdContSetup = 0x00A6;
// The controller's value of the gain-enable parameter that means "on".
constexpr i32 kGainEnabled = 2;
// Off is 1 here, not 0. pi_local_set turns a caller's 0 into 1 and a nonzero value into 2, and
// pi_get_local turns 2 back into 1 and other readings into 0.
constexpr i32 kGainDisabled = 1;

// Controller write statuses.
constexpr i32 kAccepted = 1;
constexpr i32 kInvalid = 2;
constexpr i32 kUnavailable = 3;

constexpr u16 kClearModeSwitch = 4, kClearModeSwitchOnly = 3, kClearModeNone = 2;

// An id holds the controller's parameter number in its low 16 bits and the type in its top 8, so
// 0x013D gives number 317 and type 0. Neither helper looks at bits 16 to 23.
u32 Number(u32 id) { return id & 0xFFFF; }
u32 TypeOf(u32 id) { return id >> 24; }
void* ControllerOf(i16 hcam) { return core::Entry(hcam).controller; }

// The range test relies on the attribute codes from PA_CURRENT to PA_AVAILABLE being contiguous.
// On failure it sets the error code itself, so callers just return 0.
bool AttributeValid(i16 attribute) {
    if (attribute >= PA_CURRENT && attribute <= PA_AVAILABLE) return true;
    core::SetError(C2_ATTRIBUTE_INVALID);
    return false;
}

// A fixed answer of the library: the values of each attribute.
struct Answer {
    double current = 0, min = 0, max = 0, def = 0, increment = 0;
    u32 count = 1;
    u16 access = ACCESS_READ_ONLY;
    u16 type = TYPE_UNS16;
    u16 incrementType = 0;  // the increment's type when it differs from type
    // The type the values are written with when it differs from type: the
    // caller's buffer has the width of the id's type, whatever type the
    // controller describes.
    u16 valueType = 0;
};

// The type of the caller's value for an id: the id's type field when it
// names a number, else 0 (the described type is taken).
u16 CallerType(u32 id) {
    const auto type = static_cast<u16>(id >> 24);
    return params::TypeWidth(type) != 0 ? type : 0;
}

// Stores one attribute of an answer in the caller's buffer. The width depends on the attribute:
// the count takes 32 bits, the type, access and availability take 16, and the values take
// valueType, or type when valueType is 0. PA_TYPE still reports type, so a caller can be told the
// controller's type while its values arrive in the width of the id.
rs_bool Put(const Answer& a, i16 attribute, void* value) {
    auto put16 = [value](u32 v) { WriteTyped(TYPE_UNS16, v, value); };
    const u16 valueType = a.valueType != 0 ? a.valueType : a.type;
    switch (attribute) {
        case PA_CURRENT:
            pi_convert_double_data(value, a.current, valueType);
            break;
        case PA_MIN:
            pi_convert_double_data(value, a.min, valueType);
            break;
        case PA_MAX:
            pi_convert_double_data(value, a.max, valueType);
            break;
        case PA_DEFAULT:
            pi_convert_double_data(value, a.def, valueType);
            break;
        case PA_INCREMENT:
            // The increment can be narrower than the other values: the readout port is enumerated,
            // so its current value fills four bytes, but its increment is written as two and
            // leaves the rest of the buffer as it was.
            pi_convert_double_data(value, a.increment,
                                   a.incrementType != 0 ? a.incrementType : valueType);
            break;
        case PA_COUNT:
            WriteTyped(TYPE_UNS32, a.count, value);
            break;
        case PA_TYPE:
            put16(a.type);
            break;
        case PA_ACCESS:
            put16(a.access);
            break;
        case PA_AVAILABLE:
            put16(1);
            break;
        default:
            core::SetError(C2_ATTRIBUTE_INVALID);
            return 0;
    }
    return 1;
}

// The answer of a controller's description.
Answer Described(const ControllerParamInfo& info) {
    Answer a;
    a.current = info.current;
    a.min = info.min;
    a.max = info.max;
    a.def = info.def;
    a.increment = info.increment;
    a.count = info.count;
    a.access = static_cast<u16>(info.access);
    a.type = static_cast<u16>(info.type);
    return a;
}

// Builds an answer whose current, minimum, maximum and default are the same number, for values
// that cannot vary. The count stays 1, and the caller overrides what differs.
Answer All(double v, u16 type, u16 access, double increment = 0) {
    Answer a;
    a.current = a.min = a.max = a.def = v;
    a.type = type;
    a.access = access;
    a.increment = increment;
    return a;
}

// The I/O readers: the controller must describe the I/O port parameter.
rs_bool IoAnswer(i16 hcam, i16 attribute, void* value, Answer (*make)(const ControllerParamInfo&)) {
    if (!core::KnownCamera(hcam) || !Given(value) || !AttributeValid(attribute)) return 0;
    // Describe also gives 0 for a null controller, so a camera without one fails here. Most makers
    // ignore the description, which then serves just as proof that the port exists;
    // pi_get_io_state copies values from it.
    ControllerParamInfo info{};
    if (Describe(ControllerOf(hcam), kNumberIoPort, &info) == 0) return 0;
    return Put(make(info), attribute, value);
}

// A read through pi_get_param into a zeroed scratch value, so that a
// controller describing a wider type than the caller's buffer writes no
// further than the scratch.
struct Scratch {
    alignas(8) unsigned char bytes[8] = {};
    u16 U16() const {
        u16 v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

// Reads an id's current value when it is available: absent counts as 0.
// False when the availability read fails (or the current read, if strict).
bool CurrentIfAvailable(i16 hcam, u32 id, bool strict, u16& out) {
    // Clearing the result first makes an absent parameter and a failed read both leave 0, which
    // ClearMode depends on when it ignores the return value.
    out = 0;
    Scratch available;
    if (pi_get_param(hcam, id, PA_AVAILABLE, available.bytes) == 0) return false;
    if (available.U16() == 0) return true;
    Scratch current;
    if (pi_get_param(hcam, id, PA_CURRENT, current.bytes) == 0) return !strict;
    out = current.U16();
    return true;
}

// The clear mode is not a single controller parameter: its current value is derived from two
// others, while the remaining attributes are constants and are answered without asking the
// controller.
rs_bool ClearMode(i16 hcam, i16 attribute, void* value) {
    if (pl_cam_check(hcam) == 0 || !Given(value) || !AttributeValid(attribute)) return 0;
    Answer a;
    a.count = 6;
    a.max = 5;
    a.def = kClearModeNone;
    a.increment = 1;
    a.type = TYPE_ENUMERATED;
    if (attribute != PA_CURRENT) return Put(a, attribute, value);
    u16 flag = 0;
    // A failed read of the flag is ignored and counts as 0, which leads to mode 2. The clear
    // cycles below are read strictly: if they are available but cannot be read, the whole call
    // fails.
    CurrentIfAvailable(hcam, PRM_POST_SEQ_CLEAR, false, flag);
    u16 cycles = 0;
    if (!CurrentIfAvailable(hcam, PRM_CLEAR_CYCLES, true, cycles)) {
        core::SetError(C2_FAILED_TO_GET_VALUE);
        return 0;
    }
    // With the flag set, 3 cycles give mode 4 and 0 cycles give mode 3. With the flag clear the
    // mode is 2, whatever the cycle count.
    a.current = cycles > 0 && flag != 0 ? kClearModeSwitch
                : flag != 0             ? kClearModeSwitchOnly
                                        : kClearModeNone;
    return Put(a, attribute, value);
}

// The controller's current value when it does not describe the parameter:
// read by the type in the id.
rs_bool CurrentByRead(void* controller, u32 id, void* value) {
    const u32 type = TypeOf(id);
    switch (type) {
        case TYPE_INT16:
        case TYPE_INT32:
        case TYPE_UNS8:
        case TYPE_UNS16:
        case TYPE_UNS32:
        case TYPE_ENUMERATED:
        case TYPE_INT8: {
            u32 read = 0;
            // Just status 1 counts as a successful read here. Other statuses, and the 0 that
            // CallEntry gives for a missing entry, end in C2_NOT_AVAILABLE below.
            if (GetInteger(controller, Number(id), &read) == 1) {
                const std::size_t width = type == TYPE_UNS8 || type == TYPE_INT8     ? 1
                                          : type == TYPE_INT16 || type == TYPE_UNS16 ? 2
                                                                                     : 4;
                // The controller fills 32 bits, but the caller's buffer is only as wide as the
                // id's type, so copying all four bytes would overrun an 8-bit or 16-bit value. The
                // low bytes come first on a little-endian machine, so a read of 0x0102 into a
                // 16-bit value stays 0x0102.
                std::memcpy(value, &read, width);
                return 1;
            }
            break;
        }
        case TYPE_FLOAT64: {
            double read = 0;
            if (GetDouble(controller, Number(id), &read) == 1) {
                std::memcpy(value, &read, sizeof read);
                return 1;
            }
            break;
        }
        default:
            break;
    }
    core::SetError(C2_NOT_AVAILABLE);
    return 0;
}

// Maps a controller write status to the function's result.
rs_bool WriteResult(i32 status) {
    if (status == kAccepted) return 1;
    if (status == kInvalid) {
        core::SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    if (status == 0 || status == kUnavailable || status < 0) {
        core::SetError(C2_NOT_AVAILABLE);
        return 0;
    }
    // A status above 3 is passed on unchanged. pi_set_param takes only 1 as success, so after such
    // a result it goes on to the write by the controller's description.
    return static_cast<rs_bool>(status);
}

// Copies the bytes instead of dereferencing a cast pointer, so the value needs no particular
// alignment and no aliasing rule is broken. The buffer must hold at least sizeof(T) bytes.
template <typename T>
T Read(const void* value) {
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// The numeric value of a typed value; false for a type without one.
bool ReadNumber(u32 type, const void* value, double& number) {
    // A double represents all the 8-, 16- and 32-bit integers listed here exactly, so passing
    // through number loses nothing before the value is converted to the controller's type.
    switch (type) {
        case TYPE_INT16:
            number = Read<i16>(value);
            return true;
        case TYPE_INT8:
            number = Read<std::int8_t>(value);
            return true;
        case TYPE_UNS8:
            number = Read<u8>(value);
            return true;
        case TYPE_UNS16:
        case TYPE_FLAG:
            number = Read<u16>(value);
            return true;
        case TYPE_INT32:
        case TYPE_ENUMERATED:
            number = Read<i32>(value);
            return true;
        case TYPE_UNS32:
            number = Read<u32>(value);
            return true;
        case TYPE_FLOAT64:
            number = Read<double>(value);
            return true;
        default:
            return false;
    }
}

// Writes a value of the given type through the controller's integer or
// double write; false in done when the type has no write.
i32 TypedWrite(void* controller, u32 number, u32 type, const void* value, bool& done) {
    done = true;
    switch (type) {
        case TYPE_INT16:
            return SetInteger(controller, number, Read<i16>(value));
        case TYPE_INT8:
            return SetInteger(controller, number, Read<std::int8_t>(value));
        case TYPE_UNS8:
            return SetInteger(controller, number, Read<u8>(value));
        case TYPE_UNS16:
        case TYPE_FLAG:
            return SetInteger(controller, number, Read<u16>(value));
        case TYPE_INT32:
        case TYPE_UNS32:
        case TYPE_ENUMERATED:
            // Unsigned 32-bit values are read as signed too, and SetInteger then widens them with
            // their sign: 0xFFFFFFFF reaches the controller's entry as -1. The low 32 bits are the
            // same either way.
            return SetInteger(controller, number, Read<i32>(value));
        case TYPE_FLOAT64:
            return SetDouble(controller, number, Read<double>(value));
        default:
            done = false;
            return 0;
    }
}

// A write through pi_set_param of a value of the library's own, from a
// zeroed scratch (the controller's description may be wider).
rs_bool SetScratch(i16 hcam, u32 id, i32 v) {
    // The value fills the first four bytes and the other four stay zero, so TypedWrite can read up
    // to eight bytes for a wide described type without leaving the scratch.
    Scratch scratch;
    std::memcpy(scratch.bytes, &v, sizeof v);
    return pi_set_param(hcam, id, scratch.bytes);
}

// Splits the mode into a clocking kind and a value for number 224: mode 0 gives 1 and 1, mode 1
// gives 2 and 1, mode 2 gives 1 and 2, mode 3 gives 2 and 2. Mode 8 gives kind 4 and leaves number
// 224 alone. Modes 2 and 3 are refused unless the controller describes number 224 with a nonzero
// current value.
rs_bool SetParallelMode(i16 hcam, u32 mode) {
    void* controller = ControllerOf(hcam);
    ControllerParamInfo info{};
    const bool switchable =
        Describe(controller, kNumberClocking, &info) != 0 && info.current != 0.0;
    i32 kind = 0;
    i32 clocking = 0;  // what number 224 gets, 0 for nothing
    if (mode == 1 || (mode == 3 && switchable)) {
        kind = 2;
        clocking = mode == 1 ? 1 : 2;
    } else if (mode == 8) {
        kind = 4;
    } else if (mode == 0 || (mode == 2 && switchable)) {
        kind = 1;
        clocking = mode == 0 ? 1 : 2;
    } else {
        core::SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    SetClockingKind(controller, kind);
    core::RwsOf(hcam).parallelMode = static_cast<i16>(mode);
    // Modes 0 and 1 are accepted without a switchable controller as well, so the test is repeated
    // here to keep number 224 from being written where it is missing or reads 0.
    if (switchable && clocking != 0) SetInteger(controller, kNumberClocking, clocking);
    return 1;
}

// The caller's buffer is both input and output: after a successful write the value is read back
// and replaces the one passed in, so the caller and continuousState see what the controller
// reports. The read goes through a scratch because only two bytes of value may be touched.
rs_bool SetContinuousSetup(i16 hcam, void* value) {
    const rs_bool set = SetScratch(hcam, kIdContSetup, Read<i16>(value));
    if (set != 0) {
        Scratch back;
        if (pl_get_param(hcam, PRM_CONT_SETUP, PA_CURRENT, back.bytes) != 0)
            std::memcpy(value, back.bytes, sizeof(i16));
    }
    core::Entry(hcam).continuousState = static_cast<u16>(Read<i16>(value));
    return set;
}

// The plug-in read of pi_get_param, with the values written as callerType
// (0: as the controller describes them).
rs_bool GetParamAs(i16 hcam, u32 param_id, i16 attribute, void* value, u16 callerType) {
    if (!core::KnownCamera(hcam) || !Given(value)) return 0;
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) {
        core::SetError(C2_BAD_CONTROLLER);
        return 0;
    }
    // A 0 from the local answers means either that the id is not handled there or that the answer
    // failed. In both cases the controller is asked next, so a local failure need not be the final
    // result.
    if (pi_get_local(hcam, param_id, attribute, value) != 0) return 1;
    if (!AttributeValid(attribute)) return 0;
    ControllerParamInfo info{};
    const i32 described = Describe(controller, Number(param_id), &info);
    // Availability is answered before the test for a missing description, so asking about an
    // absent parameter succeeds with the value 0 instead of failing with C2_NOT_AVAILABLE.
    if (attribute == PA_AVAILABLE) {
        WriteTyped(TYPE_UNS16, static_cast<u16>(described), value);
        return 1;
    }
    if (described == 0) {
        // A parameter without a description may still be readable, so the current value gets one
        // more try by the type in the id. The other attributes come from the description alone and
        // fail.
        if (attribute == PA_CURRENT) return CurrentByRead(controller, param_id, value);
        core::SetError(C2_NOT_AVAILABLE);
        return 0;
    }
    Answer a = Described(info);
    // Without this, a controller describing a double for a 16-bit id would make Put write eight
    // bytes into a two-byte buffer. With 0 the described type decides the width.
    a.valueType = callerType;
    return Put(a, attribute, value);
}

}  // namespace
}  // namespace orva::emlib::plugin

using namespace orva::emlib;
using namespace orva::emlib::plugin;

// Truncates toward zero, then keeps the low bits that fit the type. Signed and unsigned types of
// one width share a case because their bits are the same: 65535.7 becomes 65535 and is stored as
// 0xFFFF, while 65536 wraps to 0 in 16 bits. A type not listed writes nothing and reports nothing.
void pi_convert_double_data(void* value, double x, u32 type) {
    if (value == nullptr) return;
    const std::int64_t t = Truncated(x);
    switch (type) {
        case TYPE_INT16:
        case TYPE_UNS16:
        case TYPE_FLAG: {
            const auto v = static_cast<i16>(t);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        case TYPE_INT32:
        case TYPE_UNS32:
        case TYPE_ENUMERATED: {
            const auto v = static_cast<i32>(t);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        case TYPE_UNS8:
        case TYPE_INT8: {
            const auto v = static_cast<std::int8_t>(t);
            std::memcpy(value, &v, sizeof v);
            break;
        }
        case TYPE_FLOAT64:
            std::memcpy(value, &x, sizeof x);
            break;
        default:
            break;
    }
}

rs_bool pi_get_param(i16 hcam, u32 param_id, i16 attribute, void* value) {
    return GetParamAs(hcam, param_id, attribute, value, CallerType(param_id));
}

rs_bool pi_get_exp_res_index(i16 hcam, i16 attribute, void* value) {
    if (!core::KnownCamera(hcam) || !Given(value) || !AttributeValid(attribute)) return 0;
    Answer a;
    a.current = core::RwsOf(hcam).expResIndex;
    a.count = 2;
    a.max = 2;
    a.access = ACCESS_READ_WRITE;
    return Put(a, attribute, value);
}

rs_bool pi_get_io_addr(i16 hcam, i16 attribute, void* value) {
    return IoAnswer(hcam, attribute, value, [](const ControllerParamInfo&) {
        return All(1, TYPE_UNS16, ACCESS_READ_WRITE, 1);
    });
}

rs_bool pi_get_io_type(i16 hcam, i16 attribute, void* value) {
    return IoAnswer(hcam, attribute, value, [](const ControllerParamInfo&) {
        return All(0, TYPE_ENUMERATED, ACCESS_READ_ONLY);
    });
}

rs_bool pi_get_io_direction(i16 hcam, i16 attribute, void* value) {
    return IoAnswer(hcam, attribute, value, [](const ControllerParamInfo&) {
        return All(2, TYPE_ENUMERATED, ACCESS_READ_ONLY);
    });
}

// The described current, minimum and maximum are handed out as doubles whatever type the
// controller gives, so the caller needs eight bytes for them. The default and the increment stay
// 0.
rs_bool pi_get_io_state(i16 hcam, i16 attribute, void* value) {
    return IoAnswer(hcam, attribute, value, [](const ControllerParamInfo& info) {
        Answer a;
        a.current = info.current;
        a.min = info.min;
        a.max = info.max;
        a.access = ACCESS_READ_WRITE;
        a.type = TYPE_FLOAT64;
        return a;
    });
}

rs_bool pi_get_io_bitdepth(i16 hcam, i16 attribute, void* value) {
    return IoAnswer(hcam, attribute, value, [](const ControllerParamInfo&) {
        return All(8, TYPE_UNS16, ACCESS_READ_ONLY);
    });
}

rs_bool pi_get_circ_buffer(i16 hcam, i16 attribute, void* value) {
    if (!core::KnownCamera(hcam) || !Given(value) || !AttributeValid(attribute)) return 0;
    if (ControllerOf(hcam) == nullptr) return 0;
    return Put(All(1, TYPE_FLAG, ACCESS_CHECK_ONLY), attribute, value);
}

// Answers the ids the library handles itself and returns 0 for the rest, which sends GetParamAs on
// to the controller. Some answers, such as the clear mode, call back into pi_get_param for other
// ids, so a new case must not end up reading its own id that way.
rs_bool pi_get_local(i16 hcam, u32 param_id, i16 attribute, void* value) {
    if (!core::KnownCamera(hcam) || !Given(value)) return 0;
    switch (param_id) {
        case PRM_BIT_DEPTH:
            return pv_get_bit_depth(hcam, attribute, value);
        case PRM_SPDTAB_INDEX:
            return pv_get_spdtab_index(hcam, attribute, value);
        case PRM_PIX_TIME:
            return pv_get_pix_time(hcam, attribute, value);
        case PRM_SHTR_OPEN_MODE:
            return pv_get_shtr_open_mode(hcam, attribute, value);
        case PRM_PMODE:
            return pv_get_pmode(hcam, attribute, value);
        case PRM_EXPOSURE_MODE:
            return pv_get_exposure_mode(hcam, attribute, value);
        case PRM_INT_COUNTS:
            return pv_get_int_counts(hcam, attribute, value);
        case PRM_IRQ_MASK:
            return pv_get_irq_mask(hcam, attribute, value);
        case PRM_INT_CLEAR:
            return pv_get_int_clear(attribute, value);
        case PRM_CHIP_NAME:
            return pv_get_chip_name(hcam, attribute, value);
        case PRM_PIX_SER_SIZE:
        case PRM_PIX_PAR_SIZE:
        case PRM_PIX_PAR_DIST:
        case PRM_PIX_SER_DIST:
            return pm_get_param(hcam, param_id, attribute, value);
        case PRM_FRAME_CAPABLE:
            return pm_get_frame_capable(hcam, attribute, value);
        case PRM_EXP_RES_INDEX:
            return pi_get_exp_res_index(hcam, attribute, value);
        case PRM_IO_ADDR:
            return pi_get_io_addr(hcam, attribute, value);
        case PRM_IO_TYPE:
            return pi_get_io_type(hcam, attribute, value);
        case PRM_IO_DIRECTION:
            return pi_get_io_direction(hcam, attribute, value);
        case PRM_IO_STATE:
            return pi_get_io_state(hcam, attribute, value);
        case PRM_IO_BITDEPTH:
            return pi_get_io_bitdepth(hcam, attribute, value);
        case PRM_CIRC_BUFFER:
            return pi_get_circ_buffer(hcam, attribute, value);
        case PRM_CLEAR_MODE:
            return ClearMode(hcam, attribute, value);
        case PRM_GAIN_MULT_FACTOR:
            // The read is redirected to another id, but the caller's type comes from the original
            // param_id, because that is the id the caller sized its buffer for.
            return GetParamAs(hcam, kIdGainFactor, attribute, value, CallerType(param_id));
        default:
            break;
    }
    // This switch sorts out unhandled ids before the attribute is checked, so they leave without
    // an error code and GetParamAs does its own check. An id added to the switch below must be
    // listed here too, or it is never reached.
    switch (param_id) {
        case PRM_DD_VERSION:
        case PRM_EXP_TIME:
        case PRM_EXP_RES:
        case PRM_COOLING_MODE:
        case PRM_GAIN_MULT_ENABLE:
        case PRM_READOUT_PORT:
            break;
        default:
            return 0;  // the controller is asked
    }
    if (!AttributeValid(attribute)) return 0;
    void* controller = ControllerOf(hcam);
    switch (param_id) {
        case PRM_DD_VERSION: {
            if (controller == nullptr) return 0;
            u32 version = 0;
            // The status is not looked at: if the read leaves version untouched, the answer is 0.
            // Only the low 16 bits are reported.
            GetInteger(controller, kNumberDriverVersion, &version);
            return Put(All(version & 0xFFFF, TYPE_UNS16, ACCESS_READ_ONLY), attribute, value);
        }
        case PRM_EXP_TIME: {
            Answer a;
            a.count = 0;
            a.max = 65535;
            a.increment = 1;
            a.access = ACCESS_READ_WRITE;
            // The time is fetched only when the current value is wanted, so the limits and the
            // access can be read even when pl_exp_get_time_seq would fail.
            if (attribute == PA_CURRENT) {
                u16 time = 0;
                if (pl_exp_get_time_seq(hcam, &time) == 0) {
                    core::SetError(C2_FAILED_TO_GET_VALUE);
                    return 0;
                }
                a.current = time;
            }
            return Put(a, attribute, value);
        }
        case PRM_EXP_RES: {
            Answer a;
            a.current = core::RwsOf(hcam).expResIndex;
            a.count = 3;
            a.max = 2;
            a.increment = 1;
            a.type = TYPE_ENUMERATED;
            return Put(a, attribute, value);
        }
        case PRM_COOLING_MODE: {
            ControllerParamInfo info{};
            if (Describe(controller, kNumberCooling, &info) == 0) return 0;
            // The mode is 1 only when the controller's value is exactly 1, otherwise 0, and
            // minimum, maximum and default repeat it. The fraction of the increment is dropped,
            // and the count is the controller's own.
            Answer a = All(info.current == 1.0 ? 1 : 0, static_cast<u16>(info.type),
                           ACCESS_READ_ONLY, static_cast<double>(Truncated(info.increment)));
            a.count = info.count;
            a.valueType = CallerType(param_id);
            return Put(a, attribute, value);
        }
        case PRM_READOUT_PORT: {
            i16 port = 0, total = 0;
            if (pi_spdtab_get_port(hcam, &port) == 0 || pi_spdtab_get_port_total(hcam, &total) == 0)
                return 0;
            Answer a;
            a.current = a.def = port;
            a.count = static_cast<u32>(total);
            a.max = total;
            a.increment = 1;
            a.incrementType = TYPE_UNS16;
            // The port can be chosen only when there is more than one, so a camera with a single
            // port reports it as read-only.
            a.access = total > 1 ? ACCESS_READ_WRITE : ACCESS_READ_ONLY;
            a.type = TYPE_ENUMERATED;
            return Put(a, attribute, value);
        }
        case PRM_GAIN_MULT_ENABLE: {
            if (attribute != PA_CURRENT && attribute != PA_DEFAULT)
                return GetParamAs(hcam, kIdGainEnable, attribute, value, CallerType(param_id));
            Scratch read;
            // The controller's 1 or 2 goes to a scratch first, as it has to be mapped before the
            // caller sees it. Forcing TYPE_UNS16 makes the two bytes read by U16 valid whatever
            // type the controller describes.
            if (GetParamAs(hcam, kIdGainEnable, attribute, read.bytes, TYPE_UNS16) == 0) return 0;
            WriteTyped(TYPE_UNS16, read.U16() == kGainEnabled ? 1 : 0, value);
            return 1;
        }
        default:
            return 0;
    }
}

// Sets handled to 1 for ids with a write of their own, even if that write fails, and to 0 for the
// others. pi_set_param_2 needs this to tell a failed local write from an id it must write by type
// itself.
rs_bool pi_local_set(i16 hcam, u32 param_id, void* value, i16* handled) {
    if (!core::KnownCamera(hcam) || !Given(value) || !Given(handled)) return 0;
    *handled = 1;
    void* controller = ControllerOf(hcam);
    switch (param_id) {
        case PRM_PMODE:
            return SetParallelMode(hcam, Read<u32>(value));
        case PRM_GAIN_MULT_ENABLE:
            return SetScratch(hcam, kIdGainEnable,
                              Read<u16>(value) != 0 ? kGainEnabled : kGainDisabled);
        case PRM_GAIN_MULT_FACTOR:
            return SetScratch(hcam, kIdGainFactor, Read<u16>(value));
        case PRM_SHTR_OPEN_MODE:
            return pl_shtr_set_open_mode(hcam, Read<i16>(value));
        case PRM_TIMING_MODE:
            // The plug-in timing list is not rebuilt here yet: the write's
            // status alone gives the result.
            return SetInteger(controller, kNumberTimingMode, Read<i32>(value)) != 0 ? 1 : 0;
        case PRM_READOUT_PORT: {
            const u32 port = Read<u32>(value);
            // Callers count ports from 1 and the controller from 0, so port 3 is written as 2.
            // Refusing 0 also keeps the unsigned subtraction from wrapping around.
            if (port < 1 || port > 3) return 0;
            return static_cast<rs_bool>(SetInteger(controller, kNumberReadoutPort, port - 1));
        }
        case PRM_EXP_RES_INDEX: {
            const u16 index = Read<u16>(value);
            // An index above 2 leaves the stored one unchanged, and the call still returns 1.
            if (index <= 2) core::RwsOf(hcam).expResIndex = index;
            return 1;
        }
        case PRM_IO_STATE: {
            // The state arrives as a double, as pi_get_io_state reports it, and is cut toward
            // zero: 3.9 is written as 3.
            const auto state = static_cast<i32>(Truncated(Read<double>(value)));
            u16 available = 0;
            if (pl_get_param(hcam, PRM_IO_STATE, PA_AVAILABLE, &available) == 0) return 0;
            return SetScratch(hcam, kIdIoPort, state);
        }
        case PRM_CONT_SETUP:
            return SetContinuousSetup(hcam, value);
        case PRM_SPDTAB_INDEX:
            return pl_spdtab_set_num(hcam, Read<i16>(value));
        case PRM_EXP_TIME:
            return pl_exp_set_time_seq(hcam, Read<u16>(value));
        default:
            *handled = 0;
            return 0;
    }
}

// The first of the two ways to write: local handlers, then a direct write in the type the id
// names. An id whose type has no write ends as status 0, which WriteResult turns into
// C2_NOT_AVAILABLE, and pi_set_param then tries the controller's description.
rs_bool pi_set_param_2(i16 hcam, u32 param_id, void* value) {
    if (!core::KnownCamera(hcam) || !Given(value)) return 0;
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) {
        core::SetError(C2_BAD_CONTROLLER);
        return 0;
    }
    i16 handled = 0;
    const rs_bool local = pi_local_set(hcam, param_id, value, &handled);
    if (handled != 0) return local;
    bool written = false;
    const i32 status = TypedWrite(controller, Number(param_id), TypeOf(param_id), value, written);
    return WriteResult(written ? status : 0);
}

rs_bool pi_set_param(i16 hcam, u32 param_id, void* value) {
    if (!core::KnownCamera(hcam) || !Given(value)) return 0;
    // A result other than 1 is not final: the value is tried again below in the type the
    // controller describes. Ids with a type field of 0, such as kIdGainEnable, depend on this
    // second attempt, since the first cannot tell how to write them.
    if (pi_set_param_2(hcam, param_id, value) == 1) {
        // The gain index written is the selected speed's gain from now on.
        if (param_id == PRM_GAIN_INDEX) {
            PluginSpeedTable& table = SpeedTableOf(hcam);
            if (table.selected >= 0 && table.selected < kMaxPluginSpeeds)
                table.entries[table.selected].gain = Read<u16>(value);
        }
        return 1;
    }
    void* controller = ControllerOf(hcam);
    if (controller == nullptr) {
        core::SetError(C2_BAD_CONTROLLER);
        return 0;
    }
    ControllerParamInfo info{};
    if (Describe(controller, Number(param_id), &info) == 0) {
        core::SetError(C2_NOT_AVAILABLE);
        return 0;
    }
    if (info.access != ACCESS_READ_WRITE) {
        core::SetError(C2_GAIN_MULT_ENABLE_FIXED);
        return 0;
    }
    // The caller's buffer has the width of the id's type: a value of a
    // known type is converted to the described type rather than read past
    // that width.
    Scratch converted;
    const void* source = value;
    double number = 0;
    // If the id says 16-bit unsigned and the controller describes a double, a value of 5 becomes
    // 5.0 in the scratch and goes out through SetDouble. When the id names no numeric type, source
    // stays the caller's buffer, which must then be wide enough for the described type; SetScratch
    // provides eight bytes for that.
    if (ReadNumber(TypeOf(param_id), value, number)) {
        pi_convert_double_data(converted.bytes, number, info.type);
        source = converted.bytes;
    }
    bool written = false;
    const i32 status = TypedWrite(controller, Number(param_id), info.type, source, written);
    if (!written) {
        core::SetError(C2_PARAMETER_INVALID);
        return 0;
    }
    return WriteResult(status);
}

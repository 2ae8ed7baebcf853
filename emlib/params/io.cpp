// General-purpose I/O ports of native cameras: a port's description and
// state by its 16-bit address. Plug-in cameras have none of them.
#include "emlib/params/params_internal.h"

using namespace orva::emlib::params;

namespace {

// A 1- or 2-byte read of the port at address: 26 op a 28 00 n.
template <typename T>
rs_bool ReadPort(i16 hcam, u8 op, u16 address, u16 bytes, T* out) {
    if (!Given(out)) return 0;
    u8 reply[2] = {};
    // bytes may be 1 or 2 only, since Exchange copies that many into the two-byte reply. A bit
    // depth read at address 0x0102 sends 26 42 01 02 28 00 01.
    if (Exchange(hcam, {0x26, op, Hi(address), Lo(address)}, bytes, reply) == 0) return 0;
    *out = static_cast<T>(bytes == 1 ? reply[0] : Be16(reply));
    return 1;
}

// The port's type and one of its state values: 26 46 a op a 28 00 04.
rs_bool ReadTypeAndState(i16 hcam, u8 op, u16 address, u8* reply) {
    // Two queries share one exchange, each with its own copy of the address, so type and value
    // arrive together: two bytes of type, then two of value. That is the layout DecodePortState
    // expects, and reply must hold four bytes.
    return Exchange(hcam, {0x26, 0x46, Hi(address), Lo(address), op, Hi(address), Lo(address)}, 4,
                    reply);
}

// The type in the reply decides the scale. Bytes 00 01 13 88 are type 1 with 5000 thousandths,
// giving 5.0; type 0 gives the value unscaled. With an unknown type the caller's state is not
// written.
rs_bool ReadLimit(i16 hcam, u8 op, u16 address, f64* state) {
    if (!Given(state)) return 0;
    u8 reply[4] = {};
    if (ReadTypeAndState(hcam, op, address, reply) == 0) return 0;
    double value = 0.0;
    if (!DecodePortState(reply, value)) {
        SetError(C2_IO_TYPE_INVALID);
        return 0;
    }
    *state = value;
    return 1;
}

// The camera check, then the native function; plug-in cameras: 2016.
template <typename F>
rs_bool Route(i16 hcam, F native) {
    // The check comes first so that an invalid handle is never used to ask for the camera's kind.
    // The callbacks below capture by reference, which holds because native runs before Route
    // returns.
    if (pl_cam_check(hcam) == 0) return 0;
    if (IsPlugin(hcam)) return NoController(C2_NOT_AVAILABLE);
    return native();
}

}  // namespace

// A single reply byte is widened to 16 bits. Like the other pm_ port reads, this one does no
// camera check of its own; the pv_ functions add it through Route.
rs_bool pm_io_get_bitdepth(i16 hcam, u16 address, u16* depth) {
    return ReadPort(hcam, 0x42, address, 1, depth);
}
rs_bool pm_io_get_dir_attr(i16 hcam, u16 address, u16* attribute) {
    return ReadPort(hcam, 0x4B, address, 2, attribute);
}
// The camera answers in two bytes, which are widened to the 32-bit result.
rs_bool pm_io_get_direction(i16 hcam, u16 address, u32* direction) {
    return ReadPort(hcam, 0x45, address, 2, direction);
}
rs_bool pm_io_get_type(i16 hcam, u16 address, u32* type) {
    return ReadPort(hcam, 0x46, address, 2, type);
}
rs_bool pm_io_get_min_state(i16 hcam, u16 address, f64* state) {
    return ReadLimit(hcam, 0x43, address, state);
}
rs_bool pm_io_get_max_state(i16 hcam, u16 address, f64* state) {
    return ReadLimit(hcam, 0x44, address, state);
}

rs_bool pm_io_get_current_state(i16 hcam, u16 address, f64* state) {
    if (!Given(state)) return 0;
    u16 access = 0;
    // Asked before any port command is sent: a state that cannot be read, such as a write-only
    // one, ends with C2_NOT_INPUT and no exchange.
    if (pl_get_param(hcam, PRM_IO_STATE, PA_ACCESS, &access) == 0) return 0;
    if (access != ACCESS_READ_ONLY && access != ACCESS_READ_WRITE) {
        SetError(C2_NOT_INPUT);
        return 0;
    }
    // Decoded here instead of by DecodePortState, which would also accept type 1.
    u8 reply[4] = {};
    if (ReadTypeAndState(hcam, 0x47, address, reply) == 0) return 0;
    // Only a TTL port's state is read back.
    if (Be16(reply) != 0) {
        SetError(C2_IO_TYPE_INVALID);
        return 0;
    }
    *state = Be16(reply + 2);
    return 1;
}

// Sends nothing to the camera. The caller receives a pointer to the library's own script control
// data, not a copy.
rs_bool pm_io_get_headers(i16 hcam, void** block) {
    if (!orva::emlib::core::KnownCamera(hcam) || !Given(block)) return 0;
    *block = RwsOf(hcam).scriptControl;
    return 1;
}

// The pv_ functions take the same arguments as their pm_ counterparts and return their result
// unchanged once Route has admitted the camera.
rs_bool pv_io_get_bitdepth(i16 hcam, u16 address, u16* depth) {
    return Route(hcam, [&] { return pm_io_get_bitdepth(hcam, address, depth); });
}
rs_bool pv_io_get_dir_attr(i16 hcam, u16 address, u16* attribute) {
    return Route(hcam, [&] { return pm_io_get_dir_attr(hcam, address, attribute); });
}
rs_bool pv_io_get_direction(i16 hcam, u16 address, u32* direction) {
    return Route(hcam, [&] { return pm_io_get_direction(hcam, address, direction); });
}
rs_bool pv_io_get_type(i16 hcam, u16 address, u32* type) {
    return Route(hcam, [&] { return pm_io_get_type(hcam, address, type); });
}
rs_bool pv_io_get_min_state(i16 hcam, u16 address, f64* state) {
    return Route(hcam, [&] { return pm_io_get_min_state(hcam, address, state); });
}
rs_bool pv_io_get_max_state(i16 hcam, u16 address, f64* state) {
    return Route(hcam, [&] { return pm_io_get_max_state(hcam, address, state); });
}
rs_bool pv_io_get_current_state(i16 hcam, u16 address, f64* state) {
    return Route(hcam, [&] { return pm_io_get_current_state(hcam, address, state); });
}
// A plug-in camera is refused before block is touched, so the caller's pointer keeps its earlier
// value.
rs_bool pv_io_get_headers(i16 hcam, void** block) {
    return Route(hcam, [&] { return pm_io_get_headers(hcam, block); });
}

// Image-format helpers (always the FireWire child) and the Bayer conversion
// (the child that filled the input frame).
#include "childdriver/orva_api.h"
#include "mgmt/routing.h"

using namespace orva::mgmt;

// The second argument is the answer to fall back on, typed like the return value, because uint8_t
// leaves no room for an error code.
ORVA_EXPORT uint8_t Orva_is16bit(Orva_ImageFormat format) {
    return RouteFireWire<decltype(Orva_is16bit)>(__func__, uint8_t{0}, format);
}

ORVA_EXPORT uint8_t Orva_is3Color(Orva_ImageFormat format) {
    return RouteFireWire<decltype(Orva_is3Color)>(__func__, uint8_t{0}, format);
}

ORVA_EXPORT uint8_t Orva_isBayer(Orva_ImageFormat format) {
    return RouteFireWire<decltype(Orva_isBayer)>(__func__, uint8_t{0}, format);
}

ORVA_EXPORT uint8_t Orva_isColor(Orva_ImageFormat format) {
    return RouteFireWire<decltype(Orva_isColor)>(__func__, uint8_t{0}, format);
}

ORVA_EXPORT uint8_t Orva_isMonochrome(Orva_ImageFormat format) {
    return RouteFireWire<decltype(Orva_isMonochrome)>(__func__, uint8_t{0}, format);
}

// A result of 0 can also mean that the child gave no answer, since this signature cannot report an
// error.
ORVA_EXPORT uint32_t Orva_CalcImageSize(Orva_ImageFormat format, uint32_t width, uint32_t height) {
    return RouteFireWire<decltype(Orva_CalcImageSize)>(__func__, uint32_t{0}, format, width,
                                                       height);
}

// Goes to the FireWire child whatever driverIndex the input frame carries, unlike Orva_BayerToRgb.
ORVA_EXPORT Orva_Err Orva_BayerZoomVert(uint32_t factor, Orva_Frame* in, Orva_Frame* out) {
    return RouteFireWire<decltype(Orva_BayerZoomVert)>(__func__, Orva_Err{cverrDriverNotLoaded},
                                                       factor, in, out);
}

// A missing input frame goes to the FireWire child, which refuses it.
ORVA_EXPORT Orva_Err Orva_BayerToRgb(uint32_t algorithm, Orva_Frame* in, Orva_Frame* out) {
    // There is no handle to route by, so the driverIndex in the input frame picks the child. The
    // out frame plays no part in the choice, even if another child filled it earlier.
    const uint32_t child = ChildOfFrameIndex(in ? in->driverIndex : 0);
    auto* fn = Children().LookupAs<decltype(Orva_BayerToRgb)>(child, __func__);
    return fn ? fn(algorithm, in, out) : Orva_Err{cverrSuccess};
}

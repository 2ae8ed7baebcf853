// Exports of the API that this driver does not serve: they answer 1 once the
// driver is loaded and look at no argument.
#include "childdriver/api/api_checks.h"

using namespace CV;

namespace {

Orva_Err NotServed(const char* function) {
    ApiTrace trace(function);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    return trace.End(cverrNotSupported);
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_SetFrameBuffers(uint32_t, uint32_t, uint32_t) {
    return NotServed(__func__);
}

ORVA_EXPORT Orva_Err Orva_GrabFrameNow(uint32_t, uint32_t) { return NotServed(__func__); }

ORVA_EXPORT Orva_Err Orva_GrabRawNow(uint32_t, uint32_t) { return NotServed(__func__); }

ORVA_EXPORT Orva_Err Orva_ProcessRaw(uint32_t, uint32_t) { return NotServed(__func__); }

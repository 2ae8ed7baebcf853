// The factory register access of the maker's factory tools.
#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"

using namespace CV;

ORVA_EXPORT Orva_Err _Orva_factory_reserved0(Orva_Handle handle, uint32_t type, uint32_t* data,
                                             uint32_t count, uint32_t checkWord) {
    ApiTrace trace(__func__);
    // Raw register access needs the camera this process has open, like every
    // other camera call.
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera)) return trace.End(e);

    // Refusals and failed transfers alike answer 1.
    CorvantaFWCamera* fw = FwCameraOf(camera);
    if (fw == nullptr || fw->SetReserved0(type, data, count, checkWord) != kCamSuccess) {
        return trace.End(cverrNotSupported);
    }
    return trace.End(cverrSuccess);
}

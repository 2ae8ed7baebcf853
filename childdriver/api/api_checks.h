// The checks every API call makes before it does any work, the trace of the
// call, and the translation of camera statuses into API result codes.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/camera/cv_camera.h"
#include "childdriver/log/cv_log.h"
#include "childdriver/orva_api.h"

namespace CV {

// The three key widths of the parameter calls.
enum class KeyFlavour { Param32, ParamS32, Param64 };

// The info key an Orva_GetInfo start line names.
struct InfoKey {
    Orva_Info key;
};

// Traces one API call: the start line when constructed, the end line with the
// call's result through End(), which every return path goes through.
class ApiTrace {
public:
    explicit ApiTrace(const char* function) : function_(function) { CvLogTraceStart(function); }
    // A parameter call: the start line names the key.
    ApiTrace(const char* function, KeyFlavour flavour, std::uint32_t key);
    ApiTrace(const char* function, InfoKey info) : function_(function) {
        CvLogTraceStartInfo(function, info.key);
    }
    ApiTrace(const ApiTrace&) = delete;
    ApiTrace& operator=(const ApiTrace&) = delete;

    Orva_Err End(Orva_Err code) const {
        CvLogTraceEnd(function_, code);
        return code;
    }
    const char* Function() const { return function_; }

private:
    const char* function_;
};

// 0 and 15 give success, 7 and 24 a stream fault, 25 a camera fault, any
// other status a driver fault.
Orva_Err TranslateCameraStatus(CameraStatus status);

// Each check answers 0 when it passes, else the call's result code.
Orva_Err CheckLoaded();                                        // 8
Orva_Err CheckOpen(const CvCamera& camera);                    // 9
Orva_Err CheckExclusive(const char* function, const CvCamera& camera);  // logs, 9

// The common head of the camera calls: loaded; handle; the call's own
// argument check (argResult, 0 when it passes); open; exclusive. On success
// camera holds the handle's camera.
Orva_Err CheckCameraCall(const ApiTrace& trace, Orva_Handle handle,
                         std::shared_ptr<CvCamera>& camera, Orva_Err argResult = cverrSuccess);
// The same for a call that writes no start trace; function names it in the
// exclusive-access line.
Orva_Err CheckCameraCall(const char* function, Orva_Handle handle,
                         std::shared_ptr<CvCamera>& camera, Orva_Err argResult = cverrSuccess);

// True when the record is given and carries the validity marker.
bool HasMarker(const Orva_Settings* settings);

// The camera a settings record was filled from (its handle word); null when
// that handle is unknown or stale.
std::shared_ptr<CvCamera> CameraOfSettings(const Orva_Settings& settings);

}  // namespace CV

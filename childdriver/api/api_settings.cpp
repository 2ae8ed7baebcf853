// The settings calls: read, default, preflight, send and translate.
#include "childdriver/api/api_checks.h"
#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/settings_fill.h"
#include "childdriver/api/settings_preflight.h"
#include "childdriver/api/settings_send.h"

using namespace CV;

namespace {

// A null test alone: the read calls overwrite the record, so they accept one without a marker,
// which Orva_SendSettingsToCam refuses.
Orva_Err RecordGiven(const Orva_Settings* settings) {
    return settings ? cverrSuccess : cverrInvalidParameterValue;
}

}  // namespace

ORVA_EXPORT Orva_Err Orva_ReadSettingsFromCam(Orva_Handle handle, Orva_Settings* settings) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, RecordGiven(settings))) {
        return trace.End(e);
    }
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    if (!fw) return trace.End(cverrNotSupported);
    // May be null here: the record is still filled and returned, and just the driver's own copy is
    // skipped.
    Orva_RefCon* refCon = RefConOf(*camera);
    FillSettingsFromCamera(*fw, refCon, handle, *settings);
    if (refCon) {
        // The image-received handler reads the copy under the queue lock.
        orva::sys::CheckedLock queue(refCon->queueLock);
        // Orva_QueueFrame sizes its buffer check from this copy, and
        // PostProcessWithSettingsInForce takes its image format from it, so it has to follow what
        // the camera reports.
        refCon->lastSettings = *settings;
    }
    OrvaDebugOutputSettings(__func__, settings);
    return trace.End(cverrSuccess);
}

// Leaves lastSettings alone, because the defaults are handed to the caller and not applied to the
// camera.
ORVA_EXPORT Orva_Err Orva_ReadDefaultSettings(Orva_Handle handle, Orva_Settings* settings) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, RecordGiven(settings))) {
        return trace.End(e);
    }
    const CorvantaFWCamera* fw = FwCameraOf(camera);
    if (!fw) return trace.End(cverrNotSupported);
    FillDefaultSettings(*fw, handle, *settings);
    // The defaults switch post-processing off.
    if (Orva_RefCon* refCon = RefConOf(*camera)) refCon->doPostProcessing = false;
    OrvaDebugOutputSettings(__func__, settings);
    return trace.End(cverrSuccess);
}

ORVA_EXPORT Orva_Err Orva_PreflightSettings(Orva_Handle handle, Orva_Settings* settings) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    const std::shared_ptr<CvCamera> camera = CameraOf(handle);
    if (!camera) return trace.End(cverrHandleInvalid);
    // Tested after the handle, so a stale handle passed with a null record answers
    // cverrHandleInvalid.
    if (Orva_Err e = RecordGiven(settings)) return trace.End(e);
    if (Orva_Err e = CheckExclusive(__func__, *camera)) return trace.End(e);
    CorvantaFWCamera* fw = FwCameraOf(camera);
    if (!fw) return trace.End(cverrNotSupported);
    return trace.End(PreflightRecord(__func__, handle, *fw, *settings));
}

ORVA_EXPORT Orva_Err Orva_SendSettingsToCam(Orva_Handle handle, Orva_Settings* settings) {
    ApiTrace trace(__func__);
    std::shared_ptr<CvCamera> camera;
    const Orva_Err recordResult = HasMarker(settings) ? cverrSuccess : cverrBadSettingsStructure;
    if (Orva_Err e = CheckCameraCall(trace, handle, camera, recordResult)) return trace.End(e);
    CorvantaFWCamera* fw = FwCameraOf(camera);
    Orva_RefCon* refCon = RefConOf(*camera);
    if (!fw || !refCon) return trace.End(cverrNotSupported);
    // Held until the call returns, so no image is post-processed by PostProcessWithSettingsInForce
    // while the settings are half applied. The order is send lock, then queue lock, as in that
    // function; taking them the other way round could deadlock.
    orva::sys::CheckedLock send(refCon->sendLock);
    {
        // Held just to set the flag. ApplySettings runs with the queue lock free and settingsSent
        // true, so code that takes the queue lock can tell that a send is under way.
        orva::sys::CheckedLock queue(refCon->queueLock);
        refCon->settingsSent = true;
    }
    const Orva_Err result = ApplySettings(__func__, handle, *fw, *refCon, *settings);
    {
        // Reached on failure too, since the result is returned after this block; an early return
        // above it would leave settingsSent stuck at true.
        orva::sys::CheckedLock queue(refCon->queueLock);
        refCon->settingsSent = false;
    }
    return trace.End(result);
}

// Neither argument is looked at, so even handle 0 or a null record gets cverrNotSupported once the
// driver is loaded.
ORVA_EXPORT Orva_Err Orva_TranslateSettings(Orva_Handle, Orva_Settings*) {
    ApiTrace trace(__func__);
    if (Orva_Err e = CheckLoaded()) return trace.End(e);
    return trace.End(cverrNotSupported);
}

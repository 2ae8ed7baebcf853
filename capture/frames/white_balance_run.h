// What the white-balance dialog needs of a white-balance run: the snap job
// that the dialog hands to the camera session, and the seven notifications
// the run gives while it works (on the session's worker thread), in their
// slot order.
#pragma once

#include <memory>

#include "capture/session_base.h"

namespace orva::capture {

class CWhiteBalanceEvents {
public:
    virtual ~CWhiteBalanceEvents() = default;
    virtual void OnBegin() = 0;
    virtual void OnEnd(bool success) = 0;
    virtual void OnStatus(const char* text) = 0;
    virtual void OnAreaTooSmall() = 0;
    virtual void OnNoSelection() = 0;
    virtual void OnTooDark(bool redLow, bool greenLow, bool blueLow) = 0;
    virtual void OnFailed() = 0;
};

// The library's white-balance job, reporting to `events`.
std::unique_ptr<CAlgBase> MakeWhiteBalanceRun(CWhiteBalanceEvents& events);

}  // namespace orva::capture

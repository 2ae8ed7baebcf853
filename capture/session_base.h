// What the streaming engine and the snap jobs need of a camera session: the
// receiver of frames and errors, the runner of the pending snap job and the
// filler of frame headers.
#pragma once

#include <cstdint>

#include "capture/frame_header.h"
#include "childdriver/orva_api.h"

namespace orva::capture {

class CSessionBase {
public:
    virtual ~CSessionBase() = default;
    // A frame completed with code 0 or 26 (on the driver's streaming thread).
    virtual void OnFrame() = 0;
    // Runs the pending snap job (on the engine's worker thread, streaming
    // stopped); true when there was none or it succeeded.
    virtual bool RunPendingSnap() = 0;
    // Hands {kind, code} to the GUI thread after a short wait.
    virtual void ReportError(std::uint32_t kind, std::uint32_t code) = 0;
    // Fills a frame header from the camera's current settings.
    virtual bool FillFrameHeader(FrameHeader* header) = 0;
};

class CCameraSession;

// A snap job of the capture algorithms, run once on a session's worker thread.
class CAlgBase {
public:
    virtual ~CAlgBase() = default;
    // 0 on success; a non-zero result leaves the capture format as the job left it.
    virtual std::uint32_t Run(Orva_Handle handle, CCameraSession& session) = 0;
    virtual void Cancel() = 0;
};

}  // namespace orva::capture

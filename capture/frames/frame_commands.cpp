/*
 * Decides which frame commands are enabled and checked, and carries out the zoom and rotation
 * changes that frames share. A frame looks up a command's rule, gathers its facts and passes both
 * to EvaluateRule, which touches no window. The zoom functions only alter the parameters they are
 * given, so the caller reads them from the document and writes them back.
 */
#include "capture/frames/frame_commands.h"

#include "capture/camera_session.h"
#include "capture/display/display_pipeline.h"
#include "capture/display/image_doc.h"

namespace orva::capture {

// The result points into the constant table, so it stays valid and must not be freed.
const CommandRule* FindCommandRule(ui::UINT id) {
    for (const CommandRule& rule : kCommandRules) {
        if (rule.id == id) return &rule;
    }
    return nullptr;
}

CommandState EvaluateRule(const CommandRule& rule, bool single, const FrameFacts& facts) {
    CommandState state;
    switch (single ? rule.single : rule.multi) {
        case EnableRule::kNever:
            // Returns before the check rule is looked at: in the plug-in frame, Rotate stays
            // unchecked even for a rotated document.
            return state;
        case EnableRule::kAlways:
            state.enabled = true;
            break;
        case EnableRule::kSession:
            state.enabled = facts.session;
            break;
        case EnableRule::kDocument:
            state.enabled = facts.document;
            break;
        case EnableRule::kSessionAndSnapshotAllowed:
            state.enabled = facts.session && facts.snapshotAllowed;
            break;
    }
    bool on = false;
    switch (rule.check) {
        case CheckRule::kNone:
            break;
        case CheckRule::kSessionLive:
            on = facts.session && facts.live;
            break;
        case CheckRule::kCameraSheetOpen:
            on = facts.cameraSheet;
            break;
        case CheckRule::kDisplaySheetOpen:
            on = facts.displaySheet;
            break;
        case CheckRule::kDocumentRotated:
            on = facts.document && facts.rotated;
            break;
    }
    state.checked = on ? 1 : 0;
    return state;
}

void ZoomIn(const ZoomLadder& ladder, DisplayParams& params) {
    // The first match wins, so the steps must rise. With a step below 100 placed first, 25 would
    // skip 50.
    for (const ZoomUpStep& step : ladder.up) {
        if (params.reduce.percent < step.below) {
            params.reduce.percent = step.to;
            return;
        }
    }
    // Reached once no step applies. From 100, doubling gives 200 and then 400, where it stops.
    if (params.enlarge.percent < kMaxZoomIn) params.enlarge.percent *= 2;
}

void ZoomOut(const ZoomLadder& ladder, DisplayParams& params) {
    // Enlargement is undone before any reduction starts.
    if (params.enlarge.percent > 100) {
        params.enlarge.percent /= 2;
        return;
    }
    for (const ZoomDownStep& step : ladder.down) {
        // Needs an exact match; a percent that is not on the ladder stays as it is.
        if (params.reduce.percent == step.from) {
            params.reduce.percent = step.to;
            return;
        }
    }
}

void ToggleRotate180(CImageDoc& document, CCameraSession* session) {
    DisplayParams params;
    document.GetPipelineParams(&params);
    params.levels.rotate180 = params.levels.rotate180 != 0 ? 0 : 1;
    document.SetPipelineParams(&params);
    // ApplyOrientation reads this option when it sets up a document, so the rotation carries over.
    if (session != nullptr) session->Options().rotate180 = params.levels.rotate180 != 0;
}

}  // namespace orva::capture

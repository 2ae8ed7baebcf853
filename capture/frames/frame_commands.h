// The command ids of the capture application's frames, their update-UI rules
// and the zoom ladders of their Zoom In and Zoom Out commands, as data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "capture/frames/child_frames.h"  // kCmdSaveAs, kCmdFileClose
#include "platform/ui/types.h"

namespace orva::capture {

struct DisplayParams;
class CImageDoc;
class CCameraSession;

// The frame bundle (menu, toolbar, accelerators, icon, title) of both frames.
inline constexpr ui::UINT IDR_MAINFRAME = 128;

inline constexpr ui::UINT kCmdSnap = 32771;
inline constexpr ui::UINT kCmdOpen = 32772;
inline constexpr ui::UINT kCmdLivePreview = 32774;
inline constexpr ui::UINT kCmdDisplaySettings = 32776;
inline constexpr ui::UINT kCmdCameraSettings = 32777;
inline constexpr ui::UINT kCmdSelectCamera = 32778;
inline constexpr ui::UINT kCmdImageInfo = 32781;
inline constexpr ui::UINT kCmdZoomIn = 32782;
inline constexpr ui::UINT kCmdRotate180 = 32783;
inline constexpr ui::UINT kCmdZoomOut = 32785;
inline constexpr ui::UINT kCmdExit = 32787;
inline constexpr ui::UINT kCmdSumExposures = 32790;
inline constexpr ui::UINT kCmdWindowArrange = 57649;
inline constexpr ui::UINT kCmdWindowCascade = 57650;
inline constexpr ui::UINT kCmdWindowTile = 57651;
inline constexpr ui::UINT kCmdAbout = 57664;

// When a command is enabled.
enum class EnableRule : std::uint8_t {
    kNever,  // no handler in this frame
    kAlways,
    kSession,   // a current camera session exists
    kDocument,  // a current image document exists
    kSessionAndSnapshotAllowed,
};

// What its check mark shows.
enum class CheckRule : std::uint8_t {
    kNone,
    kSessionLive,
    kCameraSheetOpen,
    kDisplaySheetOpen,
    kDocumentRotated,
};

struct CommandRule {
    ui::UINT id;
    EnableRule multi;   // CFrameMulti
    EnableRule single;  // CFrameSingleLive
    CheckRule check;
};

inline constexpr std::array<CommandRule, 12> kCommandRules = {{
    {kCmdAbout, EnableRule::kAlways, EnableRule::kNever, CheckRule::kNone},
    {kCmdOpen, EnableRule::kAlways, EnableRule::kNever, CheckRule::kNone},
    {kCmdLivePreview, EnableRule::kSession, EnableRule::kSession, CheckRule::kSessionLive},
    {kCmdSnap, EnableRule::kSession, EnableRule::kSessionAndSnapshotAllowed, CheckRule::kNone},
    {kCmdCameraSettings, EnableRule::kSession, EnableRule::kSession, CheckRule::kCameraSheetOpen},
    {kCmdSelectCamera, EnableRule::kAlways, EnableRule::kNever, CheckRule::kNone},
    {kCmdDisplaySettings, EnableRule::kDocument, EnableRule::kDocument,
     CheckRule::kDisplaySheetOpen},
    {kCmdRotate180, EnableRule::kDocument, EnableRule::kNever, CheckRule::kDocumentRotated},
    {kCmdZoomIn, EnableRule::kDocument, EnableRule::kDocument, CheckRule::kNone},
    {kCmdZoomOut, EnableRule::kDocument, EnableRule::kDocument, CheckRule::kNone},
    {kCmdExit, EnableRule::kAlways, EnableRule::kNever, CheckRule::kNone},
    {kCmdSumExposures, EnableRule::kAlways, EnableRule::kNever, CheckRule::kNone},
}};

// What the rules look at, gathered by the frame when it updates.
struct FrameFacts {
    bool session = false;
    bool live = false;
    bool document = false;
    bool rotated = false;
    bool cameraSheet = false;
    bool displaySheet = false;
    bool snapshotAllowed = false;
};

struct CommandState {
    bool enabled = false;
    int checked = 0;
};

// The rule of command id, or null when the table has none.
const CommandRule* FindCommandRule(ui::UINT id);
// The state a rule gives for the main frame (single = false) or the plug-in frame.
CommandState EvaluateRule(const CommandRule& rule, bool single, const FrameFacts& facts);

// A zoom ladder: Zoom In raises a zoom-out percent below `below` to `to`
// (first match), and else doubles the zoom-in percent below kMaxZoomIn; Zoom
// Out halves a zoom-in percent above 100, and else steps the zoom-out percent
// `from` to `to` (other values stay).
struct ZoomUpStep {
    std::uint32_t below, to;
};
struct ZoomDownStep {
    std::uint32_t from, to;
};
struct ZoomLadder {
    std::span<const ZoomUpStep> up;
    std::span<const ZoomDownStep> down;
};
inline constexpr std::uint32_t kMaxZoomIn = 400;

void ZoomIn(const ZoomLadder& ladder, DisplayParams& params);
void ZoomOut(const ZoomLadder& ladder, DisplayParams& params);

// Turns the document's 180-degree rotation over and records the new state in
// the session's options (when there is a session), as the Rotate command and
// the display sheet's check box both do.
void ToggleRotate180(CImageDoc& document, CCameraSession* session);

}  // namespace orva::capture

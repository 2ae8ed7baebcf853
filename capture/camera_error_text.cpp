/*
 * Turns the kind and code of a camera error into the text for the user and shows it in a message
 * box. The kind decides first, and only camera errors go on to look at the code. A code then meets
 * the upgrade text, the table of known codes or the general text, in that order, so a camera code
 * without its own entry still yields a message that contains its number.
 */
#include "capture/camera_error_text.h"

#include <string_view>

#include "capture/camera_error.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

// The number goes between the two parts, so the table can stay constant data and the text is put
// together only when an error occurs.
struct CodeText {
    std::uint32_t code;
    std::string_view before;  // up to the code
    std::string_view after;
};

constexpr CodeText kCameraTexts[] = {
    {14, "Error Communicating with Camera (Error code ",
     ")\n\nPlease try one of the following:\n  1. Cycle the camera's Power.\n  2. Try a "
     "different PCI or PCMCIA Firewire card.\n  3. Disable your computer's Power Saving "
     "Features (Disable Power Management)."},
    {28, "Camera Unplugged or Not Present (Error code ",
     ")\n\nPlease ensure the following:\n  1. The camera's Power LED is on.\n  2. A Firewire "
     "cable is connected between Camera and Computer.\nOr Try one of the following:\n  1. Use "
     "a Power Supply.\n  2. Use a Powered Firewire Hub.\n  3. Set the Power switch to 1394 or "
     "Aux (if present)."},
    {30, "Insufficient Bandwidth Available for Camera (Error code ",
     ")\n\nTo free up more bandwidth or reduce the bandwidth required please do one or more of "
     "the following:\n  1. Unplug other Firewire Devices.\n  2. Reduce Preview and Capture Bit "
     "Depth.\n  3. Increase Horizontal Binning."},
};
constexpr std::string_view kOtherBefore =
    "An error occurred when talking to the camera.\n(Error code ";
constexpr std::string_view kOtherAfter =
    ")\n\nYou may have to shut down Tessmar, turn the camera off and on, then start Tessmar again.";
// Handled outside the table because its text includes the maker's web address from the profile.
constexpr std::uint32_t kUpgradeCode = 31;

}  // namespace

// The code is ignored unless the kind is 3: kind 4 gives the memory text whatever the code. Kind 3
// with code 14 gives "Error Communicating with Camera (Error code 14)" followed by the advice.
std::string CameraErrorText(std::uint32_t kind, std::uint32_t code) {
    if (kind == kErrKindMemory) return "Error: Out of memory.";
    if (kind != kErrKindCamera) return "An unknown error occurred.";
    const std::string number = std::to_string(code);
    if (code == kUpgradeCode)
        return "Software Upgrade Needed (Error code " + number +
               ")\n\nThe driver currently installed does not support the camera's hardware.\n"
               "Please visit " +
               std::string(profile::kMakerWebAddress) +
               " to obtain the latest software.\nIf this error persists after reinstalling the "
               "software please contact\nCorvanta technical support.";
    for (const CodeText& t : kCameraTexts)
        if (t.code == code) return std::string(t.before) + number + std::string(t.after);
    return std::string(kOtherBefore) + number + std::string(kOtherAfter);
}

void ShowCameraError(std::uint32_t kind, std::uint32_t code, ui::HWND owner) {
    ui::MessageBox(owner, CameraErrorText(kind, code), "Tessmar", ui::MB_OK);
}

}  // namespace orva::capture

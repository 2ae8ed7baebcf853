/*
 * Turns typed text into a temperature a spin control allows, and shows the camera's lock state as
 * a picture. LeadingInt first saturates the number to 32 bits, then TypedTemperature limits it to
 * the control's range and moves the control there. The indicator remembers the state it last
 * showed, so polling reloads the picture only when the lock changes.
 */
#include "capture/camctl/temperature.h"

#include <limits>

#include "capture/camctl/cam_controls.h"
#include "capture/capture_module.h"
#include "platform/ui/controls.h"

namespace orva::capture {

bool LeadingInt(const std::string& text, std::int64_t lower, std::int64_t upper,
                std::int64_t& value) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    bool negative = false;
    // Steps over the sign while testing it; a blank after the sign then fails the digit check, so
    // "- 5" is refused.
    if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    // Saturates once beyond both limits, so the digits never overflow.
    const std::int64_t cap = std::max(upper, -lower) + 1;
    std::int64_t n = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // With limits -30 and 20 the cap is 31: "-45" reads 4, then 31 instead of 45, and ends as
        // -31, which is raised to -30.
        n = std::min(cap, n * 10 + (text[at] - '0'));
    }
    n = negative ? -n : n;
    value = n < lower ? lower : (n > upper ? upper : n);
    return true;
}

std::int32_t TypedTemperature(ui::Window& owner, ui::UINT editId, ui::UINT spinId, bool& limited) {
    auto* spin = dynamic_cast<ui::UpDown*>(owner.GetDlgItem(spinId));
    int lower = 0, upper = 0;
    // Without the control the range stays 0 to 0, so the result is 0.
    if (spin != nullptr) spin->GetRange32(lower, upper);
    std::int64_t typed = 0;
    if (!LeadingInt(owner.GetDlgItemText(editId), std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max(), typed)) {
        typed = 0;
    }
    const std::int64_t used = typed > upper ? upper : (typed < lower ? lower : typed);
    limited = used != typed;
    if (spin != nullptr) spin->SetPos32(static_cast<int>(used));
    return static_cast<std::int32_t>(used);
}

CLockIndicator::CLockIndicator() : picture_(CaptureModule()) {}

void CLockIndicator::Show(bool locked) {
    picture_.ShowWindow(ui::SW_SHOW);
    picture_.UnLoad();
    if (picture_.Load(locked ? kGifLocked : kGifUnlocked)) picture_.Draw();
    // Recorded even if the picture fails to load, so Poll does not try again on each tick.
    locked_ = locked;
}

void CLockIndicator::Hide() {
    picture_.ShowWindow(ui::SW_HIDE);
    picture_.UnLoad();
    locked_ = false;
}

void CLockIndicator::Poll(CCameraSession& session) {
    std::uint32_t locked = 0;
    if (session.QueryInfo(cvinfRegulatedCoolingLock, &locked) != 0) return;
    if (locked != 0 && !locked_) {
        Show(true);
    } else if (locked == 0 && locked_) {
        Show(false);
    }
}

}  // namespace orva::capture

// What the Basic page and the regulated-cooling dialog share: the
// temperature-lock indicator and typed target temperatures.
#pragma once

#include <cstdint>
#include <string>

#include "capture/camera_session.h"
#include "platform/ui/picture_ex.h"

namespace orva::capture {

// The number at the start of a text (after blanks, with an optional sign),
// saturated to [lower, upper]; false when the text starts with no digit.
bool LeadingInt(const std::string& text, std::int64_t lower, std::int64_t upper,
                std::int64_t& value);

// The number typed into edit `editId` of `owner`, saturated to 32 bits and
// limited to the range of up-down control `spinId`, whose position it
// becomes; `limited` tells whether it had to be limited.
std::int32_t TypedTemperature(ui::Window& owner, ui::UINT editId, ui::UINT spinId, bool& limited);

// The animated lock indicator: unlocked (GIF 163), locked (GIF 165) or
// hidden; the poll asks the camera for its lock.
class CLockIndicator {
public:
    CLockIndicator();
    void Attach(ui::UINT id, ui::Window* parent) { picture_.SubclassDlgItem(id, parent); }
    void Show(bool locked);
    void Hide();
    // One timer tick: switches state when the camera's lock changed; a
    // failing query changes nothing.
    void Poll(CCameraSession& session);
    bool Locked() const { return locked_; }
    ui::CPictureEx& Picture() { return picture_; }

private:
    ui::CPictureEx picture_;
    bool locked_ = false;
};

}  // namespace orva::capture

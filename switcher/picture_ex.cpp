/*
 * Plays a GIF by a chain of single timer steps: Load reads the frames, Draw starts at frame 0, and
 * each timer message moves the index on and arms the timer with the new frame's delay. Draw needs
 * loaded frames and a window.
 */
#include "switcher/picture_ex.h"

#include <algorithm>

#include "platform/ui/constants.h"
#include "platform/ui/module.h"

namespace orva::switcher {

bool PictureEx::Load(ui::UINT id) {
    // The old picture goes first, so a failed load leaves the control empty and stopped.
    UnLoad();
    const std::vector<std::uint8_t>* data = ui::ProgramModule().FindResource(id, "GIF");
    if (data == nullptr) return false;
    frames_ = ReadGifFrames(*data);
    return frames_.has_value();
}

bool PictureEx::Draw() {
    if (!frames_ || GetHwnd() == 0) return false;
    playing_ = true;
    frame_ = 0;
    Invalidate();
    ArmTimer();
    return true;
}

void PictureEx::UnLoad() {
    if (playing_ && GetHwnd() != 0) KillTimer(kAnimationTimer);
    playing_ = false;
    frames_.reset();
    frame_ = 0;
}

void PictureEx::ArmTimer() {
    // A frame without a delay shows for the shortest step browsers use.
    const std::uint32_t delay = std::max<std::uint32_t>(frames_->delaysMillis[frame_], 20);
    SetTimer(kAnimationTimer, delay);
}

ui::LRESULT PictureEx::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == ui::WM_TIMER && wParam == kAnimationTimer && playing_ && frames_) {
        KillTimer(kAnimationTimer);
        // Wraps round after the last frame: with 3 frames, 2 is followed by 0.
        frame_ = (frame_ + 1) % frames_->delaysMillis.size();
        Invalidate(false);
        ArmTimer();
        return 0;
    }
    if (message == ui::WM_DESTROY) {
        if (playing_) KillTimer(kAnimationTimer);
        playing_ = false;
    }
    return ui::Static::WindowProc(message, wParam, lParam);
}

}  // namespace orva::switcher

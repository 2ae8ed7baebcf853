// The animated-picture control of the progress window: a static control that
// loads a GIF from the program's resources by number and type "GIF" and plays
// its frames with their delays.
//
// Headless, playing is the frame index moving on by each frame's delay, on the
// window's timers (the suite clock); a real-window backend draws the frame.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/controls.h"
#include "switcher/gif_frames.h"

namespace orva::switcher {

class PictureEx : public ui::Static {
public:
    // Loads resource id of type "GIF" from the program's module; false when
    // there is none or it is no GIF.
    bool Load(ui::UINT id);
    // Starts playing the loaded frames.
    bool Draw();
    // Stops playing and frees the frames.
    void UnLoad();

    bool Loaded() const { return frames_.has_value(); }
    bool Playing() const { return playing_; }
    std::size_t Frame() const { return frame_; }
    std::size_t FrameCount() const { return frames_ ? frames_->delaysMillis.size() : 0; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    static constexpr ui::UINT kAnimationTimer = 1;
    void ArmTimer();

    std::optional<GifFrames> frames_;
    std::size_t frame_ = 0;
    bool playing_ = false;
};

}  // namespace orva::switcher

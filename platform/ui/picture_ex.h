// CPictureEx: a static control that plays an animated GIF. It loads resource N
// of type "GIF" from its module, plays the frames with their delays on a
// thread of its own (on the suite clock) and draws double-buffered: the
// player composes each frame off-screen and the paint copies it whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/module.h"

namespace orva::ui {

class ORVA_UI_API CPictureEx : public Static {
public:
    // Resources come from the resource module in force when Load runs,
    // unless a module is given.
    CPictureEx();
    explicit CPictureEx(const Module& module);
    // Stops the player thread.
    ~CPictureEx() override;

    // Loads resource `id` of `type` (unloading what was loaded); false when
    // there is none or it is no picture.
    bool Load(UINT id, const std::string& type = "GIF");
    // Loads a picture from memory.
    bool Load(std::span<const std::uint8_t> data);
    // Shows the first frame and starts the animation; false without a
    // loaded picture or window.
    bool Draw();
    // Stops the animation, keeping the picture.
    void Stop();
    // Stops the player and frees the picture.
    void UnLoad();

    bool IsLoaded() const;
    bool IsPlaying() const;
    std::size_t FrameCount() const;
    // The frame on show (0 before Draw).
    std::size_t CurrentFrame() const;
    Size GetPictureSize() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Player;
    void PaintFrame();

    const Module* module_ = nullptr;
    std::unique_ptr<Player> player_;
};

}  // namespace orva::ui

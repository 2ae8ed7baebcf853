// A trackbar on a logarithmic scale: its position is 1000 times the decimal
// logarithm of the value it stands for (0 stands for 0), so exposure times
// from microseconds to minutes share one track. It paints its own thumb.
//
// A slider is used either with the 64-bit operations or with the 32-bit ones.
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/surface.h"

namespace orva::capture {

class CLogSliderCtrl : public ui::Trackbar {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CLogSliderCtrl();

    // Stores the limits and sets the track to their positions (redrawn); page
    // and line size 21.
    void SetRange(std::uint64_t minimum, std::uint64_t maximum);
    // The same for 32-bit values; page and line size a twentieth of the track.
    void SetRange32(std::uint32_t minimum, std::uint32_t maximum);
    // Puts the thumb at the value's position (cut, not rounded).
    void SetValue(std::uint64_t value);
    void SetValue32(std::uint32_t value);
    // The value at the thumb, within the stored limits.
    std::uint64_t GetValue() const;
    std::uint32_t GetValue32() const;

    // The thumb's colour; false (the base) paints it in the background colour.
    virtual bool ThumbColour(ui::COLORREF& colour);
    ui::COLORREF Background() const { return background_; }

    // The track position of a range end: 1000 log10(v), rounded; 0 for 0.
    static int RangePosition(std::uint64_t value);
    // The thumb position of a value: 1000 log10(v), cut; 0 for 0.
    static int ValuePosition(std::uint64_t value);

private:
    void OnCustomDraw(ui::NMHDR* header, ui::LRESULT* result);
    // 10^(position / 1000), rounded, within [minimum, maximum].
    std::uint64_t ValueAt(std::uint64_t minimum, std::uint64_t maximum) const;

    std::uint64_t min64_ = 0;
    std::uint64_t max64_ = 0;
    std::uint32_t min32_ = 0;
    std::uint32_t max32_ = 0;
    ui::COLORREF background_;
};

// The sliders of the settings pages: exposure and trigger delay, CCD gain,
// intensifier gain. They behave as the base.
class CExposureSlider : public CLogSliderCtrl {
    ORVA_DECLARE_MESSAGE_MAP()
};
class CGainSlider : public CLogSliderCtrl {
    ORVA_DECLARE_MESSAGE_MAP()
};
class CIntensifierSlider : public CLogSliderCtrl {
    ORVA_DECLARE_MESSAGE_MAP()
};

}  // namespace orva::capture

// Template 160: the "Exposure/Intensifier" page of the camera settings sheet;
// plain labels instead of group boxes.
#include "capture/camctl/templates/exposure_templates.h"
#include "capture/capture_templates.h"

namespace orva::capture {

namespace {

std::vector<ui::DialogItem> Items() {
    // The shared exposure items come first, so the rows appended below follow them in tab order.
    auto items = ExposurePageItems(false, 70);
    // Each label takes the same y as its slider row, so both numbers must change together. The
    // four rows are 40 units apart, from 110 to 230, within a page 295 high.
    AddLabel(items, "Intensifier Gain", 110);
    AddSliderRow(items, kExpIntensifierSlider, kExpIntensifierMin, kExpIntensifierMax,
                 kExpIntensifierValue, 110);
    AddLabel(items, "CCD Gain", 150);
    AddSliderRow(items, kExpGainSlider, kExpGainMin, kExpGainMax, kExpGainValue, 150);
    AddLabel(items, "CCD Offset", 190);
    AddSliderRow(items, kExpOffsetSlider, kExpOffsetMin, kExpOffsetMax, kExpOffsetValue, 190);
    AddLabel(items, "Trigger Delay", 230);
    AddSliderRow(items, kExpDelaySlider, kExpDelayMin, kExpDelayMax, kExpDelayValue, 230);
    return items;
}

}  // namespace

const ui::DialogTemplate kCamIntensifiedTemplate =
    PageTemplate("Exposure/Intensifier", 250, 295, Items());

}  // namespace orva::capture

/*
 * Constructs the colour-gain page from its dialog template and caption.
 */
#include "capture/camctl/cam_controls.h"

namespace orva::capture {

CCamctlColGain::CCamctlColGain() : CCamctl(kCamColGainDialog, "Color Balance") {}

}  // namespace orva::capture

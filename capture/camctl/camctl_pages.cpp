#include "capture/camctl/cam_controls.h"

namespace orva::capture {

CCamctlColExp::CCamctlColExp() : CCamctl(kCamColExpDialog, "Color Balance") {}
CCamctlColGain::CCamctlColGain() : CCamctl(kCamColGainDialog, "Color Balance") {}

}  // namespace orva::capture

/*
 * Both overrides write a debug line on each call and then pass on ModelCamera's own answer, so the
 * unknown model differs in output, not in results.
 */
#include "childdriver/fwcamera/unknown_model.h"
#include "platform/debug_output/debug_output.h"

namespace CV {

void Unknown::GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const {
    orva::dbgout::Write("GetSymmetricalBinningModes() - unkown camera type being used");
    ModelCamera::GetSymmetricalBinningModes(modes);
}

std::int32_t Unknown::GetAnalogBoardType() const {
    orva::dbgout::Write("GetAnalogBoardType() - unkown camera type being used");
    return ModelCamera::GetAnalogBoardType();
}

}  // namespace CV

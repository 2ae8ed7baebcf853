/*
 * Answers the model-dependent lists and board type from the row in m_traits, combined with the
 * firmware, configuration and filter state read at each call. The row is held by reference and
 * must outlive the camera.
 */
#include "childdriver/fwcamera/model_camera.h"

namespace CV {

BinningFacts ModelCamera::CurrentBinningFacts() const {
    return {GetFirmwareVersion(), CheckConfigRegVersion(2, 2) && m_info.eightByEightBinning};
}

void ModelCamera::GetSymmetricalBinningModes(std::vector<std::uint32_t>& modes) const {
    AppendBinningModes(m_traits.binning, CurrentBinningFacts(), modes);
}

std::int32_t ModelCamera::GetAnalogBoardType() const {
    return m_traits.boardType.For(GetFirmwareVersion());
}

void ModelCamera::GetReadoutFrequencyModes(std::vector<float>& modes) const {
    // The qualified call reaches the base class's list; an unqualified one would dispatch back
    // here and recurse.
    if (m_traits.readout == ReadoutList::Base) return CorvantaFWCamera::GetReadoutFrequencyModes(modes);
    AppendReadoutFrequencies(m_traits.readout, modes);
}

void ModelCamera::GetTriggerModes(std::vector<std::uint32_t>& modes) const {
    if (m_traits.triggers == TriggerList::Base) return CorvantaFWCamera::GetTriggerModes(modes);
    AppendTriggerModes(m_traits.triggers, GetRGBFilterCycleMode(), modes);
}

}  // namespace CV

// The factory register access: raw reads and checked writes of the
// configuration block for the maker's factory tools.
#include <span>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/hal_failure.h"

namespace CV {

CameraStatus CorvantaFWCamera::SetReserved0(std::uint32_t type, std::uint32_t* quadlets,
                                            std::uint32_t count, std::uint32_t checkWord) {
    if (type != regmap::kFactoryRead && type != regmap::kFactoryWrite) return kCamRefused;
    // The window is the configuration block as its version sizes it; a
    // camera without a register picture has an empty window.
    const regmap::BlockInfo& window = m_info.configuration;
    if (count > window.length) return kCamRefused;
    if (count != 0 && quadlets == nullptr) return kCamRefused;
    if (type == regmap::kFactoryWrite &&
        checkWord != regmap::FactoryCheckWord(std::span<const std::uint32_t>(quadlets, count))) {
        return kCamRefused;
    }
    if (count == 0) return kCamSuccess;

    const HALStatus status =
        type == regmap::kFactoryRead
            ? HAL_CameraReadData(CallRecord(), window.address, quadlets, count)
            : HAL_CameraWriteData(CallRecord(), window.address, quadlets, count);
    if (status != HAL_OK) return ReportHalFailure(status);
    return kCamSuccess;
}

}  // namespace CV

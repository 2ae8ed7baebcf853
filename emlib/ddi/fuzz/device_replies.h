// The layout of one fuzz input for the device layer's readers of driver
// answers: the scripted device's answers first, the camera's reply after.
#pragma once

#include <cstdint>

namespace orva::emlib::fuzz {

#pragma pack(push, 1)
struct DeviceAnswers {
    std::uint16_t version;    // PD_GET_VER's first word
    std::int32_t openStatus;  // PD_CAM_OPEN's status (-1: the request fails)
    std::int32_t secondOpen;  // the second open of a recovery
    std::uint32_t camStat;    // PD_GET_IMAGE_DATA_STATUS
    std::uint32_t bytesLeft;
    std::uint32_t frameCount;
    std::uint8_t statusFails;  // non-zero: the status request fails
    std::uint8_t stacked;      // non-zero: a reply is stacked
    std::uint32_t endCount;    // PD_GET_IRQCOUNT
    std::uint32_t startCount;
    std::int16_t interruptMode;
    std::uint16_t readBytes;  // the reply length asked for (cut to 64)
};
#pragma pack(pop)

}  // namespace orva::emlib::fuzz

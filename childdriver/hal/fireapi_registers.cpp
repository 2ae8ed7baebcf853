// Register reads and writes of a connected camera, and what the bus speed to
// it allows.
#include "childdriver/hal/fireapi_bus.h"
#include "childdriver/hal/fireapi_operations.h"

namespace hal::fireapi {
namespace {

// The largest isochronous packet at each usable speed, and the connection
// speed that packet size stands for.
struct SpeedLimit {
    std::uint32_t speedCode;
    std::uint16_t packetBytes;
    std::uint16_t megabits;
};
constexpr SpeedLimit kSpeedLimits[] = {
    {C1394_SPEED_S400, 5000, 400},
    {C1394_SPEED_S800, 9044, 800},
};

}  // namespace

HALStatus ReadData(const FireApiConnection& c, std::uint32_t address, std::uint32_t* quadlets,
                   std::uint32_t count) {
    return ReadQuadlets(c.adapter, c.nodeAddress, address, quadlets, count);
}

HALStatus WriteData(const FireApiConnection& c, std::uint32_t address, const std::uint32_t* quadlets,
                    std::uint32_t count) {
    return WriteQuadlets(c.adapter, c.nodeAddress, address, quadlets, count);
}

HALStatus FastestPacketSize(const FireApiConnection& c, std::uint16_t& bytes) {
    const std::uint32_t speed = C1394GetMaxSpeedToNode(c.adapter, c.nodeAddress);
    for (const SpeedLimit& limit : kSpeedLimits) {
        if (limit.speedCode == speed) {
            bytes = limit.packetBytes;
            return HAL_OK;
        }
    }
    if (speed != C1394_SPEED_NONE) return HAL_OK;  // slower buses: no answer
    bytes = 0;
    return HAL_ERR_NO_SPEED;
}

HALStatus ConnectionSpeed(const FireApiConnection& c, std::uint16_t& megabits) {
    std::uint16_t bytes = 0;
    FastestPacketSize(c, bytes);
    for (const SpeedLimit& limit : kSpeedLimits) {
        if (limit.packetBytes == bytes) {
            megabits = limit.megabits;
            return HAL_OK;
        }
    }
    megabits = 0;
    return HAL_ERR_NO_SPEED;
}

}  // namespace hal::fireapi

/*
 * Moves register quadlets between host memory and a camera node, and owns adapter handles for the
 * length of a scope. A transfer is first tried as one block; if the node call fails, it is
 * repeated from the first quadlet in single-quadlet calls. Callers see host order only, as the
 * conversion to and from bus order happens here.
 */
#include "childdriver/hal/fireapi_bus.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace hal::fireapi {
namespace {

// Attempts per quadlet when a block write is refused.
constexpr std::uint32_t kWriteAttempts = 10;
// The largest transfer whose byte count fits the 32-bit count of a node call.
constexpr std::uint32_t kMaxQuadletsPerTransfer = std::numeric_limits<std::uint32_t>::max() / 4;

// Works on the bytes in memory, so the host's own byte order does not matter: bytes 12 34 56 78
// (hex) give 0x12345678.
std::uint32_t FromBus(std::uint32_t busOrder) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&busOrder);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

std::uint32_t ToBus(std::uint32_t host) {
    std::uint32_t busOrder;
    auto* b = reinterpret_cast<std::uint8_t*>(&busOrder);
    b[0] = static_cast<std::uint8_t>(host >> 24);
    b[1] = static_cast<std::uint8_t>(host >> 16);
    b[2] = static_cast<std::uint8_t>(host >> 8);
    b[3] = static_cast<std::uint8_t>(host);
    return busOrder;
}

// The 48-bit register offset of quadlet i of a transfer at 0xFFFF:address;
// the carry of the lower 32 bits goes into the upper 16.
struct Offset {
    std::uint32_t low;
    std::uint16_t high;
};
Offset QuadletOffset(std::uint32_t address, std::uint32_t i) {
    const std::uint64_t at = ((std::uint64_t{kRegisterSpaceHigh} << 32) | address) + std::uint64_t{i} * 4;
    return {static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(at >> 32)};
}

}  // namespace

std::uint32_t GetAdapters(AdapterList& ids) {
    // The clamp lets callers use the count as an index bound for ids.
    return std::min(C1394GetAdapters(ids.data(), kMaxAdapters), kMaxAdapters);
}

C1394Status HeldAdapter::Open(const C1394AdapterId& id) {
    Close();
    C1394Handle handle = 0;
    const C1394Status status = C1394OpenAdapter(&id, 0, &handle);
    // Stored whatever the status is, since Connect also goes on with a handle that came with
    // C1394_ADAPTER_ALREADY_OPEN.
    handle_ = handle;
    return status;
}

C1394Handle HeldAdapter::Release() { return std::exchange(handle_, 0); }

void HeldAdapter::Close() {
    // The member is zeroed before the call, so a later Close or the destructor does not close the
    // handle twice.
    if (handle_ != 0) C1394CloseAdapter(std::exchange(handle_, 0));
}

HALStatus ReadQuadlets(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t address,
                       std::uint32_t* quadlets, std::uint32_t count) {
    if (count == 0) return HAL_OK;
    // At the limit of 0x3FFFFFFF quadlets the byte count is 0xFFFFFFFC; one more would wrap to 0.
    if (count > kMaxQuadletsPerTransfer) return HAL_ERR_TRANSFER;
    if (C1394ReadNode(adapter, nodeAddress, address, kRegisterSpaceHigh, count * 4, quadlets, nullptr,
                      nullptr) == C1394_SUCCESS) {
        std::transform(quadlets, quadlets + count, quadlets, FromBus);
        return HAL_OK;
    }
    // Starts again at quadlet 0 and overwrites whatever the block read left, so each quadlet is
    // converted from bus order just once.
    for (std::uint32_t i = 0; i < count; ++i) {
        const Offset at = QuadletOffset(address, i);
        std::uint8_t ack = 0, response = 0;
        if (C1394ReadNode(adapter, nodeAddress, at.low, at.high, 4, &quadlets[i], &ack, &response) !=
            C1394_SUCCESS) {
            return HAL_ERR_TRANSFER;
        }
        quadlets[i] = FromBus(quadlets[i]);
    }
    return HAL_OK;
}

HALStatus WriteQuadlets(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t address,
                        const std::uint32_t* quadlets, std::uint32_t count) {
    if (count == 0) return HAL_OK;
    if (count > kMaxQuadletsPerTransfer) return HAL_ERR_TRANSFER;
    // A converted copy, because the caller's quadlets are const and must stay in host order.
    std::vector<std::uint32_t> busOrder(quadlets, quadlets + count);
    std::transform(busOrder.begin(), busOrder.end(), busOrder.begin(), ToBus);
    if (C1394WriteNode(adapter, nodeAddress, address, kRegisterSpaceHigh, count * 4, busOrder.data(), nullptr,
                       nullptr) == C1394_SUCCESS) {
        return HAL_OK;
    }
    // Quadlets that the refused block write had already delivered are written again.
    for (std::uint32_t i = 0; i < count; ++i) {
        const Offset at = QuadletOffset(address, i);
        // Counted afresh for each quadlet. When one runs out of attempts, those before it have
        // already been written to the camera.
        std::uint32_t attempt = 0;
        while (C1394WriteNode(adapter, nodeAddress, at.low, at.high, 4, &busOrder[i], nullptr, nullptr) !=
               C1394_SUCCESS) {
            if (++attempt == kWriteAttempts) return HAL_ERR_TRANSFER;
        }
    }
    return HAL_OK;
}

}  // namespace hal::fireapi

// Bus-level helpers of the FireAPI transport: the addresses it reads, the
// adapter list, adapters held for one scope, and register reads and writes
// with their quadlet-by-quadlet fallback.
#pragma once

#include <array>
#include <cstdint>

#include "childdriver/hal/fireapi_connection.h"
#include "childdriver/hal/hal.h"
#include "platform/fireapi/fireapi.h"

#ifndef ORVA_FW_COMPANY_ID
#error "ORVA_FW_COMPANY_ID (the maker's 24-bit IEEE company id) is a build setting"
#endif

namespace hal::fireapi {

// The maker's IEEE company id: a node is one of the maker's cameras when the
// first entry of its configuration ROM's root directory carries it.
inline constexpr std::uint32_t kMakerCompanyId = (ORVA_FW_COMPANY_ID) & 0xFFFFFFu;

// Camera registers live at 0xFFFF:address; the configuration ROM too.
inline constexpr std::uint16_t kRegisterSpaceHigh = 0xFFFF;
inline constexpr std::uint32_t kRomUniqueId = 0xF000040C;
inline constexpr std::uint32_t kRomRootFirstEntry = 0xF0000418;
// A node address on the local bus: bus 0x3FF, node number in the low 6 bits.
inline constexpr std::uint16_t kLocalNodeBase = 0xFFC0;
inline constexpr std::uint32_t kHighestNode = 62;

inline constexpr std::uint32_t kMaxAdapters = 10;
using AdapterList = std::array<C1394AdapterId, kMaxAdapters>;

// Fills ids and returns how many adapters there are (never more than the list holds).
std::uint32_t GetAdapters(AdapterList& ids);

// An adapter handle closed at the end of the scope unless released.
class HeldAdapter {
public:
    HeldAdapter() = default;
    ~HeldAdapter() { Close(); }
    HeldAdapter(const HeldAdapter&) = delete;
    HeldAdapter& operator=(const HeldAdapter&) = delete;

    // C1394OpenAdapter's result; the handle is held whenever one was given.
    C1394Status Open(const C1394AdapterId& id);
    C1394Handle Get() const { return handle_; }
    C1394Handle Release();
    void Close();

private:
    C1394Handle handle_ = 0;
};

// count quadlets from the camera's address into quadlets, in host order: one
// block read, else quadlet by quadlet with one attempt each. HAL_ERR_TRANSFER
// at the first quadlet that fails (the ones before it are already in place).
HALStatus ReadQuadlets(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t address,
                       std::uint32_t* quadlets, std::uint32_t count);
// count host-order quadlets to the camera: one block write, else quadlet by
// quadlet with up to ten attempts each. HAL_ERR_TRANSFER when a quadlet fails
// ten times.
HALStatus WriteQuadlets(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t address,
                        const std::uint32_t* quadlets, std::uint32_t count);

}  // namespace hal::fireapi

// A 128-bit interface or class identifier, in the field layout of the
// platform the suite came from.
#pragma once

#include <array>
#include <cstdint>

namespace orva::devio {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;
};

}  // namespace orva::devio

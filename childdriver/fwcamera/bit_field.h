// Bit fields inside 32-bit register quadlets.
//
// A field is named by its lowest and highest bit, both inclusive, bit 0 being
// the least significant; it is read as an unsigned number.
#pragma once

#include <cstdint>

namespace CV::regmap {

struct BitField {
    std::uint8_t lowBit;
    std::uint8_t highBit;

    constexpr std::uint32_t Mask() const {
        const unsigned width = highBit - lowBit + 1u;
        return (width >= 32u ? 0xFFFFFFFFu : ((1u << width) - 1u)) << lowBit;
    }
    constexpr std::uint32_t Extract(std::uint32_t quadlet) const {
        return (quadlet & Mask()) >> lowBit;
    }
    // Replaces the field's bits in `quadlet` by the low bits of `value`.
    constexpr std::uint32_t Insert(std::uint32_t quadlet, std::uint32_t value) const {
        return (quadlet & ~Mask()) | ((value << lowBit) & Mask());
    }
};

inline constexpr BitField kWholeQuadlet{0, 31};
inline constexpr BitField kLow16{0, 15};
inline constexpr BitField kHigh16{16, 31};

constexpr BitField Bit(std::uint8_t bit) { return BitField{bit, bit}; }

}  // namespace CV::regmap

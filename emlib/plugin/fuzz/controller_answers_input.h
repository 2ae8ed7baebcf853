// The layout of the controller-answers fuzz input that the target and its
// seeds share: the controller numbers, in the order their answers come.
#pragma once

#include <cstdint>

namespace orva::emlib::fuzz {

// The numbers the information read and the parameter paths ask the
// controller about.
inline constexpr std::uint32_t kAnsweredNumbers[] = {
    0x400, 214, 129, 224, 65,  63,  64,  62,  139, 220, 85,  122, 53,    54,    55,    56,  57,
    58,    95,  96,  512, 247, 191, 317, 319, 91,  40,  266, 119, 0x20D, 0x20E, 0x21C, 0x61};

// Flags of a number's answers: a 52-byte description, an integer value, a
// double value, up to 8 enumeration values.
inline constexpr std::uint8_t kDescribed = 1, kInteger = 2, kDouble = 4, kEnumeration = 8;

}  // namespace orva::emlib::fuzz

// The identity levels the white balance hands to the lookup primitives, and
// the rule by which a colour scale becomes a lookup table.
#pragma once

#include <array>
#include <cstdint>

namespace CV {

inline constexpr std::size_t kLevels8 = 256;
inline constexpr std::size_t kLevels16 = 65536;

using LevelTable8 = std::array<std::int32_t, kLevels8>;
using LevelTable16 = std::array<std::int32_t, kLevels16>;

// 0, 1, ..., 255: as levels every sample is its own interval, as values the
// table that maps a sample to itself.
const LevelTable8& IdentityLevels8();
// 0, 1, ..., 65535.
const LevelTable16& IdentityLevels16();

// Entry i of a colour's table with limit L (255 or 65535): i x scale in
// extended precision; L when that is not below L or not a number; rounded
// to single precision, then truncated toward zero.
void BuildScaleTable(float scale, std::int32_t limit, std::int32_t* table, std::size_t entries);

}  // namespace CV

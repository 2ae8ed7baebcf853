// The switcher's resources compiled into the program, found by number and
// type as the window framework loads them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orva::switcher {

inline constexpr int kProgressDialogTemplate = 101;
inline constexpr int kBusyPicture = 103;  // type "GIF": 20 x 20, animated

// The bytes of a resource; empty when the program has none of that number and
// type.
std::span<const std::uint8_t> FindResource(int id, std::string_view type);

}  // namespace orva::switcher

// Builds register-block copies for tests: quadlet 0 holds the version, every
// other quadlet 0 unless set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace CV::regmap::testblocks {

constexpr std::uint32_t V(std::uint32_t major, std::uint32_t minor) {
    return (major << 16) | minor;
}

inline std::vector<std::uint32_t> Block(
    std::uint32_t versionQuadlet, std::size_t length,
    std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> quadlets = {}) {
    std::vector<std::uint32_t> b(length, 0u);
    if (!b.empty()) b[0] = versionQuadlet;
    for (const auto& [index, value] : quadlets) {
        if (index < b.size()) b[index] = value;
    }
    return b;
}

}  // namespace CV::regmap::testblocks

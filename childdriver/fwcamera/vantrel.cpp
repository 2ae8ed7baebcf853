#include "childdriver/fwcamera/vantrel.h"

#include <array>
#include <utility>

namespace CV {

namespace {

constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kBinningBits{{
    {1, 0x00000},
    {2, 0x10101},
    {3, 0x20202},
    {4, 0x30303},
    {8, 0x70702},
}};

}  // namespace

std::optional<std::uint32_t> VantrelBinningBits(std::uint32_t factor) {
    for (const auto& [f, bits] : kBinningBits) {
        if (f == factor) return bits;
    }
    return std::nullopt;
}

}  // namespace CV

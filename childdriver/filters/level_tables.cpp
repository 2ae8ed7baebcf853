#include "childdriver/filters/level_tables.h"

namespace CV {

namespace {

template <std::size_t N>
constexpr std::array<std::int32_t, N> MakeIdentity() {
    std::array<std::int32_t, N> levels{};
    for (std::size_t i = 0; i < N; ++i) levels[i] = static_cast<std::int32_t>(i);
    return levels;
}

constexpr LevelTable8 kIdentity8 = MakeIdentity<kLevels8>();
constexpr LevelTable16 kIdentity16 = MakeIdentity<kLevels16>();

}  // namespace

const LevelTable8& IdentityLevels8() { return kIdentity8; }
const LevelTable16& IdentityLevels16() { return kIdentity16; }

void BuildScaleTable(float scale, std::int32_t limit, std::int32_t* table, std::size_t entries) {
    const long double top = limit;
    for (std::size_t i = 0; i < entries; ++i) {
        long double product = static_cast<long double>(i) * static_cast<long double>(scale);
        // Not below the limit, or not a number: the limit.
        if (!(product < top)) product = top;
        // A negative product (a negative scale) maps to 0 either way: the
        // lookup limits values to the sample range. Kept in range here so
        // that the conversion stays defined.
        if (product < 0) product = 0;
        table[i] = static_cast<std::int32_t>(static_cast<float>(product));
    }
}

}  // namespace CV

// The Bayer line doubling: copied rows and the interpolated rows between them.
#include <algorithm>

#include "capture/display/bayer_internal.h"

namespace orva::capture::bayer {

namespace {

template <typename T>
void Double(const Orva_Frame& in, Orva_Frame& out) {
    const std::uint32_t w = in.width, h = in.height, oh = 2 * h;
    const T* src = static_cast<const T*>(in.pBuffer);
    T* dst = static_cast<T*>(out.pBuffer);
    const auto row = [&](std::uint32_t r) { return dst + std::uint64_t{r} * w; };
    // Output row 4k is input row 2k, 4k + 3 is input row 2k + 1.
    const auto copied = [&](std::int64_t r) {
        return r >= 0 && r < oh && (r % 4 == 0 || r % 4 == 3);
    };
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t to = (y / 2) * 4 + (y % 2 == 0 ? 0 : 3);
        std::copy_n(src + std::uint64_t{y} * w, w, row(to));
    }
    if (w < 5 || oh < 6) return;

    // Green sites: even columns of the even input rows for patterns 1 and 2,
    // odd columns for 0 and 3; the odd rows the other way round.
    const std::uint32_t pattern = in.bayerPattern & 3;
    const std::uint32_t evenRowGreen = pattern == 1 || pattern == 2 ? 0 : 1;

    // Fills inserted row r: same-colour rows a (weight 2) and b (weight 1),
    // the copied row beside it with the diagonal greens, and the copied row
    // on the other side with the green of the same column.
    const auto insert = [&](std::uint32_t r, std::int64_t a, std::int64_t b,
                            std::int64_t diagonal, std::int64_t other, std::uint32_t greenParity) {
        T* target = row(r);
        for (std::uint32_t x = 0; x < w; ++x) {
            if (x % 2 == greenParity) {
                const T* d = row(static_cast<std::uint32_t>(diagonal));
                std::uint32_t left = x > 0 ? d[x - 1] : d[x + 1];
                std::uint32_t right = x + 1 < w ? d[x + 1] : d[x - 1];
                if (copied(other)) {
                    const std::uint32_t same = row(static_cast<std::uint32_t>(other))[x];
                    target[x] = static_cast<T>((left + right + same + 2) / 3);
                } else {
                    target[x] = static_cast<T>((left + right + 1) / 2);
                }
            } else if (copied(a) && copied(b)) {
                const std::uint32_t va = row(static_cast<std::uint32_t>(a))[x];
                const std::uint32_t vb = row(static_cast<std::uint32_t>(b))[x];
                target[x] = static_cast<T>((2 * va + vb + 2) / 3);
            } else {
                const std::int64_t only = copied(a) ? a : b;
                target[x] = row(static_cast<std::uint32_t>(only))[x];
            }
        }
    };
    for (std::uint32_t k = 0; 4 * k + 1 < oh; ++k) {
        const std::int64_t base = 4 * std::int64_t{k};
        // Row 4k + 1: the colours of the odd input rows.
        insert(static_cast<std::uint32_t>(base + 1), base + 3, base - 1, base, base + 3,
               1 - evenRowGreen);
        // Row 4k + 2: the colours of the even input rows.
        if (base + 2 < oh)
            insert(static_cast<std::uint32_t>(base + 2), base, base + 4, base + 3, base,
                   evenRowGreen);
    }
}

}  // namespace

void DoubleBayerRows(const Orva_Frame& in, Orva_Frame& out, bool sixteen) {
    if (sixteen) {
        Double<std::uint16_t>(in, out);
    } else {
        Double<std::uint8_t>(in, out);
    }
}

}  // namespace orva::capture::bayer

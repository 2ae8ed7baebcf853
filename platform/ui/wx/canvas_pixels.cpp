// Blue-green-red-pad to RGB for the canvas panels.
#include "platform/ui/wx/canvas_pixels.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orva::ui::wx {

namespace {

void ConvertRowScalar(const std::uint32_t* src, unsigned char* dst, int count) {
    for (int i = 0; i < count; ++i, ++src, dst += 3) {
        const std::uint32_t p = *src;
        dst[0] = static_cast<unsigned char>(p >> 16);
        dst[1] = static_cast<unsigned char>(p >> 8);
        dst[2] = static_cast<unsigned char>(p);
    }
}

#if defined(__x86_64__)
// Sixteen pixels a step: four byte shuffles packed into three full stores.
// Then four pixels a step, each 16-byte store also writing four bytes of the
// next pixels, which the next step overwrites, so that part stops while six
// pixels remain; the rest goes one by one.
__attribute__((target("ssse3"))) void ConvertRowSsse3(const std::uint32_t* src, unsigned char* dst,
                                                      int count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int i = 0;
    for (; i + 16 <= count; i += 16, src += 16, dst += 48) {
        const auto* in = reinterpret_cast<const __m128i*>(src);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
        auto* out = reinterpret_cast<__m128i*>(dst);
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    for (; i + 6 <= count; i += 4, src += 4, dst += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(pixels, order));
    }
    ConvertRowScalar(src, dst, count - i);
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void ConvertRow(const std::uint32_t* src, unsigned char* dst, int count) {
#if defined(__x86_64__)
    if (HasSsse3()) {
        ConvertRowSsse3(src, dst, count);
        return;
    }
#endif
    ConvertRowScalar(src, dst, count);
}

}  // namespace

void CopyPainted(const Surface& surface, Rect rect, CanvasPixels& out) {
    sys::CheckedLock hold(out.lock);
    const int w = surface.Width();
    const int h = surface.Height();
    if (w != out.width || h != out.height) {
        out.width = w;
        out.height = h;
        out.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
        rect = {0, 0, w, h};
    }
    const int left = std::max(0, rect.left);
    const int top = std::max(0, rect.top);
    const int right = std::min(w, rect.right);
    const int bottom = std::min(h, rect.bottom);
    if (right <= left) {
        return;
    }
    for (int y = top; y < bottom; ++y) {
        ConvertRow(surface.Row(y) + left,
                   out.rgb.data() + (static_cast<std::size_t>(y) * w + left) * 3, right - left);
    }
}

}  // namespace orva::ui::wx

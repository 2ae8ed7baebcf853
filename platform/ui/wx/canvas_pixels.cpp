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
//
// Streamed (for regions far larger than the caches): the first pixels go one
// by one until the output is 16-byte aligned, and the full stores bypass the
// cache, so memory is not read for lines that are only written.
template <bool kStream>
__attribute__((target("ssse3"))) void ConvertRowSsse3(const std::uint32_t* src, unsigned char* dst,
                                                      int count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int i = 0;
    if constexpr (kStream) {
        const int head = std::min(
            count, static_cast<int>((16 - reinterpret_cast<std::uintptr_t>(dst) % 16) * 11 % 16));
        ConvertRowScalar(src, dst, head);
        i = head;
        src += head;
        dst += head * 3;
    }
    for (; i + 16 <= count; i += 16, src += 16, dst += 48) {
        const auto* in = reinterpret_cast<const __m128i*>(src);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), order);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), order);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), order);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), order);
        auto* out = reinterpret_cast<__m128i*>(dst);
        const __m128i first = _mm_or_si128(a, _mm_slli_si128(b, 12));
        const __m128i second = _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8));
        const __m128i third = _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4));
        if constexpr (kStream) {
            _mm_stream_si128(out, first);
            _mm_stream_si128(out + 1, second);
            _mm_stream_si128(out + 2, third);
        } else {
            _mm_storeu_si128(out, first);
            _mm_storeu_si128(out + 1, second);
            _mm_storeu_si128(out + 2, third);
        }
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

// Regions whose output is larger than this are streamed past the caches.
constexpr std::size_t kStreamBytes = std::size_t{16} << 20;

void ConvertRows(const Surface& surface, int left, int top, int right, int bottom,
                 unsigned char* out, int width) {
    const int count = right - left;
    const auto row = [&](int y) { return out + (static_cast<std::size_t>(y) * width + left) * 3; };
#if defined(__x86_64__)
    if (HasSsse3()) {
        if (static_cast<std::size_t>(count) * (bottom - top) * 3 > kStreamBytes) {
            for (int y = top; y < bottom; ++y) {
                ConvertRowSsse3<true>(surface.Row(y) + left, row(y), count);
            }
            _mm_sfence();  // streamed stores are seen before the buffer is handed on
        } else {
            for (int y = top; y < bottom; ++y) {
                ConvertRowSsse3<false>(surface.Row(y) + left, row(y), count);
            }
        }
        return;
    }
#endif
    for (int y = top; y < bottom; ++y) ConvertRowScalar(surface.Row(y) + left, row(y), count);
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
    if (right <= left || bottom <= top) {
        return;
    }
    ConvertRows(surface, left, top, right, bottom, out.rgb.data(), w);
}

}  // namespace orva::ui::wx

// The vector forms of the in-place add with scale factor, written once over a
// register width V (simd_vec.h): for a factor k, WithAddOp8u / WithAddOp16u
// build the operation that maps a source block and a destination block to the
// result block, and hand it to the caller's row loop. The one-sample form
// (AddSamples) does heads and tails. All match AddScaledSample bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "childdriver/primitives/add_formula.h"
#include "childdriver/primitives/level_ns.h"
#include "childdriver/primitives/prim_row.h"
#include "childdriver/primitives/simd_vec.h"

namespace prim::ORVA_LEVEL_NS {
namespace {

// Adds bytes [from, to) of a row one sample at a time.
template <std::size_t kSampleBytes>
void AddSamples(const std::uint8_t* s, std::uint8_t* d, std::size_t from, std::size_t to, std::int32_t k) {
    for (std::size_t i = from; i < to; i += kSampleBytes) {
        if constexpr (kSampleBytes == 1) {
            d[i] = static_cast<std::uint8_t>(AddScaledSample(std::uint32_t{s[i]} + d[i], k, 8));
        } else {
            const std::uint32_t sum = std::uint32_t{Load16(s + i)} + Load16(d + i);
            Store16(d + i, static_cast<std::uint16_t>(AddScaledSample(sum, k, 16)));
        }
    }
}

// The 8-bit add for factor k (below the emptying factor): loop(op).
template <class V, class Loop>
void WithAddOp8u(std::int32_t k, Loop loop) {
    using R = typename V::Reg;
    const R zero = V::Zero();
    if (k == 0) {
        loop([](R a, R b) { return V::AddSatU8(a, b); });
    } else if (k > 0) {
        // Widen to 16 bits, round half to even, pack back.
        const __m128i cnt = ShiftCount(k);
        const R bias = V::Set16((1 << (k - 1)) - 1);
        const R one = V::Set16(1);
        auto half = [=](R x, R y) {
            const R sum = V::Add16(x, y);
            const R odd = V::And(V::ShiftRight16(sum, cnt), one);
            return V::ShiftRight16(V::Add16(V::Add16(sum, bias), odd), cnt);
        };
        loop([=](R a, R b) {
            return V::PackSatU16(half(V::UnpackLo8(a, zero), V::UnpackLo8(b, zero)),
                                 half(V::UnpackHi8(a, zero), V::UnpackHi8(b, zero)));
        });
    } else if (k > -8) {
        // Saturate the sum first: a sum that reached 255 stays 255 after the
        // shift and the saturating pack.
        const __m128i cnt = ShiftCount(-k);
        loop([=](R a, R b) {
            const R sum = V::AddSatU8(a, b);
            return V::PackSatU16(V::ShiftLeft16(V::UnpackLo8(sum, zero), cnt),
                                 V::ShiftLeft16(V::UnpackHi8(sum, zero), cnt));
        });
    } else {
        loop([=](R a, R b) { return V::AndNot(V::Equal8(V::Or(a, b), zero), V::Ones()); });
    }
}

// The 16-bit add for factor k (below the emptying factor): loop(op).
template <class V, class Loop>
void WithAddOp16u(std::int32_t k, Loop loop) {
    using R = typename V::Reg;
    const R zero = V::Zero();
    const R ones = V::Ones();
    if (k == 0) {
        loop([](R a, R b) { return V::AddSatU16(a, b); });
    } else if (k > 0) {
        // Widen to 32 bits and round; narrowing with signed saturation is
        // exact after moving 0..65535 to -32768..32767.
        const __m128i cnt = ShiftCount(k);
        const R bias = V::Set32((1 << (k - 1)) - 1);
        const R one = V::Set32(1);
        const R offset = V::Set32(32768);
        const R flip = V::Set16(0x8000);
        auto half = [=](R x, R y) {
            const R sum = V::Add32(x, y);
            const R odd = V::And(V::ShiftRight32(sum, cnt), one);
            const R r = V::ShiftRight32(V::Add32(V::Add32(sum, bias), odd), cnt);
            return V::Sub32(r, offset);
        };
        loop([=](R a, R b) {
            const R packed = V::PackSat32(half(V::UnpackLo16(a, zero), V::UnpackLo16(b, zero)),
                                          half(V::UnpackHi16(a, zero), V::UnpackHi16(b, zero)));
            return V::Xor(packed, flip);
        });
    } else if (k > -16) {
        // A lane with any of its top -k bits set saturates.
        const __m128i up = ShiftCount(-k);
        const __m128i top = ShiftCount(16 + k);
        loop([=](R a, R b) {
            const R sum = V::AddSatU16(a, b);
            const R saturate = V::AndNot(V::Equal16(V::ShiftRight16(sum, top), zero), ones);
            return V::Or(V::ShiftLeft16(sum, up), saturate);
        });
    } else {
        loop([=](R a, R b) { return V::AndNot(V::Equal16(V::AddSatU16(a, b), zero), ones); });
    }
}

}  // namespace
}  // namespace prim::ORVA_LEVEL_NS

// Floating-point control through MXCSR.
#include "childdriver/primitives/prim_fp.h"

#include <immintrin.h>
#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cstring>

namespace {

// Reads and writes MXCSR, either raw or through an abstract layout of exception and rounding bits.
// One exception table drives the translation both ways, for the status flags and, seven bits
// higher, for the masks. The masked setters and the abstract control merge into the current value,
// so bits outside their request survive.
struct ExceptionBit {
    std::uint32_t mxcsrFlag;  // the flag; its mask sits 7 bits higher
    std::uint32_t abstract;
};

constexpr std::array<ExceptionBit, 6> kExceptions{{
    {0x01, kPrimFpInvalid},
    {0x02, kPrimFpDenormal},
    {0x04, kPrimFpZeroDivide},
    {0x08, kPrimFpOverflow},
    {0x10, kPrimFpUnderflow},
    {0x20, kPrimFpInexact},
}};
constexpr unsigned kMaskShift = 7;
constexpr unsigned kRoundingShift = 5;  // MXCSR 0x6000 <-> abstract 0x300
constexpr std::uint32_t kFlagBits = 0x3F;

std::uint32_t FlagsToAbstract(std::uint32_t bits) {
    std::uint32_t out = 0;
    for (const ExceptionBit& e : kExceptions) {
        if (bits & e.mxcsrFlag) out |= e.abstract;
    }
    return out;
}

std::uint32_t AbstractToFlags(std::uint32_t abstract) {
    std::uint32_t out = 0;
    for (const ExceptionBit& e : kExceptions) {
        if (abstract & e.abstract) out |= e.mxcsrFlag;
    }
    return out;
}

// The shift brings the masks down to the flag positions; the rounding bits land above them and
// match no table entry. Precision always reads back as 53 bits. The default 0x1F80 shifts to 0x3F,
// all six exceptions, and gives 0x9001F.
std::uint32_t ControlToAbstract(std::uint32_t mxcsr) {
    return FlagsToAbstract(mxcsr >> kMaskShift) | ((mxcsr & kPrimMxcsrRounding) >> kRoundingShift) |
           kPrimFpPrecision53;
}

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

constexpr std::uint64_t kExponent = 0x7FF0000000000000ULL;
constexpr std::uint64_t kFraction = 0x000FFFFFFFFFFFFFULL;

}  // namespace

std::uint32_t prim_mxcsr_get() { return _mm_getcsr(); }

void prim_mxcsr_load(std::uint32_t value) { _mm_setcsr(value); }

std::uint32_t prim_mxcsr_reset() {
    const std::uint32_t old = _mm_getcsr();
    _mm_setcsr(kPrimMxcsrDefault);
    return old;
}

std::uint32_t prim_mxcsr_set(std::uint32_t value, std::uint32_t mask) {
    const std::uint32_t old = _mm_getcsr();
    _mm_setcsr((old & ~mask) | (value & mask));
    return old;
}

std::uint32_t prim_mxcsr_set_rounding(std::uint32_t rc) {
    const std::uint32_t old = _mm_getcsr();
    // rc is in MXCSR position (0x6000, not 0x300) and must hold no other bits, since it is ORed in
    // unmasked.
    if ((old & kPrimMxcsrRounding) != rc) _mm_setcsr((old & ~kPrimMxcsrRounding) | rc);
    return old;
}

std::uint32_t prim_fp_control(std::uint32_t value, std::uint32_t mask) {
    const std::uint32_t old = _mm_getcsr();
    const std::uint32_t wanted = (ControlToAbstract(old) & ~mask) | (value & mask);
    const std::uint32_t masks = AbstractToFlags(wanted) << kMaskShift;
    const std::uint32_t rounding = (wanted & kPrimFpRoundingMask) << kRoundingShift;
    // The sticky flags and DAZ carry over. Precision and infinity bits in the request reach
    // neither masks nor rounding, so they are dropped.
    const std::uint32_t keep = old & ~((kFlagBits << kMaskShift) | kPrimMxcsrRounding);
    _mm_setcsr(keep | masks | rounding);
    return ControlToAbstract(_mm_getcsr());
}

std::uint32_t prim_fp_status() { return FlagsToAbstract(_mm_getcsr() & kFlagBits); }

std::uint32_t prim_fp_clear_status() {
    const std::uint32_t old = _mm_getcsr();
    _mm_setcsr(old & ~kFlagBits);
    return FlagsToAbstract(old & kFlagBits);
}

// Infinity also has an all-ones exponent, so the fraction must be nonzero. Integer tests raise no
// floating-point flag.
std::int32_t prim_is_nan(double x) {
    const std::uint64_t b = Bits(x);
    return ((b & kExponent) == kExponent && (b & kFraction) != 0) ? 1 : 0;
}

std::int32_t prim_is_finite(double x) { return (Bits(x) & kExponent) != kExponent ? 1 : 0; }

__attribute__((target("fxsr"))) std::int32_t prim_has_daz() {
    alignas(16) unsigned char area[512] = {};
    _fxsave(area);
    std::uint32_t mask = 0;
    std::memcpy(&mask, area + 28, sizeof mask);  // MXCSR_MASK
    // A zero MXCSR_MASK stands for the default mask, which lacks DAZ.
    return (mask != 0 && (mask & kPrimMxcsrDaz) != 0) ? 1 : 0;
}

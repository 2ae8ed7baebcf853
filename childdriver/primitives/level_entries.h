// Defines the public implementations of one processor level from its row
// kernel policy K. Each level's translation unit expands these once with its
// own suffix (_generic, _sse, _sse2, _sse3, _ssse3).
#pragma once

#include "childdriver/primitives/lut_common.h"
#include "childdriver/primitives/ops.h"
#include "childdriver/primitives/prim_levels.h"
#include "childdriver/primitives/prim_memory.h"

// Stamps out thin entry points that forward their arguments to the shared templates, where K
// supplies the row kernels and the 1 or 2 beside it follows the sample width in bytes. The
// in-place shifts go through the two-image entry of the same suffix, passing one pointer and step
// as both source and destination, so a change there reaches both forms. K must also provide
// LutFill and kLevel, which picks the row of kLevelLimits holding the interleave's streaming
// threshold. The suffix is pasted with ##, so it must be the literal token: a macro passed there
// would not be expanded first.
#define PRIM_DEFINE_LEVEL_ENTRIES(K, suffix)                                                       \
    PrimStatus prim_set_8u_c1##suffix(std::uint32_t v, std::uint8_t* d, std::int32_t ds,           \
                                      std::int32_t w, std::int32_t h) {                            \
        return prim::ORVA_LEVEL_NS::SetRegion<K, 1>(v, d, ds, w, h);                               \
    }                                                                                              \
    PrimStatus prim_set_16u_c1##suffix(std::uint32_t v, std::uint16_t* d, std::int32_t ds,         \
                                       std::int32_t w, std::int32_t h) {                           \
        return prim::ORVA_LEVEL_NS::SetRegion<K, 2>(v, d, ds, w, h);                               \
    }                                                                                              \
    PrimStatus prim_copy_8u_c1##suffix(const std::uint8_t* s, std::int32_t ss, std::uint8_t* d,    \
                                       std::int32_t ds, std::int32_t w, std::int32_t h) {          \
        return prim::ORVA_LEVEL_NS::CopyRegion<K, 1>(s, ss, d, ds, w, h);                          \
    }                                                                                              \
    PrimStatus prim_copy_16u_c1##suffix(const std::uint16_t* s, std::int32_t ss, std::uint16_t* d, \
                                        std::int32_t ds, std::int32_t w, std::int32_t h) {         \
        return prim::ORVA_LEVEL_NS::CopyRegion<K, 2>(s, ss, d, ds, w, h);                          \
    }                                                                                              \
    PrimStatus prim_zero_32f##suffix(void* d, std::int32_t n) {                                    \
        return prim::ORVA_LEVEL_NS::ZeroBlock<K>(d, n);                                            \
    }                                                                                              \
    PrimStatus prim_copy_32f##suffix(const void* s, void* d, std::int32_t n) {                     \
        return prim::ORVA_LEVEL_NS::CopyBlock<K>(s, d, n);                                         \
    }                                                                                              \
    PrimStatus prim_shift_right_8u_c1##suffix(const std::uint8_t* s, std::int32_t ss,              \
                                              std::uint32_t n, std::uint8_t* d, std::int32_t ds,   \
                                              std::int32_t w, std::int32_t h) {                    \
        return prim::ORVA_LEVEL_NS::ShiftRight<K, 1>(s, ss, n, d, ds, w, h);                       \
    }                                                                                              \
    PrimStatus prim_shift_right_16u_c1##suffix(const std::uint16_t* s, std::int32_t ss,            \
                                               std::uint32_t n, std::uint16_t* d, std::int32_t ds, \
                                               std::int32_t w, std::int32_t h) {                   \
        return prim::ORVA_LEVEL_NS::ShiftRight<K, 2>(s, ss, n, d, ds, w, h);                       \
    }                                                                                              \
    PrimStatus prim_shift_right_8u_c1_inplace##suffix(                                             \
        std::uint32_t n, std::uint8_t* p, std::int32_t ps, std::int32_t w, std::int32_t h) {       \
        return prim_shift_right_8u_c1##suffix(p, ps, n, p, ps, w, h);                              \
    }                                                                                              \
    PrimStatus prim_shift_right_16u_c1_inplace##suffix(                                            \
        std::uint32_t n, std::uint16_t* p, std::int32_t ps, std::int32_t w, std::int32_t h) {      \
        return prim_shift_right_16u_c1##suffix(p, ps, n, p, ps, w, h);                             \
    }                                                                                              \
    PrimStatus prim_add_scaled_8u_c1_inplace##suffix(                                              \
        const std::uint8_t* s, std::int32_t ss, std::uint8_t* d, std::int32_t ds, std::int32_t w,  \
        std::int32_t h, std::int32_t k) {                                                          \
        return prim::ORVA_LEVEL_NS::AddScaled<K, 1>(s, ss, d, ds, w, h, k);                        \
    }                                                                                              \
    PrimStatus prim_add_scaled_16u_c1_inplace##suffix(                                             \
        const std::uint16_t* s, std::int32_t ss, std::uint16_t* d, std::int32_t ds,                \
        std::int32_t w, std::int32_t h, std::int32_t k) {                                          \
        return prim::ORVA_LEVEL_NS::AddScaled<K, 2>(s, ss, d, ds, w, h, k);                        \
    }                                                                                              \
    PrimStatus prim_interleave_16u_p3##suffix(const std::uint16_t* const* s, std::int32_t ss,      \
                                              std::uint16_t* d, std::int32_t ds, PrimSize roi) {   \
        return prim::ORVA_LEVEL_NS::Interleave<K, 3>(                                              \
            s, ss, d, ds, roi,                                                                     \
            prim::ORVA_LEVEL_NS::kLevelLimits[K::kLevel].interleave16uStreamAbove);                \
    }                                                                                              \
    PRIM_DEFINE_LUT_ENTRIES(K::LutFill, K::kLevel, suffix)

// The two 8-bit interleaves; level 1 has none of its own.
#define PRIM_DEFINE_INTERLEAVE_8U_ENTRIES(K, suffix)                                           \
    PrimStatus prim_interleave_8u_p4##suffix(const std::uint8_t* const* s, std::int32_t ss,    \
                                             std::uint8_t* d, std::int32_t ds, PrimSize roi) { \
        return prim::ORVA_LEVEL_NS::Interleave<K, 4>(                                          \
            s, ss, d, ds, roi,                                                                 \
            prim::ORVA_LEVEL_NS::kLevelLimits[K::kLevel].interleave8uStreamAbove);             \
    }                                                                                          \
    PrimStatus prim_interleave_8u_p3##suffix(const std::uint8_t* const* s, std::int32_t ss,    \
                                             std::uint8_t* d, std::int32_t ds, PrimSize roi) { \
        return prim::ORVA_LEVEL_NS::Interleave<K, 3>(                                          \
            s, ss, d, ds, roi,                                                                 \
            prim::ORVA_LEVEL_NS::kLevelLimits[K::kLevel].interleave8uStreamAbove);             \
    }

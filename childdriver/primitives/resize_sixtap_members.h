// The named six-tap members of every level: weight builders and the drivers
// of slots 21 to 32, and the kernel-table row that holds them.
#pragma once

#include <cstdint>

#include "childdriver/primitives/prim_memory.h"
#include "childdriver/primitives/resize_types.h"

// Declares, for each instruction-set level, the functions of a six-tap resize under one naming
// pattern, with the level as suffix, so callers and kernel tables can name a level's functions
// without its templates. Weight builders turn fractional positions into filter weights, horizontal
// filters turn samples into float rows, and vertical combinations merge six such rows into output
// samples. The drivers are declared through shared function types, so one level's driver can
// replace another's in the same slot. PRIM_RESIZE_SIXTAP_SLOTS fills that row by position:
// swapping two entries of one group still compiles but selects the wrong sample type or channel
// form.
#define PRIM_RESIZE_DECLARE_SIXTAP(suffix)                                                      \
    PrimResizeSixTapFn prim_resize_sixtap_8u_cn##suffix, prim_resize_sixtap_16u_cn##suffix,     \
        prim_resize_sixtap_32f_cn##suffix, prim_resize_sixtap_8u_c1##suffix,                    \
        prim_resize_sixtap_16u_c1##suffix, prim_resize_sixtap_32f_c1##suffix;                   \
    PrimResizeSixTapNoBorderFn prim_resize_sixtap_noborder_8u_cn##suffix,                       \
        prim_resize_sixtap_noborder_16u_cn##suffix, prim_resize_sixtap_noborder_32f_cn##suffix, \
        prim_resize_sixtap_noborder_8u_c1##suffix, prim_resize_sixtap_noborder_16u_c1##suffix,  \
        prim_resize_sixtap_noborder_32f_c1##suffix;                                             \
    /* The builder as the core calls it (levels 2-4 add the kernel table). */                   \
    PrimResizeSixTapWeightsFn prim_resize_sixtap_core_weights##suffix;

// The row functions of one sample type: border-aware horizontal filters
// (c1, c3 with its pixel stride, c4; left margin and right limit last), the
// filters without borders, and the plain and alpha vertical combinations.
#define PRIM_RESIZE_DECLARE_SIXTAP_ROWS_TYPE(type, T, suffix)                                      \
    void prim_resize_sixtap_hrow_##type##_c1##suffix(                                              \
        const T* src, const std::int32_t* cols, const float* weights, float* out, std::int32_t n,  \
        std::int32_t left, std::int32_t right);                                                    \
    void prim_resize_sixtap_hrow_##type##_c3##suffix(                                              \
        const T* src, std::int32_t stride, const std::int32_t* cols, const float* weights,         \
        float* out, std::int32_t n, std::int32_t left, std::int32_t right);                        \
    void prim_resize_sixtap_hrow_##type##_c4##suffix(                                              \
        const T* src, const std::int32_t* cols, const float* weights, float* out, std::int32_t n,  \
        std::int32_t left, std::int32_t right);                                                    \
    void prim_resize_sixtap_hrow_noborder_##type##_c1##suffix(                                     \
        const T* src, const std::int32_t* cols, const float* weights, float* out, std::int32_t n); \
    void prim_resize_sixtap_hrow_noborder_##type##_c3##suffix(                                     \
        const T* src, std::int32_t stride, const std::int32_t* cols, const float* weights,         \
        float* out, std::int32_t n);                                                               \
    void prim_resize_sixtap_hrow_noborder_##type##_c4##suffix(                                     \
        const T* src, const std::int32_t* cols, const float* weights, float* out, std::int32_t n); \
    void prim_resize_sixtap_vcomb_##type##suffix(                                                  \
        T* dst, std::int32_t count, const float* weights, const float* b0, const float* b1,        \
        const float* b2, const float* b3, const float* b4, const float* b5);                       \
    void prim_resize_sixtap_vcomb_##type##_alpha##suffix(                                          \
        T* dst, std::int32_t count, const float* weights, const float* b0, const float* b1,        \
        const float* b2, const float* b3, const float* b4, const float* b5);
// Expands to eight functions for each of three sample types, 24 per level. The first argument is
// pasted into the name and the second becomes the sample type, so the two must agree: 8u with _sse
// yields prim_resize_sixtap_hrow_8u_c1_sse reading std::uint8_t. Intermediate rows stay float for
// all three types; conversion back to the sample type is left to the vertical combination.
#define PRIM_RESIZE_DECLARE_SIXTAP_ROWS(suffix)                      \
    PRIM_RESIZE_DECLARE_SIXTAP_ROWS_TYPE(8u, std::uint8_t, suffix)   \
    PRIM_RESIZE_DECLARE_SIXTAP_ROWS_TYPE(16u, std::uint16_t, suffix) \
    PRIM_RESIZE_DECLARE_SIXTAP_ROWS_TYPE(32f, float, suffix)

// The macros end their own declarations, so these lines carry no semicolon. A suffix here must
// match, underscore included, the one passed to PRIM_RESIZE_DEFINE_SIXTAP_LEVEL in that level's
// source; a mismatch leaves the declared name without a definition and shows up at link time once
// something uses it.
PRIM_RESIZE_DECLARE_SIXTAP_ROWS(_generic)
PRIM_RESIZE_DECLARE_SIXTAP_ROWS(_sse)
PRIM_RESIZE_DECLARE_SIXTAP_ROWS(_sse2)
PRIM_RESIZE_DECLARE_SIXTAP_ROWS(_sse3)
PRIM_RESIZE_DECLARE_SIXTAP_ROWS(_ssse3)

PRIM_RESIZE_DECLARE_SIXTAP(_generic)
PRIM_RESIZE_DECLARE_SIXTAP(_sse)
PRIM_RESIZE_DECLARE_SIXTAP(_sse2)
PRIM_RESIZE_DECLARE_SIXTAP(_sse3)
PRIM_RESIZE_DECLARE_SIXTAP(_ssse3)

PrimResizeSixTapWeightsFn prim_resize_sixtap_weights_generic, prim_resize_sixtap_weights_sse;
// Takes the coefficient table as a fourth argument, so it cannot be declared through
// PrimResizeSixTapWeightsFn or stored where that type is expected. The kernel row therefore holds
// prim_resize_sixtap_core_weights_sse2, which keeps the three-argument form; at levels 0 and 1 the
// core builder just forwards its arguments.
void prim_resize_sixtap_weights_sse2(const float* fractions, std::int32_t count, float* weights,
                                     const float* table);
// Shares its parameter list with the _sse2 and _ssse3 builders, so the compiler cannot catch a
// call to the wrong level; only the suffix tells them apart.
void prim_resize_sixtap_weights_sse3(const float* fractions, std::int32_t count, float* weights,
                                     const float* table);
// A change to this parameter list has to be repeated in the definition and in every caller that
// passes the table, while the three-argument core builder can keep its form and leave the kernel
// row untouched.
void prim_resize_sixtap_weights_ssse3(const float* fractions, std::int32_t count, float* weights,
                                      const float* table);

// Slots 21-26, slots 27-32 and the weight builder of a level's kernel table.
#define PRIM_RESIZE_SIXTAP_SLOTS(suffix)                                                          \
    {prim_resize_sixtap_8u_cn##suffix,  prim_resize_sixtap_16u_cn##suffix,                        \
     prim_resize_sixtap_32f_cn##suffix, prim_resize_sixtap_8u_c1##suffix,                         \
     prim_resize_sixtap_16u_c1##suffix, prim_resize_sixtap_32f_c1##suffix},                       \
        {prim_resize_sixtap_noborder_8u_cn##suffix,  prim_resize_sixtap_noborder_16u_cn##suffix,  \
         prim_resize_sixtap_noborder_32f_cn##suffix, prim_resize_sixtap_noborder_8u_c1##suffix,   \
         prim_resize_sixtap_noborder_16u_c1##suffix, prim_resize_sixtap_noborder_32f_c1##suffix}, \
        prim_resize_sixtap_core_weights##suffix

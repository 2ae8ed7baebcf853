// The named six-tap members of every level: weight builders and the drivers
// of slots 21 to 32, and the kernel-table row that holds them.
#pragma once

#include <cstdint>

#include "childdriver/primitives/resize_types.h"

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

PRIM_RESIZE_DECLARE_SIXTAP(_generic)
PRIM_RESIZE_DECLARE_SIXTAP(_sse)
PRIM_RESIZE_DECLARE_SIXTAP(_sse2)
PRIM_RESIZE_DECLARE_SIXTAP(_sse3)
PRIM_RESIZE_DECLARE_SIXTAP(_ssse3)

PrimResizeSixTapWeightsFn prim_resize_sixtap_weights_generic, prim_resize_sixtap_weights_sse;
void prim_resize_sixtap_weights_sse2(const float* fractions, std::int32_t count, float* weights,
                                     const float* table);
void prim_resize_sixtap_weights_sse3(const float* fractions, std::int32_t count, float* weights,
                                     const float* table);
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

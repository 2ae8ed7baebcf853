// Six-tap resize, level 4 (SSSE3): clamped-distance weights, single-precision sums.
#include "childdriver/primitives/resize_sixtap.h"

PRIM_RESIZE_DEFINE_SIXTAP_CLAMPED_WEIGHTS(_ssse3)

PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(_ssse3, float)

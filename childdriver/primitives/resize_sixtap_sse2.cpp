// Six-tap resize, level 2 (SSE2): clamped-distance weights, single-precision sums.
#include "childdriver/primitives/resize_sixtap.h"

PRIM_RESIZE_DEFINE_SIXTAP_CLAMPED_WEIGHTS(_sse2)

PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(_sse2, float)

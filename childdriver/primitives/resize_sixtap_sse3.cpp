// Six-tap resize, level 3 (SSE3): clamped-distance weights, single-precision sums.
#include "childdriver/primitives/resize_sixtap.h"

PRIM_RESIZE_DEFINE_SIXTAP_CLAMPED_WEIGHTS(_sse3)

PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(_sse3, float)

// Six-tap resize, level 1: single-precision weights and sums.
#include "childdriver/primitives/resize_sixtap.h"

void prim_resize_sixtap_weights_sse(const float* v, std::int32_t n, float* w) {
    prim::resize::ORVA_LEVEL_NS::SixTapWeightsSingle(v, n, w);
}
void prim_resize_sixtap_core_weights_sse(const float* v, std::int32_t n, float* w) {
    prim_resize_sixtap_weights_sse(v, n, w);
}

PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(_sse, float)

// Six-tap resize, level 0: the reference, sums in double precision.
#include "childdriver/primitives/resize_sixtap.h"

void prim_resize_sixtap_weights_generic(const float* v, std::int32_t n, float* w) {
    prim::resize::ORVA_LEVEL_NS::SixTapWeightsDouble(v, n, w);
}
void prim_resize_sixtap_core_weights_generic(const float* v, std::int32_t n, float* w) {
    prim_resize_sixtap_weights_generic(v, n, w);
}

PRIM_RESIZE_DEFINE_SIXTAP_DRIVERS(_generic, double)

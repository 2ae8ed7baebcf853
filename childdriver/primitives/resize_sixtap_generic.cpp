// Six-tap resize, level 0: the reference, every sum in double precision.
#include "childdriver/primitives/resize_sixtap.h"

namespace {
template <class T>
using ReferenceRows = prim::resize::ORVA_LEVEL_NS::SixTapScalarLevel<double, T>;
}  // namespace

void prim_resize_sixtap_weights_generic(const float* v, std::int32_t n, float* w) {
    prim::resize::ORVA_LEVEL_NS::SixTapWeightsDouble(v, n, w);
}
void prim_resize_sixtap_core_weights_generic(const float* v, std::int32_t n, float* w) {
    prim_resize_sixtap_weights_generic(v, n, w);
}

PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(_generic, ReferenceRows)

// Six-tap resize, level 2 (SSE2): clamped-distance weights, the filters
// without borders and the vertical combinations on four single-precision
// lanes, border columns one sample at a time in single precision.
#include "childdriver/primitives/resize_sixtap_vec.h"

namespace {
template <class T>
using VectorRows = prim::resize::ORVA_LEVEL_NS::SixTapVectorRows<T, false>;
}  // namespace

PRIM_RESIZE_DEFINE_SIXTAP_VECTOR_WEIGHTS(_sse2)

PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(_sse2, VectorRows)

// Six-tap resize, level 3 (SSE3): the kernels of level 2, except that the
// border columns of 32f rows are summed in double precision and rounded once.
// No SSE3 instruction is needed by any of them.
#include "childdriver/primitives/resize_sixtap_vec.h"

namespace {
template <class T>
using VectorRows = prim::resize::ORVA_LEVEL_NS::SixTapVectorRows<T, true>;
}  // namespace

PRIM_RESIZE_DEFINE_SIXTAP_VECTOR_WEIGHTS(_sse3)

PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(_sse3, VectorRows)

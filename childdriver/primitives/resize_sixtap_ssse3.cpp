// Six-tap resize, level 4 (SSSE3): the kernels of level 2, with the 8u tap
// groups of the filters without borders widened by one byte shuffle (this
// file is compiled for SSSE3); the results are level 2's bit for bit.
#include "childdriver/primitives/resize_sixtap_vec.h"

namespace {
template <class T>
using VectorRows = prim::resize::ORVA_LEVEL_NS::SixTapVectorRows<T, false>;
}  // namespace

PRIM_RESIZE_DEFINE_SIXTAP_VECTOR_WEIGHTS(_ssse3)

PRIM_RESIZE_DEFINE_SIXTAP_LEVEL(_ssse3, VectorRows)

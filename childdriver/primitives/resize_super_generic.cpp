// Super-sampling reduction, level generic: the reference kernels with this
// level's zero fill, and the level's core.
#include "childdriver/primitives/resize_super_kernels.h"

PRIM_SUPER_DEFINE_LEVEL(_generic)

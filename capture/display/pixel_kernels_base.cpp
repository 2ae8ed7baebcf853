// The display row kernels built for the baseline instruction set.
#define ORVA_PIXEL_LEVEL base
#include "capture/display/pixel_kernels_impl.h"

namespace orva::capture::pixels {

const PixelKernels& BaselinePixelKernels() { return base::kKernels; }

}  // namespace orva::capture::pixels

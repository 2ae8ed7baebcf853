// The display row kernels built for processors with AVX2 (compiled with
// -mavx2; called only where the processor reports AVX2).
#define ORVA_PIXEL_LEVEL avx2
#include "capture/display/pixel_kernels_impl.h"

namespace orva::capture::pixels {

const PixelKernels& Avx2PixelKernels() { return avx2::kKernels; }

}  // namespace orva::capture::pixels

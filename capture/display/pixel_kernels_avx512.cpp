// The display row kernels built for processors with AVX-512 F and BW
// (compiled with -mavx2 -mavx512f -mavx512bw; called only where the processor
// reports them).
#define ORVA_PIXEL_LEVEL avx512
#include "capture/display/pixel_kernels_impl.h"

namespace orva::capture::pixels {

const PixelKernels& Avx512PixelKernels() { return avx512::kKernels; }

}  // namespace orva::capture::pixels

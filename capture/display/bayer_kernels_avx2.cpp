// The demosaic kernels built for processors with AVX2 (compiled with -mavx2;
// called only where the processor reports AVX2).
#define ORVA_BAYER_LEVEL avx2
#include "capture/display/bayer_kernels.h"

namespace orva::capture::bayer {

const Kernels& Avx2Kernels() { return avx2::kKernels; }

}  // namespace orva::capture::bayer

// The demosaic kernels built for the baseline instruction set.
#define ORVA_BAYER_LEVEL base
#include "capture/display/bayer_kernels.h"

namespace orva::capture::bayer {

const Kernels& BaselineKernels() { return base::kKernels; }

}  // namespace orva::capture::bayer

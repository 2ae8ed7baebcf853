#include "capture/display/pixel_kernels.h"

namespace orva::capture::pixels {

bool ProcessorHasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

const PixelKernels& ActivePixelKernels() {
    static const PixelKernels& active =
        ProcessorHasAvx2() ? Avx2PixelKernels() : BaselinePixelKernels();
    return active;
}

}  // namespace orva::capture::pixels

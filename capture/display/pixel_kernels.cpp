/*
 * Chooses the row kernels on first use and keeps the choice in function-local statics, whose
 * initialisation is thread-safe. The AVX-512 check requires AVX2 too, because that set's other
 * kernels are the AVX2 ones.
 */
#include "capture/display/pixel_kernels.h"

namespace orva::capture::pixels {

bool ProcessorHasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

bool ProcessorHasAvx512() {
    static const bool avx512 = ProcessorHasAvx2() && __builtin_cpu_supports("avx512f") &&
                               __builtin_cpu_supports("avx512bw");
    return avx512;
}

const PixelKernels& ActivePixelKernels() {
    static const PixelKernels& active = ProcessorHasAvx512() ? Avx512PixelKernels()
                                        : ProcessorHasAvx2() ? Avx2PixelKernels()
                                                             : BaselinePixelKernels();
    return active;
}

}  // namespace orva::capture::pixels

// A GIF picture as the progress window's picture control reads it.
#include <cstddef>
#include <cstdint>

#include "switcher/gif_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)orva::switcher::ReadGifFrames({data, size});
    return 0;
}

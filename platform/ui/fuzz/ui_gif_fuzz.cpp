// A GIF picture as the animated-picture control decodes it from a resource.
#include <cstddef>
#include <cstdint>

#include "platform/ui/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)orva::ui::DecodeGif({data, size});
    return 0;
}

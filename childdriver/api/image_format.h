// Facts about the API's image formats.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace CV {

// Bytes per pixel of an API image format; 0 for a format that is not one.
std::uint32_t BytesPerPixel(Orva_ImageFormat format);

}  // namespace CV

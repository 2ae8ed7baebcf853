#include "childdriver/fwcamera/aldren_intensified.h"

namespace CV {}  // namespace CV

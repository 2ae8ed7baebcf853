// Correcting a settings record in place to what its camera accepts.
#pragma once

#include <cstdint>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/orva_api.h"

namespace CV {

// Image formats of 16 bits a pixel.
inline bool IsSixteenBitFormat(std::uint32_t format) {
    return format == 1 || format == 3 || format == 5 || format == 7 || format == 10;
}

// Image formats of 8 bits a sample.
inline bool IsEightBitFormat(std::uint32_t f) {
    return f == 0 || f == 2 || f == 4 || f == 6 || f == 8 || f == 9 || f == 11 || f == 12;
}

// Corrects readout speed, region and exposures of the record, logging each
// new value under function's name. The exposure limits are asked of the
// record itself, so a record without the marker answers that failure after
// its region was corrected.
Orva_Err PreflightRecord(const char* function, Orva_Handle handle, CorvantaFWCamera& camera,
                         Orva_Settings& settings);

}  // namespace CV

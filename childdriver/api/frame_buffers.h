// Frame records seen as filter records, and filter statuses as API results.
#pragma once

#include "childdriver/image/filter_status.h"
#include "childdriver/image/image_buffers.h"
#include "childdriver/orva_api.h"

namespace CV {

// The filter input record of a frame record: its pixels, size, geometry,
// bit depth, colour pattern from its Bayer pattern (0 to 3 give 5 to 8, any
// other value 0), the low 16 bits of its format, its colour-pattern, binning
// and RTV words, and as camera the filter camera its camera handle names
// (none for a handle that names no such camera).
void FillInBufferFromFrame(const Orva_Frame& frame, CvInImageBufferStruct& in);

// The filter output record of a frame record: its buffer with bufferSize as
// the capacity, so that no filter writes past it, its geometry and format.
void FillOutBufferFromFrame(const Orva_Frame& frame, std::uint32_t format, CvOutImageBufferStruct& out);

// A filter or pipeline status as an API result: the statuses after which the
// frame is delivered give 0, an output buffer too small 18, input that does
// not describe a frame the filters can take 2, anything else a driver fault.
Orva_Err TranslateFilterStatus(FilterStatus status);

}  // namespace CV

/*
 * Manages the grab buffer and the frame descriptor that points into it.
 */
#include "capture/alg/job_frame.h"

#include <new>

namespace orva::capture {

Orva_Err JobFrame::Allocate(Orva_Handle handle) {
    Free();
    std::uint32_t size = 0;
    if (Orva_Err err = Orva_GetInfo(handle, cvinfImageSize, &size)) return err;
    // A reported size of zero still gets one byte, while bufferSize stays zero.
    buffer_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (!buffer_) return kOutOfMemory;
    frame_.pBuffer = buffer_.get();
    frame_.bufferSize = size;
    return cverrSuccess;
}

void JobFrame::Free() {
    buffer_.reset();
    frame_ = Orva_Frame{};
}

}  // namespace orva::capture

// The frame a capture job grabs into: a buffer of the camera's image size,
// allocated for one run and freed at its end.
#pragma once

#include <cstdint>
#include <memory>

#include "childdriver/orva_api.h"

namespace orva::capture {

class JobFrame {
public:
    // Asks the camera for its image size and allocates that much. An API
    // error is returned; a failed allocation gives kOutOfMemory.
    static constexpr Orva_Err kOutOfMemory = 19;
    Orva_Err Allocate(Orva_Handle handle);
    void Free();
    Orva_Err Grab(Orva_Handle handle) { return Orva_GrabFrame(handle, &frame_); }
    Orva_Frame& Frame() { return frame_; }
    const std::uint8_t* Data() const { return buffer_.get(); }
    std::uint8_t* Data() { return buffer_.get(); }
    std::uint32_t Size() const { return frame_.bufferSize; }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    Orva_Frame frame_{};
};

}  // namespace orva::capture

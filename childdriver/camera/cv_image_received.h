// What a camera's streaming thread hands to the application for each frame,
// and the two callbacks a stream is started with.
#pragma once

#include <cstdint>

namespace CV {

class CvExImage;

// Handed to the image-received callback for one frame. The callback may keep
// the image (it then owns it) but not the record, which lives on the caller's
// stack.
struct CvImageReceivedCallbackStruct {
    CvExImage* image = nullptr;  // absent when the camera was removed
    void* userData = nullptr;
    std::uint16_t status = 0;    // a CvFrameStatus
};

// Statuses a frame record carries.
enum CvFrameStatus : std::uint16_t {
    kFrameGood = 0,
    kFrameDataLost = 18,       // lost data was filled with zeros
    kFrameDropped = 19,        // a new frame started before this one completed
    kFrameOverflow = 20,       // more data arrived than the frame holds
    kFrameTransportStatus4 = 21,
    kFrameCameraRemoved = 26,  // no image: the camera left the bus
};

// Called on the streaming thread for every frame; the result is not examined.
using CvImageReceivedCallback = void* (*)(CvImageReceivedCallbackStruct* record);
// Called on the exposure-done thread at every frame start with the user data;
// the result is not examined.
using CvExposeDoneCallback = void* (*)(void* userData);

}  // namespace CV

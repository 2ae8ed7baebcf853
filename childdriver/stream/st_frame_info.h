// The frame descriptor that the camera layer hands to the stream assembler,
// and the callbacks through which the assembler asks for descriptors and
// reports frames.
#ifndef ORVA_CHILDDRIVER_STREAM_ST_FRAME_INFO_H
#define ORVA_CHILDDRIVER_STREAM_ST_FRAME_INFO_H

#include <cstdint>

// One frame buffer with its geometry, made by the camera layer and filled by
// the assembler. It lives in the global namespace, where the HAL's C interface
// (hal.h) declares it; orva::stream::tStFrameInfo names the same type. The
// buffer is a native pointer, so the record is larger than on 32-bit systems;
// code uses the field names only.
struct tStFrameInfo {
    uint8_t* pBuffer = nullptr;  // bufferSize bytes, owned by the descriptor
    uint32_t bufferSize = 0;     // width x height x bytes per pixel
    uint32_t expectedBytes = 0;  // bytes of one field: bufferSize, or half for interlaced
    uint32_t tag = 0;            // low byte of the camera's stream counter; frames must carry it
    uint32_t mode = 0;           // always 0: one exposure per frame
    uint8_t reserved[7] = {};
    uint8_t interlaced = 0;      // 1: two fields per frame
    uint32_t lineBytes = 0;      // bytes of one image line
    uint32_t frameNumber = 0;    // from the frame header (16 bits)
    uint32_t timeValue = 0;      // from the frame header
    uint32_t colourPattern = 0;  // from the frame header
    uint32_t status = 0;         // an orva::stream::StFrameStatus
};

namespace orva::stream {

using tStFrameInfo = ::tStFrameInfo;

// Final state of a frame descriptor, set by the assembler.
enum StFrameStatus : uint32_t {
    kStFrameComplete = 0,  // every byte arrived
    kStFrameDataLost = 1,  // lost data was filled with zeros
    kStFrameDropped = 2,   // a new frame started before this one completed
    kStFrameOverflow = 3,  // more data arrived than the buffer holds
    kStFrameInvalid = 5,   // wrong stream tag, or not a frame start
};

// Callback 1: the descriptor into which a starting frame is assembled (or null).
using StFrameToFillCallback = tStFrameInfo* (*)(void* user);
// Callback 2: a fresh descriptor for a frame that starts (or null).
using StNewFrameCallback = tStFrameInfo* (*)(void* user);
// Callback 3: the current frame completed, was dropped or failed.
using StFrameArrivedCallback = void (*)(void* user);
// Callback 4: a receive buffer changed while it was being parsed.
using StOverrunCallback = void (*)(void* user);

}  // namespace orva::stream

#endif

// Turns the isochronous packets of a camera stream into frames.
//
// The transport owns one assembler per connection. It initialises it once
// with the camera layer's callbacks, starts it with the camera's streaming
// version at each stream start, feeds it every received packet on its
// completion thread and detaches the frame in progress at stream stop. All
// four calls run under the transport's connection lock; the callbacks run
// inside Feed with that lock held.
//
// Packets are parsed in place: byte-order conversion happens in the receive
// buffer and each data byte is copied once into the frame buffer. Feed
// allocates nothing.
#ifndef ORVA_CHILDDRIVER_STREAM_STREAM_ASSEMBLER_H
#define ORVA_CHILDDRIVER_STREAM_STREAM_ASSEMBLER_H

#include <cstdint>

#include "childdriver/stream/frame_placement.h"
#include "childdriver/stream/st_frame_info.h"

namespace orva::stream {

class StreamAssembler {
public:
    // At connection: the camera layer's callbacks (any may be null) and the
    // value handed back to them. No frame is current afterwards.
    void Initialise(StFrameToFillCallback frameToFill, StNewFrameCallback newFrame,
                    StFrameArrivedCallback frameArrived, StOverrunCallback overrun, void* user);

    // At stream start: the camera's streaming version selects the packet
    // format (0, 1 or 2; any other value makes Feed ignore every packet).
    void Start(uint32_t packetFormat);

    // At stream stop: the frame in progress, if any, gets bufferSize 0 (the
    // camera layer then finds it invalid) and is let go without a callback.
    void Detach();

    // One received packet payload (the bytes after the isochronous header).
    // The bytes are modified in place.
    void Feed(uint8_t* payload, uint32_t length);

private:
    struct FrameHeader {
        uint16_t frameNumber;
        uint8_t tag;
        uint8_t colourPattern;
        uint32_t timeValue;
        uint8_t sampleWidthCode;
        uint8_t fieldFlag;
        uint8_t spareNibble;
        uint16_t groupPayloadBytes;
    };

    static FrameHeader ConvertFrameHeader(uint8_t* header);

    void FeedVersion0(uint8_t* payload, uint32_t length);
    void RunVersion0Block(uint8_t* block, uint32_t size, uint8_t sequence, bool groupStart,
                          uint32_t groupExponent);
    void FeedVersion1(uint8_t* payload, uint32_t length);

    void StartFrame(const FrameHeader& header);
    // Inline (below): both run for every data packet.
    void CopyData(const uint8_t* data, uint32_t n);
    void LoseData(uint32_t count);
    void CheckCompletion();
    void CompleteField();
    void FailFrame(uint32_t status);
    void DeliverFrame();

    tStFrameInfo* CallFrameToFill() const;
    tStFrameInfo* CallNewFrame() const;

    StFrameToFillCallback frameToFill_ = nullptr;
    StNewFrameCallback newFrame_ = nullptr;
    StFrameArrivedCallback frameArrived_ = nullptr;
    StOverrunCallback overrun_ = nullptr;
    void* user_ = nullptr;

    tStFrameInfo* current_ = nullptr;
    FieldCursor cursor_;

    // From the last frame header.
    uint8_t colourPattern_ = 0;
    uint8_t sampleWidthCode_ = 0;
    uint8_t spareNibble_ = 0;
    uint8_t fieldFlag_ = 0;

    uint32_t packetFormat_ = 0;
    uint32_t stillExpected_ = 0;  // bytes still expected for the current field

    // Streaming version 0.
    uint8_t nextSequence_ = 0;
    uint16_t groupPayloadBytes_ = 0;
    uint16_t groupBytesLeft_ = 0;

    // Streaming versions 1 and 2.
    uint8_t frameId_ = 0;
    uint32_t bytesReceived_ = 0;
};

inline void StreamAssembler::CopyData(const uint8_t* data, uint32_t n) {
    if (current_ == nullptr || current_->pBuffer == nullptr || current_->expectedBytes == 0) {
        return;
    }
    if (!PlaceFieldBytes(*current_, cursor_, fieldFlag_ == 0, data, n)) {
        FailFrame(kStFrameOverflow);
    }
}

inline void StreamAssembler::CheckCompletion() {
    if (current_ != nullptr && stillExpected_ == 0) {
        CompleteField();
    }
}

}  // namespace orva::stream

#endif

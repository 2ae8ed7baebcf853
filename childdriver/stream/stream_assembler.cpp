/*
 * Follows one camera frame at a time from its header to delivery. Feed picks the parser for the
 * version given to Start; StartFrame gets a descriptor through the callbacks and makes it
 * current_, and LoseData fills gaps with zeros. stillExpected_ holds what the field still lacks,
 * and at zero CompleteField waits for a second field or delivers the frame. Delivery and Detach
 * clear current_, and while it is null, data is ignored.
 */
#include "childdriver/stream/stream_assembler.h"

#include <algorithm>

#include "childdriver/stream/byte_order.h"
#include "childdriver/stream/frame_turn.h"
#include "childdriver/stream/stream_packet_format.h"

namespace orva::stream {
namespace {

constexpr uint32_t kFormatVersion0 = 0;
constexpr uint32_t kFormatVersion1 = 1;
constexpr uint32_t kFormatVersion2 = 2;  // version 1 packets, image turned by 180 degrees
constexpr uint8_t kFirstField = 1;

}  // namespace

void StreamAssembler::Initialise(StFrameToFillCallback frameToFill, StNewFrameCallback newFrame,
                                 StFrameArrivedCallback frameArrived, StOverrunCallback overrun,
                                 void* user) {
    frameToFill_ = frameToFill;
    newFrame_ = newFrame;
    frameArrived_ = frameArrived;
    overrun_ = overrun;
    user_ = user;
    current_ = nullptr;
}

void StreamAssembler::Start(uint32_t packetFormat) {
    packetFormat_ = packetFormat;
    // A frame still in progress is not touched here, so Detach has to run before a restart.
    nextSequence_ = 0;
}

void StreamAssembler::Detach() {
    if (current_ != nullptr) {
        current_->bufferSize = 0;
        current_ = nullptr;
    }
}

void StreamAssembler::Feed(uint8_t* payload, uint32_t length) {
    if (payload == nullptr) {
        return;
    }
    switch (packetFormat_) {
    case kFormatVersion0:
        FeedVersion0(payload, length);
        break;
    case kFormatVersion1:
    case kFormatVersion2:
        FeedVersion1(payload, length);
        break;
    default:
        break;
    }
}

StreamAssembler::FrameHeader StreamAssembler::ConvertFrameHeader(uint8_t* header) {
    uint16_t w[packet::kFrameHeaderWords];
    for (uint32_t i = 0; i < packet::kFrameHeaderWords; ++i) {
        // Conversion rewrites the packet's own bytes, so a header may pass through here only once.
        w[i] = ConvertWordInPlace(header + 2 * i);
    }
    FrameHeader h;
    h.frameNumber = w[0];
    h.tag = static_cast<uint8_t>(w[1] >> 8);
    h.colourPattern = static_cast<uint8_t>(w[1] & packet::kNibbleMask);
    h.timeValue = (uint32_t{w[2]} << 16) | w[3];
    // For example, 0x0810 gives sample width code 8, spare nibble 1 and field flag 0.
    h.sampleWidthCode = static_cast<uint8_t>((w[4] >> 8) & packet::kNibbleMask);
    h.fieldFlag = static_cast<uint8_t>(w[4] & packet::kNibbleMask);
    h.spareNibble = static_cast<uint8_t>((w[4] >> 4) & packet::kNibbleMask);
    h.groupPayloadBytes = w[5];
    return h;
}

void StreamAssembler::StartFrame(const FrameHeader& header) {
    if (current_ != nullptr) {
        // The second field of an interlaced frame goes on in the same descriptor.
        if (current_->interlaced != 0 && fieldFlag_ == kFirstField && header.fieldFlag == 0) {
            cursor_ = FieldCursor{current_->pBuffer, current_->bufferSize, 0};
            fieldFlag_ = 0;
            stillExpected_ = current_->expectedBytes;
            return;
        }
        FailFrame(kStFrameDropped);
    }
    // Requested before the header is checked, so that a rejected start has a descriptor to carry
    // kStFrameInvalid.
    tStFrameInfo* fresh = CallNewFrame();
    if (fresh == nullptr) {
        return;  // the camera layer takes no frame now: its data is ignored
    }
    if (header.fieldFlag == 0) {
        fresh->status = kStFrameInvalid;  // a second field never starts a frame
        return;
    }
    // Only the low byte counts: a descriptor tag of 0x105 matches a header tag of 5.
    if (header.tag != static_cast<uint8_t>(fresh->tag)) {
        fresh->status = kStFrameInvalid;  // exposed under other settings
        cursor_.writePtr = nullptr;
        return;
    }
    current_ = CallFrameToFill();
    if (current_ == nullptr) {
        return;
    }
    cursor_ = FieldCursor{current_->pBuffer, current_->bufferSize, 0};
    current_->status = kStFrameComplete;
    sampleWidthCode_ = header.sampleWidthCode;
    colourPattern_ = header.colourPattern;
    fieldFlag_ = header.fieldFlag;
    spareNibble_ = header.spareNibble;
    current_->timeValue = header.timeValue;
    current_->frameNumber = header.frameNumber;
    current_->colourPattern = colourPattern_;
    stillExpected_ = current_->expectedBytes;
}

void StreamAssembler::LoseData(uint32_t count) {
    if (current_ == nullptr) {
        return;
    }
    current_->status = kStFrameDataLost;
    // Capped at the rest of the field: 300 lost bytes with 100 expected write 100 zeros.
    count = std::min(count, stillExpected_);
    // This may fail the frame as an overflow and clear current_; CheckCompletion tests for that.
    CopyData(nullptr, count);
    stillExpected_ -= count;
    CheckCompletion();
}

// The current field has all its bytes.
void StreamAssembler::CompleteField() {
    if (current_->interlaced != 0 && fieldFlag_ == kFirstField) {
        return;  // first field done; the second follows
    }
    if (packetFormat_ == kFormatVersion2) {
        // Must precede delivery, which gives up current_. Code 7 reverses single bytes, code 8
        // 16-bit samples.
        TurnFrame180(*current_, sampleWidthCode_ > packet::kSixteenBitSampleCodeAbove);
    }
    DeliverFrame();
}

void StreamAssembler::FailFrame(uint32_t status) {
    // Needs a current frame; both StartFrame and CopyData check for one first.
    current_->status = status;
    DeliverFrame();
}

void StreamAssembler::DeliverFrame() {
    // Cleared before the callback, so the assembler no longer holds the descriptor when the camera
    // layer is told.
    current_ = nullptr;
    if (frameArrived_ != nullptr) {
        frameArrived_(user_);
    }
}

tStFrameInfo* StreamAssembler::CallFrameToFill() const {
    return frameToFill_ != nullptr ? frameToFill_(user_) : nullptr;
}

tStFrameInfo* StreamAssembler::CallNewFrame() const {
    return newFrame_ != nullptr ? newFrame_(user_) : nullptr;
}

}  // namespace orva::stream

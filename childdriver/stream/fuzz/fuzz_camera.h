// The camera layer's side of the stream assembler in fuzz targets: a ring of
// descriptors, each handed out afresh when a frame starts, as the camera's
// frame pool does. Every frame buffer is exactly as large as its descriptor
// says, so writing past it is caught. Aborts when a frame arrives that was
// not being filled or with a state the assembler never gives.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "childdriver/stream/fuzz/stream_assembler_fuzz.h"
#include "childdriver/stream/st_frame_info.h"
#include "childdriver/stream/stream_assembler.h"

namespace orva::stream::fuzz {

class FuzzCamera {
public:
    FuzzCamera(std::uint8_t flags, std::uint8_t tag, std::uint32_t lineBytes, std::uint32_t lines)
        : flags_(flags), tag_(tag), lineBytes_(lineBytes), lines_(lines) {}

    void Attach(StreamAssembler& assembler) {
        assembler.Initialise(&FrameToFill, &NewFrame, &FrameArrived, &Overrun, this);
    }

    // The assembler's callbacks, for a transport that installs them itself.
    static tStFrameInfo* NewFrame(void* user) {
        auto& self = *static_cast<FuzzCamera*>(user);
        if ((self.flags_ & kTakesNoFrame) != 0) return nullptr;
        Slot& slot = self.slots_[self.next_++ % self.slots_.size()];
        const std::uint32_t size = self.lineBytes_ * self.lines_;
        const bool interlaced = (self.flags_ & kInterlaced) != 0;
        slot.buffer = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
        slot.info = tStFrameInfo{};
        slot.info.pBuffer = (self.flags_ & kNoBuffer) != 0 ? nullptr : slot.buffer.get();
        slot.info.bufferSize = size;
        slot.info.expectedBytes = interlaced ? size / 2 : size;
        slot.info.tag = self.tag_;
        slot.info.interlaced = interlaced ? 1 : 0;
        slot.info.lineBytes = self.lineBytes_;
        self.newest_ = &slot;
        return &slot.info;
    }

    static tStFrameInfo* FrameToFill(void* user) {
        auto& self = *static_cast<FuzzCamera*>(user);
        if ((self.flags_ & kFillsNoFrame) != 0 || self.newest_ == nullptr) return nullptr;
        self.filling_ = self.newest_;
        return &self.filling_->info;
    }

    static void FrameArrived(void* user) {
        auto& self = *static_cast<FuzzCamera*>(user);
        if (self.filling_ == nullptr) std::abort();
        const std::uint32_t status = self.filling_->info.status;
        if (status != kStFrameComplete && status != kStFrameDataLost && status != kStFrameDropped &&
            status != kStFrameOverflow) {
            std::abort();
        }
        self.filling_ = nullptr;
    }

    static void Overrun(void*) {}

private:
    struct Slot {
        tStFrameInfo info;
        std::unique_ptr<std::uint8_t[]> buffer;
    };

    const std::uint8_t flags_;
    const std::uint8_t tag_;
    const std::uint32_t lineBytes_;
    const std::uint32_t lines_;
    std::array<Slot, 3> slots_;
    std::uint32_t next_ = 0;
    Slot* newest_ = nullptr;
    Slot* filling_ = nullptr;
};

}  // namespace orva::stream::fuzz

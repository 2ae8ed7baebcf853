// The descriptors of a streaming camera, from the frame start that asked for
// one to the streaming thread that takes it (oldest at the front).
//
// Each descriptor goes through three states: handed to the assembler for a
// new frame, being filled (the assembler asked for the frame to fill, which
// is always the descriptor it was just handed), finished (the assembler
// reported the frame). Only finished descriptors are ever taken for delivery;
// a descriptor the assembler never filled (a frame with a stale parameter-set
// number, or one it refused) is dropped at the next frame start.
//
// Slots are kept for reuse, and each slot's sample buffer is the buffer of an
// image taken from the camera's image pool: the delivered image takes the
// slot's image, buffer and all, without a copy. A stream in steady state
// allocates nothing.
//
// The queue takes no lock: the camera guards it with its frame-queue lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "childdriver/image/cv_image_pool.h"
#include "childdriver/stream/st_frame_info.h"

namespace CV {

// One descriptor and the pooled image whose buffer it hands to the
// assembler; the slot holds the image until ReleaseImage.
class FrameSlot {
public:
    FrameSlot() = default;
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    // Takes an image whose buffer holds `bytes` from the pool (giving back
    // the one it held) and makes its buffer the descriptor's; false when the
    // memory cannot be had.
    bool TakeImage(CvImagePool& pool, std::uint32_t bytes);
    // Gives the image, and with it the descriptor's buffer, away.
    CvPooledImageHandle ReleaseImage();
    // Gives the image back to its pool and clears the descriptor, for reuse.
    void Reset();

    enum class State : std::uint8_t { Handed, Filling, Finished };

    tStFrameInfo info;
    State state = State::Handed;

private:
    CvPooledImageHandle m_image;
};

class FrameQueue {
public:
    // Most descriptors the queue holds after a frame start.
    static constexpr std::size_t kMaxFrames = 2;
    // Slots kept for reuse: the queue's and the one being delivered.
    static constexpr std::size_t kSpareSlots = kMaxFrames + 1;

    FrameQueue();

    // A cleared slot: a kept one (the queue starts with as many as a stream
    // has out at once), or a new one.
    std::unique_ptr<FrameSlot> NewSlot();
    // Takes a slot back for reuse (its image, if it still has one, goes back
    // to its pool).
    void Recycle(std::unique_ptr<FrameSlot> slot);

    // A new frame starts: drops every descriptor that was never filled, then
    // the oldest ones until there is room for one more.
    void MakeRoomForNewFrame();
    // Appends a descriptor at the back; returns it.
    tStFrameInfo* Append(std::unique_ptr<FrameSlot> slot);
    // The descriptor to fill: the one handed out last, when it is still
    // waiting for its data; null otherwise.
    tStFrameInfo* HandToFill();
    // The assembler reported the frame being filled.
    void MarkFilledFinished();
    // The newest finished descriptor, taken off the queue together with every
    // older one (those are dropped: frames go out newest first and never out
    // of order). Null when none is finished.
    std::unique_ptr<FrameSlot> TakeNewestFinished();
    // Drops every descriptor.
    void Clear();

    std::size_t Size() const { return m_slots.size(); }
    bool Empty() const { return m_slots.empty(); }

private:
    // Drops the slots in [first, last) of the queue, keeping them for reuse.
    void Drop(std::size_t first, std::size_t last);

    std::vector<std::unique_ptr<FrameSlot>> m_slots;  // oldest first
    std::vector<std::unique_ptr<FrameSlot>> m_spare;
};

}  // namespace CV

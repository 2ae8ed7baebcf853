/*
 * Carries frame descriptors from a frame start to delivery. At a start, MakeRoomForNewFrame runs
 * first, then Append queues a slot from NewSlot; HandToFill, MarkFilledFinished and
 * TakeNewestFinished then move it through its states and out to the caller, who can return it
 * through Recycle. Slots pass between m_slots and m_spare by moving their unique_ptr, so each has
 * one owner at a time.
 */
#include "childdriver/fwcamera/fw_frame_queue.h"

#include <algorithm>
#include <utility>

namespace CV {

bool FrameSlot::TakeImage(CvImagePool& pool, std::uint32_t bytes) {
    // The old image and its pointer go before the pool is asked, so a failed Take leaves a null
    // pBuffer, not one into a buffer already given back.
    m_image.reset();
    info.pBuffer = nullptr;
    m_image = pool.Take(bytes);
    if (!m_image) return false;
    info.pBuffer = static_cast<std::uint8_t*>(m_image->GetImageData());
    return true;
}

CvPooledImageHandle FrameSlot::ReleaseImage() {
    info.pBuffer = nullptr;
    return std::move(m_image);
}

void FrameSlot::Reset() {
    m_image.reset();
    info = tStFrameInfo{};
    state = State::Handed;
}

FrameQueue::FrameQueue() {
    m_slots.reserve(kMaxFrames + 1);
    // Every slot a stream ever has out at once, made now: a frame start never
    // makes one.
    m_spare.reserve(kSpareSlots);
    for (std::size_t i = 0; i < kSpareSlots; ++i) m_spare.push_back(std::make_unique<FrameSlot>());
}

std::unique_ptr<FrameSlot> FrameQueue::NewSlot() {
    if (m_spare.empty()) return std::make_unique<FrameSlot>();
    std::unique_ptr<FrameSlot> slot = std::move(m_spare.back());
    m_spare.pop_back();
    return slot;
}

void FrameQueue::Recycle(std::unique_ptr<FrameSlot> slot) {
    if (!slot) return;
    slot->Reset();
    // Beyond kSpareSlots the slot is simply freed on return.
    if (m_spare.size() < kSpareSlots) m_spare.push_back(std::move(slot));
}

void FrameQueue::Drop(std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) Recycle(std::move(m_slots[i]));
    m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(first),
                  m_slots.begin() + static_cast<std::ptrdiff_t>(last));
}

void FrameQueue::MakeRoomForNewFrame() {
    // Runs from the back because Drop erases: the indexes still to visit do not shift.
    for (std::size_t i = m_slots.size(); i-- > 0;) {
        if (m_slots[i]->state == FrameSlot::State::Handed) Drop(i, i + 1);
    }
    // Leaves kMaxFrames - 1 slots: with 2 queued, Drop(0, 1) removes the oldest and the coming
    // Append makes it 2 again.
    if (m_slots.size() >= kMaxFrames) Drop(0, m_slots.size() - kMaxFrames + 1);
}

tStFrameInfo* FrameQueue::Append(std::unique_ptr<FrameSlot> slot) {
    m_slots.push_back(std::move(slot));
    return &m_slots.back()->info;
}

tStFrameInfo* FrameQueue::HandToFill() {
    if (m_slots.empty() || m_slots.back()->state != FrameSlot::State::Handed) return nullptr;
    m_slots.back()->state = FrameSlot::State::Filling;
    return &m_slots.back()->info;
}

void FrameQueue::MarkFilledFinished() {
    for (auto& s : m_slots) {
        if (s->state == FrameSlot::State::Filling) s->state = FrameSlot::State::Finished;
    }
}

std::unique_ptr<FrameSlot> FrameQueue::TakeNewestFinished() {
    for (std::size_t i = m_slots.size(); i-- > 0;) {
        if (m_slots[i]->state != FrameSlot::State::Finished) continue;
        std::unique_ptr<FrameSlot> taken = std::move(m_slots[i]);
        // The moved-from entry is null and is erased first; Drop then recycles the older ones,
        // while newer unfinished slots stay queued.
        m_slots.erase(m_slots.begin() + static_cast<std::ptrdiff_t>(i));
        Drop(0, i);
        return taken;
    }
    return nullptr;
}

void FrameQueue::Clear() { Drop(0, m_slots.size()); }

}  // namespace CV

#include "childdriver/fwcamera/fw_frame_queue.h"

#include <algorithm>
#include <utility>

#include "childdriver/image/cv_ex_image.h"

namespace CV {

FrameSlot::~FrameSlot() { CvExImage::FreeBuffer(info.pBuffer); }

bool FrameSlot::AllocateBuffer(std::uint32_t bytes) {
    CvExImage::FreeBuffer(info.pBuffer);
    info.pBuffer = CvExImage::AllocateBuffer(bytes);
    return info.pBuffer != nullptr;
}

std::uint8_t* FrameSlot::ReleaseBuffer() { return std::exchange(info.pBuffer, nullptr); }

void FrameQueue::MakeRoomForNewFrame() {
    std::erase_if(m_slots, [](const std::unique_ptr<FrameSlot>& s) {
        return s->state == FrameSlot::State::Handed;
    });
    while (m_slots.size() >= kMaxFrames) m_slots.pop_front();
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
    const auto newest = std::find_if(m_slots.rbegin(), m_slots.rend(), [](const auto& s) {
        return s->state == FrameSlot::State::Finished;
    });
    if (newest == m_slots.rend()) return nullptr;
    std::unique_ptr<FrameSlot> taken = std::move(*newest);
    m_slots.erase(m_slots.begin(), newest.base());
    return taken;
}

}  // namespace CV

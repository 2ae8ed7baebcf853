/*
 * Keeps the newest frame records in a fixed ring under lock_, with newest_ as the position that
 * Record advances and Back counts from. SetCapacity must succeed with a non-zero size, and
 * StartRecording must be called, before Record stores anything. The inherited timer fields sit
 * outside the lock.
 */
#include "capture/display/frame_history.h"

#include <new>

#include "platform/sys/clock.h"

namespace orva::capture {

void CTickTimer::Reset() {
    startTick_ = 0;
    count_ = 0;
    started_ = false;
}

void CTickTimer::Start() {
    if (started_) return;
    startTick_ = Ticks();
    started_ = true;
}

std::uint32_t CTickTimer::Ticks() { return sys::TickCountMillis(); }

bool CFrameHistory::SetCapacity(std::uint32_t n) {
    sys::CheckedLock hold(lock_);
    try {
        ring_.assign(n, Entry{});
    } catch (const std::bad_alloc&) {
        ring_.clear();
        return false;
    }
    // Pointing at the last entry makes the first Record wrap to index 0.
    newest_ = n > 0 ? n - 1 : 0;
    return true;
}

void CFrameHistory::StartRecording() {
    {
        sys::CheckedLock hold(lock_);
        if (recording_) return;
        recording_ = true;
    }
    Start();
}

void CFrameHistory::StopAndClear() {
    {
        sys::CheckedLock hold(lock_);
        recording_ = false;
        for (Entry& entry : ring_) entry = Entry{};
        if (!ring_.empty()) newest_ = static_cast<std::uint32_t>(ring_.size()) - 1;
    }
    Reset();
}

bool CFrameHistory::Record(const Orva_Frame* frame) {
    // Read before taking the lock, so a wait for it does not shift the tick.
    const std::uint32_t tick = Ticks();
    sys::CheckedLock hold(lock_);
    if (!recording_ || frame == nullptr || ring_.empty()) return false;
    newest_ = newest_ + 1 >= ring_.size() ? 0 : newest_ + 1;
    Entry& entry = ring_[newest_];
    entry.tick = tick;
    entry.frame = *frame;
    entry.error = frame->errorCode != 0;
    entry.filled = true;
    return true;
}

bool CFrameHistory::IsRecording() const {
    sys::CheckedLock hold(lock_);
    return recording_;
}

std::uint32_t CFrameHistory::Capacity() const {
    sys::CheckedLock hold(lock_);
    return static_cast<std::uint32_t>(ring_.size());
}

CFrameHistory::Entry CFrameHistory::Back(std::uint32_t i) const {
    sys::CheckedLock hold(lock_);
    const auto n = static_cast<std::uint32_t>(ring_.size());
    if (i >= n) return Entry{};
    // Adding n first keeps the unsigned subtraction from wrapping: with n 4, newest_ 1 and i 3 the
    // index is 2.
    return ring_[(newest_ + n - i) % n];
}

}  // namespace orva::capture

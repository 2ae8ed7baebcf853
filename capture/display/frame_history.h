// The tick timer and the history of the frames a camera session hands out,
// from which the frame windows compute the frame rate.
#pragma once

#include <cstdint>
#include <vector>

#include "childdriver/orva_api.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

// A start tick (milliseconds of the suite clock's tick count) and a count of
// what happened since the start (the camera session counts frames in it).
class CTickTimer {
public:
    CTickTimer() { Reset(); }

    // Clears the start tick, the count and the started flag.
    void Reset();
    // Records the tick count as the start, unless already started.
    void Start();

    bool IsStarted() const { return started_; }
    std::uint32_t StartTick() const { return startTick_; }
    std::uint32_t Count() const { return count_; }
    void AddCount() { ++count_; }
    std::uint32_t TicksPerSecond() const { return ticksPerSecond_; }

    // The tick source: the suite clock's milliseconds (virtual in tests).
    static std::uint32_t Ticks();

private:
    std::uint32_t startTick_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t ticksPerSecond_ = 1000;
    bool started_ = false;
};

// A ring of the newest frames handed out, each with the tick count when it was
// recorded. Recording copies into the ring and allocates nothing.
class CFrameHistory : public CTickTimer {
public:
    struct Entry {
        std::uint32_t tick = 0;
        Orva_Frame frame{};
        bool error = false;  // the frame's errorCode is non-zero
        bool filled = false;
    };

    CFrameHistory() = default;

    // Allocates a ring of n entries, all empty; false when memory is lacking.
    bool SetCapacity(std::uint32_t n) EXCLUDES(lock_);
    // Sets the recording flag (once) and starts the timer.
    void StartRecording() EXCLUDES(lock_);
    // Clears the recording flag, resets the timer and empties every entry.
    void StopAndClear() EXCLUDES(lock_);
    // Records a frame as the newest entry, over the oldest one when the ring
    // is full; false when not recording (or without a frame or a ring).
    bool Record(const Orva_Frame* frame) EXCLUDES(lock_);

    bool IsRecording() const EXCLUDES(lock_);
    std::uint32_t Capacity() const EXCLUDES(lock_);
    // Entry i counted back from the newest (0 the newest); empty past the ring.
    Entry Back(std::uint32_t i) const EXCLUDES(lock_);

private:
    mutable sys::CheckedMutex lock_;
    bool recording_ GUARDED_BY(lock_) = false;
    std::uint32_t newest_ GUARDED_BY(lock_) = 0;
    std::vector<Entry> ring_ GUARDED_BY(lock_);
};

}  // namespace orva::capture

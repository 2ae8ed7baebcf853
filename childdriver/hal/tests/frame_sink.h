// The camera layer's side of the HAL's stream callbacks, for the receive-path
// tests: a fresh descriptor for every frame that starts, the newest one to
// fill, a record of what arrived, and the streaming thread's wake-up through
// HAL_CameraStopWaitingForFrame, as the camera objects do it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/stream/st_frame_info.h"
#include "platform/sys/priority.h"

namespace hal::testing {

inline constexpr std::uint8_t kUntouchedByte = 0xCD;

class FrameSink {
public:
    struct Frame {
        tStFrameInfo info;
        std::vector<std::uint8_t> buffer;
        int arrivals = 0;
    };

    FrameSink(std::uint32_t frameBytes, std::uint8_t tag) : frameBytes_(frameBytes), tag_(tag) {}

    // The record whose streaming thread FrameArrived wakes.
    void Watch(const HALCamera& record) { record_ = record; }

    HALStatus Connect(HALCamera& record) {
        Watch(record);
        return HAL_CameraConnect(&record, 100, &FrameToFill, &NewFrame, &FrameArrived, &Overrun, &Removed, this);
    }

    // Each waits, with a generous guard against a hang, until the count is reached.
    bool WaitForFrames(std::size_t n) { return WaitUntil([&] { return frames_.size() >= n; }); }
    bool WaitForArrivals(std::size_t n) { return WaitUntil([&] { return arrived_.size() >= n; }); }
    bool WaitForRemovals(int n) { return WaitUntil([&] { return removals_ >= n; }); }

    // Copies, taken under the lock.
    std::vector<Frame> Frames() const {
        std::lock_guard lock(mutex_);
        std::vector<Frame> out;
        for (const auto& f : frames_) out.push_back(*f);
        return out;
    }
    std::vector<std::size_t> Arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    int Removals() const {
        std::lock_guard lock(mutex_);
        return removals_;
    }
    // Priorities seen by the frame-arrived callback (all of them).
    bool ArrivedAtRealTimePriority() const {
        std::lock_guard lock(mutex_);
        return realTimeArrivals_ == arrived_.size();
    }

private:
    // pred runs under the sink's lock.
    bool WaitUntil(const std::function<bool()>& pred) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), pred);
    }

    static FrameSink& Of(void* user) { return *static_cast<FrameSink*>(user); }

    static tStFrameInfo* NewFrame(void* user) {
        FrameSink& s = Of(user);
        std::lock_guard lock(s.mutex_);
        auto f = std::make_unique<Frame>();
        f->buffer.assign(s.frameBytes_, kUntouchedByte);
        f->info.pBuffer = f->buffer.data();
        f->info.bufferSize = s.frameBytes_;
        f->info.expectedBytes = s.frameBytes_;
        f->info.tag = s.tag_;
        f->info.lineBytes = 8;
        s.frames_.push_back(std::move(f));
        s.changed_.notify_all();
        return &s.frames_.back()->info;
    }
    static tStFrameInfo* FrameToFill(void* user) {
        FrameSink& s = Of(user);
        std::lock_guard lock(s.mutex_);
        return s.frames_.empty() ? nullptr : &s.frames_.back()->info;
    }
    static void FrameArrived(void* user) {
        FrameSink& s = Of(user);
        {
            std::lock_guard lock(s.mutex_);
            for (std::size_t i = 0; i < s.frames_.size(); ++i) {
                if (&s.frames_[i]->info == s.Current()) {
                    ++s.frames_[i]->arrivals;
                    s.arrived_.push_back(i);
                }
            }
            if (orva::sys::ProcessPriorityClass() == orva::sys::PriorityClass::RealTime &&
                orva::sys::CurrentThreadPriority() == orva::sys::ThreadPriority::TimeCritical) {
                ++s.realTimeArrivals_;
            }
        }
        HAL_CameraStopWaitingForFrame(s.record_);
        s.changed_.notify_all();
    }
    static void Overrun(void*) {}
    static void Removed(void* user) {
        FrameSink& s = Of(user);
        std::lock_guard lock(s.mutex_);
        ++s.removals_;
        s.changed_.notify_all();
    }
    // The descriptor being assembled: the newest one.
    const tStFrameInfo* Current() const { return frames_.empty() ? nullptr : &frames_.back()->info; }

    const std::uint32_t frameBytes_;
    const std::uint8_t tag_;
    HALCamera record_{};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<std::size_t> arrived_;
    std::size_t realTimeArrivals_ = 0;
    int removals_ = 0;
};

}  // namespace hal::testing

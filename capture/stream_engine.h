// The streaming engine of a camera session: keeps the camera streaming into
// three frame slots of its own, always leaves the most recent complete frame
// to readers and queues every other slot again as soon as it is free. Its
// worker thread runs the session's snap jobs with streaming stopped.
//
// The driver fills the slot buffers directly; readers copy only the frame
// record and the header, and a slot keeps its buffer while the image size
// stays the same, so nothing is allocated or copied per frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/frame_header.h"
#include "capture/session_base.h"
#include "capture/worker_thread.h"
#include "childdriver/orva_api.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

class CStreamEngine : public CWorkerThread {
public:
    static constexpr std::uint32_t kSlots = 3;
    enum SlotState : std::uint32_t { kFree = 0, kQueued = 1, kHeld = 2 };

    CStreamEngine() = default;
    ~CStreamEngine() override;

    // Binds the engine to a camera and its session.
    void Init(Orva_Handle handle, CSessionBase* session) EXCLUDES(slotLock_);
    // Stops the worker thread (waiting for a running snap job), then streams.
    void Start() EXCLUDES(slotLock_);
    // Stops the worker thread, then stops streaming.
    void Stop() EXCLUDES(slotLock_);
    // Stops, forgets the camera and frees the slot buffers once no reader
    // holds a frame.
    void Shutdown() EXCLUDES(slotLock_);
    // Wakes the worker thread to run one snap cycle.
    void TriggerWorker() { StartWorker(); }

    // Copies the frame record and header of the held or newest slot and takes
    // a hold on it; false when the newest slot is not complete.
    bool GetNewest(Orva_Frame* frame, FrameHeader* header) EXCLUDES(slotLock_);
    // Gives a hold back; the last one frees the slot for queueing.
    void Release() EXCLUDES(slotLock_);

    // The callback handed to Orva_QueueFrame: user pointer the engine, user
    // data the slot index in bits 0-1 and the stream it was queued in above.
    static void ORVA_CALL QueueCallback(void* userPtr, std::uint32_t userData, Orva_Err error,
                                        std::uint32_t flags);
    // The user data of a frame of slot queued in the current stream.
    std::uint32_t UserDataOf(std::uint32_t slot) const EXCLUDES(slotLock_);
    // A frame of a slot completed with code (on the driver's streaming thread).
    // A completion of a stream that has since stopped is dropped: the driver
    // may still call back for a frame it took before the abort.
    void OnFrameDone(std::uint32_t userData, Orva_Err code) EXCLUDES(slotLock_);

    bool IsStreaming() const { return streaming_.load(); }
    // For tests: a slot's state, the newest slot, buffers allocated so far.
    std::uint32_t StateOf(std::uint32_t slot) const EXCLUDES(slotLock_);
    std::uint32_t Newest() const EXCLUDES(slotLock_);
    std::uint32_t Allocations() const { return allocations_.load(); }

protected:
    // The snap cycle: streaming stopped around the session's pending job.
    void Run() override;

private:
    struct Slot {
        Orva_Frame frame{};
        std::uint32_t state = kFree;
        FrameHeader header;
        std::unique_ptr<std::uint8_t[]> buffer;
    };

    void StartStreaming() EXCLUDES(slotLock_);
    void StopStreaming() EXCLUDES(slotLock_);
    void QueueFree() EXCLUDES(slotLock_);
    // Takes the first free slot after the newest one (never the newest) and
    // marks it queued; -1 when none is free.
    int ClaimFree() REQUIRES(slotLock_);
    // Waits until no completion callback runs any more.
    void WaitForCallbacks() EXCLUDES(slotLock_);
    void Report(std::uint32_t kind, std::uint32_t code);

    std::atomic<Orva_Handle> handle_{0};
    std::atomic<CSessionBase*> session_{nullptr};
    std::atomic<bool> streaming_{false};

    mutable sys::CheckedMutex slotLock_;
    sys::CheckedCondition callbacksDone_;
    sys::CheckedCondition holdsDone_;
    std::array<Slot, kSlots> slots_ GUARDED_BY(slotLock_);
    std::uint32_t newest_ GUARDED_BY(slotLock_) = 0;
    std::uint32_t holdCount_ GUARDED_BY(slotLock_) = 0;
    std::uint32_t held_ GUARDED_BY(slotLock_) = 0;
    std::uint32_t callbacksRunning_ GUARDED_BY(slotLock_) = 0;
    // Counts the stops of streaming; frames carry the count they were queued under.
    std::uint32_t stream_ GUARDED_BY(slotLock_) = 0;
    std::atomic<std::uint32_t> allocations_{0};
};

}  // namespace orva::capture

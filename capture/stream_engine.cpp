/*
 * Keeps camera frames circulating through a few slots and lends the newest one to readers.
 * QueueFree hands free slots to the driver; each completion enters at OnFrameDone, which frees its
 * slot, marks the newest frame, tells the session and queues again. Slot states, the hold count
 * and the stream number are guarded by slotLock_, which is released around driver and session
 * calls. Run interrupts the stream for a pending snapshot and resumes it afterwards.
 */
#include "capture/stream_engine.h"

#include <new>

#include "capture/camera_error.h"
#include "capture/preview_error.h"

namespace orva::capture {

namespace {
// Flag word of the queue: call back when the frame is done.
constexpr std::uint32_t kCallWhenDone = 1;
// The user data of a queued frame: the slot in the low bits, the stream above.
constexpr std::uint32_t kSlotBits = 2;
// Slot 2 of stream 5 travels as 5 x 4 + 2 = 22; 22 & 3 gives back 2 and 22 >> 2 gives 5.
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
// The stream number wraps at 30 bits, so it still equals what is left after the shift in
// OnFrameDone.
constexpr std::uint32_t kStreamMask = ~0u >> kSlotBits;
}  // namespace

CStreamEngine::~CStreamEngine() {
    StopWorker();
    // Running callbacks use this object, so it must outlive them.
    WaitForCallbacks();
}

void CStreamEngine::Init(Orva_Handle handle, CSessionBase* session) {
    handle_ = handle;
    session_ = session;
    streaming_ = false;
    sys::CheckedLock hold(slotLock_);
    newest_ = 0;
    holdCount_ = 0;
}

void CStreamEngine::Report(std::uint32_t kind, std::uint32_t code) {
    if (CSessionBase* session = session_.load()) session->ReportError(kind, code);
}

void CStreamEngine::Start() {
    // Run stops and starts streaming too, so the worker is halted before the state is changed
    // here.
    StopWorker();
    StartStreaming();
}

void CStreamEngine::Stop() {
    StopWorker();
    StopStreaming();
}

void CStreamEngine::Shutdown() {
    // Comes first: once streaming has stopped, no completion touches the slots whose buffers are
    // released below.
    Stop();
    handle_ = 0;
    sys::CheckedLock hold(slotLock_);
    // A reader that holds a frame (a document refreshing) keeps its buffer
    // until it gives the hold back.
    holdsDone_.Wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS { return holdCount_ == 0; });
    for (Slot& slot : slots_) {
        slot.buffer.reset();
        slot.frame.pBuffer = nullptr;
        slot.frame.bufferSize = 0;
        slot.state = kFree;
    }
    holdCount_ = 0;
}

void CStreamEngine::StartStreaming() {
    // A second start while streaming is a no-op. An error below is reported, but the slots are
    // queued all the same.
    if (streaming_.exchange(true)) return;
    if (const Orva_Err err = Orva_SetStreaming(handle_, 1); err != cverrSuccess)
        Report(kErrKindCamera, err);
    QueueFree();
}

void CStreamEngine::StopStreaming() {
    // Completions that already run see the flag cleared and queue nothing;
    // those that come later belong to an ended stream and are dropped. Once
    // the running ones have ended, no callback touches a slot any more.
    {
        // Flag and number change under one lock, so a completion is either counted already and
        // waited for below, or finds a new number and is dropped.
        sys::CheckedLock hold(slotLock_);
        streaming_ = false;
        stream_ = (stream_ + 1) & kStreamMask;
    }
    Orva_Abort(handle_);
    Orva_SetStreaming(handle_, 0);
    WaitForCallbacks();
    sys::CheckedLock hold(slotLock_);
    for (Slot& slot : slots_) {
        // Dropped completions never freed their slots, so that happens here. Held slots stay with
        // their readers.
        if (slot.state == kQueued) slot.state = kFree;
    }
}

// Must not be reached from inside a callback, which would wait for its own count to fall. The lock
// must not be held by the caller either.
void CStreamEngine::WaitForCallbacks() {
    sys::CheckedLock hold(slotLock_);
    callbacksDone_.Wait(hold,
                        [this]() NO_THREAD_SAFETY_ANALYSIS { return callbacksRunning_ == 0; });
}

// The caller holds slotLock_. The search starts after newest_ and never reaches it, so the latest
// picture is not overwritten: with three slots and newest_ at 1 it tries 2, then 0. A result of -1
// means none is free.
int CStreamEngine::ClaimFree() {
    for (std::uint32_t step = 1; step < kSlots; ++step) {
        const std::uint32_t i = (newest_ + step) % kSlots;
        if (slots_[i].state == kFree) {
            slots_[i].state = kQueued;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Queues until no slot can be claimed, the stream ends or a step fails. Each failure puts the
// claimed slot back to free before reporting, or it would be lost to the stream.
void CStreamEngine::QueueFree() {
    for (;;) {
        const Orva_Handle handle = handle_;
        Orva_Frame* frame = nullptr;
        FrameHeader* header = nullptr;
        int index = -1;
        std::uint32_t userData = 0;
        {
            sys::CheckedLock hold(slotLock_);
            // Only a streaming engine queues: a completion that runs while
            // streaming stops leaves its slot free.
            if (!streaming_.load()) return;
            index = ClaimFree();
            if (index < 0) return;
            userData = static_cast<std::uint32_t>(index) | (stream_ << kSlotBits);
        }
        // Asked for every frame, since the image size can change; the buffer is replaced only when
        // it does.
        std::uint32_t size = 0;
        if (const Orva_Err err = Orva_GetInfo(handle, cvinfImageSize, &size); err != cverrSuccess) {
            {
                sys::CheckedLock hold(slotLock_);
                slots_[index].state = kFree;
            }
            Report(kErrKindCamera, err);
            return;
        }
        bool allocated = true;
        {
            sys::CheckedLock hold(slotLock_);
            Slot& slot = slots_[index];
            if (!slot.buffer || slot.frame.bufferSize != size) {
                // Pointer and size are cleared first, so a failed allocation leaves a null that
                // GetNewest rejects.
                slot.buffer.reset();
                slot.frame.pBuffer = nullptr;
                slot.frame.bufferSize = 0;
                slot.buffer.reset(new (std::nothrow) std::uint8_t[size]);
                if (slot.buffer) {
                    ++allocations_;
                    slot.frame.pBuffer = slot.buffer.get();
                    slot.frame.bufferSize = size;
                } else {
                    slot.state = kFree;
                    allocated = false;
                }
            }
            // Usable after the lock is gone: the slot is marked queued, so neither ClaimFree nor a
            // reader takes it.
            frame = &slot.frame;
            header = &slot.header;
        }
        if (!allocated) {
            Report(kErrKindMemory, 0);
            return;
        }
        // Filled before queueing, because the frame may complete at once and be read with its
        // header.
        if (CSessionBase* session = session_.load()) session->FillFrameHeader(header);
        const Orva_Err err =
            Orva_QueueFrame(handle, frame, &CStreamEngine::QueueCallback, kCallWhenDone, this,
                            userData);
        if (err != cverrSuccess) {
            {
                sys::CheckedLock hold(slotLock_);
                slots_[index].state = kFree;
            }
            Report(kErrKindCamera, err);
            return;
        }
    }
}

void ORVA_CALL CStreamEngine::QueueCallback(void* userPtr, std::uint32_t userData, Orva_Err error,
                                            std::uint32_t /*flags*/) {
    if (userPtr == nullptr) return;
    static_cast<CStreamEngine*>(userPtr)->OnFrameDone(userData, error);
}

std::uint32_t CStreamEngine::UserDataOf(std::uint32_t slot) const {
    sys::CheckedLock hold(slotLock_);
    return slot | (stream_ << kSlotBits);
}

void CStreamEngine::OnFrameDone(std::uint32_t userData, Orva_Err code) {
    const std::uint32_t slot = userData & kSlotMask;
    if (slot >= kSlots) return;
    {
        sys::CheckedLock hold(slotLock_);
        // A completion of an earlier stream is not even counted; its slot may already serve the
        // current one.
        if ((userData >> kSlotBits) != stream_) return;
        ++callbacksRunning_;
        slots_[slot].state = kFree;
    }
    // A cancelled frame is neither reported nor followed by a new one.
    if (code != cverrCancelled) {
        if (code != cverrSuccess) BroadcastPreviewError(code);
        // These results keep the stream going; other errors are reported and queue nothing
        // further.
        if (code == cverrSuccess || code == cverrBadFrameLostSync ||
            code == cverrDamagedFrameBlackFill) {
            {
                sys::CheckedLock hold(slotLock_);
                // Set before OnFrame, so the session can fetch this frame, and before QueueFree,
                // so ClaimFree passes over it.
                newest_ = slot;
            }
            // A frame that lost sync becomes the newest but is not announced.
            if (code != cverrBadFrameLostSync) {
                if (CSessionBase* session = session_.load()) session->OnFrame();
            }
            QueueFree();
        } else {
            Report(kErrKindCamera, code);
        }
    }
    sys::CheckedLock hold(slotLock_);
    if (--callbacksRunning_ == 0) callbacksDone_.NotifyAll();
}

void CStreamEngine::Run() {
    // Read before StopStreaming clears it; an engine that was idle stays idle after the snapshot.
    const bool wasStreaming = streaming_.load();
    StopStreaming();
    if (CSessionBase* session = session_.load()) session->RunPendingSnap();
    if (wasStreaming) StartStreaming();
}

// Each true result needs one Release. While a hold is open, further readers share the held slot
// even if a newer frame has arrived. The frame copy carries the slot's buffer pointer, which stays
// valid until the last hold is returned.
bool CStreamEngine::GetNewest(Orva_Frame* frame, FrameHeader* header) {
    sys::CheckedLock hold(slotLock_);
    if (holdCount_ > 0) {
        ++holdCount_;
    } else {
        if (slots_[newest_].state != kFree || slots_[newest_].frame.pBuffer == nullptr) return false;
        held_ = newest_;
        slots_[held_].state = kHeld;
        holdCount_ = 1;
    }
    if (frame != nullptr) *frame = slots_[held_].frame;
    if (header != nullptr) *header = slots_[held_].header;
    return true;
}

void CStreamEngine::Release() {
    sys::CheckedLock hold(slotLock_);
    // A surplus Release is ignored, which keeps the count from dropping below zero.
    if (holdCount_ == 0) return;
    if (--holdCount_ == 0) {
        // The slot is not queued here; a later QueueFree picks it up.
        slots_[held_].state = kFree;
        holdsDone_.NotifyAll();
    }
}

std::uint32_t CStreamEngine::StateOf(std::uint32_t slot) const {
    sys::CheckedLock hold(slotLock_);
    return slot < kSlots ? slots_[slot].state : kFree;
}

std::uint32_t CStreamEngine::Newest() const {
    sys::CheckedLock hold(slotLock_);
    return newest_;
}

}  // namespace orva::capture

// The isochronous receive path: ten requests kept queued while the camera
// streams, a completion thread that hands every received packet to the stream
// assembler and queues the request again, and the frame-ready wait of the
// camera's streaming thread.
#include <new>

#include "childdriver/hal/fireapi_bus.h"
#include "childdriver/hal/fireapi_operations.h"
#include "childdriver/hal/fireapi_settings.h"
#include "childdriver/stream/fireapi_receive_slots.h"
#include "platform/sys/priority.h"

namespace hal::fireapi {
namespace {

namespace sys = orva::sys;

// Bytes a packet slot adds to the payload, before rounding to quadlets.
constexpr std::uint32_t kSlotExtraBytes = 12;
// Spare bytes at the end of every receive buffer.
constexpr std::uint32_t kBufferSpareBytes = 32;
// The completion thread looks at the streaming flag at least this often.
constexpr std::uint32_t kCompletionWaitMillis = 5000;
// The stream-control quadlet: the channel in bits 24-31, bit 0 starts sending.
constexpr std::uint32_t kStreamOn = 1;
constexpr std::uint32_t kStreamOff = 0;

C1394IsochRequest ReceiveRequest(std::uint8_t* buffer, std::uint32_t length, std::uint32_t slotBytes,
                                 std::uint16_t isochTag, std::uint32_t channel) {
    C1394IsochRequest r{};
    r.signature = C1394_REQUEST_SIGNATURE;
    r.kind = C1394_REQUEST_KIND_RECEIVE;
    r.mode = C1394_REQUEST_MODE;
    r.cycleLimit = C1394_REQUEST_CYCLE_LIMIT;
    r.bufferSignature = C1394_REQUEST_BUFFER_SIGNATURE;
    r.buffer = buffer;
    r.bufferLength = length;
    r.slotQuadlets = static_cast<std::uint16_t>((slotBytes - 4) / 4);
    r.headerFormat = C1394_REQUEST_HEADER_FORMAT;
    r.tag = static_cast<std::uint8_t>(isochTag);
    r.channel = static_cast<std::uint8_t>(channel);
    return r;
}

// The index of one of the connection's own requests, or kRequestCount.
std::uint32_t RequestIndex(const FireApiConnection& c, const C1394IsochRequest* r) {
    for (std::uint32_t i = 0; i < kRequestCount; ++i) {
        if (&c.requests[i] == r) return i;
    }
    return kRequestCount;
}

// Packets of a received request go to the assembler at real-time priority.
void ParseRequest(FireApiConnection& c, std::uint32_t index, const C1394IsochRequest& r) {
    sys::SetProcessPriorityClass(sys::PriorityClass::RealTime);
    orva::stream::FeedFireApiRequest(c.assembler, c.buffers[index].data(), c.slotBytes, c.packetsPerRequest,
                                     r.packetsReceived);
    sys::SetProcessPriorityClass(sys::PriorityClass::Normal);
}

// Handles the completed requests while the camera streams; false when one
// could not be queued again.
bool HandleCompletedLocked(FireApiConnection& c) {
    while (c.streaming.load()) {
        C1394IsochRequest* r = C1394GetNextCompleteRequest(c.channel);
        if (r == nullptr) return true;
        const std::uint32_t index = RequestIndex(c, r);
        if (index == kRequestCount) continue;  // not one of ours
        if (r->status == C1394_SUCCESS) {
            ParseRequest(c, index, *r);
        } else if (r->status == C1394_STATUS_DEVICE_REMOVED && c.cameraRemoved != nullptr) {
            c.cameraRemoved(c.user);
        }
        if (C1394IsochQueue(c.adapter, c.channel, &r, 1) != C1394_SUCCESS) return false;
    }
    return true;
}

void RunCompletionThread(FireApiConnection& c) {
    sys::SetCurrentThreadPriority(sys::ThreadPriority::TimeCritical);
    while (c.streaming.load()) {
        const C1394Status woken = C1394WaitForEvent(c.completionEvent, kCompletionWaitMillis);
        if (woken == C1394_WAIT_TIMEOUT) continue;
        if (woken != C1394_SUCCESS) break;  // the channel is gone
        std::lock_guard lock(c.lock);
        if (!HandleCompletedLocked(c)) {
            c.completionResult.store(HAL_ERR_REQUEUE);
            return;
        }
    }
}

void FreeBuffersLocked(FireApiConnection& c) {
    for (std::uint32_t i = 0; i < kRequestCount; ++i) {
        std::vector<std::uint8_t>().swap(c.buffers[i]);
        // A request never points at a freed buffer: queueing it again fails cleanly.
        c.requests[i].buffer = nullptr;
        c.requests[i].bufferLength = 0;
    }
}

}  // namespace

void FrameReady::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
    ready_ = false;
}

void FrameReady::Signal() {
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
    }
    cv_.notify_all();
}

void CancelRequestsLocked(FireApiConnection& c) {
    C1394IsochCancel(c.adapter, c.channel, C1394_CANCEL_ALL, 0);
    while (C1394GetNextCompleteRequest(c.channel) != nullptr) {
    }
}

HALStatus PrepareRequests(FireApiConnection& c, std::uint16_t payloadBytes, std::uint16_t isochTag,
                          std::uint32_t& slotBytes) {
    std::lock_guard lock(c.lock);
    CancelRequestsLocked(c);
    slotBytes = payloadBytes + kSlotExtraBytes;
    const std::uint32_t slot = (slotBytes + 3) & ~3u;
    const std::uint32_t packets = PacketsPerRequest();
    const std::uint32_t length = packets * slot;  // at most 10000 x 65548: no overflow
    for (std::uint32_t i = 0; i < kRequestCount; ++i) {
        std::vector<std::uint8_t>& buffer = c.buffers[i];
        if (buffer.size() < length + kBufferSpareBytes) {
            try {
                std::vector<std::uint8_t>(length + kBufferSpareBytes).swap(buffer);
            } catch (const std::bad_alloc&) {
                return HAL_ERR_REQUEUE;
            }
        }
        c.requests[i] = ReceiveRequest(buffer.data(), length, slot, isochTag, c.claimedChannel);
        c.queue[i] = &c.requests[i];
    }
    c.slotBytes = slot;
    c.packetsPerRequest = packets;
    return HAL_OK;
}

HALStatus StartStreaming(FireApiConnection& c, std::uint32_t streamControlAddress,
                         std::uint16_t streamingVersion) {
    if (c.streaming.load()) return HAL_OK;
    std::lock_guard lock(c.lock);
    c.assembler.Start(streamingVersion);
    c.streaming.store(true);
    c.completionResult.store(HAL_OK);
    c.completionThread.emplace();
    if (!c.completionThread->Start([&c] { RunCompletionThread(c); })) {
        c.streaming.store(false);
        c.completionThread.reset();
        return HAL_ERR_QUEUE;
    }
    // On failure the flag stays set and the thread runs: stop ends both.
    if (C1394IsochQueue(c.adapter, c.channel, c.queue.data(), kRequestCount) != C1394_SUCCESS) {
        return HAL_ERR_QUEUE;
    }
    const std::uint32_t streamOn = (c.claimedChannel << 24) | kStreamOn;
    return WriteQuadlets(c.adapter, c.nodeAddress, streamControlAddress, &streamOn, 1);
}

void EndCompletionThread(FireApiConnection& c) {
    {
        std::lock_guard lock(c.lock);
        c.streaming.store(false);
    }
    if (!c.completionThread) return;
    // Wake the thread now instead of at its next time-out.
    C1394SignalEvent(c.completionEvent);
    c.completionThread->Wait();
    std::lock_guard lock(c.lock);
    c.completionThread.reset();
}

HALStatus StopStreaming(FireApiConnection& c, std::uint32_t streamControlAddress) {
    if (!c.streaming.load()) return HAL_OK;
    EndCompletionThread(c);
    std::lock_guard lock(c.lock);
    const HALStatus written = WriteQuadlets(c.adapter, c.nodeAddress, streamControlAddress, &kStreamOff, 1);
    // The requests, the frame in progress and the buffers are let go even when
    // the camera did not hear the stop: the stream has ended on this side.
    C1394IsochCancel(c.adapter, c.channel, C1394_CANCEL_ALL, 0);
    c.assembler.Detach();
    while (C1394GetNextCompleteRequest(c.channel) != nullptr) {
    }
    FreeBuffersLocked(c);
    return written;
}

HALStatus WaitForFrame(FireApiConnection& c) {
    c.frameReady.Wait();
    return HAL_OK;
}

HALStatus StopWaitingForFrame(FireApiConnection& c) {
    c.frameReady.Signal();
    return HAL_OK;
}

}  // namespace hal::fireapi

// The kernel-driver transport's streaming: sixty receive buffers attached to
// the driver, and a notification thread that hands every received packet to
// the stream assembler and attaches each buffer again.
#include <algorithm>
#include <cstring>

#include "childdriver/hal/kernel_transport.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/last_error.h"

namespace hal {
namespace {

namespace devio = orva::devio;
namespace sys = orva::sys;
using kd::KdConnection;
using kd::ReceiveBuffer;

constexpr std::uint32_t kStreamStart = 1;
constexpr std::uint32_t kChannelShift = 24;

// Attaches one buffer (overlapped, not awaited); true when the driver took it.
bool Attach(KdConnection& c, ReceiveBuffer& b) {
    const auto size = static_cast<std::uint32_t>(b.bytes.size());
    if (devio::DeviceIoControl(c.device, kd::kAttachBuffer, b.bytes.data(), size, b.bytes.data(),
                               size, nullptr, &b.overlapped)) {
        return true;
    }
    return sys::GetLastError() == sys::kErrorIoPending;
}

// The notification thread: cycles over the buffers in order until streaming
// ends or a buffer cannot be attached again.
int NotificationLoop(void* argument) {
    KdConnection& c = *static_cast<KdConnection*>(argument);
    devio::DeviceIoControl(c.device, kd::kArmNotification, &c.armWords[0], 4, &c.armWords[1], 4,
                           nullptr, &c.arm);
    // Thread and process priorities are left to the system on this platform.
    for (std::uint32_t i = 0;; i = (i + 1) % kd::kReceiveBuffers) {
        ReceiveBuffer& b = c.buffers[i];
        b.event.Wait();
        b.event.Reset();
        bool goOn = false;
        {
            sys::MutexLock lock(c.bufferLock);
            if (c.streaming) {
                kd::ParseReceiveBuffer(c, b);
                goOn = Attach(c, b);
            }
        }
        if (!goOn) break;
    }
    std::uint32_t word = 0;
    kd::Request(c, kd::kNotificationEnds, &word, sizeof word, &word, sizeof word);
    c.listeningStopped.Set();
    orva::dbgout::Write("Leaving callback loop!!!");
    return 0;
}

bool AnyBufferPending(const KdConnection& c) {
    return std::any_of(c.buffers.begin(), c.buffers.end(), [](const ReceiveBuffer& b) {
        return !devio::HasOverlappedCompleted(b.overlapped);
    });
}

}  // namespace

namespace kd {

void ParseReceiveBuffer(KdConnection& c, ReceiveBuffer& b) {
    const std::size_t slotSize = b.bytes.size() / kd::kSlotsPerBuffer;
    if (slotSize < kd::kSlotHeaderBytes) return;
    const std::size_t payloadRoom = slotSize - kd::kSlotHeaderBytes;
    for (std::uint32_t s = 0; s < kd::kSlotsPerBuffer; ++s) {
        std::uint8_t* slot = b.bytes.data() + s * slotSize;
        std::uint16_t length = 0;
        std::memcpy(&length, slot + kd::kSlotLengthOffset, sizeof length);
        if (length < kd::kMinPacketBytes || length > slotSize) continue;
        c.assembler.Feed(slot + kd::kSlotHeaderBytes,
                         static_cast<std::uint32_t>(std::min<std::size_t>(length, payloadRoom)));
    }
}

}  // namespace kd

HALStatus KernelDriverTransport::StartStreaming(const HALCamera& camera,
                                                std::uint32_t streamControlAddress,
                                                std::uint16_t streamingVersion) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr || c->device == devio::kInvalidHandle) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return HAL_ERR_CONNECT;
    }
    if (c->streaming) return HAL_OK;
    {
        sys::MutexLock lock(c->bufferLock);
        c->assembler.Start(streamingVersion);
        for (ReceiveBuffer& b : c->buffers) {
            b.bytes.assign(std::size_t{c->slotSize} * kd::kSlotsPerBuffer, 0);
            Attach(*c, b);
        }
        c->listeningStopped.Reset();
        c->streaming = true;
    }
    HAL_ThreadCreate(NotificationLoop, c, &c->notifier);
    {
        sys::MutexLock lock(c->bufferLock);
        std::uint32_t listen[3] = {c->resourceHandle, 0, 0};
        if (!kd::Request(*c, kd::kStartListening, listen, sizeof listen, listen, sizeof listen)) {
            return kd::kStartListeningFailed;
        }
    }
    const std::uint32_t start = (c->channel << kChannelShift) | kStreamStart;
    return WriteData(camera, streamControlAddress, &start, 1);
}

HALStatus KernelDriverTransport::StopStreaming(const HALCamera& camera,
                                               std::uint32_t streamControlAddress) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr || !c->streaming) return HAL_OK;
    {
        // Under the buffer lock, so that the thread attaches no buffer again.
        sys::MutexLock lock(c->bufferLock);
        c->assembler.Detach();
        c->listeningStopped.Reset();
        c->streaming = false;
    }
    HALStatus first = HAL_OK;
    std::uint32_t stop[2] = {c->resourceHandle, 0};
    if (!kd::Request(*c, kd::kStopListening, stop, sizeof stop, stop, sizeof stop)) {
        first = kd::kStopListeningFailed;
    }
    // Detaching completes every attached buffer, which wakes the thread.
    std::uint32_t detach = c->resourceHandle;
    if (!kd::Request(*c, kd::kDetachBuffers, &detach, sizeof detach, &detach, sizeof detach) &&
        first == HAL_OK) {
        first = kd::kDetachBuffersFailed;
    }
    // The thread ends by itself; should the driver keep its buffers, cancelling
    // them wakes it instead of ending it by force.
    if (c->listeningStopped.Wait(kd::kStopWaitMillis) != sys::WaitResult::Signalled) {
        devio::CancelIo(c->device);
    }
    HAL_ThreadCleanup(c->notifier, HAL_INFINITE);
    c->notifier = nullptr;
    // No request may still write into a buffer about to be freed.
    if (AnyBufferPending(*c)) devio::CancelIo(c->device);
    for (ReceiveBuffer& b : c->buffers) std::vector<std::uint8_t>().swap(b.bytes);
    const std::uint32_t zero = 0;
    const HALStatus written = WriteData(camera, streamControlAddress, &zero, 1);
    return first != HAL_OK ? first : written;
}

}  // namespace hal

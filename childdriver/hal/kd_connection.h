// The kernel-driver transport's record of one listed device.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/kernel_driver_contract.h"
#include "childdriver/stream/stream_assembler.h"
#include "platform/devio/devio.h"
#include "platform/sys/sync.h"

namespace hal::kd {

// One receive buffer with its overlapped attach request.
struct ReceiveBuffer {
    std::vector<std::uint8_t> bytes;  // slot size x 30 while streaming, else empty
    orva::sys::Event event{orva::sys::Event::Mode::ManualReset, false};
    orva::devio::Overlapped overlapped{&event, nullptr};
};

struct KdConnection {
    explicit KdConnection(std::string path) : devicePath(std::move(path)) {}
    KdConnection(const KdConnection&) = delete;
    KdConnection& operator=(const KdConnection&) = delete;

    std::string devicePath;
    orva::devio::Handle device = orva::devio::kInvalidHandle;
    std::uint32_t bandwidthHandle = 0;
    std::uint32_t resourceHandle = 0;

    orva::sys::Mutex bufferLock;
    // Wakes the camera's streaming thread. Auto-reset: a wake-up that comes
    // while the thread is not waiting is kept for its next wait (a reset
    // before each wait would lose it, and with it a close's wake-up).
    orva::sys::Event frameWait{orva::sys::Event::Mode::AutoReset, false};
    orva::sys::Event listeningStopped{orva::sys::Event::Mode::ManualReset, false};
    HALThread* notifier = nullptr;

    std::array<ReceiveBuffer, kReceiveBuffers> buffers;
    orva::stream::StreamAssembler assembler;
    ConnectCallbacks callbacks;

    std::atomic<bool> streaming{false};
    std::uint32_t channel = 0;
    orva::sys::Mutex deviceLock;
    // Payload bytes per packet + 16 (kept wide, so a large payload cannot wrap).
    std::uint32_t slotSize = kSlotOverheadBytes;

    // The notification arming request, never awaited: it lives with the record.
    orva::sys::Event armEvent{orva::sys::Event::Mode::ManualReset, false};
    orva::devio::Overlapped arm{&armEvent, nullptr};
    std::uint32_t armWords[2] = {};
};

// The record behind a HALCamera of this transport, or null.
inline KdConnection* ConnectionOf(const HALCamera& camera) {
    return static_cast<KdConnection*>(camera.transportState);
}

// Hands every slot's packet of a completed receive buffer to the connection's
// assembler. A slot's data length comes from the device: lengths below a
// packet's minimum or above the slot are skipped, and a length is never taken
// past the slot's payload part. Slots are those the buffer was allocated
// with: a bandwidth re-allocation while the buffers are out changes the
// connection's slot size, not theirs.
void ParseReceiveBuffer(KdConnection& c, ReceiveBuffer& b);

// Sends a request on the connection's device and awaits it when it is
// pending. True on success; *returned (when given) gets the output bytes.
bool Request(KdConnection& c, std::uint32_t code, const void* in, std::uint32_t inBytes, void* out,
             std::uint32_t outBytes, std::uint32_t* returned = nullptr);

}  // namespace hal::kd

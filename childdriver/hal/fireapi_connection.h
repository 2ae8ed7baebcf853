// The FireAPI transport's record of one listed camera: what the listing found
// (adapter, node, unique id), what a connection holds (adapter, device and
// channel handles, the claimed channel, the camera's pair in the table of
// cameras in use) and the receive path (ten requests with their buffers, the
// completion thread, the stream assembler, the frame-ready signal).
//
// A record is made by the listing and lives until the process ends, so a
// HALCamera copied into a camera object keeps a valid transportState.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/stream/stream_assembler.h"
#include "platform/fireapi/fireapi.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/sys/thread.h"

namespace hal::fireapi {

// Receive requests kept queued while a camera streams.
inline constexpr std::uint32_t kRequestCount = 10;

// Wakes the camera's streaming thread when a frame has arrived. The signal
// is kept until a wait takes it, so a frame that completes while the
// streaming thread is busy elsewhere still wakes its next wait.
class FrameReady {
public:
    // Blocks until signalled (at once when a signal is pending), then clears it.
    void Wait();
    void Signal();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
};

struct FireApiConnection {
    // ---- From the listing ----------------------------------------------------
    std::uint16_t nodeAddress = 0;          // 0xFFC0 | node number
    std::array<std::uint8_t, 8> uniqueId{}; // configuration ROM 0x40C..0x413, bus order
    std::uint32_t adapterIndex = 0;         // position in C1394GetAdapters' list

    // ---- Held while connected ------------------------------------------------
    bool connected = false;
    C1394Handle adapter = 0;
    C1394Handle device = 0;
    C1394Handle channel = 0;
    C1394Handle completionEvent = 0;
    C1394ChannelDescriptor channelDescriptor{};
    std::uint32_t claimedChannel = 0;
    orva::shm::CamerasInUseTable table;     // open while this process holds the camera's pair
    HAL_NotifyCallback cameraRemoved = nullptr;
    void* user = nullptr;

    // ---- Receive path (guarded by lock) ---------------------------------------
    std::mutex lock;
    std::array<C1394IsochRequest, kRequestCount> requests{};
    std::array<C1394IsochRequest*, kRequestCount> queue{};
    std::array<std::vector<std::uint8_t>, kRequestCount> buffers;
    std::uint32_t slotBytes = 0;            // bytes of one packet slot, a multiple of 4
    std::uint32_t packetsPerRequest = 0;    // slots of each buffer
    orva::stream::StreamAssembler assembler;
    std::atomic<bool> streaming{false};
    std::optional<orva::sys::Thread> completionThread;
    // HAL_OK while the completion thread runs or ended normally; HAL_ERR_REQUEUE
    // when it ended because a request could not be queued again.
    std::atomic<HALStatus> completionResult{HAL_OK};

    FrameReady frameReady;

    std::uint32_t NodeNumber() const { return nodeAddress & 0x3Fu; }
};

}  // namespace hal::fireapi

// Runs a bus's isochronous cycles on a thread of its own, paced by the
// process clock: a batch of cycles, then a sleep of the batch's duration
// (8 cycles per millisecond). Under a VirtualClock the pump moves only when
// the test advances the clock; tests that want full control step the bus
// themselves instead.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/sys/checked_mutex.h"
#include "sim/fw1394/bus.h"

namespace orva::sim::fw1394 {

class CyclePump {
public:
    explicit CyclePump(std::shared_ptr<Bus> bus, std::uint32_t cyclesPerBatch = 8);
    ~CyclePump();  // stops and joins
    CyclePump(const CyclePump&) = delete;
    CyclePump& operator=(const CyclePump&) = delete;

private:
    void Run();

    std::shared_ptr<Bus> bus_;
    const std::uint32_t batch_;
    sys::CheckedMutex mutex_;
    sys::CheckedCondition wake_;
    bool stop_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace orva::sim::fw1394

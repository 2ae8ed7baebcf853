#include "sim/fw1394/cycle_pump.h"

#include <algorithm>

#include "platform/sys/clock.h"

namespace orva::sim::fw1394 {

CyclePump::CyclePump(std::shared_ptr<Bus> bus, std::uint32_t cyclesPerBatch)
    : bus_(std::move(bus)), batch_(std::max<std::uint32_t>(1, cyclesPerBatch)), thread_([this] { Run(); }) {}

CyclePump::~CyclePump() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CyclePump::Run() {
    std::uint64_t next = sys::CurrentClock().NowMicros();
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Looked up on every batch: a test may install another clock meanwhile.
        sys::Clock& clock = sys::CurrentClock();
        lock.unlock();
        bus_->StepCycles(batch_);
        lock.lock();
        next += std::uint64_t{batch_} * Bus::kCycleMicros;
        // Behind by more than a batch (a slow machine): drop the backlog
        // instead of bursting to catch up.
        const std::uint64_t now = clock.NowMicros();
        if (next + std::uint64_t{batch_} * Bus::kCycleMicros < now) next = now;
        clock.WaitUntil(lock, wake_, next, [this] { return stop_; });
    }
}

}  // namespace orva::sim::fw1394

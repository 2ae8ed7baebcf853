#include "sim/fw1394/cycle_pump.h"

#include <algorithm>

#include "platform/sys/clock.h"

namespace orva::sim::fw1394 {

CyclePump::CyclePump(std::shared_ptr<Bus> bus, std::uint32_t cyclesPerBatch)
    : bus_(std::move(bus)), batch_(std::max<std::uint32_t>(1, cyclesPerBatch)), thread_([this] { Run(); }) {}

CyclePump::~CyclePump() {
    {
        sys::CheckedLock lock(mutex_);
        stop_ = true;
    }
    wake_.NotifyAll();
    thread_.join();
}

void CyclePump::Run() {
    std::uint64_t next = sys::CurrentClock().NowMicros();
    sys::CheckedLock lock(mutex_);
    while (!stop_) {
        // Looked up on every batch: a test may install another clock meanwhile.
        sys::Clock& clock = sys::CurrentClock();
        lock.Unlock();
        bus_->StepCycles(batch_);
        lock.Lock();
        next += std::uint64_t{batch_} * Bus::kCycleMicros;
        // Behind by more than a batch (a slow machine): drop the backlog
        // instead of bursting to catch up.
        const std::uint64_t now = clock.NowMicros();
        if (next + std::uint64_t{batch_} * Bus::kCycleMicros < now) next = now;
        wake_.WaitUntil(lock, clock, next, [this] {
            mutex_.AssertHeld();  // the wait calls it with the lock held
            return stop_;
        });
    }
}

}  // namespace orva::sim::fw1394

/*
 * Holds the list of adapters, each pairing a unique id with a bus, behind one mutex. Lookups
 * return copies taken under that lock, so callers go on to use a bus without holding it.
 */
#include "sim/fw1394/host.h"

namespace orva::sim::fw1394 {

std::shared_ptr<Bus> Host::AddAdapter(std::uint64_t id, Speed maxSpeed) {
    auto bus = Bus::Create(maxSpeed);
    // The overload makes the capacity and duplicate checks under the lock; if it refuses, the new
    // bus is simply dropped.
    return AddAdapter(id, bus) ? bus : nullptr;
}

bool Host::AddAdapter(std::uint64_t id, std::shared_ptr<Bus> bus) {
    if (!bus) return false;
    sys::CheckedLock lock(mutex_);
    if (adapters_.size() >= kMaxAdapters) return false;
    for (const Adapter& a : adapters_)
        if (a.id == id) return false;
    adapters_.push_back(Adapter{id, std::move(bus)});
    return true;
}

std::vector<Adapter> Host::Adapters() const {
    sys::CheckedLock lock(mutex_);
    return adapters_;
}

std::size_t Host::AdapterCount() const {
    sys::CheckedLock lock(mutex_);
    return adapters_.size();
}

Adapter Host::Find(std::uint64_t id) const {
    sys::CheckedLock lock(mutex_);
    for (const Adapter& a : adapters_)
        if (a.id == id) return a;
    return Adapter{};
}

std::shared_ptr<Bus> Host::BusAt(std::size_t index) const {
    sys::CheckedLock lock(mutex_);
    return index < adapters_.size() ? adapters_[index].bus : nullptr;
}

}  // namespace orva::sim::fw1394

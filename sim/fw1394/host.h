// The host computer's side of the buses: up to ten adapters (host
// controllers), each with its 8-byte id and its own bus.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "sim/fw1394/bus.h"

namespace orva::sim::fw1394 {

inline constexpr std::size_t kMaxAdapters = 10;

struct Adapter {
    std::uint64_t id = 0;  // its 8-byte id, most significant byte first on the wire
    std::shared_ptr<Bus> bus;

    std::array<std::uint8_t, 8> IdBytes() const {
        std::array<std::uint8_t, 8> b{};
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
        return b;
    }
};

class Host {
public:
    // Adds an adapter with a fresh bus; nullptr when ten adapters exist
    // already or the id is in use.
    std::shared_ptr<Bus> AddAdapter(std::uint64_t id, Speed maxSpeed = Speed::S800);
    // Adds an adapter for an existing bus (same rules).
    bool AddAdapter(std::uint64_t id, std::shared_ptr<Bus> bus);

    std::vector<Adapter> Adapters() const;  // in the order they were added
    std::size_t AdapterCount() const;
    // The adapter with that id, or an empty one (bus null).
    Adapter Find(std::uint64_t id) const;
    std::shared_ptr<Bus> BusAt(std::size_t index) const;

private:
    mutable sys::CheckedMutex mutex_;
    std::vector<Adapter> adapters_ GUARDED_BY(mutex_);
};

}  // namespace orva::sim::fw1394

// The FireAPI stand-in's process state: the attached host, the handle table
// and the injected call results. Internal to platform/fireapi.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/fireapi/completion_event.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/fireapi/isoch_channel.h"
#include "sim/fw1394/cycle_pump.h"
#include "sim/fw1394/host.h"

namespace orva::fireapi {

struct AdapterObject {
    std::uint64_t id;
    std::shared_ptr<sim::fw1394::Bus> bus;
};
struct DeviceObject {
    C1394Handle adapter;
    std::uint64_t guid;
};
struct ChannelObject {
    C1394Handle adapter;
    C1394Handle event;
    std::shared_ptr<IsochChannel> channel;
};
struct EventObject {
    std::shared_ptr<CompletionEvent> event;
};
using Object = std::variant<AdapterObject, DeviceObject, ChannelObject, EventObject>;

struct CallResult {
    C1394Status status;
    std::uint32_t skip;
    std::uint32_t count;
};

class State {
public:
    static State& Get();
    State();

    // Every member below is guarded by mutex. Nothing that calls into a bus
    // runs with it held.
    std::mutex mutex;

    // Attaches the environment's or the built-in set-up when none is installed.
    std::shared_ptr<sim::fw1394::Host> HostLocked();
    void InstallLocked(std::shared_ptr<sim::fw1394::Host> host, setup::Cycles cycles);

    C1394Handle AddLocked(Object object);
    template <typename T>
    T* FindLocked(C1394Handle handle) {
        auto it = handles.find(handle);
        return it == handles.end() ? nullptr : std::get_if<T>(&it->second);
    }
    // Counts the call; the injected result when one is due.
    std::optional<C1394Status> TakeResultLocked(setup::Call call);
    // Whether the adapter is seen: it has no host controller, or its host
    // controller runs the FireAPI driver in the device tree.
    bool AdapterSeenLocked(std::uint64_t id) const;

    bool initialized = false;
    std::string setupError;
    std::map<C1394Handle, Object> handles;
    std::array<std::vector<CallResult>, static_cast<std::size_t>(setup::Call::kCount)> injected;
    std::array<std::uint32_t, static_cast<std::size_t>(setup::Call::kCount)> counts{};
    std::map<std::uint64_t, std::string> hostLinks;  // adapter id -> host controller

private:
    std::shared_ptr<sim::fw1394::Host> host_;
    std::vector<std::unique_ptr<sim::fw1394::CyclePump>> pumps_;
    C1394Handle next_ = 1;  // never reused, so stale handles stay invalid
};

// Counts `call` and returns its injected result, if any (takes the lock).
std::optional<C1394Status> Injected(setup::Call call);

}  // namespace orva::fireapi

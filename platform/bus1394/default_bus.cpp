#include "platform/bus1394/default_bus.h"

#include <array>
#include <atomic>

#include "platform/fireapi/fireapi_sim.h"
#include "platform/wdm/system.h"

namespace orva::bus1394 {
namespace {

// The buses the registrations made, by adapter index.
std::array<std::atomic<Bus1394*>, fw1394::kMaxAdapters>& Made() {
    static std::array<std::atomic<Bus1394*>, fw1394::kMaxAdapters> made{};
    return made;
}

// The bus driver of adapter `index`, or none when the host has fewer adapters.
template <std::size_t index>
std::unique_ptr<wdm::BusDriver> MakeBus() {
    const auto host = fireapi::setup::CurrentHost();
    const std::vector<fw1394::Adapter> adapters =
        host ? host->Adapters() : std::vector<fw1394::Adapter>{};
    if (index >= adapters.size()) return nullptr;
    auto bus = std::make_unique<Bus1394>(adapters[index].bus, adapters[index].id);
    Made()[index].store(bus.get());
    return bus;
}

template <std::size_t... i>
auto Registrations(std::index_sequence<i...>) {
    static const char* const kNames[] = {"1394BUS0", "1394BUS1", "1394BUS2", "1394BUS3",
                                         "1394BUS4", "1394BUS5", "1394BUS6", "1394BUS7",
                                         "1394BUS8", "1394BUS9"};
    static_assert(sizeof kNames / sizeof kNames[0] == sizeof...(i));
    return std::array<wdm::BusRegistration, sizeof...(i)>{
        wdm::BusRegistration(kNames[i], &MakeBus<i>)...};
}

// One registration per possible adapter: the system starts them in order.
const auto gRegistrations = Registrations(std::make_index_sequence<fw1394::kMaxAdapters>{});

}  // namespace

Bus1394* DefaultBus(std::size_t index) {
    (void)wdm::FindDriver("");  // boots the process-wide system
    return index < Made().size() ? Made()[index].load() : nullptr;
}

}  // namespace orva::bus1394

/*
 * Keeps the one process-wide State: the attached host, the open handles and the scripted call
 * results. A host arrives either through InstallLocked directly or through HostLocked, which
 * builds one on first need, and each install resets everything tied to the previous host. Methods
 * ending in Locked expect the caller to hold the mutex.
 */
#include "platform/fireapi/fireapi_state.h"

#include <cstdio>

#include "platform/devinst/devinst.h"
#include "platform/sys/clock.h"

#include "sim/orvacam/config_file.h"

namespace orva::fireapi {
namespace {

// The setup class of host controllers that run the FireAPI driver.
constexpr devinst::Guid kFireApiHostClass{
    0x67213B1B, 0x1F96, 0x4CA7, {0x88, 0x5B, 0x2A, 0x47, 0x2B, 0xDB, 0x0A, 0x4F}};

}  // namespace

State& State::Get() {
    static State state;
    return state;
}

// The cycle threads this state owns use the process clock until the state is
// destroyed at exit: the clock must be constructed first so it is destroyed last.
State::State() { (void)sys::CurrentClock(); }

std::shared_ptr<sim::fw1394::Host> State::HostLocked() {
    if (host_) return host_;
    orva::sim::orvacam::SimConfig config;
    orva::sim::orvacam::SimSystem system;
    std::string error;
    if (orva::sim::orvacam::ConfigFromEnvironment(config, error) &&
        orva::sim::orvacam::BuildSystem(config, system, error)) {
        InstallLocked(system.host, setup::Cycles::Threaded);
        // Links are added after InstallLocked, which clears them.
        for (const auto& adapter : config.adapters) {
            if (!adapter.host.empty()) hostLinks[adapter.id] = adapter.host;
        }
    } else {
        std::fprintf(stderr, "FireAPI: simulated bus set-up failed: %s\n", error.c_str());
        // An empty host is installed so that later calls find one and do not retry the failed
        // set-up. The message is stored afterwards because InstallLocked clears setupError.
        InstallLocked(std::make_shared<sim::fw1394::Host>(), setup::Cycles::Stepped);
        setupError = error;
    }
    return host_;
}

void State::InstallLocked(std::shared_ptr<sim::fw1394::Host> host, setup::Cycles cycles) {
    // The old host's pumps go before the handles and the host they serve. next_ is left alone, so
    // numbering continues and handles from the old host do not match new ones.
    pumps_.clear();
    handles.clear();
    initialized = false;
    setupError.clear();
    for (auto& results : injected) results.clear();
    counts.fill(0);
    hostLinks.clear();
    host_ = std::move(host);
    if (host_ && cycles == setup::Cycles::Threaded)
        for (const auto& adapter : host_->Adapters())
            pumps_.push_back(std::make_unique<sim::fw1394::CyclePump>(adapter.bus));
}

C1394Handle State::AddLocked(Object object) {
    const C1394Handle handle = next_++;
    // 0 is skipped because it stands for "no handle" or "any adapter" elsewhere.
    if (next_ == 0) next_ = 1;
    handles.emplace(handle, std::move(object));
    return handle;
}

std::optional<C1394Status> State::TakeResultLocked(setup::Call call) {
    const auto index = static_cast<std::size_t>(call);
    ++counts[index];
    auto& results = injected[index];
    if (results.empty()) return std::nullopt;
    // Only the front entry counts down; later ones wait their turn. With skip 1 and count 2, the
    // first call runs normally, the second and third get the status, and the fourth moves on to
    // the next entry, if there is one.
    CallResult& front = results.front();
    if (front.skip > 0) {
        --front.skip;
        return std::nullopt;
    }
    const C1394Status status = front.status;
    if (--front.count == 0) results.erase(results.begin());
    return status;
}

bool State::AdapterSeenLocked(std::uint64_t id) const {
    auto link = hostLinks.find(id);
    if (link == hostLinks.end()) return true;
    // The present host controllers of the FireAPI setup class.
    const devinst::DevInfoSet set =
        devinst::SetupDiGetClassDevs(&kFireApiHostClass, devinst::DIGCF_PRESENT);
    if (set == devinst::kInvalidDevInfoSet) return false;
    bool seen = false;
    devinst::DevInfoData data;
    for (std::uint32_t i = 0; !seen && devinst::SetupDiEnumDeviceInfo(set, i, data); ++i) {
        std::uint32_t length = 0;
        // A device whose ID cannot be read is passed over, not treated as a failure of the whole
        // search.
        if (devinst::CM_Get_Device_ID_Size(length, data.devInst) != devinst::kCrSuccess) continue;
        // One more than the reported length, for the terminating null.
        std::vector<char> buffer(length + 1, '\0');
        if (devinst::CM_Get_Device_ID(data.devInst, buffer.data(), length + 1) !=
            devinst::kCrSuccess)
            continue;
        seen = link->second == buffer.data();
    }
    // A match ends the loop through seen instead of returning, so the set is released on this path
    // too.
    devinst::SetupDiDestroyDeviceInfoList(set);
    return seen;
}

std::optional<C1394Status> Injected(setup::Call call) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    return s.TakeResultLocked(call);
}

}  // namespace orva::fireapi

#include "platform/fireapi/fireapi_state.h"

#include <cstdio>

#include "platform/sys/clock.h"

#include "sim/orvacam/config_file.h"

namespace orva::fireapi {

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
    } else {
        std::fprintf(stderr, "FireAPI: simulated bus set-up failed: %s\n", error.c_str());
        InstallLocked(std::make_shared<sim::fw1394::Host>(), setup::Cycles::Stepped);
        setupError = error;
    }
    return host_;
}

void State::InstallLocked(std::shared_ptr<sim::fw1394::Host> host, setup::Cycles cycles) {
    pumps_.clear();
    handles.clear();
    initialized = false;
    setupError.clear();
    for (auto& results : injected) results.clear();
    counts.fill(0);
    host_ = std::move(host);
    if (host_ && cycles == setup::Cycles::Threaded)
        for (const auto& adapter : host_->Adapters())
            pumps_.push_back(std::make_unique<sim::fw1394::CyclePump>(adapter.bus));
}

C1394Handle State::AddLocked(Object object) {
    const C1394Handle handle = next_++;
    if (next_ == 0) next_ = 1;
    handles.emplace(handle, std::move(object));
    return handle;
}

std::optional<C1394Status> State::TakeResultLocked(setup::Call call) {
    const auto index = static_cast<std::size_t>(call);
    ++counts[index];
    auto& results = injected[index];
    if (results.empty()) return std::nullopt;
    CallResult& front = results.front();
    if (front.skip > 0) {
        --front.skip;
        return std::nullopt;
    }
    const C1394Status status = front.status;
    if (--front.count == 0) results.erase(results.begin());
    return status;
}

std::optional<C1394Status> Injected(setup::Call call) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    return s.TakeResultLocked(call);
}

}  // namespace orva::fireapi

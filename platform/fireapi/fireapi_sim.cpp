/*
 * Lets a test choose the simulated host, inject call results and drive channels in bulk. Functions
 * that touch the process state lock it themselves, so none may be called with that lock held.
 * Channel operations mostly take a shared_ptr under the lock and work on the channel after
 * releasing it.
 */
#include "platform/fireapi/fireapi_sim.h"

#include "platform/fireapi/fireapi_state.h"

namespace orva::fireapi::setup {

ScopedHost::ScopedHost(std::shared_ptr<orva::sim::fw1394::Host> host, Cycles cycles) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    s.InstallLocked(std::move(host), cycles);
}

// Nested hosts are not stacked: ending an inner ScopedHost does not bring back the outer one's
// host.
ScopedHost::~ScopedHost() {
    // Back to "nothing installed": the next call attaches the default again.
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    s.InstallLocked(nullptr, Cycles::Stepped);
}

std::shared_ptr<orva::sim::fw1394::Host> CurrentHost() {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    return s.HostLocked();
}

void LinkAdapterToHost(std::uint64_t adapterId, const std::string& instanceId) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    // Attach first: installing a host clears hostLinks, so a later default attach would wipe this
    // link.
    s.HostLocked();
    s.hostLinks[adapterId] = instanceId;
}

std::string SetupError() {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    return s.setupError;
}

void InjectCallResult(Call call, C1394Status status, std::uint32_t count, std::uint32_t skip) {
    // kCount lies one past the arrays. A count of 0 would wrap when TakeResultLocked decrements
    // it, and the entry would stay.
    if (call >= Call::kCount || count == 0) return;
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    s.injected[static_cast<std::size_t>(call)].push_back(CallResult{status, skip, count});
}

void ClearCallResults() {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    for (auto& results : s.injected) results.clear();
}

std::uint32_t CallCount(Call call) {
    if (call >= Call::kCount) return 0;
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    return s.counts[static_cast<std::size_t>(call)];
}

namespace {

std::shared_ptr<IsochChannel> ChannelOf(C1394Handle channel) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    auto* c = s.FindLocked<ChannelObject>(channel);
    return c ? c->channel : nullptr;
}

}  // namespace

std::uint64_t DroppedPackets(C1394Handle channel) {
    const auto ch = ChannelOf(channel);
    return ch ? ch->DroppedPackets() : 0;
}

C1394Handle ChannelClaiming(std::uint8_t busChannel) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    // Takes each channel's lock inside the state lock, so channel code must not take them the
    // other way round. The map is ordered, so the lowest matching handle wins.
    for (auto& [handle, object] : s.handles) {
        if (auto* c = std::get_if<ChannelObject>(&object); c && c->channel->Claims(busChannel)) return handle;
    }
    return 0;
}

bool StagePackets(C1394Handle channel, const std::uint8_t* images, std::uint32_t imageBytes, std::uint32_t count) {
    const auto ch = ChannelOf(channel);
    return ch && ch->Stage(images, imageBytes, count);
}

std::uint32_t CompleteStagedRequests(C1394Handle channel) {
    const auto ch = ChannelOf(channel);
    return ch ? ch->CompleteStaged() : 0;
}

}  // namespace orva::fireapi::setup

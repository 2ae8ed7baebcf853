// The bus's isochronous side: channel claims, bandwidth, listeners and cycles.
#include <algorithm>

#include "sim/fw1394/bus.h"

namespace orva::sim::fw1394 {

// --- isochronous resources ---------------------------------------------------------

Status Bus::ClaimChannels(std::uint64_t mask) {
    sys::CheckedLock lock(mutex_);
    // Any overlap refuses the whole mask: with channels 1 and 2 held (0x6), a request for 2 and 3
    // (0xC) fails and leaves channel 3 free.
    if (claimedChannels_ & mask) return Status::ConflictError;
    claimedChannels_ |= mask;
    return Status::Ok;
}

void Bus::ReleaseChannels(std::uint64_t mask) {
    sys::CheckedLock lock(mutex_);
    claimedChannels_ &= ~mask;
}

std::uint64_t Bus::ClaimedChannels() const {
    sys::CheckedLock lock(mutex_);
    return claimedChannels_;
}

Status Bus::AllocateBandwidth(std::uint32_t units) {
    sys::CheckedLock lock(mutex_);
    if (units > bandwidth_) return Status::ConflictError;
    bandwidth_ -= units;
    return Status::Ok;
}

void Bus::ReleaseBandwidth(std::uint32_t units) {
    sys::CheckedLock lock(mutex_);
    // Capping units first keeps the sum at 9830 or less, so a huge release cannot wrap round to a
    // small value. With 4000 units available, releasing 2000 gives 4915, not 6000.
    bandwidth_ = std::min(kTotalBandwidth, bandwidth_ + std::min(units, kTotalBandwidth));
}

std::uint32_t Bus::BandwidthAvailable() const {
    sys::CheckedLock lock(mutex_);
    return bandwidth_;
}

// --- isochronous traffic --------------------------------------------------------------

Subscription Bus::Listen(std::uint8_t channel, std::function<void(const IsoPacket&)> callback) {
    if (channel >= kChannelCount || !callback) return Subscription();
    std::uint64_t id;
    {
        sys::CheckedLock lock(listenMutex_);
        id = nextListenerId_++;
        isoListeners_.push_back(IsoListener{id, channel, std::move(callback)});
    }
    return MakeSubscription(&Bus::isoListeners_, id);
}

void Bus::Deliver(const IsoPacket& packet) {
    // Held across the callbacks, since a subscription ending on another thread erases from this
    // same list and would invalidate the iteration.
    sys::CheckedLock lock(listenMutex_);
    for (const IsoListener& l : isoListeners_)
        if (l.channel == packet.channel) l.callback(packet);
}

// One node's turn in one cycle. StepCycles builds a new one for each OnCycle call, which is what
// resets the one-packet limit.
class Bus::Context final : public CycleContext {
public:
    Context(Bus& bus, NodeNumber node, std::uint32_t cycle) : bus_(bus), node_(node), cycle_(cycle) {}
    bool Send(std::uint8_t channel, std::uint8_t tag, std::uint8_t sy,
              std::span<const std::uint8_t> payload) override {
        // A refused packet leaves sent_ false, so the node may still send a valid one in the same
        // cycle.
        if (sent_ || channel >= kChannelCount || payload.size() > kMaxIsoPayload) return false;
        sent_ = true;
        IsoPacket packet;
        packet.channel = channel;
        packet.tag = tag & 3;
        packet.sy = sy & 0xF;
        packet.source = node_;
        packet.cycle = cycle_;
        packet.payload = payload;
        bus_.Deliver(packet);
        return true;
    }
    std::uint32_t Cycle() const override { return cycle_; }

private:
    Bus& bus_;
    NodeNumber node_;
    std::uint32_t cycle_;
    bool sent_ = false;
};

void Bus::StepCycles(std::uint32_t n) {
    sys::CheckedLock stepping(cycleMutex_);
    // The present nodes, taken again only when a node came or went.
    std::array<std::shared_ptr<Node>, kMaxNodes> nodes;
    std::array<NodeNumber, kMaxNodes> present{};
    std::size_t count = 0;
    // All ones differs from the counter's starting value of 0, so the first cycle fills the node
    // list.
    std::uint64_t seen = ~std::uint64_t{0};
    for (std::uint32_t i = 0; i < n; ++i) {
        if (const std::uint64_t now = topology_.load(); now != seen) {
            sys::CheckedLock lock(mutex_);
            seen = topology_.load();
            count = 0;
            for (NodeNumber k = 0; k < kMaxNodes; ++k) {
                // The copied pointers keep a node alive if it is detached during the cycle; it may
                // still get its OnCycle call until the next refresh. mutex_ is released before the
                // nodes run, so they can call back into the bus.
                nodes[k] = slots_[k].node;
                if (nodes[k]) present[count++] = k;
            }
        }
        const std::uint32_t cycle = cycle_.load();
        for (std::size_t j = 0; j < count; ++j) {
            Context context(*this, present[j], cycle);
            nodes[present[j]]->OnCycle(context);
        }
        // Advanced only after the last node has run, so CycleCount agrees with Context::Cycle
        // throughout a cycle.
        cycle_.store(cycle + 1);
    }
}

std::uint32_t Bus::CycleCount() const { return cycle_.load(); }

}  // namespace orva::sim::fw1394

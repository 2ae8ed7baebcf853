// One IEEE 1394 bus: up to 63 nodes, asynchronous reads and writes,
// isochronous channels and bandwidth, bus resets and hot-plug.
//
// The bus is independent of any host-side interface: the FireAPI stand-in
// and a kernel bus-driver stand-in both drive it through this class. It is
// always held by a shared_ptr (Create), so subscriptions can outlive it safely.
//
// Threading: every call is thread-safe. Nodes are called without the bus's
// own lock held. Listener callbacks (isochronous packets, resets) run under
// the bus's listener lock: they must not subscribe or unsubscribe, step
// cycles, attach or detach nodes or reset the bus. A node may do the latter
// from OnCycle outside its Send calls.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "sim/fw1394/fault.h"
#include "sim/fw1394/node.h"
#include "sim/fw1394/subscription.h"
#include "sim/fw1394/types.h"

namespace orva::sim::fw1394 {

struct ReadResult {
    Status status = Status::Ok;
    std::size_t bytes = 0;  // bytes delivered into the caller's buffer
};

// One asynchronous transaction as the bus saw it (for tests).
struct TraceEntry {
    NodeNumber node;
    std::uint64_t offset;
    std::uint32_t length;
    Op op;
    Size size;
    Status status;
    NodeNumber requester = kBroadcastNode;  // the node that started it
    bool operator==(const TraceEntry&) const = default;
};

class Bus : public std::enable_shared_from_this<Bus> {
public:
    // Bandwidth units of a fresh bus (the IRM's initial BANDWIDTH_AVAILABLE).
    static constexpr std::uint32_t kTotalBandwidth = 4915;
    // One isochronous cycle.
    static constexpr std::uint32_t kCycleMicros = 125;

    static std::shared_ptr<Bus> Create(Speed maxSpeed = Speed::S800);

    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // --- topology -------------------------------------------------------
    // Attaches node at number n with its PHY speed; a bus reset follows.
    // BadRequest for n above 62 or a null node, ConflictError when taken.
    Status Attach(NodeNumber n, std::shared_ptr<Node> node, Speed speed);
    // Takes the node off the bus (unplug); a bus reset follows. Returns it.
    std::shared_ptr<Node> Detach(NodeNumber n);
    // Bit n set for each present node n.
    std::uint64_t PresentMask() const;
    std::shared_ptr<Node> NodeAt(NodeNumber n) const;
    // Slowest of the bus's and the node's speed; empty when n is absent.
    std::optional<Speed> SpeedTo(NodeNumber n) const;
    std::optional<NodeNumber> FindByGuid(std::uint64_t guid) const;
    // Bit n set for each present node that a kernel driver serves
    // (Node::ServedByKernelDriver).
    std::uint64_t KernelDriverMask() const;

    // The node number of the host adapter's own node on this bus, which is
    // the requester of every transaction the host starts (Read, Write, Lock
    // without a requester). Empty until set; kBroadcastNode stands for an
    // unknown requester then.
    void SetHostNode(std::optional<NodeNumber> n);
    std::optional<NodeNumber> HostNode() const;
    Speed MaxSpeed() const { return maxSpeed_; }

    // --- bus resets ------------------------------------------------------
    std::uint32_t Generation() const;
    // Raises the generation, then tells every node and every listener.
    void Reset();
    Subscription OnReset(std::function<void(std::uint32_t generation)> callback);

    // --- asynchronous transactions ----------------------------------------
    // offset is the 48-bit address; buffers are in bus byte order.
    ReadResult Read(NodeNumber n, std::uint64_t offset, std::span<std::uint8_t> out);
    Status Write(NodeNumber n, std::uint64_t offset, std::span<const std::uint8_t> data);
    // Compare-and-swap of a quadlet (4 bytes) or an octlet (8): arg is the
    // compare value, data the new one, old receives the value found; all in
    // bus order and of one size, at a quadlet-aligned offset (else BadRequest).
    // Configuration-ROM addresses answer TypeError.
    Status Lock(NodeNumber n, std::uint64_t offset, std::span<const std::uint8_t> arg,
                std::span<const std::uint8_t> data, std::span<std::uint8_t> old);

    // The same transactions started by node `requester` (a camera writing
    // into the host's address space, say).
    ReadResult ReadFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                        std::span<std::uint8_t> out);
    Status WriteFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                     std::span<const std::uint8_t> data);
    Status LockFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                    std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                    std::span<std::uint8_t> old);

    // Called on the writing thread before each write reaches its node (with
    // the node and offset), outside the bus's locks: a test can hold a
    // writer at a chosen write. An empty function removes the gate.
    void SetWriteGate(std::function<void(NodeNumber, std::uint64_t)> gate);

    FaultId AddFault(const FaultRule& rule);
    bool RemoveFault(FaultId id);
    void ClearFaults();
    std::uint32_t FaultMatches(FaultId id) const;

    // Records every transaction from now on (until StopTrace).
    void StartTrace();
    void StopTrace();
    std::vector<TraceEntry> TakeTrace();

    // --- isochronous resources ----------------------------------------------
    // Claims every channel of mask at once, or none: ConflictError when one
    // is taken already. Claims survive bus resets until released.
    Status ClaimChannels(std::uint64_t mask);
    void ReleaseChannels(std::uint64_t mask);
    std::uint64_t ClaimedChannels() const;
    Status AllocateBandwidth(std::uint32_t units);
    void ReleaseBandwidth(std::uint32_t units);
    std::uint32_t BandwidthAvailable() const;

    // --- isochronous traffic --------------------------------------------------
    // Every packet sent on channel is handed to callback, in send order.
    Subscription Listen(std::uint8_t channel, std::function<void(const IsoPacket&)> callback);
    // Runs n cycles: in each, every present node in rising node order may send
    // one packet, delivered at once to the channel's listeners.
    void StepCycles(std::uint32_t n);
    std::uint32_t CycleCount() const;

private:
    explicit Bus(Speed maxSpeed);
    struct Slot {
        std::shared_ptr<Node> node;
        Speed speed = Speed::S100;
    };
    struct IsoListener {
        std::uint64_t id;
        std::uint8_t channel;
        std::function<void(const IsoPacket&)> callback;
    };
    struct ResetListener {
        std::uint64_t id;
        std::function<void(std::uint32_t)> callback;
    };
    class Context;

    // Validates a transaction and applies injected faults; the node to call
    // when it should go ahead.
    std::shared_ptr<Node> Admit(NodeNumber n, std::uint64_t offset, std::size_t length, Op op,
                                Status& status) EXCLUDES(mutex_);
    void Record(NodeNumber requester, NodeNumber n, std::uint64_t offset, std::size_t length, Op op,
                Status status) EXCLUDES(mutex_);
    NodeNumber DefaultRequester() const EXCLUDES(mutex_);
    void Deliver(const IsoPacket& packet) EXCLUDES(listenMutex_);
    template <typename List>
    Subscription MakeSubscription(List Bus::* list, std::uint64_t id);

    const Speed maxSpeed_;

    mutable sys::CheckedMutex mutex_;  // topology, faults, trace, resources
    std::array<Slot, kMaxNodes> slots_ GUARDED_BY(mutex_){};
    std::uint32_t generation_ GUARDED_BY(mutex_) = 0;
    std::optional<NodeNumber> hostNode_ GUARDED_BY(mutex_);
    FaultTable faults_ GUARDED_BY(mutex_);
    bool tracing_ GUARDED_BY(mutex_) = false;
    std::vector<TraceEntry> trace_ GUARDED_BY(mutex_);
    std::uint64_t claimedChannels_ GUARDED_BY(mutex_) = 0;
    std::uint32_t bandwidth_ GUARDED_BY(mutex_) = kTotalBandwidth;
    std::shared_ptr<const std::function<void(NodeNumber, std::uint64_t)>> writeGate_
        GUARDED_BY(mutex_);

    sys::CheckedMutex listenMutex_;  // listener lists; held while callbacks run
    std::vector<IsoListener> isoListeners_ GUARDED_BY(listenMutex_);
    std::vector<ResetListener> resetListeners_ GUARDED_BY(listenMutex_);
    std::uint64_t nextListenerId_ GUARDED_BY(listenMutex_) = 1;

    std::atomic<std::uint64_t> topology_{0};  // bumped whenever a node comes or goes

    sys::CheckedMutex cycleMutex_;  // one stepper at a time
    std::atomic<std::uint32_t> cycle_{0};
};

// Removes the entry with that id from a listener list when the subscription ends.
template <typename List>
inline Subscription Bus::MakeSubscription(List Bus::* list, std::uint64_t id) {
    std::weak_ptr<Bus> weak = weak_from_this();
    return Subscription([weak, list, id] {
        if (auto bus = weak.lock()) {
            sys::CheckedLock lock(bus->listenMutex_);
            auto& entries = (*bus).*list;
            std::erase_if(entries, [id](const auto& e) { return e.id == id; });
        }
    });
}

}  // namespace orva::sim::fw1394

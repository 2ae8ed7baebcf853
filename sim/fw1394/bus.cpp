/*
 * Simulates a FireWire bus in memory: nodes sit in numbered slots, and reads, writes and locks are
 * checked, possibly failed by a fault rule, passed to the target node and traced. A transaction
 * goes through Admit, then to the node or its configuration ROM, then to Record. mutex_ guards the
 * slots, generation, host number, write gate, faults and trace, while listenMutex_ guards the
 * reset listeners. Transactions and reset notices reach the nodes with mutex_ released, on shared
 * pointers that keep a node alive if it is detached meanwhile. Attaching or detaching a node ends
 * in a bus reset.
 */
#include "sim/fw1394/bus.h"

#include <algorithm>

namespace orva::sim::fw1394 {

const char* StatusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::NoNode: return "no node";
        case Status::Busy: return "busy";
        case Status::AddressError: return "address error";
        case Status::TypeError: return "type error";
        case Status::DataError: return "data error";
        case Status::ConflictError: return "conflict error";
        case Status::ShortReply: return "short reply";
        case Status::Timeout: return "timeout";
        case Status::BadRequest: return "bad request";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "unknown";
}

namespace {

// Bus offsets have 48 bits, so this is the first offset past the address space.
constexpr std::uint64_t kOffsetLimit = 1ull << 48;
// The CSR ROM area: configuration-ROM reads are answered by the bus.
constexpr std::uint64_t kRomAreaEnd = kConfigRomBase + 0x400;

// Looks at the start offset only. A read that begins in the area and runs past its end still goes
// to the ROM, which decides whether to answer it.
bool InRomArea(std::uint64_t offset) { return offset >= kConfigRomBase && offset < kRomAreaEnd; }

}  // namespace

std::shared_ptr<Bus> Bus::Create(Speed maxSpeed) { return std::shared_ptr<Bus>(new Bus(maxSpeed)); }

Bus::Bus(Speed maxSpeed) : maxSpeed_(maxSpeed) {}

// --- topology -----------------------------------------------------------------

Status Bus::Attach(NodeNumber n, std::shared_ptr<Node> node, Speed speed) {
    // An occupied slot is never replaced; the old node must be detached first.
    if (n >= kMaxNodes || !node) return Status::BadRequest;
    {
        sys::CheckedLock lock(mutex_);
        if (slots_[n].node) return Status::ConflictError;
        slots_[n] = Slot{std::move(node), speed};
        topology_.fetch_add(1);
    }
    // Called after the lock scope ends because Reset takes mutex_ itself. The new node is already
    // in its slot and so receives this reset too.
    Reset();
    return Status::Ok;
}

std::shared_ptr<Node> Bus::Detach(NodeNumber n) {
    if (n >= kMaxNodes) return nullptr;
    std::shared_ptr<Node> node;
    {
        sys::CheckedLock lock(mutex_);
        node = std::exchange(slots_[n].node, nullptr);
        topology_.fetch_add(1);
        // Without this the departed number would go on as the default requester; now
        // DefaultRequester falls back to the broadcast number.
        if (node && hostNode_ == n) hostNode_.reset();
    }
    if (!node) return nullptr;
    // The node is told after it has left its slot and before the reset. It is no longer among the
    // slots, so it gets no OnBusReset for its own removal.
    node->OnDetached();
    Reset();
    return node;
}

// Bit n stands for node n: nodes at 0 and 2 give 5.
std::uint64_t Bus::PresentMask() const {
    sys::CheckedLock lock(mutex_);
    std::uint64_t mask = 0;
    for (NodeNumber n = 0; n < kMaxNodes; ++n)
        if (slots_[n].node) mask |= 1ull << n;
    return mask;
}

std::shared_ptr<Node> Bus::NodeAt(NodeNumber n) const {
    if (n >= kMaxNodes) return nullptr;
    sys::CheckedLock lock(mutex_);
    return slots_[n].node;
}

std::optional<Speed> Bus::SpeedTo(NodeNumber n) const {
    if (n >= kMaxNodes) return std::nullopt;
    sys::CheckedLock lock(mutex_);
    if (!slots_[n].node) return std::nullopt;
    // The slower of node and bus decides, and Admit uses the same minimum for its payload limit.
    return std::min(slots_[n].speed, maxSpeed_);
}

// If two nodes carry the same GUID, the one with the lowest number is found.
std::optional<NodeNumber> Bus::FindByGuid(std::uint64_t guid) const {
    sys::CheckedLock lock(mutex_);
    for (NodeNumber n = 0; n < kMaxNodes; ++n)
        if (slots_[n].node && slots_[n].node->Rom().Guid() == guid) return n;
    return std::nullopt;
}

std::uint64_t Bus::KernelDriverMask() const {
    sys::CheckedLock lock(mutex_);
    std::uint64_t mask = 0;
    for (NodeNumber n = 0; n < kMaxNodes; ++n)
        if (slots_[n].node && slots_[n].node->ServedByKernelDriver()) mask |= 1ull << n;
    return mask;
}

// The number is stored as given, with no check that a node is there.
void Bus::SetHostNode(std::optional<NodeNumber> n) {
    sys::CheckedLock lock(mutex_);
    hostNode_ = n;
}

std::optional<NodeNumber> Bus::HostNode() const {
    sys::CheckedLock lock(mutex_);
    return hostNode_;
}

NodeNumber Bus::DefaultRequester() const {
    sys::CheckedLock lock(mutex_);
    return hostNode_.value_or(kBroadcastNode);
}

// --- resets ---------------------------------------------------------------------

std::uint32_t Bus::Generation() const {
    sys::CheckedLock lock(mutex_);
    return generation_;
}

// Raises the generation and tells first the nodes, then the listeners, so a listener runs after
// every node has handled the reset. The number is kept in a local so that all of them get the same
// one even if another reset starts meanwhile.
void Bus::Reset() {
    std::uint32_t generation;
    std::vector<std::shared_ptr<Node>> nodes;
    {
        sys::CheckedLock lock(mutex_);
        generation = ++generation_;
        for (const Slot& s : slots_)
            if (s.node) nodes.push_back(s.node);
    }
    for (const auto& node : nodes) node->OnBusReset(generation);
    // Listeners run with listenMutex_ held. A callback must not call OnReset, which takes the same
    // lock and would change the list being walked.
    sys::CheckedLock lock(listenMutex_);
    for (const ResetListener& l : resetListeners_) l.callback(generation);
}

Subscription Bus::OnReset(std::function<void(std::uint32_t)> callback) {
    std::uint64_t id;
    {
        sys::CheckedLock lock(listenMutex_);
        id = nextListenerId_++;
        resetListeners_.push_back(ResetListener{id, std::move(callback)});
    }
    return MakeSubscription(&Bus::resetListeners_, id);
}

// --- asynchronous transactions -----------------------------------------------------

std::shared_ptr<Node> Bus::Admit(NodeNumber n, std::uint64_t offset, std::size_t length, Op op,
                                 Status& status) {
    // Returns null only when the bus itself refuses the request. With an injected fault the node
    // is returned together with a status other than Ok, so callers must test both.
    status = Status::Ok;
    // The offset is checked before the subtraction, which then cannot wrap, and offset + length is
    // never formed. With 4 bytes left below the limit, a length of 8 is refused.
    if (n >= kMaxNodes || length == 0 || offset >= kOffsetLimit || length > kOffsetLimit - offset) {
        status = Status::BadRequest;
        return nullptr;
    }
    sys::CheckedLock lock(mutex_);
    const Slot& slot = slots_[n];
    if (!slot.node) {
        status = Status::NoNode;
        return nullptr;
    }
    if (length > MaxAsyncPayload(std::min(slot.speed, maxSpeed_))) {
        status = Status::BadRequest;
        return nullptr;
    }
    // Asked last, so requests that are malformed, too long or sent to an empty slot never reach
    // the fault rules.
    if (auto injected = faults_.Check(n, offset, length, op)) status = *injected;
    return slot.node;
}

// Refused and failed requests are traced as well, with the status the caller gets. Outside tracing
// nothing is stored.
void Bus::Record(NodeNumber requester, NodeNumber n, std::uint64_t offset, std::size_t length,
                 Op op, Status status) {
    sys::CheckedLock lock(mutex_);
    if (!tracing_) return;
    trace_.push_back(TraceEntry{n, offset, static_cast<std::uint32_t>(length), op,
                                SizeOf(offset, length), status, requester});
}

ReadResult Bus::Read(NodeNumber n, std::uint64_t offset, std::span<std::uint8_t> out) {
    return ReadFrom(DefaultRequester(), n, offset, out);
}

Status Bus::Write(NodeNumber n, std::uint64_t offset, std::span<const std::uint8_t> data) {
    return WriteFrom(DefaultRequester(), n, offset, data);
}

Status Bus::Lock(NodeNumber n, std::uint64_t offset, std::span<const std::uint8_t> arg,
                 std::span<const std::uint8_t> data, std::span<std::uint8_t> old) {
    return LockFrom(DefaultRequester(), n, offset, arg, data, old);
}

ReadResult Bus::ReadFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                         std::span<std::uint8_t> out) {
    Status status;
    const std::shared_ptr<Node> node = Admit(n, offset, out.size(), Op::Read, status);
    ReadResult result{status, 0};
    // Any other injected status skips the node, so the read has no side effects there. A short
    // reply still needs the node, since part of the data arrives.
    if (node && (status == Status::Ok || status == Status::ShortReply)) {
        Status answered;
        if (InRomArea(offset))
            answered = node->Rom().Read(offset, out) ? Status::Ok : Status::AddressError;
        else
            answered = node->ReadFrom(requester, offset, out, SizeOf(offset, out.size()));
        // The node's own error wins over an injected short reply, and bytes stays 0. Otherwise a
        // short reply to 16 bytes reports 12, and one to 4 bytes reports 0; out was filled whole,
        // so only bytes tells how much counts.
        if (answered != Status::Ok) {
            result.status = answered;
        } else if (status == Status::ShortReply) {
            // The response carries one quadlet less than asked.
            result.bytes = out.size() > 4 ? out.size() - 4 : 0;
        } else {
            result.bytes = out.size();
        }
    }
    Record(requester, n, offset, out.size(), Op::Read, result.status);
    return result;
}

void Bus::SetWriteGate(std::function<void(NodeNumber, std::uint64_t)> gate) {
    // The gate is held by shared pointer so that a write already under way can finish with the old
    // one after a change. An empty function removes the gate.
    sys::CheckedLock lock(mutex_);
    writeGate_ = gate ? std::make_shared<const std::function<void(NodeNumber, std::uint64_t)>>(std::move(gate))
                      : nullptr;
}

Status Bus::WriteFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                      std::span<const std::uint8_t> data) {
    std::shared_ptr<const std::function<void(NodeNumber, std::uint64_t)>> gate;
    {
        sys::CheckedLock lock(mutex_);
        gate = writeGate_;
    }
    // Runs with no lock held and before admission, so the gate may block or change the bus, and
    // the write then meets the changed state. It also sees writes that are refused afterwards.
    if (gate) (*gate)(n, offset);
    Status status;
    const std::shared_ptr<Node> node = Admit(n, offset, data.size(), Op::Write, status);
    if (node && status == Status::ShortReply) status = Status::DataError;  // no short write responses
    // The configuration ROM is read-only on the bus: writes there get a type error and the node
    // never sees them.
    if (node && status == Status::Ok)
        status = InRomArea(offset)
                     ? Status::TypeError
                     : node->WriteFrom(requester, offset, data, SizeOf(offset, data.size()));
    Record(requester, n, offset, data.size(), Op::Write, status);
    return status;
}

Status Bus::LockFrom(NodeNumber requester, NodeNumber n, std::uint64_t offset,
                     std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                     std::span<std::uint8_t> old) {
    const std::size_t size = data.size();
    // Both operands and the result buffer must have the same size, one of the two lock sizes, at a
    // quadlet-aligned offset. Anything else stays BadRequest and skips Admit, but is still traced.
    const bool wellFormed = (size == kQuadletLock || size == kOctletLock) && arg.size() == size &&
                            old.size() == size && offset % 4 == 0;
    Status status = Status::BadRequest;
    std::shared_ptr<Node> node;
    if (wellFormed) node = Admit(n, offset, size, Op::Lock, status);
    // Changing the status here also keeps the node from being called, so its memory is not swapped
    // behind a failed lock.
    if (node && status == Status::ShortReply)
        status = Status::DataError;  // a lock response is all or nothing
    if (node && status == Status::Ok)
        status =
            InRomArea(offset) ? Status::TypeError : node->Lock(requester, offset, arg, data, old);
    Record(requester, n, offset, size, Op::Lock, status);
    return status;
}

FaultId Bus::AddFault(const FaultRule& rule) {
    sys::CheckedLock lock(mutex_);
    return faults_.Add(rule);
}

bool Bus::RemoveFault(FaultId id) {
    sys::CheckedLock lock(mutex_);
    return faults_.Remove(id);
}

void Bus::ClearFaults() {
    sys::CheckedLock lock(mutex_);
    faults_.Clear();
}

std::uint32_t Bus::FaultMatches(FaultId id) const {
    sys::CheckedLock lock(mutex_);
    return faults_.Matches(id);
}

// Earlier entries are kept: a restarted trace continues behind them until TakeTrace empties it.
void Bus::StartTrace() {
    sys::CheckedLock lock(mutex_);
    tracing_ = true;
}

void Bus::StopTrace() {
    sys::CheckedLock lock(mutex_);
    tracing_ = false;
}

// Hands over the entries and leaves an empty trace. Tracing itself stays on or off as it was, so a
// test can collect step by step.
std::vector<TraceEntry> Bus::TakeTrace() {
    sys::CheckedLock lock(mutex_);
    return std::exchange(trace_, {});
}

}  // namespace orva::sim::fw1394

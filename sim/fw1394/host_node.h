// The host adapter's own node on a simulated bus.
//
// Other nodes may start transactions to it (a camera writing its replies into
// the host's memory). The node answers them through a HostRequestHandler that
// the host-side stand-in installs (the 1394 bus-driver stand-in); without one
// every such access is an address error, as on a host that registered no
// address range.
#pragma once

#include <memory>
#include <span>

#include "platform/sys/checked_mutex.h"
#include "sim/fw1394/node.h"

namespace orva::sim::fw1394 {

// What the host side implements to serve transactions that reach its node.
// Called on the requesting node's thread, without any bus lock held.
class Bus;

class HostRequestHandler {
public:
    virtual ~HostRequestHandler() = default;
    virtual Status HostRead(NodeNumber requester, std::uint64_t offset,
                            std::span<std::uint8_t> out) = 0;
    virtual Status HostWrite(NodeNumber requester, std::uint64_t offset,
                             std::span<const std::uint8_t> data) = 0;
    virtual Status HostLock(NodeNumber requester, std::uint64_t offset,
                            std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                            std::span<std::uint8_t> old) = 0;
};

class HostNode final : public Node {
public:
    explicit HostNode(ConfigRom rom) : rom_(std::move(rom)) {}

    const ConfigRom& Rom() const override { return rom_; }

    // Installs the handler (nullptr removes it). The node keeps only a weak
    // reference: a handler that is gone answers like none.
    void SetHandler(std::weak_ptr<HostRequestHandler> handler) EXCLUDES(mutex_);

    Status ReadFrom(NodeNumber requester, std::uint64_t offset, std::span<std::uint8_t> out,
                    Size size) override;
    Status WriteFrom(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t> data,
                     Size size) override;
    Status Lock(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t> arg,
                std::span<const std::uint8_t> data, std::span<std::uint8_t> old) override;

private:
    std::shared_ptr<HostRequestHandler> Handler() const EXCLUDES(mutex_);

    const ConfigRom rom_;
    mutable sys::CheckedMutex mutex_;
    std::weak_ptr<HostRequestHandler> handler_ GUARDED_BY(mutex_);
};

// Attaches a host node with that ROM at n and makes it the bus's host node;
// nullptr when the number is taken or invalid.
std::shared_ptr<HostNode> AttachHostNode(Bus& bus, NodeNumber n, ConfigRom rom, Speed speed);

}  // namespace orva::sim::fw1394

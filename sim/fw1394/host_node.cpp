/*
 * Forwards transactions that reach the host's own node to a replaceable handler, and answers
 * AddressError while there is none. The node holds the handler weakly, so it never extends the
 * handler's life beyond a running request.
 */
#include "sim/fw1394/host_node.h"

#include "sim/fw1394/bus.h"

namespace orva::sim::fw1394 {

void HostNode::SetHandler(std::weak_ptr<HostRequestHandler> handler) {
    sys::CheckedLock hold(mutex_);
    handler_ = std::move(handler);
}

std::shared_ptr<HostRequestHandler> HostNode::Handler() const {
    sys::CheckedLock hold(mutex_);
    return handler_.lock();
}

Status HostNode::ReadFrom(NodeNumber requester, std::uint64_t offset, std::span<std::uint8_t> out,
                          Size) {
    // The local shared_ptr keeps the handler alive for the whole call. mutex_ is already free by
    // then, so the handler may call SetHandler itself.
    const auto handler = Handler();
    return handler ? handler->HostRead(requester, offset, out) : Status::AddressError;
}

Status HostNode::WriteFrom(NodeNumber requester, std::uint64_t offset,
                           std::span<const std::uint8_t> data, Size) {
    const auto handler = Handler();
    return handler ? handler->HostWrite(requester, offset, data) : Status::AddressError;
}

Status HostNode::Lock(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t> arg,
                      std::span<const std::uint8_t> data, std::span<std::uint8_t> old) {
    const auto handler = Handler();
    return handler ? handler->HostLock(requester, offset, arg, data, old) : Status::AddressError;
}

std::shared_ptr<HostNode> AttachHostNode(Bus& bus, NodeNumber n, ConfigRom rom, Speed speed) {
    auto node = std::make_shared<HostNode>(std::move(rom));
    if (bus.Attach(n, node, speed) != Status::Ok) return nullptr;
    // Reached only after a successful attach, so a refused number leaves the bus's previous host
    // node in place.
    bus.SetHostNode(n);
    return node;
}

}  // namespace orva::sim::fw1394

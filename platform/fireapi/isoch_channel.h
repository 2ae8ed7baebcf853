// One open isochronous receive channel of the FireAPI stand-in: the claimed
// bus channels, the queue of receive requests filled from the bus's packets,
// the completed requests and the completion event.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/fireapi/completion_event.h"
#include "platform/fireapi/fireapi.h"
#include "sim/fw1394/bus.h"

namespace orva::fireapi {

class IsochChannel {
public:
    IsochChannel(std::shared_ptr<sim::fw1394::Bus> bus, std::uint32_t packetsPerRequest,
                 std::shared_ptr<CompletionEvent> event);
    ~IsochChannel();  // Close()
    IsochChannel(const IsochChannel&) = delete;
    IsochChannel& operator=(const IsochChannel&) = delete;

    // Claims every channel of mask on the bus and receives their packets.
    C1394Status Claim(std::uint64_t mask);
    // A device opened through the same adapter handle: when it leaves the
    // bus, the queued requests complete with C1394_STATUS_DEVICE_REMOVED.
    void WatchDevice(std::uint64_t guid);
    // Checks every request first; queues all of them or none.
    C1394Status Queue(C1394IsochRequest* const* requests, std::uint32_t count);
    C1394IsochRequest* NextComplete();
    void CancelAll();
    // Releases the claims, stops receiving and forgets every request.
    void Close();

    // Packets that arrived while no request was queued.
    std::uint64_t DroppedPackets() const;

private:
    void OnPacket(const sim::fw1394::IsoPacket& packet);
    void OnReset();
    void CompleteLocked(C1394IsochRequest* request, C1394Status status);
    bool FlushRemovalLocked();
    C1394Status CheckRequest(const C1394IsochRequest* request) const;

    const std::shared_ptr<sim::fw1394::Bus> bus_;
    const std::uint32_t packetsPerRequest_;
    const std::shared_ptr<CompletionEvent> event_;

    mutable std::mutex mutex_;
    std::uint64_t claimed_ = 0;
    std::vector<sim::fw1394::Subscription> listening_;
    sim::fw1394::Subscription resets_;
    std::vector<std::uint64_t> devices_;
    bool deviceGone_ = false;
    bool removalPending_ = false;
    // Oldest first. Vectors, not deques: a deque used as a queue allocates
    // and frees a block every few requests, and a receive stream must
    // allocate nothing once its requests have been queued the first time.
    std::vector<C1394IsochRequest*> queued_;
    std::vector<C1394IsochRequest*> completed_;
    std::uint64_t dropped_ = 0;
};

}  // namespace orva::fireapi

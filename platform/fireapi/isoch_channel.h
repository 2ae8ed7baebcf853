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

    // True when this channel claimed bus channel busChannel.
    bool Claims(std::uint8_t busChannel) const;
    // Places count packet images of imageBytes each (a slot as the request
    // holds it: the header quadlet, big-endian, then the payload) into the
    // queued requests, oldest first, as the adapter's DMA does, without
    // completing any: the requests they fill wait for CompleteStaged. All or
    // nothing: false, placing nothing, when the queued requests lack room.
    bool Stage(const std::uint8_t* images, std::uint32_t imageBytes, std::uint32_t count);
    // Completes the requests filled by Stage (and by packets that came after
    // them) and signals the event once; returns how many completed.
    std::uint32_t CompleteStaged();

private:
    void OnPacket(const sim::fw1394::IsoPacket& packet);
    // Writes one slot into the request being filled; true when that filled it.
    bool PlaceLocked(std::uint32_t headerQuadlet, const std::uint8_t* payload, std::size_t payloadBytes);
    std::uint32_t CapacityLocked(const C1394IsochRequest& request) const;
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
    // Full requests at the front of queued_ that wait for CompleteStaged.
    std::size_t staged_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace orva::fireapi

/*
 * Moves isochronous packets from a bus into the receive requests a caller queues, and hands
 * finished requests back in order. A request passes from queued_ to completed_, gets its final
 * status on the way and leaves through NextComplete. The channel stores bare pointers, so a
 * request and its buffer must stay valid while in either list. The first staged_ entries of
 * queued_ are full but not completed, and the next packet goes to the entry right after them. A
 * bus channel must be claimed before requests for it can be queued.
 */
#include "platform/fireapi/isoch_channel.h"

#include <algorithm>
#include <cstring>

namespace orva::fireapi {

namespace fw = sim::fw1394;

IsochChannel::IsochChannel(std::shared_ptr<fw::Bus> bus, std::uint32_t packetsPerRequest,
                           std::shared_ptr<CompletionEvent> event)
    : bus_(std::move(bus)), packetsPerRequest_(packetsPerRequest), event_(std::move(event)) {
    // The callback holds a bare this, so the subscription must end before the object does; the
    // destructor sees to that through Close.
    resets_ = bus_->OnReset([this](std::uint32_t) { OnReset(); });
}

IsochChannel::~IsochChannel() { Close(); }

C1394Status IsochChannel::Claim(std::uint64_t mask) {
    if (mask == 0) return C1394_ERROR_INVALID_PARAMETER;
    // The bus grants the whole mask or the call fails before any listener is added. A mask of 0x5
    // then subscribes to channels 0 and 2, and further claims add to claimed_.
    if (bus_->ClaimChannels(mask) != fw::Status::Ok) return C1394_ERROR_CHANNEL_TAKEN;
    std::vector<fw::Subscription> subs;
    for (std::uint8_t ch = 0; ch < fw::kChannelCount; ++ch)
        if (mask & (1ull << ch)) subs.push_back(bus_->Listen(ch, [this](const fw::IsoPacket& p) { OnPacket(p); }));
    std::lock_guard lock(mutex_);
    claimed_ |= mask;
    for (auto& s : subs) listening_.push_back(std::move(s));
    return C1394_SUCCESS;
}

void IsochChannel::WatchDevice(std::uint64_t guid) {
    std::lock_guard lock(mutex_);
    devices_.push_back(guid);
}

C1394Status IsochChannel::CheckRequest(const C1394IsochRequest* r) const {
    if (r == nullptr) return C1394_ERROR_INVALID_PARAMETER;
    if (r->signature != C1394_REQUEST_SIGNATURE || r->kind != C1394_REQUEST_KIND_RECEIVE ||
        r->mode != C1394_REQUEST_MODE || r->cycleLimit != C1394_REQUEST_CYCLE_LIMIT ||
        r->bufferSignature != C1394_REQUEST_BUFFER_SIGNATURE || r->headerFormat != C1394_REQUEST_HEADER_FORMAT)
        return C1394_ERROR_BAD_SIGNATURE;
    // A slot is the 4-byte header plus the payload room: 256 quadlets give 1028 bytes. The sum is
    // done in 64 bits so a huge slotQuadlets cannot wrap and pass the length check.
    const std::uint64_t slot = std::uint64_t{r->slotQuadlets} * 4 + 4;
    if (r->buffer == nullptr || r->slotQuadlets == 0 || r->bufferLength < slot) return C1394_ERROR_INVALID_PARAMETER;
    if (r->channel >= fw::kChannelCount || !(claimed_ & (1ull << r->channel))) return C1394_ERROR_CHANNEL_NOT_CLAIMED;
    if (std::find(queued_.begin(), queued_.end(), r) != queued_.end()) return C1394_ERROR_INVALID_PARAMETER;
    return C1394_SUCCESS;
}

C1394Status IsochChannel::Queue(C1394IsochRequest* const* requests, std::uint32_t count) {
    if (requests == nullptr || count == 0) return C1394_ERROR_INVALID_PARAMETER;
    std::unique_lock lock(mutex_);
    // All requests are checked before any is changed, so an error leaves the queue as it was.
    // CheckRequest finds those already queued; the inner loop finds one listed twice in this call.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const C1394Status s = CheckRequest(requests[i]); s != C1394_SUCCESS) return s;
        for (std::uint32_t j = 0; j < i; ++j)
            if (requests[j] == requests[i]) return C1394_ERROR_INVALID_PARAMETER;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        C1394IsochRequest* r = requests[i];
        r->status = C1394_STATUS_PENDING;
        r->packetsReceived = 0;
        // A taken request may be queued again while it still waits among the completed.
        std::erase(completed_, r);
        queued_.push_back(r);
    }
    // A removal noted while the queue was empty is reported now, so these requests may complete at
    // once.
    if (FlushRemovalLocked()) event_->Signal();
    return C1394_SUCCESS;
}

C1394IsochRequest* IsochChannel::NextComplete() {
    std::lock_guard lock(mutex_);
    if (completed_.empty()) return nullptr;
    C1394IsochRequest* r = completed_.front();
    completed_.erase(completed_.begin());
    return r;
}

// Leaves queued_ alone: the caller must remove the request there and signal the event after its
// batch.
void IsochChannel::CompleteLocked(C1394IsochRequest* request, C1394Status status) {
    request->status = status;
    completed_.push_back(request);
}

void IsochChannel::CancelAll() {
    {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return;
        for (C1394IsochRequest* r : queued_) CompleteLocked(r, C1394_STATUS_CANCELLED);
        queued_.clear();
        staged_ = 0;
    }
    event_->Signal();
}

// Queued and completed requests are forgotten without a final status or a signal. A second call
// finds nothing left to release and does no harm.
void IsochChannel::Close() {
    std::vector<fw::Subscription> listening;
    fw::Subscription resets;
    std::uint64_t claimed;
    {
        std::lock_guard lock(mutex_);
        listening = std::move(listening_);
        listening_.clear();
        resets = std::move(resets_);
        claimed = std::exchange(claimed_, 0);
        queued_.clear();
        staged_ = 0;
        completed_.clear();
    }
    // Outside the lock: a packet being delivered may be waiting for it.
    listening.clear();
    resets.Reset();
    if (claimed) bus_->ReleaseChannels(claimed);
}

std::uint64_t IsochChannel::DroppedPackets() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::uint32_t IsochChannel::CapacityLocked(const C1394IsochRequest& r) const {
    const std::size_t slot = std::size_t{r.slotQuadlets} * 4 + 4;
    // The smaller of the channel's limit and what the buffer holds: with 1028-byte slots, a
    // 4112-byte buffer takes 4 packets even if packetsPerRequest_ is 8.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(packetsPerRequest_, r.bufferLength / slot));
}

// Needs staged_ < queued_.size(). True means the request is now full, and the caller must complete
// it or advance staged_ before placing another packet, or the write would pass the last slot.
bool IsochChannel::PlaceLocked(std::uint32_t headerQuadlet, const std::uint8_t* payload, std::size_t payloadBytes) {
    C1394IsochRequest* r = queued_[staged_];
    const std::size_t slot = std::size_t{r->slotQuadlets} * 4 + 4;
    // With 12-byte slots the fourth packet starts at byte 36, and a 20-byte payload is cut to 8.
    auto* at = static_cast<std::uint8_t*>(r->buffer) + slot * r->packetsReceived;
    fw::StoreBe32(at, headerQuadlet);
    // The slot keeps what fits; the header still tells the packet's length.
    std::memcpy(at + 4, payload, std::min(payloadBytes, slot - 4));
    return ++r->packetsReceived >= CapacityLocked(*r);
}

void IsochChannel::OnPacket(const fw::IsoPacket& packet) {
    bool completed = false;
    {
        std::lock_guard lock(mutex_);
        // Staged requests are full, so a queue holding nothing else has no room and the packet is
        // dropped.
        if (queued_.size() <= staged_) {
            ++dropped_;
            return;
        }
        if (PlaceLocked(packet.HeaderQuadlet(), packet.payload.data(), packet.payload.size())) {
            if (staged_ == 0) {
                C1394IsochRequest* r = queued_.front();
                queued_.erase(queued_.begin());
                CompleteLocked(r, C1394_SUCCESS);
                completed = true;
            } else {
                ++staged_;  // behind staged packets, it completes with them
            }
        }
    }
    if (completed) event_->Signal();
}

bool IsochChannel::Claims(std::uint8_t busChannel) const {
    std::lock_guard lock(mutex_);
    return busChannel < fw::kChannelCount && (claimed_ & (1ull << busChannel)) != 0;
}

bool IsochChannel::Stage(const std::uint8_t* images, std::uint32_t imageBytes, std::uint32_t count) {
    if (images == nullptr || imageBytes < 4) return false;
    std::lock_guard lock(mutex_);
    std::uint64_t room = 0;
    // Counted up front so that nothing is placed when the batch does not fit. A request with
    // capacity 8 and 3 packets offers 5; an empty one behind it makes 13.
    for (std::size_t i = staged_; i < queued_.size(); ++i)
        room += CapacityLocked(*queued_[i]) - queued_[i]->packetsReceived;
    if (room < count) return false;
    for (std::uint32_t i = 0; i < count; ++i, images += imageBytes) {
        if (PlaceLocked(fw::LoadBe32(images), images + 4, imageBytes - 4)) ++staged_;
    }
    return true;
}

std::uint32_t IsochChannel::CompleteStaged() {
    std::size_t completed = 0;
    {
        std::lock_guard lock(mutex_);
        // A partly filled request is not among these; it stays queued and keeps its packets for
        // the next delivery.
        completed = std::min(staged_, queued_.size());
        for (std::size_t i = 0; i < completed; ++i) CompleteLocked(queued_[i], C1394_SUCCESS);
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(completed));
        staged_ = 0;
    }
    if (completed > 0) event_->Signal();
    return static_cast<std::uint32_t>(completed);
}

void IsochChannel::OnReset() {
    bool removed;
    {
        std::lock_guard lock(mutex_);
        const bool gone = std::any_of(devices_.begin(), devices_.end(),
                                      [this](std::uint64_t guid) { return !bus_->FindByGuid(guid); });
        // Only the change from all present to one missing raises a report, so repeated resets with
        // the device still gone stay quiet. If all are back before a request was queued, the
        // pending report is dropped.
        if (gone && !deviceGone_) removalPending_ = true;
        if (!gone) removalPending_ = false;
        deviceGone_ = gone;
        removed = FlushRemovalLocked();
    }
    if (removed) event_->Signal();
}

bool IsochChannel::FlushRemovalLocked() {
    // Reported once per removal, on the requests queued at that time or,
    // when none was queued, on the next ones queued.
    if (!removalPending_ || queued_.empty()) return false;
    for (C1394IsochRequest* r : queued_) CompleteLocked(r, C1394_STATUS_DEVICE_REMOVED);
    queued_.clear();
    staged_ = 0;
    removalPending_ = false;
    return true;
}

}  // namespace orva::fireapi

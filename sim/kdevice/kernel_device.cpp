/*
 * Serves the camera driver's I/O control requests from a simulated bus and lets tests fail or
 * delay them. Control logs a request, applies an injected failure or a hold, and otherwise hands
 * it to Run, which does bus reads, writes and listening without the device lock and passes the
 * rest to Serve under it. Streaming takes a channel first, then resources on that channel, then
 * attached buffers and a listener; OnPacket then fills slots and completes the front buffer. The
 * device lock guards the state these steps share. ScopedKernelDevices creates and registers
 * devices for the camera nodes it finds.
 */
#include "sim/kdevice/kernel_device.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/last_error.h"

namespace orva::sim::kdevice {
namespace {

namespace fw = orva::sim::fw1394;
using namespace hal::kd;  // the request codes

// A write request is laid out as header, data, then this many trailing bytes, and WriteQuadlets
// requires all three.
constexpr std::uint32_t kWriteTrailBytes = kRequestBytes - kHeaderBytes;
// Gives 0xFFFF00000000. Requests carry the low 32 bits of an address, and OR-ing them in completes
// the 48-bit offset.
constexpr std::uint64_t kRegisterSpace = std::uint64_t{fw::kRegisterSpaceHigh} << 32;
// Errors the device completes its requests with.
constexpr std::uint32_t kDeviceError = sys::kErrorGenFailure;
constexpr std::uint32_t kBadRequest = sys::kErrorInvalidParameter;

// Reads the i-th 32-bit word, or 0 if the input ends before it: in 20 bytes, word 4 is the last
// and word 5 reads as 0. A caller that must tell a missing word from a zero has to check the size
// itself.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t i) {
    std::uint32_t v = 0;
    if ((i + 1) * 4 <= bytes.size()) std::memcpy(&v, bytes.data() + i * 4, 4);
    return v;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t i, std::uint32_t v) {
    std::memcpy(bytes.data() + i * 4, &v, 4);
}

// Completes a request with words of output (host order).
void Answer(devio::IoRequest& request, std::size_t words, std::size_t index, std::uint32_t v) {
    std::vector<std::uint8_t> out(words * 4, 0);
    PutWord(out, index, v);
    request.Complete(0, out);
}

}  // namespace

KernelDevice::KernelDevice(std::shared_ptr<fw::Bus> bus, fw::NodeNumber node)
    : bus_(std::move(bus)), node_(node) {}

KernelDevice::~KernelDevice() {
    // Declared outside the lock's scope so that the subscription ends after the mutex is released.
    // Ending it under the mutex could deadlock with a bus cycle that is waiting in OnPacket for
    // the same mutex.
    fw::Subscription cancel;
    {
        std::lock_guard lock(mutex_);
        FreeEverything(cancel);
    }
}

std::uint32_t KernelDevice::Open() {
    std::lock_guard lock(mutex_);
    return openError_;
}

void KernelDevice::Close() {
    fw::Subscription cancel;
    std::lock_guard lock(mutex_);
    FreeEverything(cancel);
    // cancel is reset after the lock is let go (declared first).
}

// Aborts the kept requests and gives bandwidth and channel back to the bus. The caller holds the
// device lock and must let toCancel go after releasing it. A packet arriving in between finds no
// attached buffer and is counted as dropped. The request log and the test's settings survive, so
// they carry over to the next open.
void KernelDevice::FreeEverything(fw::Subscription& toCancel) {
    toCancel = std::move(listening_);
    for (auto& r : attached_) r->Complete(devio::kErrorOperationAborted);
    attached_.clear();
    if (armed_) armed_->Complete(devio::kErrorOperationAborted);
    armed_.reset();
    for (const auto& [handle, units] : bandwidth_) bus_->ReleaseBandwidth(units);
    bandwidth_.clear();
    if (channel_) bus_->ReleaseChannels(std::uint64_t{1} << *channel_);
    channel_.reset();
    resources_.reset();
}

void KernelDevice::Control(const std::shared_ptr<devio::IoRequest>& request) {
    {
        std::lock_guard lock(mutex_);
        const auto in = request->Input();
        SentRequest sent{request->Code(), static_cast<std::uint32_t>(in.size()),
                         static_cast<std::uint32_t>(request->OutputSize()), {}};
        // Keeps whole words up to the limit: a 22-byte input yields 5 words and its last 2 bytes
        // are left out.
        for (std::size_t i = 0; i < SentRequest::kWordsKept && (i + 1) * 4 <= in.size(); ++i) {
            sent.words.push_back(Word(in, i));
        }
        requests_.push_back(std::move(sent));
        std::uint32_t error = 0;
        // Logging comes first, so failed and held requests show up in the log too. Failures come
        // before holds: a request that is to fail completes at once, even if its code is on hold.
        if (Failing(request->Code(), error)) {
            request->Complete(error);
            return;
        }
        if (std::find(holdCodes_.begin(), holdCodes_.end(), request->Code()) != holdCodes_.end()) {
            held_.push_back(request);
            changed_.notify_all();
            return;
        }
    }
    Run(request);
}

// The bus calls nodes and listeners under locks of its own that the camera's
// cycle holds while OnPacket takes the device lock; so bus transactions and
// subscriptions run without the device lock.
void KernelDevice::Run(const std::shared_ptr<devio::IoRequest>& request) {
    switch (request->Code()) {
        case kRead:
            ReadQuadlets(*request);
            return;
        case kWrite:
            WriteQuadlets(*request);
            return;
        case kStartListening:
            StartListening(*request);
            return;
        default: {
            fw::Subscription cancel;  // reset after the device lock is let go
            std::lock_guard lock(mutex_);
            Serve(request, cancel);
            return;
        }
    }
}

void KernelDevice::StartListening(devio::IoRequest& request) {
    std::uint8_t channel = 0;
    {
        std::lock_guard lock(mutex_);
        if (!resources_ || Word(request.Input(), 0) != resources_->handle || listening_.Active()) {
            request.Complete(kBadRequest);
            return;
        }
        // Copied while locked, because Listen runs without the lock and resources_ may change
        // meanwhile. That is also why resources_ is tested again below, where the answer falls
        // back to handle 0.
        channel = resources_->channel;
    }
    // The callback holds a plain pointer to this device, so the subscription must end before the
    // device does; the destructor sees to that.
    auto subscription = bus_->Listen(channel, [this](const fw::IsoPacket& p) { OnPacket(p); });
    std::lock_guard lock(mutex_);
    listening_ = std::move(subscription);
    staging_.assign(resources_ ? resources_->slotSize * kSlotsPerBuffer : 0, 0);
    slotsFilled_ = 0;
    Answer(request, 3, 0, resources_ ? resources_->handle : 0);
}

// Needs the device lock. The oldest entry for a code decides alone, and a later entry for that
// code starts counting once the older one is used up. With skip 1 and count 2, request 1 passes,
// requests 2 and 3 fail, and request 4 passes again.
bool KernelDevice::Failing(std::uint32_t code, std::uint32_t& error) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->code != code) continue;
        if (it->skip > 0) {
            --it->skip;
            return false;
        }
        error = it->error;
        if (--it->count == 0) failures_.erase(it);
        return true;
    }
    return false;
}

// Two codes keep their request instead of completing it: an armed notification waits for its end
// or an abort, and an attached buffer waits for packets. Handles and results go back in the word
// position each code's answer uses, with the other words zero.
void KernelDevice::Serve(const std::shared_ptr<devio::IoRequest>& request,
                         fw::Subscription& toCancel) {
    devio::IoRequest& r = *request;
    const auto in = r.Input();
    switch (r.Code()) {
        case kInUse:
            Answer(r, 1, 0, heldElsewhere_ ? 1 : 0);
            return;
        case kStartRequestLoop:
        case kStopRequestLoop:
            Answer(r, 1, 0, 0);
            return;
        case kArmNotification:
            // One notification can be armed at a time, so a new one aborts the one before it.
            if (armed_) armed_->Complete(devio::kErrorOperationAborted);
            armed_ = request;
            return;
        case kNotificationEnds:
            if (armed_) armed_->Complete(0);
            armed_.reset();
            Answer(r, 1, 0, 0);
            return;
        case kAllocateBandwidth: {
            // Rounds up to whole units of 4: a request for 5 takes (5 + 3) / 4 = 2 units.
            const std::uint32_t units = (Word(in, 0) + 3) / 4;
            // The size checks stand before the allocation so that a malformed request takes no
            // bandwidth, for which the caller would get no handle to free it.
            if (in.size() < 20 || r.OutputSize() < 20 || bus_->AllocateBandwidth(units) != fw::Status::Ok) {
                r.Complete(kDeviceError);
                return;
            }
            // Bandwidth and resources draw from the same counter, so a bandwidth handle is not
            // mistaken for a resource handle.
            const std::uint32_t handle = nextHandle_++;
            bandwidth_[handle] = units;
            Answer(r, 5, 2, handle);
            return;
        }
        case kFreeBandwidth: {
            auto it = bandwidth_.find(Word(in, 0));
            if (it == bandwidth_.end()) {
                r.Complete(kBadRequest);
                return;
            }
            // The request names just the handle; the amount to give back comes from the map.
            bus_->ReleaseBandwidth(it->second);
            bandwidth_.erase(it);
            Answer(r, 1, 0, 0);
            return;
        }
        case kAllocateChannel:
            if (r.OutputSize() < 16 || channel_) {
                r.Complete(kDeviceError);
                return;
            }
            // Takes the lowest channel the bus grants. If it refuses 0 and 1, the claim for
            // channel 2 uses mask 1 << 2 = 4, and the answer carries 2.
            for (std::uint8_t k = 0; k < fw::kChannelCount; ++k) {
                if (bus_->ClaimChannels(std::uint64_t{1} << k) == fw::Status::Ok) {
                    channel_ = k;
                    Answer(r, 4, 1, k);
                    return;
                }
            }
            r.Complete(kDeviceError);
            return;
        case kFreeChannel:
            if (!channel_ || Word(in, 0) != *channel_) {
                r.Complete(kBadRequest);
                return;
            }
            bus_->ReleaseChannels(std::uint64_t{1} << *channel_);
            channel_.reset();
            Answer(r, 1, 0, 0);
            return;
        case kAllocateResources: {
            const std::uint32_t channel = Word(in, 2), slotSize = Word(in, 3);
            // The slot must be larger than its header because OnPacket subtracts the header size
            // to get the payload room. The stated buffer size must equal the slots' total, and one
            // set of resources exists at a time.
            if (in.size() < 32 || r.OutputSize() < 32 || !channel_ || channel != *channel_ ||
                slotSize <= kSlotHeaderBytes || Word(in, 5) != slotSize * kSlotsPerBuffer || resources_) {
                r.Complete(kBadRequest);
                return;
            }
            resources_ = Resources{nextHandle_++, *channel_, slotSize};
            Answer(r, 8, 7, resources_->handle);
            return;
        }
        case kFreeResources:
            // Listening has to stop first, as OnPacket takes the slot size from these resources.
            if (!resources_ || Word(in, 0) != resources_->handle || listening_.Active()) {
                r.Complete(kBadRequest);
                return;
            }
            resources_.reset();
            Answer(r, 1, 0, 0);
            return;
        case kAttachBuffer:
            // The output size must match a full buffer exactly, since OnPacket completes the
            // request with all slots at once.
            if (!resources_ || r.OutputSize() != resources_->slotSize * kSlotsPerBuffer) {
                r.Complete(kBadRequest);
                return;
            }
            attached_.push_back(request);
            changed_.notify_all();
            return;
        case kDetachBuffers:
            if (!resources_ || Word(in, 0) != resources_->handle) {
                r.Complete(kBadRequest);
                return;
            }
            for (auto& a : attached_) a->Complete(devio::kErrorOperationAborted);
            attached_.clear();
            // Discards a partly filled buffer, so the next one attached starts at slot 0.
            slotsFilled_ = 0;
            Answer(r, 1, 0, 0);
            return;
        case kStopListening:
            if (!resources_ || Word(in, 0) != resources_->handle) {
                r.Complete(kBadRequest);
                return;
            }
            // The caller ends the subscription once the device lock is released, for the same
            // reason as in the destructor.
            toCancel = std::move(listening_);
            Answer(r, 2, 0, resources_->handle);
            return;
        default:
            r.Complete(devio::kErrorInvalidFunction);
            return;
    }
}

// Word 4 of the input is the address and word 5 the byte count, which must be a nonzero multiple
// of 4 and fit the output buffer.
void KernelDevice::ReadQuadlets(devio::IoRequest& r) {
    const auto in = r.Input();
    const std::uint32_t address = Word(in, 4), bytes = Word(in, 5);
    if (in.size() < kHeaderBytes || bytes == 0 || bytes % 4 != 0 || bytes > r.OutputSize()) {
        r.Complete(kBadRequest);
        return;
    }
    std::vector<std::uint8_t> data(bytes);
    const fw::ReadResult result = bus_->Read(node_, kRegisterSpace | address, data);
    // The limit shortens the reply after a full bus read and leaves the status alone: with a limit
    // of 4, an 8-byte read still succeeds but returns 4 bytes. The limit is atomic because this
    // path runs without the device lock.
    data.resize(std::min<std::size_t>(data.size(), readReplyLimit_.load()));
    r.Complete(result.status == fw::Status::Ok ? 0 : kDeviceError, data);
}

void KernelDevice::WriteQuadlets(devio::IoRequest& r) {
    const auto in = r.Input();
    const std::uint32_t address = Word(in, 4), bytes = Word(in, 5);
    if (in.size() < kHeaderBytes || bytes == 0 || bytes % 4 != 0 ||
        in.size() < kHeaderBytes + bytes + kWriteTrailBytes) {
        r.Complete(kBadRequest);
        return;
    }
    // The data sits between header and trail and goes to the bus byte for byte, already in bus
    // order.
    const fw::Status status =
        bus_->Write(node_, kRegisterSpace | address, in.subspan(kHeaderBytes, bytes));
    r.Complete(status == fw::Status::Ok ? 0 : kDeviceError);
}

// Runs inside the bus's packet delivery. Packets collect in staging_ and the oldest attached
// buffer is completed when the last slot is filled, so buffers finish in the order they were
// attached.
void KernelDevice::OnPacket(const fw::IsoPacket& packet) {
    std::lock_guard lock(mutex_);
    if (attached_.empty() || !resources_) {
        ++dropped_;
        return;
    }
    const std::uint32_t slotSize = resources_->slotSize;
    std::uint8_t* slot = staging_.data() + slotsFilled_ * slotSize;
    // staging_ is reused from buffer to buffer; without clearing, a short packet would leave bytes
    // of an earlier one behind it.
    std::fill(slot, slot + slotSize, 0);
    std::uint32_t header = packet.HeaderQuadlet();
    // Replaces the upper 16 bits, the data length, and keeps the rest: 0x0010ABCD with a reported
    // length of 0x20 becomes 0x0020ABCD. The payload copied below still follows the packet's real
    // size.
    if (reportedLength_) header = (header & 0xFFFF) | (std::uint32_t{*reportedLength_} << 16);
    std::memcpy(slot, &header, kSlotHeaderBytes);
    // A payload longer than the slot's room is cut, while the header keeps the length it was
    // given.
    const std::size_t n = std::min<std::size_t>(packet.payload.size(), slotSize - kSlotHeaderBytes);
    std::memcpy(slot + kSlotHeaderBytes, packet.payload.data(), n);
    if (++slotsFilled_ < kSlotsPerBuffer) return;
    slotsFilled_ = 0;
    auto request = std::move(attached_.front());
    attached_.pop_front();
    request->Complete(0, staging_);
}

void KernelDevice::FailRequests(std::uint32_t code, std::uint32_t error, std::uint32_t count,
                                std::uint32_t skip) {
    // A zero count must not be stored: Failing decrements before it tests for zero, so the count
    // would wrap and the failure would go on.
    if (count == 0) return;
    std::lock_guard lock(mutex_);
    failures_.push_back({code, error, skip, count});
}

void KernelDevice::HoldRequests(std::uint32_t code) {
    std::lock_guard lock(mutex_);
    holdCodes_.push_back(code);
}

void KernelDevice::WaitHeld() {
    std::unique_lock lock(mutex_);
    // The condition also covers a request held before this call. There is no timeout, so the wait
    // lasts until one arrives.
    changed_.wait(lock, [this] { return !held_.empty(); });
}

// Lifts the holds for all codes, not just one. The list is swapped out first because Run locks the
// mutex again. Going through Run rather than Control keeps a released request from being logged
// twice or using up an injected failure.
void KernelDevice::ReleaseHeld(std::uint32_t error) {
    std::vector<std::shared_ptr<devio::IoRequest>> held;
    {
        std::lock_guard lock(mutex_);
        holdCodes_.clear();
        held.swap(held_);
    }
    for (auto& request : held) {
        if (error != 0) {
            request->Complete(error);
        } else {
            Run(request);
        }
    }
}

void KernelDevice::SetHeldElsewhere(bool held) {
    std::lock_guard lock(mutex_);
    heldElsewhere_ = held;
}

void KernelDevice::ReportLength(std::optional<std::uint16_t> length) {
    std::lock_guard lock(mutex_);
    reportedLength_ = length;
}

void KernelDevice::LimitReadReplies(std::optional<std::uint32_t> bytes) {
    // No value means no limit: the largest 32-bit number is above any reply size.
    readReplyLimit_ = bytes.value_or(0xFFFFFFFFu);
}

void KernelDevice::RefuseOpen(std::uint32_t error) {
    std::lock_guard lock(mutex_);
    openError_ = error;
}

std::vector<std::uint32_t> KernelDevice::Requests() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> codes;
    for (const SentRequest& r : requests_) codes.push_back(r.code);
    return codes;
}

std::vector<SentRequest> KernelDevice::Sent() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::uint32_t KernelDevice::CountOf(std::uint32_t code) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::uint32_t>(std::count_if(
        requests_.begin(), requests_.end(), [&](const SentRequest& r) { return r.code == code; }));
}

std::size_t KernelDevice::AttachedBuffers() const {
    std::lock_guard lock(mutex_);
    return attached_.size();
}

void KernelDevice::WaitAttached(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return attached_.size() >= count; });
}

bool KernelDevice::Listening() const {
    std::lock_guard lock(mutex_);
    return listening_.Active();
}

bool KernelDevice::Armed() const {
    std::lock_guard lock(mutex_);
    // A kept request that has already been completed no longer counts as armed.
    return armed_ != nullptr && !armed_->Done();
}

std::optional<std::uint8_t> KernelDevice::Channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
}

std::uint64_t KernelDevice::DroppedPackets() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

ScopedKernelDevices::ScopedKernelDevices(const std::shared_ptr<fw::Host>& host) {
    // Counts adapters without cameras too, so the number in a path is the adapter's position on
    // the host: node 3 on the second adapter gets 1&3.
    std::size_t adapter = 0;
    for (const fw::Adapter& a : host->Adapters()) {
        // Nodes another kernel driver serves get no device of this driver.
        const std::uint64_t present = a.bus->PresentMask() & ~a.bus->KernelDriverMask();
        for (fw::NodeNumber n = 0; n < fw::kMaxNodes; ++n) {
            if ((present & (std::uint64_t{1} << n)) == 0) continue;
            auto node = a.bus->NodeAt(n);
            // The node is looked up after the mask was read, so it may be absent by now.
            if (!node || node->Rom().CompanyId() != ORVA_FW_COMPANY_ID) continue;
            Add(a.bus, n,
                "\\\\?\\1394#orva&cam#" + std::to_string(adapter) + "&" + std::to_string(n) +
                    "#{e262a0c7-fd57-44a1-a9d3-8806349a39da}");
        }
        ++adapter;
    }
}

KernelDevice& ScopedKernelDevices::Add(std::shared_ptr<fw::Bus> bus, fw::NodeNumber node,
                                       std::string path) {
    // Devices live on the heap, so the returned reference stays valid when the vector grows. The
    // registration shares ownership of the device.
    devices_.push_back(std::make_shared<KernelDevice>(std::move(bus), node));
    registrations_.push_back(std::make_unique<devio::InterfaceRegistration>(
        kCameraInterface, std::move(path), devices_.back()));
    return *devices_.back();
}

}  // namespace orva::sim::kdevice

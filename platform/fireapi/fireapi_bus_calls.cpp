// FireAPI calls of start-up, adapters, asynchronous transactions, speeds and devices.
#include <cstring>

#include "platform/fireapi/fireapi.h"
#include "platform/fireapi/fireapi_state.h"

using orva::fireapi::AdapterObject;
using orva::fireapi::ChannelObject;
using orva::fireapi::DeviceObject;
using orva::fireapi::Injected;
using orva::fireapi::Object;
using orva::fireapi::State;
using orva::fireapi::setup::Call;
namespace fw = orva::sim::fw1394;

namespace {

// The bus behind an adapter handle (null when the handle is not an adapter).
std::shared_ptr<fw::Bus> AdapterBus(C1394Handle adapter) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    const AdapterObject* a = s.FindLocked<AdapterObject>(adapter);
    // The returned shared_ptr keeps the bus alive after the lock is released. Callers can
    // therefore run a transaction without holding the state mutex, even if another thread closes
    // the adapter meanwhile.
    return a ? a->bus : nullptr;
}

// The node of a 16-bit node address on the local bus.
bool LocalNode(std::uint16_t nodeAddress, fw::NodeNumber& node) {
    // The upper ten bits must select the local bus and the lower six are the node: 0xFFC2 gives
    // node 2. node is written before its range is checked, so use it only when the result is true.
    if ((nodeAddress & fw::kLocalBusMask) != fw::kLocalBusMask) return false;
    node = static_cast<fw::NodeNumber>(nodeAddress & 0x3F);
    return node < fw::kMaxNodes;
}

// Checks the arguments of a node transaction: its bus and node, or a result.
C1394Status Target(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t byteCount, const void* buffer,
                   std::shared_ptr<fw::Bus>& bus, fw::NodeNumber& node) {
    // The handle is checked first, so a bad handle is reported even when other arguments are wrong
    // too. bus and node are meant for use only after C1394_SUCCESS.
    bus = AdapterBus(adapter);
    if (!bus) return C1394_ERROR_INVALID_HANDLE;
    if (!LocalNode(nodeAddress, node) || byteCount == 0 || buffer == nullptr) return C1394_ERROR_INVALID_PARAMETER;
    return C1394_SUCCESS;
}

// The acknowledge and the response are kept apart because one can arrive without the other: a
// timed-out request was acknowledged as pending but has no response code.
struct Outcome {
    C1394Status status;
    std::uint8_t ack;
    std::uint8_t rcode;
};

// What the requester sees of a transaction result. Indexed by fw::Status.
constexpr Outcome kOutcomes[] = {
    {C1394_SUCCESS, C1394_ACK_PENDING, C1394_RCODE_COMPLETE},           // Ok
    {C1394_ERROR_NO_ACK, C1394_ACK_NONE, C1394_RCODE_NONE},             // NoNode
    {C1394_ERROR_BUSY, C1394_ACK_BUSY, C1394_RCODE_NONE},               // Busy
    {C1394_ERROR_ADDRESS, C1394_ACK_PENDING, C1394_RCODE_ADDRESS},      // AddressError
    {C1394_ERROR_TYPE, C1394_ACK_PENDING, C1394_RCODE_TYPE},            // TypeError
    {C1394_ERROR_DATA, C1394_ACK_PENDING, C1394_RCODE_DATA},            // DataError
    {C1394_ERROR_CONFLICT, C1394_ACK_PENDING, C1394_RCODE_CONFLICT},    // ConflictError
    {C1394_ERROR_SHORT_REPLY, C1394_ACK_PENDING, C1394_RCODE_COMPLETE}, // ShortReply
    {C1394_ERROR_TIMEOUT, C1394_ACK_PENDING, C1394_RCODE_NONE},         // Timeout
    {C1394_ERROR_INVALID_PARAMETER, C1394_ACK_NONE, C1394_RCODE_NONE},  // BadRequest
};
// A status added before BadRequest without a row here stops the build. The order of the rows is
// not checked, so it has to follow the enumeration by hand.
static_assert(std::size(kOutcomes) == static_cast<std::size_t>(fw::Status::BadRequest) + 1);

// status indexes the table without a range check, so it must be one of the enumerators. Either
// output pointer may be null.
C1394Status Report(fw::Status status, std::uint8_t* ack, std::uint8_t* rcode) {
    const Outcome& o = kOutcomes[static_cast<std::size_t>(status)];
    if (ack) *ack = o.ack;
    if (rcode) *rcode = o.rcode;
    return o.status;
}

// The first byte is the most significant: 00 11 22 33 44 55 66 77 gives 0x0011223344556677.
// C1394OpenAdapter finds an id filled in by C1394GetAdapters only while this order matches that of
// IdBytes.
std::uint64_t GuidFromBytes(const std::uint8_t* b) {
    std::uint64_t guid = 0;
    for (int i = 0; i < 8; ++i) guid = (guid << 8) | b[i];
    return guid;
}

}  // namespace

extern "C" {

C1394Status C1394Initialize(void) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    s.HostLocked();
    // An injected result ends the call before the flag is set, so initialized keeps its earlier
    // value.
    if (auto injected = s.TakeResultLocked(Call::Initialize)) return *injected;
    if (!s.setupError.empty()) return C1394_ERROR_NO_HARDWARE;
    s.initialized = true;
    return C1394_SUCCESS;
}

C1394Status C1394Terminate(void) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    s.TakeResultLocked(Call::Terminate);
    // Only the flag changes. The handle table is left alone, and calls such as C1394ReadNode look
    // up their handle without testing the flag, which is why open handles go on working.
    s.initialized = false;
    return C1394_SUCCESS;
}

std::uint32_t C1394GetAdapters(C1394AdapterId* adapters, std::uint32_t capacity) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    // An injected value replaces only the returned count. The array is still filled with the real
    // ids, so the two can differ.
    const auto injected = s.TakeResultLocked(Call::GetAdapters);
    std::uint32_t n = 0;
    if (s.initialized && adapters != nullptr) {
        std::vector<fw::Adapter> list = s.HostLocked()->Adapters();
        // Unseen adapters are removed before the capacity is applied, so they use up no place: of
        // three adapters with the second unseen, a capacity of 2 receives the first and the third.
        std::erase_if(list, [&](const fw::Adapter& a) { return !s.AdapterSeenLocked(a.id); });
        for (; n < capacity && n < list.size(); ++n) {
            const auto bytes = list[n].IdBytes();
            std::memcpy(adapters[n].bytes, bytes.data(), bytes.size());
        }
    }
    return injected.value_or(n);
}

C1394Status C1394OpenAdapter(const C1394AdapterId* id, std::uint32_t flags, C1394Handle* adapter) {
    (void)flags;
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    const auto injected = s.TakeResultLocked(Call::OpenAdapter);
    // C1394_ADAPTER_ALREADY_OPEN comes with a usable handle, so the open carries on and returns
    // that code at the end. Any other injected result stops here and leaves adapter unwritten.
    if (injected && *injected != C1394_ADAPTER_ALREADY_OPEN) return *injected;
    if (!s.initialized) return C1394_ERROR_NOT_INITIALIZED;
    if (id == nullptr || adapter == nullptr) return C1394_ERROR_INVALID_PARAMETER;
    const fw::Adapter found = s.HostLocked()->Find(GuidFromBytes(id->bytes));
    if (!found.bus || !s.AdapterSeenLocked(found.id)) return C1394_ERROR_ADAPTER_NOT_FOUND;
    *adapter = s.AddLocked(AdapterObject{found.id, found.bus});
    return injected.value_or(C1394_SUCCESS);
}

C1394Status C1394CloseAdapter(C1394Handle adapter) {
    State& s = State::Get();
    std::vector<Object> closed;  // destroyed after the lock is released
    {
        std::lock_guard lock(s.mutex);
        if (auto injected = s.TakeResultLocked(Call::CloseAdapter)) return *injected;
        if (!s.FindLocked<AdapterObject>(adapter)) return C1394_ERROR_INVALID_HANDLE;
        // Devices and channels record the handle of their adapter, so one pass over the whole
        // table finds everything to close along with it.
        for (auto it = s.handles.begin(); it != s.handles.end();) {
            const Object& o = it->second;
            const auto* d = std::get_if<DeviceObject>(&o);
            const auto* c = std::get_if<ChannelObject>(&o);
            const bool owned = it->first == adapter || (d && d->adapter == adapter) || (c && c->adapter == adapter);
            if (!owned) {
                ++it;
                continue;
            }
            if (c) {
                // A channel's event is a table entry of its own that the owned test does not
                // match, so it is reached through the channel. This must happen before the channel
                // is moved out below, as c points into that entry. Erasing the event relies on a
                // container whose other iterators stay valid, as in std::map.
                auto ev = s.handles.find(c->event);
                if (ev != s.handles.end()) {
                    closed.push_back(std::move(ev->second));
                    s.handles.erase(ev);
                }
            }
            closed.push_back(std::move(it->second));
            it = s.handles.erase(it);
        }
    }
    return C1394_SUCCESS;
}

C1394Status C1394QueryInformation(C1394Handle adapter, std::uint32_t infoClass, void* buffer,
                                  std::uint32_t bufferBytes, std::uint32_t* bytesReturned, std::uint32_t flags) {
    (void)flags;
    // The state mutex is not held here, because AdapterBus locks it itself.
    if (auto injected = Injected(Call::QueryInformation)) return *injected;
    const auto bus = AdapterBus(adapter);
    if (!bus) return C1394_ERROR_INVALID_HANDLE;
    if (infoClass != C1394_INFO_PRESENT_NODES || buffer == nullptr || bufferBytes < 8)
        return C1394_ERROR_INVALID_PARAMETER;
    std::uint16_t busId;
    // The buffer is both input and output, so the bus id has to be read before the mask overwrites
    // it. Copying also works for a buffer that is not aligned.
    std::memcpy(&busId, buffer, sizeof busId);
    if (busId != C1394_LOCAL_BUS) return C1394_ERROR_INVALID_PARAMETER;
    // Nodes that a kernel driver serves are not FireAPI's to see.
    const std::uint64_t mask = bus->PresentMask() & ~bus->KernelDriverMask();
    // Bit k stands for node k: with nodes 0, 1 and 2 present and node 1 served by a kernel driver,
    // the caller gets 5.
    std::memcpy(buffer, &mask, sizeof mask);
    if (bytesReturned) *bytesReturned = sizeof mask;
    return C1394_SUCCESS;
}

C1394Status C1394ReadNode(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t offsetLow,
                          std::uint16_t offsetHigh, std::uint32_t byteCount, void* buffer, std::uint8_t* ackCode,
                          std::uint8_t* responseCode) {
    // An injected result, like an argument refused by Target, returns without touching ackCode or
    // responseCode. They are written only when the bus was really asked.
    if (auto injected = Injected(Call::ReadNode)) return *injected;
    std::shared_ptr<fw::Bus> bus;
    fw::NodeNumber node;
    if (const C1394Status s = Target(adapter, nodeAddress, byteCount, buffer, bus, node); s != C1394_SUCCESS) return s;
    // The high part is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // 0xFFFF and 0xF000040C give 0xFFFFF000040C.
    const std::uint64_t offset = (std::uint64_t{offsetHigh} << 32) | offsetLow;
    const fw::ReadResult r = bus->Read(node, offset, {static_cast<std::uint8_t*>(buffer), byteCount});
    return Report(r.status, ackCode, responseCode);
}

C1394Status C1394WriteNode(C1394Handle adapter, std::uint16_t nodeAddress, std::uint32_t offsetLow,
                           std::uint16_t offsetHigh, std::uint32_t byteCount, const void* buffer,
                           std::uint8_t* ackCode, std::uint8_t* responseCode) {
    if (auto injected = Injected(Call::WriteNode)) return *injected;
    std::shared_ptr<fw::Bus> bus;
    fw::NodeNumber node;
    if (const C1394Status s = Target(adapter, nodeAddress, byteCount, buffer, bus, node); s != C1394_SUCCESS) return s;
    const std::uint64_t offset = (std::uint64_t{offsetHigh} << 32) | offsetLow;
    // As with reads, the transaction runs outside the state mutex, and the local shared_ptr holds
    // the bus until it ends.
    const fw::Status status = bus->Write(node, offset, {static_cast<const std::uint8_t*>(buffer), byteCount});
    return Report(status, ackCode, responseCode);
}

std::uint32_t C1394GetMaxSpeedToNode(C1394Handle adapter, std::uint16_t nodeAddress) {
    if (auto injected = Injected(Call::GetMaxSpeedToNode)) return *injected;
    const auto bus = AdapterBus(adapter);
    fw::NodeNumber node;
    // The return value is a speed code with no room for an error, so a bad handle or address gives
    // the same answer as a node without a known speed.
    if (!bus || !LocalNode(nodeAddress, node)) return C1394_SPEED_NONE;
    const auto speed = bus->SpeedTo(node);
    // The cast passes the bus's own speed value through, so its numbering has to match the
    // C1394_SPEED_ codes.
    return speed ? static_cast<std::uint32_t>(*speed) : C1394_SPEED_NONE;
}

C1394Status C1394OpenDevice(C1394Handle adapter, const std::uint8_t* uniqueId, C1394Handle* device) {
    if (auto injected = Injected(Call::OpenDevice)) return *injected;
    if (uniqueId == nullptr || device == nullptr) return C1394_ERROR_INVALID_PARAMETER;
    const auto bus = AdapterBus(adapter);
    if (!bus) return C1394_ERROR_INVALID_HANDLE;
    const std::uint64_t guid = GuidFromBytes(uniqueId);
    const auto found = bus->FindByGuid(guid);
    // A node served by a kernel driver is reported as absent, in line with the mask from
    // C1394QueryInformation.
    if (!found || (bus->KernelDriverMask() >> *found) & 1) return C1394_ERROR_DEVICE_NOT_FOUND;

    // Channels are collected under the lock but called after it is released. The shared pointers
    // keep them alive if they are closed in between.
    std::vector<std::shared_ptr<orva::fireapi::IsochChannel>> channels;
    {
        State& s = State::Get();
        std::lock_guard lock(s.mutex);
        // The lock was free since AdapterBus, so the adapter may have been closed. A device added
        // under a closed handle would be missed by C1394CloseAdapter, which has already made its
        // pass.
        if (!s.FindLocked<AdapterObject>(adapter)) return C1394_ERROR_INVALID_HANDLE;
        *device = s.AddLocked(DeviceObject{adapter, guid});
        for (auto& [h, o] : s.handles)
            if (auto* c = std::get_if<ChannelObject>(&o); c && c->adapter == adapter) channels.push_back(c->channel);
    }
    for (const auto& c : channels) c->WatchDevice(guid);
    return C1394_SUCCESS;
}

C1394Status C1394CloseDevice(C1394Handle device) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    if (auto injected = s.TakeResultLocked(Call::CloseDevice)) return *injected;
    // The lookup is by type, so the handle of an adapter or a channel is refused here instead of
    // being erased.
    if (!s.FindLocked<DeviceObject>(device)) return C1394_ERROR_INVALID_HANDLE;
    s.handles.erase(device);
    return C1394_SUCCESS;
}

}  // extern "C"

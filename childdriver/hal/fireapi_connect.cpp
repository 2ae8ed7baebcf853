// Connecting to a camera and letting it go again.
#include <utility>

#include "childdriver/hal/fireapi_bus.h"
#include "childdriver/hal/fireapi_operations.h"
#include "childdriver/hal/fireapi_settings.h"
#include "childdriver/hal/hal_state.h"
#include "platform/sys/last_error.h"

namespace hal::fireapi {
namespace {

namespace shm = orva::shm;

// Bus channels the connection tries, lowest first.
constexpr std::uint32_t kBusChannels = 32;

C1394ChannelDescriptor ReceiveChannelDescriptor() {
    C1394ChannelDescriptor d{};
    d.signature = C1394_CHANNEL_SIGNATURE;
    d.kind = C1394_CHANNEL_KIND_RECEIVE;
    d.flags = C1394_CHANNEL_FLAGS;
    d.packetsPerRequest = PacketsPerRequest();
    return d;
}

// The lowest bus channel nobody holds, claimed for the isochronous channel.
// A claim that fails for another reason than a taken channel ends the search
// as a failure: the connection would otherwise stream on a channel it never got.
bool ClaimBusChannel(C1394Handle adapter, C1394Handle channel, std::uint32_t& claimed) {
    for (std::uint32_t k = 0; k < kBusChannels; ++k) {
        const C1394ChannelClaim claim{channel, 0, std::uint64_t{1} << k};
        const C1394Status status = C1394SetInformation(adapter, C1394_INFO_CLAIM_CHANNEL, &claim, sizeof claim);
        if (status == C1394_ERROR_CHANNEL_TAKEN) continue;
        if (status != C1394_SUCCESS) return false;
        claimed = k;
        return true;
    }
    return false;
}

// What a connection holds while it is being made; whatever is still held when
// it goes out of scope is given back.
struct PendingConnection {
    HeldAdapter adapter;
    shm::CamerasInUseTable table;
    std::uint32_t adapterIndex = 0;
    std::uint32_t node = 0;
    bool claimed = false;
    C1394Handle device = 0;
    C1394Handle channel = 0;

    ~PendingConnection() {
        if (channel != 0) C1394CloseAdapterChannel(adapter.Get(), channel);
        if (device != 0) C1394CloseDevice(device);
        if (claimed) table.Release(adapterIndex, node);
    }
};

HALStatus Refused() {
    orva::sys::SetLastError(orva::sys::kErrorFileNotFound);
    return HAL_ERR_CONNECT;
}

}  // namespace

HALStatus Connect(FireApiConnection& c, const ConnectCallbacks& callbacks) {
    if (c.connected) return HAL_ERR_IN_USE;  // this record holds the camera already
    {
        std::lock_guard lock(c.lock);
        c.assembler.Initialise(callbacks.frameToFill, callbacks.newFrame, callbacks.frameArrived,
                               callbacks.overrun, callbacks.user);
    }
    c.cameraRemoved = callbacks.cameraRemoved;
    c.user = callbacks.user;

    PendingConnection p;
    p.adapterIndex = c.adapterIndex;
    p.node = c.NodeNumber();
    AdapterList ids{};
    const std::uint32_t adapters = GetAdapters(ids);
    if (c.adapterIndex >= adapters) return Refused();
    const C1394Status opened = p.adapter.Open(ids[c.adapterIndex]);
    if (opened != C1394_SUCCESS && opened != C1394_ADAPTER_ALREADY_OPEN) return Refused();

    if (!p.table.Open()) return HAL_ERR_CONNECT;
    switch (p.table.TryClaim(p.adapterIndex, p.node)) {
        case shm::CamerasInUseTable::ClaimResult::Claimed: p.claimed = true; break;
        case shm::CamerasInUseTable::ClaimResult::InUse: return HAL_ERR_IN_USE;
        case shm::CamerasInUseTable::ClaimResult::Invalid: return Refused();
    }

    if (C1394OpenDevice(p.adapter.Get(), c.uniqueId.data(), &p.device) != C1394_SUCCESS) {
        p.device = 0;
        return Refused();
    }
    const C1394ChannelDescriptor descriptor = ReceiveChannelDescriptor();
    C1394Handle event = 0;
    if (C1394OpenAdapterChannel(p.adapter.Get(), &p.channel, &event, 0, &descriptor) != C1394_SUCCESS) {
        p.channel = 0;
        return Refused();
    }
    std::uint32_t busChannel = 0;
    if (!ClaimBusChannel(p.adapter.Get(), p.channel, busChannel)) return Refused();

    // Everything is held: hand it to the record.
    c.channelDescriptor = descriptor;
    c.claimedChannel = busChannel;
    c.completionEvent = event;
    c.channel = std::exchange(p.channel, 0);
    c.device = std::exchange(p.device, 0);
    c.adapter = p.adapter.Release();
    c.table = std::move(p.table);
    p.claimed = false;
    c.connected = true;
    return HAL_OK;
}

HALStatus Disconnect(FireApiConnection& c) {
    if (!c.connected) return HAL_OK;  // a refused connection holds nothing
    EndCompletionThread(c);
    {
        std::lock_guard lock(c.lock);
        CancelRequestsLocked(c);
    }
    C1394CloseAdapterChannel(c.adapter, std::exchange(c.channel, 0));
    c.completionEvent = 0;
    C1394CloseDevice(std::exchange(c.device, 0));
    if (c.table.IsOpen()) {
        c.table.Release(c.adapterIndex, c.NodeNumber());
        SetLastCameraFlag(c.table.CountInUse() == 0);
        c.table.Close();
    }
    C1394CloseAdapter(std::exchange(c.adapter, 0));
    c.connected = false;
    return HAL_OK;
}

}  // namespace hal::fireapi

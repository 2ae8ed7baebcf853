// FireAPI calls of isochronous channels, requests and completion events.
#include <cstring>

#include "platform/fireapi/fireapi.h"
#include "platform/fireapi/fireapi_state.h"

using orva::fireapi::AdapterObject;
using orva::fireapi::ChannelObject;
using orva::fireapi::CompletionEvent;
using orva::fireapi::DeviceObject;
using orva::fireapi::EventObject;
using orva::fireapi::Injected;
using orva::fireapi::IsochChannel;
using orva::fireapi::Object;
using orva::fireapi::State;
using orva::fireapi::setup::Call;

namespace {

// The channel behind a handle, when it belongs to adapter (any adapter for 0).
std::shared_ptr<IsochChannel> Channel(C1394Handle adapter, C1394Handle channel) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    const ChannelObject* c = s.FindLocked<ChannelObject>(channel);
    if (!c || (adapter != 0 && c->adapter != adapter)) return nullptr;
    // Pointers from FindLocked lead into the handle table and are good only under the lock. The
    // shared_ptr returned here keeps the channel alive even if another thread closes its handle
    // meanwhile.
    return c->channel;
}

// Returns a shared copy, so a waiter still has a live event after the channel's handles are
// closed; null for an unknown handle or one of another kind.
std::shared_ptr<CompletionEvent> Event(C1394Handle event) {
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    const EventObject* e = s.FindLocked<EventObject>(event);
    return e ? e->event : nullptr;
}

}  // namespace

extern "C" {

C1394Status C1394OpenAdapterChannel(C1394Handle adapter, C1394Handle* channel, C1394Handle* completionEvent,
                                    std::uint32_t flags, const C1394ChannelDescriptor* d) {
    (void)flags;
    State& s = State::Get();
    std::lock_guard lock(s.mutex);
    // TakeResultLocked is used here because Injected would lock the same non-recursive mutex
    // again. It runs before the argument checks, so a call with a bad handle is counted too and
    // can use up an injected result.
    if (auto injected = s.TakeResultLocked(Call::OpenAdapterChannel)) return *injected;
    const AdapterObject* a = s.FindLocked<AdapterObject>(adapter);
    if (!a) return C1394_ERROR_INVALID_HANDLE;
    if (channel == nullptr || completionEvent == nullptr || d == nullptr) return C1394_ERROR_INVALID_PARAMETER;
    if (d->signature != C1394_CHANNEL_SIGNATURE || d->kind != C1394_CHANNEL_KIND_RECEIVE ||
        d->flags != C1394_CHANNEL_FLAGS)
        return C1394_ERROR_BAD_SIGNATURE;
    if (d->packetsPerRequest == 0 || d->packetsPerRequest > C1394_MAX_PACKETS_PER_REQUEST)
        return C1394_ERROR_INVALID_PARAMETER;

    auto event = std::make_shared<CompletionEvent>();
    // The channel and the EventObject below share one event: what the channel signals is what
    // C1394WaitForEvent waits on.
    auto ch = std::make_shared<IsochChannel>(a->bus, d->packetsPerRequest, event);
    // Devices already open on this adapter are watched, so a bus reset that finds one missing ends
    // the queued requests as device removed.
    for (auto& [h, o] : s.handles)
        if (auto* dev = std::get_if<DeviceObject>(&o); dev && dev->adapter == adapter) ch->WatchDevice(dev->guid);
    // The event's handle must exist first: the ChannelObject records it, and
    // C1394CloseAdapterChannel uses that record to remove both.
    const C1394Handle eventHandle = s.AddLocked(EventObject{event});
    *channel = s.AddLocked(ChannelObject{adapter, eventHandle, std::move(ch)});
    *completionEvent = eventHandle;
    return C1394_SUCCESS;
}

C1394Status C1394CloseAdapterChannel(C1394Handle adapter, C1394Handle channel) {
    State& s = State::Get();
    std::vector<Object> closed;  // destroyed after the lock is released
    {
        std::lock_guard lock(s.mutex);
        if (auto injected = s.TakeResultLocked(Call::CloseAdapterChannel)) return *injected;
        if (!s.FindLocked<AdapterObject>(adapter)) return C1394_ERROR_INVALID_HANDLE;
        const ChannelObject* c = s.FindLocked<ChannelObject>(channel);
        if (!c || c->adapter != adapter) return C1394_ERROR_INVALID_HANDLE;
        // Both handle values are copied into the list before the first erase, so c is not read
        // after its entry is gone. The objects move to closed because ~IsochChannel unsubscribes
        // from the bus, which must wait until the state lock is free.
        for (C1394Handle h : {c->event, channel}) {
            auto it = s.handles.find(h);
            closed.push_back(std::move(it->second));
            s.handles.erase(it);
        }
    }
    return C1394_SUCCESS;
}

C1394Status C1394SetInformation(C1394Handle adapter, std::uint32_t infoClass, const void* buffer,
                                std::uint32_t bufferBytes) {
    if (auto injected = Injected(Call::SetInformation)) return *injected;
    {
        // The lock ends with this block because Channel below takes it again.
        State& s = State::Get();
        std::lock_guard lock(s.mutex);
        if (!s.FindLocked<AdapterObject>(adapter)) return C1394_ERROR_INVALID_HANDLE;
    }
    if (infoClass != C1394_INFO_CLAIM_CHANNEL || buffer == nullptr || bufferBytes < sizeof(C1394ChannelClaim))
        return C1394_ERROR_INVALID_PARAMETER;
    C1394ChannelClaim claim;
    // Copied out because the caller's buffer need not be aligned for the struct; a longer buffer
    // is accepted and its tail ignored.
    std::memcpy(&claim, buffer, sizeof claim);
    const auto ch = Channel(adapter, claim.channel);
    if (!ch) return C1394_ERROR_INVALID_HANDLE;
    return ch->Claim(claim.channelMask);
}

C1394Status C1394IsochQueue(C1394Handle adapter, C1394Handle channel, C1394IsochRequest* const* requests,
                            std::uint32_t count) {
    if (auto injected = Injected(Call::IsochQueue)) return *injected;
    const auto ch = Channel(adapter, channel);
    if (!ch) return C1394_ERROR_INVALID_HANDLE;
    return ch->Queue(requests, count);
}

C1394IsochRequest* C1394GetNextCompleteRequest(C1394Handle channel) {
    // Null means either a bad handle or no completed request; the caller cannot tell them apart.
    const auto ch = Channel(0, channel);
    return ch ? ch->NextComplete() : nullptr;
}

C1394Status C1394IsochCancel(C1394Handle adapter, C1394Handle channel, std::uint32_t flags, std::uint32_t reserved) {
    (void)reserved;
    if (auto injected = Injected(Call::IsochCancel)) return *injected;
    const auto ch = Channel(adapter, channel);
    if (!ch) return C1394_ERROR_INVALID_HANDLE;
    if (flags != C1394_CANCEL_ALL) return C1394_ERROR_INVALID_PARAMETER;
    // Succeeds with nothing queued as well, but then signals nothing.
    ch->CancelAll();
    return C1394_SUCCESS;
}

C1394Status C1394WaitForEvent(C1394Handle event, std::uint32_t timeoutMillis) {
    const auto e = Event(event);
    if (!e) return C1394_ERROR_INVALID_HANDLE;
    // Waits without the state lock, so other threads can still queue, cancel or signal meanwhile.
    return e->Wait(timeoutMillis) ? C1394_SUCCESS : C1394_WAIT_TIMEOUT;
}

C1394Status C1394SignalEvent(C1394Handle event) {
    const auto e = Event(event);
    if (!e) return C1394_ERROR_INVALID_HANDLE;
    // Completes no request, so a waiter woken by this may get null from
    // C1394GetNextCompleteRequest.
    e->Signal();
    return C1394_SUCCESS;
}

}  // extern "C"

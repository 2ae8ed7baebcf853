// The kernel-driver transport: connection, register access and bandwidth.
// The listing is in kernel_transport_listing.cpp, streaming in
// kernel_transport_stream.cpp.
#include "childdriver/hal/kernel_transport.h"

#include <cstring>

#include "childdriver/hal/hc_install.h"
#include "childdriver/stream/byte_order.h"
#include "platform/sys/last_error.h"

namespace hal {
namespace {

namespace devio = orva::devio;
namespace stream = orva::stream;
namespace sys = orva::sys;
using kd::KdConnection;

// Opens the driver's device for a listed camera, claims isochronous bandwidth for it and turns
// quadlet reads and writes into I/O control requests. The calls share the KdConnection found
// through the camera record: Connect opens the device and sets the slot size and callbacks,
// AllocateResources stores the handles that streaming and the release table use later, and
// Disconnect gives them back before closing. An invalid device handle means not connected, and
// ReadData and WriteData then refuse. Registers travel big-endian and are converted here, so
// callers work with plain numbers.
constexpr std::uint8_t kConnectedMark = 1;
constexpr std::uint32_t kHeldElsewhere = 1;  // the in-use query's answer
// Quadlets of one request: its byte count is a 32-bit word.
constexpr std::uint32_t kMaxQuadlets = (0xFFFFFFFFu - kd::kRequestBytes) / 4;

// Built on first use, so the registration below gets a constructed object whatever the order of
// static initialisation.
KernelDriverTransport& Instance() {
    static KernelDriverTransport transport;
    return transport;
}

const TransportRegistration kRegistration(HAL_TRANSPORT_KERNEL_DRIVER, Instance());

// Only the low byte counts. A listing also puts 1 here for a device held by another client, so
// Disconnect checks the device handle as well.
bool Connected(const HALCamera& camera) { return (camera.inUseElsewhere & 0xFF) != 0; }

// Replaces the low byte and keeps the upper 24 bits: 0x00000100 becomes 0x00000101 when connected.
void SetConnected(HALCamera& camera, bool connected) {
    camera.inUseElsewhere = (camera.inUseElsewhere & ~0xFFu) | (connected ? kConnectedMark : 0u);
}

// The handle must go back to invalid, because Connect, Disconnect, ReadData and WriteData use it
// to tell whether the device is open.
void CloseDevice(KdConnection& c) {
    devio::CloseHandle(c.device);
    c.device = devio::kInvalidHandle;
}

// Bandwidth, channel and isochronous resources for the connection's slot
// size, in that order; the first failure's status.
HALStatus AllocateResources(KdConnection& c) {
    // The same array is request and reply, so the handle is read from word 2 only after the
    // request succeeds.
    std::uint32_t bandwidth[5] = {c.slotSize, kd::kAllocationKind, 0, 0, 0};
    if (!kd::Request(c, kd::kAllocateBandwidth, bandwidth, sizeof bandwidth, bandwidth,
                     sizeof bandwidth)) {
        return kd::kBandwidthFailed;
    }
    c.bandwidthHandle = bandwidth[2];
    std::uint32_t channel[4] = {kd::kAllocationKind, 0, 0, 0};
    if (!kd::Request(c, kd::kAllocateChannel, channel, sizeof channel, channel, sizeof channel)) {
        return kd::kChannelFailed;
    }
    c.channel = channel[1];
    // Needs the channel number just granted, so this request cannot move ahead of the channel
    // request.
    std::uint32_t resources[8] = {kd::kAllocationKind, kd::kResourceMode, c.channel,
                                  c.slotSize,          kd::kResourceFlags, c.slotSize * kd::kSlotsPerBuffer,
                                  0,                   0};
    if (!kd::Request(c, kd::kAllocateResources, resources, sizeof resources, resources,
                     sizeof resources)) {
        return kd::kResourcesFailed;
    }
    c.resourceHandle = resources[7];
    return HAL_OK;
}

// One four-byte request with a handle or number as its input.
bool Release(KdConnection& c, std::uint32_t code, std::uint32_t word) {
    std::uint32_t io = word;
    return kd::Request(c, code, &io, sizeof io, &io, sizeof io);
}

// The member pointer lets one constant table serve any connection: the handle is looked up when
// the step runs.
struct ReleaseStep {
    std::uint32_t code;
    std::uint32_t KdConnection::* word;
    HALStatus failure;
};

// The reverse of the allocation order: the resources were made with the channel, so they go first.
constexpr ReleaseStep kReleaseSteps[] = {
    {kd::kFreeResources, &KdConnection::resourceHandle, kd::kFreeResourcesFailed},
    {kd::kFreeChannel, &KdConnection::channel, kd::kFreeChannelFailed},
    {kd::kFreeBandwidth, &KdConnection::bandwidthHandle, kd::kFreeBandwidthFailed},
};

// Asynchronous request header for count quadlets at address.
void PutHeader(std::uint8_t* request, std::uint32_t address, std::uint32_t count) {
    std::uint32_t header[kd::kHeaderWords];
    std::memcpy(header, kd::kHeaderTemplate, sizeof header);
    header[kd::kHeaderAddressWord] = address;
    header[kd::kHeaderCountWord] = count * 4;
    std::memcpy(request, header, sizeof header);
}

HALStatus NotListed() {
    sys::SetLastError(sys::kErrorInvalidHandle);
    return HAL_ERR_CONNECT;
}

}  // namespace

KernelDriverTransport& KernelDriverTransportInstance() { return Instance(); }

void KernelDriverTransport::PrepareListing() { MoveHostControllersToFireApi(); }

// When AllocateResources fails, the device stays open and the record stays marked connected, so
// the caller must still call Disconnect, as ListCameras does.
HALStatus KernelDriverTransport::Connect(HALCamera& camera, std::uint16_t /*payloadBytes*/,
                                         const ConnectCallbacks& callbacks) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr) return NotListed();
    // A connection holds its device open; connecting again would lose it.
    if (c->device != devio::kInvalidHandle) {
        sys::SetLastError(devio::kErrorSharingViolation);
        return HAL_ERR_CONNECT;
    }
    c->device = devio::CreateFile(c->devicePath, devio::kGenericRead | devio::kGenericWrite,
                                  devio::kShareExclusive, devio::kFlagOverlapped);
    if (c->device == devio::kInvalidHandle) return HAL_ERR_CONNECT;
    std::uint32_t inUse = 0;
    if (!kd::Request(*c, kd::kInUse, &inUse, sizeof inUse, &inUse, sizeof inUse)) {
        CloseDevice(*c);
        return kd::kInUseQueryFailed;
    }
    // Closing here leaves the handle invalid, so a later Disconnect on this record returns at once
    // and releases nothing.
    if (inUse == kHeldElsewhere) {
        CloseDevice(*c);
        return HAL_ERR_IN_USE;
    }
    // Set before the allocation, since Disconnect would otherwise return early after a failed one
    // and leave the device open.
    SetConnected(camera, true);
    c->streaming = false;
    // The size comes from the record, not from the payload argument. ReallocateBandwidth writes it
    // there, so a reconnect with the same record keeps the last size.
    c->slotSize = camera.slotBytes;
    c->callbacks = callbacks;
    {
        // The notification thread feeds the assembler under this same lock.
        orva::sys::MutexLock lock(c->bufferLock);
        // The assembler calls the camera layer back directly (any callback may be null).
        c->assembler.Initialise(callbacks.frameToFill, callbacks.newFrame, callbacks.frameArrived,
                                callbacks.overrun, callbacks.user);
    }
    return AllocateResources(*c);
}

HALStatus KernelDriverTransport::Disconnect(HALCamera& camera) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr) return NotListed();
    // A record marked held by another client never opened the device.
    if (!Connected(camera) || c->device == devio::kInvalidHandle) return HAL_OK;
    HALStatus first = HAL_OK;
    // A failed step does not stop the rest; the first failure is kept and returned once the device
    // is closed.
    for (const ReleaseStep& step : kReleaseSteps) {
        if (!Release(*c, step.code, c->*step.word) && first == HAL_OK) first = step.failure;
    }
    {
        orva::sys::MutexLock lock(c->deviceLock);
        Release(*c, kd::kStopRequestLoop, 0);  // its result is not examined
    }
    // Comes last because the release requests above go through this handle.
    CloseDevice(*c);
    SetConnected(camera, false);
    return first;
}

HALStatus KernelDriverTransport::ReadData(const HALCamera& camera, std::uint32_t address,
                                          std::uint32_t* quadlets, std::uint32_t count) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr || c->device == devio::kInvalidHandle) return NotListed();
    if (quadlets == nullptr) return sys::kErrorIoPending;
    if (count == 0 || count > kMaxQuadlets) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return kd::kReadFailed;
    }
    std::uint8_t request[kd::kRequestBytes] = {};
    PutHeader(request, address, count);
    // The reply lands directly in the caller's array and is converted there, so after a failed
    // read its contents must not be used.
    auto* bytes = reinterpret_cast<std::uint8_t*>(quadlets);
    std::uint32_t returned = 0;
    if (!kd::Request(*c, kd::kRead, request, sizeof request, bytes, count * 4, &returned)) {
        return kd::kReadFailed;
    }
    // A reply shorter than asked leaves quadlets without a value.
    if (returned != count * 4) {
        sys::SetLastError(sys::kErrorGenFailure);
        return kd::kReadFailed;
    }
    // Converting in place works because each quadlet overwrites only its own four bytes: 12 34 56
    // 78 becomes 0x12345678.
    for (std::uint32_t i = 0; i < count; ++i) quadlets[i] = stream::ReadBigEndian32(bytes + 4 * i);
    return HAL_OK;
}

HALStatus KernelDriverTransport::WriteData(const HALCamera& camera, std::uint32_t address,
                                           const std::uint32_t* quadlets, std::uint32_t count) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr || c->device == devio::kInvalidHandle) return NotListed();
    if (quadlets == nullptr) return sys::kErrorIoPending;
    if (count == 0 || count > kMaxQuadlets) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return kd::kWriteFailed;
    }
    // The bound on count keeps this size within 32 bits, so the cast in the request below loses
    // nothing.
    std::vector<std::uint8_t> request(kd::kRequestBytes + std::size_t{count} * 4, 0);
    PutHeader(request.data(), address, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t v = quadlets[i];
        // Most significant byte first: 0x80000001 is sent as 80 00 00 01.
        const std::uint8_t be[4] = {static_cast<std::uint8_t>(v >> 24),
                                    static_cast<std::uint8_t>(v >> 16),
                                    static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        std::memcpy(request.data() + kd::kHeaderBytes + 4 * i, be, 4);
    }
    // Held until the write has completed, so writes on one connection run one at a time and
    // Disconnect's stop request cannot fall between them.
    orva::sys::MutexLock lock(c->deviceLock);
    orva::sys::Event done(orva::sys::Event::Mode::ManualReset, false);
    // The event, this structure and the request buffer are locals that a pending write still
    // refers to, so the function must not return before the write ends.
    devio::Overlapped overlapped{&done, nullptr};
    if (devio::DeviceIoControl(c->device, kd::kWrite, request.data(),
                               static_cast<std::uint32_t>(request.size()), nullptr, 0, nullptr,
                               &overlapped)) {
        return HAL_OK;
    }
    // Pending means the driver accepted the write and will finish it later; another error means it
    // was refused.
    if (sys::GetLastError() != sys::kErrorIoPending) return kd::kWriteFailed;
    // A write that the driver fails after accepting it is a failed write too.
    if (!devio::GetOverlappedResult(c->device, overlapped, nullptr, true)) return kd::kWriteFailed;
    return HAL_OK;
}

HALStatus KernelDriverTransport::ReallocateBandwidth(HALCamera& camera, std::uint16_t payloadBytes,
                                                     std::uint16_t /*isochTag*/) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr) return NotListed();
    for (const ReleaseStep& step : kReleaseSteps) {
        // Unlike Disconnect, this stops at the first failure, leaving the slot size and the record
        // unchanged.
        if (!Release(*c, step.code, c->*step.word)) return step.failure;
    }
    // A payload of 2048 gives slots of 2064 bytes. StartStreaming sizes its receive buffers from
    // this value, so the change reaches them at the next start.
    c->slotSize = std::uint32_t{payloadBytes} + kd::kSlotOverheadBytes;
    camera.slotBytes = c->slotSize;
    return AllocateResources(*c);
}

HALStatus KernelDriverTransport::WaitingForFrame(const HALCamera& camera) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr) return NotListed();
    // Blocks without a time limit; StopWaitingForFrame sets the same event to let the waiting
    // thread go.
    c->frameWait.Wait();
    return HAL_OK;
}

HALStatus KernelDriverTransport::StopWaitingForFrame(const HALCamera& camera) {
    KdConnection* c = kd::ConnectionOf(camera);
    if (c == nullptr) return NotListed();
    c->frameWait.Set();
    return HAL_OK;
}

}  // namespace hal

// Checks the transport first, because the call goes straight to this transport's instance and not
// through the registration. The tag is passed as 0 since it is not used.
HALStatus FWCameraReallocateBandwidth(HALCamera* camera, std::uint16_t payloadBytes) {
    if (camera == nullptr || camera->transport != HAL_TRANSPORT_KERNEL_DRIVER) {
        orva::sys::SetLastError(orva::sys::kErrorInvalidParameter);
        return HAL_ERR_CONNECT;
    }
    return hal::Instance().ReallocateBandwidth(*camera, payloadBytes, 0);
}

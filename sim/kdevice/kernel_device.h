// A simulated kernel-driver device for one camera node on a simulated 1394
// bus, reached through platform/devio under the cameras' device interface.
//
// It serves the driver's I/O control contract: the in-use query, quadlet reads
// and writes, bandwidth, channel and isochronous resource allocation, receive
// buffers of packet slots filled from the node's isochronous channel, and the
// notification and request-loop controls. Each receive buffer completes once
// all its slots hold a packet; a slot is the packet's isochronous header
// quadlet (data length in bytes 2 and 3, little-endian), then the payload.
//
// Tests inject failures per request code, can report the camera as held by
// another client, and can make the device report packet lengths of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "childdriver/hal/kernel_driver_contract.h"
#include "platform/devio/devio.h"
#include "sim/fw1394/bus.h"
#include "sim/fw1394/host.h"

namespace orva::sim::kdevice {

// The device speaks the contract the kernel-driver transport is written to.
using hal::kd::kCameraInterface;
namespace code = hal::kd;

// One request as the device received it: its code, its input and output
// sizes and its first input words (host order).
struct SentRequest {
    static constexpr std::size_t kWordsKept = 12;
    std::uint32_t code;
    std::uint32_t inBytes;
    std::uint32_t outBytes;
    std::vector<std::uint32_t> words;  // at most kWordsKept
};

class KernelDevice : public devio::DeviceDriver {
public:
    KernelDevice(std::shared_ptr<fw1394::Bus> bus, fw1394::NodeNumber node);
    ~KernelDevice() override;

    std::uint32_t Open() override;
    void Close() override;
    void Control(const std::shared_ptr<devio::IoRequest>& request) override;

    // --- what a test sets ---------------------------------------------------
    // The next `count` requests of `code` fail with error (after `skip` good ones).
    void FailRequests(std::uint32_t code, std::uint32_t error, std::uint32_t count = 1,
                      std::uint32_t skip = 0);
    // The in-use query answers 1 (another client has the camera).
    void SetHeldElsewhere(bool held);
    // Every slot reports this data length instead of the packet's own.
    void ReportLength(std::optional<std::uint16_t> length);
    // Read replies carry at most this many bytes (a short reply).
    void LimitReadReplies(std::optional<std::uint32_t> bytes);
    // A failed open (the device refuses handles) with this error, 0 for none.
    void RefuseOpen(std::uint32_t error);
    // Requests of code stay pending until ReleaseHeld: served then, or failed
    // with error when it is not 0.
    void HoldRequests(std::uint32_t code);
    // Waits until a held request is pending.
    void WaitHeld();
    void ReleaseHeld(std::uint32_t error);

    // --- what a test observes -------------------------------------------------
    // Codes of every request received, in order.
    std::vector<std::uint32_t> Requests() const;
    // Every request received, in order, with its sizes and first words.
    std::vector<SentRequest> Sent() const;
    std::uint32_t CountOf(std::uint32_t code) const;
    std::size_t AttachedBuffers() const;
    // Waits until at least count receive buffers are attached.
    void WaitAttached(std::size_t count);
    bool Listening() const;
    bool Armed() const;
    std::optional<std::uint8_t> Channel() const;
    std::uint64_t DroppedPackets() const;

private:
    struct Failure {
        std::uint32_t code, error, skip, count;
    };
    struct Resources {
        std::uint32_t handle;
        std::uint8_t channel;
        std::uint32_t slotSize;
    };

    // Serves a request that neither failed nor is held, without the device lock.
    void Run(const std::shared_ptr<devio::IoRequest>& request);
    void StartListening(devio::IoRequest& request);
    // Serves one request with the device lock held; the request completes here
    // unless it is kept.
    void Serve(const std::shared_ptr<devio::IoRequest>& request,
               fw1394::Subscription& toCancel);
    bool Failing(std::uint32_t code, std::uint32_t& error);
    void ReadQuadlets(devio::IoRequest& request);
    void WriteQuadlets(devio::IoRequest& request);
    void OnPacket(const fw1394::IsoPacket& packet);
    void FreeEverything(fw1394::Subscription& toCancel);

    const std::shared_ptr<fw1394::Bus> bus_;
    const fw1394::NodeNumber node_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> holdCodes_;
    std::vector<std::shared_ptr<devio::IoRequest>> held_;
    std::vector<Failure> failures_;
    std::vector<SentRequest> requests_;
    bool heldElsewhere_ = false;
    std::optional<std::uint16_t> reportedLength_;
    std::atomic<std::uint32_t> readReplyLimit_{0xFFFFFFFFu};
    std::uint32_t openError_ = 0;

    std::uint32_t nextHandle_ = 0x5000;
    std::map<std::uint32_t, std::uint32_t> bandwidth_;  // handle -> units
    std::optional<std::uint8_t> channel_;
    std::optional<Resources> resources_;
    std::shared_ptr<devio::IoRequest> armed_;
    std::deque<std::shared_ptr<devio::IoRequest>> attached_;
    std::vector<std::uint8_t> staging_;  // the front buffer's slots being filled
    std::uint32_t slotsFilled_ = 0;
    std::uint64_t dropped_ = 0;
    fw1394::Subscription listening_;
};

// Registers a device for every simulated camera on the host's buses (nodes
// whose configuration ROM carries the maker's company id), in adapter and
// node order, under the cameras' device interface, for the life of the object.
class ScopedKernelDevices {
public:
    explicit ScopedKernelDevices(const std::shared_ptr<fw1394::Host>& host);
    ScopedKernelDevices() = default;

    // Registers one device for a node under a path of the test's choosing.
    KernelDevice& Add(std::shared_ptr<fw1394::Bus> bus, fw1394::NodeNumber node, std::string path);

    std::size_t Count() const { return devices_.size(); }
    KernelDevice& At(std::size_t i) { return *devices_[i]; }

private:
    std::vector<std::shared_ptr<KernelDevice>> devices_;
    std::vector<std::unique_ptr<devio::InterfaceRegistration>> registrations_;
};

}  // namespace orva::sim::kdevice

// The 1394 bus driver stand-in: a bus driver of platform/wdm over one adapter
// of the simulated 1394 host (sim/fw1394).
//
// It serves the adapter's own node (transactions other nodes start to it
// reach the address ranges its PDOs allocated) and creates one PDO per other
// present node, with hardware identities from the node's configuration ROM
// (HardwareId), so function drivers bind by identity. A node that arrives
// gives a new PDO, one that leaves a surprise removal of its PDO's stack.
//
// Requests reach a PDO as IRP_MJ_INTERNAL_DEVICE_CONTROL IOCTL_1394_CLASS
// with an IRB (irb.h). They pend and complete on the DPC thread, at
// DISPATCH_LEVEL, or complete inline when the setting says so. Address-range
// callbacks, descriptor callbacks and bus-reset routines run on the DPC thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/bus1394/irb.h"
#include "platform/sys/checked_mutex.h"
#include "platform/wdm/bus_driver.h"
#include "platform/wdm/system.h"
#include "sim/fw1394/bus.h"
#include "sim/fw1394/host.h"
#include "sim/fw1394/host_node.h"

namespace orva::bus1394 {

namespace fw1394 = orva::sim::fw1394;

struct Settings {
    // Complete every request in the sender's call instead of pending it.
    bool inlineCompletion = false;
    // Run descriptor callbacks on the thread that delivered the packet, at
    // DISPATCH_LEVEL (as a DPC on the processor that took the interrupt),
    // instead of on the DPC thread. The callbacks then run under the
    // simulated bus's listener lock: they may only queue work and signal.
    bool inlineCallbacks = false;
    // The host runs the oldest driver-model version: a stale generation
    // answers STATUS_INVALID_GENERATION_LEGACY.
    bool legacyGenerationStatus = false;
};

// The hardware identities of a node: the most specific first.
std::vector<std::u16string> HardwareIds(std::uint32_t vendor, std::uint32_t specId,
                                        std::uint32_t version);

class Bus1394 final : public wdm::BusDriver {
public:
    Bus1394(std::shared_ptr<fw1394::Bus> bus, std::uint64_t adapterId, Settings settings = {});
    ~Bus1394() override;

    void SetInlineCompletion(bool inlineCompletion);
    // Waits until the PDOs match the nodes present after the last bus reset.
    void WaitTopology();
    // The PDO of a present node, or null.
    wdm::PDEVICE_OBJECT PdoOf(fw1394::NodeNumber node) const;
    fw1394::NodeNumber HostNode() const { return hostNode_; }

    // --- test observers of isochronous resources -----------------------------
    std::size_t AttachedDescriptors(wdm::HANDLE_1394 resource) const;
    std::uint64_t DroppedPackets(wdm::HANDLE_1394 resource) const;
    void WaitAttached(wdm::HANDLE_1394 resource, std::size_t count) const;
    std::size_t AddressRanges() const;
    std::size_t IsochResources() const;

    // Stops finding devices, then removes every PDO (system teardown).
    void RemoveAll() override;

    // The bus factories for every adapter of a host, for ScopedSystem.
    static std::vector<wdm::BusFactory> Factories(const std::shared_ptr<fw1394::Host>& host,
                                                  Settings settings = {});

protected:
    wdm::NTSTATUS PdoInternalDeviceControl(wdm::PDEVICE_OBJECT pdo, wdm::PIRP irp) override;
    void OnPdoRemoved(wdm::PDEVICE_OBJECT pdo) override;

private:
    class Host;
    struct Range;
    struct Resource;
    struct ResetRegistration;
    struct PdoExtension;

    fw1394::NodeNumber NodeOf(wdm::PDEVICE_OBJECT pdo) const;
    bool Gone(wdm::PDEVICE_OBJECT pdo) const;
    void Complete(wdm::PIRP irp, wdm::PDEVICE_OBJECT pdo, wdm::IRB* irb);
    wdm::NTSTATUS Process(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS AsyncTransfer(fw1394::NodeNumber node, wdm::IRB& irb, bool write);
    wdm::NTSTATUS AsyncLock(fw1394::NodeNumber node, wdm::IRB& irb);
    wdm::NTSTATUS AllocateRange(wdm::PDEVICE_OBJECT pdo, fw1394::NodeNumber node, wdm::IRB& irb);
    wdm::NTSTATUS FreeRange(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS ResetNotification(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS AllocateResources(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS AttachBuffers(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS DetachBuffers(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS Listen(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS StopListening(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);
    wdm::NTSTATUS FreeResources(wdm::PDEVICE_OBJECT pdo, wdm::IRB& irb);

    // Transactions of other nodes to the host's node.
    fw1394::Status HostAccess(fw1394::NodeNumber requester, std::uint64_t offset,
                              std::span<std::uint8_t> read, std::span<const std::uint8_t> write,
                              std::span<const std::uint8_t> arg, std::span<std::uint8_t> old,
                              wdm::ULONG kind);
    void OnPacket(std::uint64_t resource, const fw1394::IsoPacket& packet);
    // On the DPC thread: runs the callbacks of the resource's filled descriptors.
    void RunCompletions(std::uint64_t resource);
    void OnReset(std::uint32_t generation);
    void Enumerate();
    void EnumeratorLoop();
    void StopEnumerator();
    // Callbacks running per range, resource or registration: `item` is the
    // descriptor whose callback runs, for a resource.
    struct Running {
        std::uint64_t id;
        int count;
        const void* item;
    };
    Running* RunningOf(std::uint64_t id) REQUIRES(mutex_);
    void BeginCallback(std::uint64_t id, const void* item) REQUIRES(mutex_);
    void EndCallback(std::uint64_t id) REQUIRES(mutex_);
    // Waits (unless on the DPC thread) until no callback of `id` runs (with
    // `items`, none of the `count` descriptors from `items`).
    void WaitCallbacksDone(sys::CheckedLock& hold, std::uint64_t id,
                           const wdm::ISOCH_DESCRIPTOR* items = nullptr, std::size_t count = 0)
        REQUIRES(mutex_);
    // Waits on changed_ until ready() holds.
    template <typename Ready>
    void WaitChanged(sys::CheckedLock& hold, Ready ready) const REQUIRES(mutex_) {
        ++waiters_;
        changed_.Wait(hold, ready);
        --waiters_;
    }
    // Wakes the waiters of changed_, if any.
    void NotifyChanged() REQUIRES(mutex_);

    const std::shared_ptr<fw1394::Bus> bus_;
    const std::uint64_t adapterId_;
    fw1394::NodeNumber hostNode_ = 0;
    std::shared_ptr<fw1394::HostNode> ownHostNode_;  // when the bus had none
    std::shared_ptr<Host> host_;
    fw1394::Subscription resetSubscription_;

    mutable sys::CheckedMutex mutex_;
    mutable sys::CheckedCondition changed_;
    sys::CheckedCondition enumerate_;  // a generation to enumerate, or stopping
    Settings settings_ GUARDED_BY(mutex_);
    std::atomic<bool> inlineCompletion_{false};  // settings_.inlineCompletion, read unlocked
    std::uint64_t nextId_ GUARDED_BY(mutex_) = 1;
    std::map<std::uint64_t, std::unique_ptr<Range>> ranges_ GUARDED_BY(mutex_);
    std::map<std::uint64_t, std::unique_ptr<Resource>> resources_ GUARDED_BY(mutex_);
    std::vector<ResetRegistration> resets_ GUARDED_BY(mutex_);
    std::vector<Running> running_ GUARDED_BY(mutex_);
    mutable int waiters_ GUARDED_BY(mutex_) = 0;  // threads waiting on changed_
    // The descriptors whose callbacks RunCompletions runs now, of resource
    // completingId_ (a detach takes its descriptors out).
    std::vector<wdm::PISOCH_DESCRIPTOR> completing_ GUARDED_BY(mutex_);
    // Descriptors that a packet is being copied into now (outside the lock):
    // a detach of one of them waits until the copy is done.
    std::vector<const wdm::ISOCH_DESCRIPTOR*> copying_ GUARDED_BY(mutex_);
    std::uint64_t completingId_ GUARDED_BY(mutex_) = 0;
    std::map<fw1394::NodeNumber, std::pair<std::uint64_t, wdm::PDEVICE_OBJECT>> nodes_
        GUARDED_BY(mutex_);
    fw1394::NodeNumber plugging_ GUARDED_BY(mutex_) = 0;  // the node whose PDO is being plugged
    std::uint32_t enumerateGeneration_ GUARDED_BY(mutex_) = 0;  // the generation to enumerate for
    std::uint32_t enumeratedGeneration_ GUARDED_BY(mutex_) = 0;
    bool stop_ GUARDED_BY(mutex_) = false;
    std::thread enumerator_;
};

}  // namespace orva::bus1394

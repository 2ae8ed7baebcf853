/*
 * Drives a simulated 1394 bus as a WDM bus driver: it turns the nodes on the bus into device
 * objects and carries out the IRBs their drivers send. A bus reset wakes the enumerator thread,
 * which compares the present nodes with its table and plugs or unplugs devices. Requests pass
 * through Process, inline or on the DPC thread, while packets and accesses from other nodes come
 * in through OnPacket and HostAccess. Tables guarded by mutex_ tie these paths together, keyed by
 * ids that double as handles. Driver callbacks run with mutex_ released and are noted in running_,
 * so that a free or detach can wait for them.
 */
#include "platform/bus1394/bus1394.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/ring.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/irql.h"

namespace orva::bus1394 {

namespace fw = orva::sim::fw1394;
using namespace orva::wdm;

namespace {

// Statuses of bus results that platform/wdm does not name.
constexpr NTSTATUS STATUS_DEVICE_BUSY = static_cast<NTSTATUS>(0x80000011);
constexpr NTSTATUS STATUS_INVALID_ADDRESS = static_cast<NTSTATUS>(0xC0000141);
constexpr NTSTATUS STATUS_DEVICE_DATA_ERROR = static_cast<NTSTATUS>(0xC000009C);

// The NTSTATUS of each bus result, indexed by fw1394::Status.
constexpr NTSTATUS kStatusOf[] = {
    STATUS_SUCCESS,            // Ok
    STATUS_NO_SUCH_DEVICE,     // NoNode
    STATUS_DEVICE_BUSY,        // Busy
    STATUS_INVALID_ADDRESS,    // AddressError
    STATUS_NOT_SUPPORTED,      // TypeError
    STATUS_DEVICE_DATA_ERROR,  // DataError
    STATUS_DEVICE_BUSY,        // ConflictError
    STATUS_DEVICE_DATA_ERROR,  // ShortReply
    STATUS_IO_TIMEOUT,         // Timeout
    STATUS_INVALID_PARAMETER,  // BadRequest
};

// The table is indexed without a range check, so a value added to fw::Status needs an entry at the
// same position in kStatusOf. Busy and ConflictError share one status, as do DataError and
// ShortReply, so a driver can't tell those pairs apart.
NTSTATUS StatusOf(fw::Status s) { return kStatusOf[static_cast<std::size_t>(s)]; }

// Builds the 48-bit bus offset: high 0xFFFF with low 0xF0000400 gives 0xFFFFF0000400. The high
// part is widened before the shift, because shifting a 32-bit value by 32 is undefined.
std::uint64_t Offset(USHORT high, ULONG low) { return (std::uint64_t{high} << 32) | low; }

// The memory an MDL describes, when the bus may reach it: locked pages, a
// partial MDL of them, or non-paged pool.
std::uint8_t* MdlMemory(PMDL mdl) {
    if (mdl == nullptr || mdl->host_ == nullptr) return nullptr;
    // Any one of the three flags is enough. An MDL with none of them gets null, which the request
    // handlers answer with STATUS_INVALID_PARAMETER.
    if ((mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL | MDL_PARTIAL)) == 0)
        return nullptr;
    return static_cast<std::uint8_t*>(mdl->host_);
}

// A descriptor carries the id of the resource it is attached to in its
// first reserved word (0 when it is not attached): a detach of a descriptor
// that has been filled already finds nothing to take out at once.
void MarkAttached(ISOCH_DESCRIPTOR& d, std::uint64_t id) {
    d.DeviceReserved[0] = static_cast<ULONG_PTR>(id);
}
bool AttachedTo(const ISOCH_DESCRIPTOR& d, std::uint64_t id) {
    return d.DeviceReserved[0] == static_cast<ULONG_PTR>(id);
}

// A handle is the id itself cast to a pointer type and must not be dereferenced. Handles are
// looked up in the id tables, so one that has been freed is simply not found.
HANDLE_1394 HandleOf(std::uint64_t id) {
    return reinterpret_cast<HANDLE_1394>(static_cast<std::uintptr_t>(id));
}
std::uint64_t IdOf(HANDLE_1394 h) { return reinterpret_cast<std::uintptr_t>(h); }

// Writes the low 24 bits as six upper-case digits, filling from the right; higher bits are lost.
// 0xABCD becomes "00ABCD".
std::u16string Hex6(std::uint32_t v) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string s(6, u'0');
    for (int i = 5; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return s;
}

}  // namespace

// The more specific id comes first, since Plug and Play prefers earlier ids when it matches a
// driver. Vendor 0x001234, spec 0x00ABCD and version 0x000102 give "1394\001234&00ABCD&000102",
// then "1394\00ABCD&000102".
std::vector<std::u16string> HardwareIds(std::uint32_t vendor, std::uint32_t specId,
                                        std::uint32_t version) {
    return {u"1394\\" + Hex6(vendor) + u"&" + Hex6(specId) + u"&" + Hex6(version),
            u"1394\\" + Hex6(specId) + u"&" + Hex6(version)};
}

// The bus's part of a PDO's extension (zero-filled at creation).
struct Bus1394::PdoExtension {
    // Stored one higher than the node number so that the zero fill can't be mistaken for node 0:
    // node 5 is kept as 6.
    std::uint32_t nodePlusOne;  // 0 while the PDO is being plugged
    bool gone;
};

// Host memory that one node may access. It covers the offsets from offset up to, but not
// including, offset + length, and byte 0 of the MDL's memory answers at offset.
struct Bus1394::Range {
    PDEVICE_OBJECT pdo;
    fw::NodeNumber node;
    std::uint64_t offset;
    ULONG length;
    ULONG access;
    ULONG notify;
    PMDL mdl;
    PADDRESS_RANGE_NOTIFICATION callback;
    PVOID context;
};

// The listening state of one channel for one device. Packets fill the descriptor at the front of
// attached; a full one leaves the ring and, unless callbacks run inline, waits in completed.
struct Bus1394::Resource {
    PDEVICE_OBJECT pdo;
    std::uint8_t channel;
    ULONG maxBytes;
    ULONG buffers;
    ULONG maxBufferSize;
    // Taken off the front of each packet's payload before the size check and the copy.
    ULONG strip;  // bytes
    struct Slot {
        PISOCH_DESCRIPTOR descriptor = nullptr;
        // Bytes placed so far. A descriptor can collect several packets, so this is also where the
        // next one goes.
        ULONG filled = 0;
    };
    sys::Ring<Slot> attached;  // in fill order
    // Filled descriptors whose callbacks have not run yet, in fill order, and
    // whether a call to run them is queued on the DPC thread.
    std::vector<PISOCH_DESCRIPTOR> completed;
    bool completing = false;
    // Counts packets that were discarded whole, because no descriptor was attached or the data was
    // larger than maxBytes. Bytes cut off at the end of a descriptor are not counted.
    std::uint64_t dropped = 0;
    fw::Subscription listening;
};

struct Bus1394::ResetRegistration {
    // Lets a queued reset call, which works on a copy of the list, find out whether this
    // registration still exists.
    std::uint64_t id;
    PDEVICE_OBJECT pdo;
    PBUS_BUS_RESET_NOTIFICATION routine;
    PVOID context;
};

// Serves the host node: transactions of other nodes to the host's memory.
class Bus1394::Host final : public fw::HostRequestHandler {
public:
    explicit Host(Bus1394& bus) : bus_(bus) {}
    fw::Status HostRead(fw::NodeNumber requester, std::uint64_t offset,
                        std::span<std::uint8_t> out) override {
        // HostAccess takes the spans of every kind of access; those that don't apply are passed
        // empty, and the last argument says which ones count.
        return bus_.HostAccess(requester, offset, out, {}, {}, {}, ACCESS_FLAGS_TYPE_READ);
    }
    fw::Status HostWrite(fw::NodeNumber requester, std::uint64_t offset,
                         std::span<const std::uint8_t> data) override {
        return bus_.HostAccess(requester, offset, {}, data, {}, {}, ACCESS_FLAGS_TYPE_WRITE);
    }
    fw::Status HostLock(fw::NodeNumber requester, std::uint64_t offset,
                        std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t> old) override {
        // The new value goes into the write span and the compare value into arg, so the order
        // differs from this method's own parameters.
        return bus_.HostAccess(requester, offset, {}, data, arg, old, ACCESS_FLAGS_TYPE_LOCK);
    }

private:
    Bus1394& bus_;
};

// Each factory keeps its own copy of the adapter entry and the settings, so it can be called after
// this function has returned.
std::vector<BusFactory> Bus1394::Factories(const std::shared_ptr<fw::Host>& host,
                                           Settings settings) {
    std::vector<BusFactory> factories;
    for (const fw::Adapter& a : host->Adapters())
        factories.push_back(
            [a, settings] { return std::make_unique<Bus1394>(a.bus, a.id, settings); });
    return factories;
}

Bus1394::Bus1394(std::shared_ptr<fw::Bus> bus, std::uint64_t adapterId, Settings settings)
    : BusDriver("1394BUS"), bus_(std::move(bus)), adapterId_(adapterId) {
    {
        sys::CheckedLock hold(mutex_);
        settings_ = settings;
        // Copied out of settings_ because PdoInternalDeviceControl reads it for each request
        // without taking mutex_. SetInlineCompletion has to keep both in step.
        inlineCompletion_ = settings.inlineCompletion;
    }
    host_ = std::make_shared<Host>(*this);
    // The adapter's own node: the bus's when it has one, else a node of ours
    // at the lowest free number.
    std::shared_ptr<fw::HostNode> node;
    if (auto n = bus_->HostNode()) {
        hostNode_ = *n;
        node = std::dynamic_pointer_cast<fw::HostNode>(bus_->NodeAt(*n));
    }
    // Also reached when the bus has a host node of another type, since the cast then yields null.
    // With nodes 0, 1 and 3 present, the search below stops at 2.
    if (!node) {
        const std::uint64_t present = bus_->PresentMask();
        fw::NodeNumber n = 0;
        while (n < fw::kMaxNodes - 1 && ((present >> n) & 1)) ++n;
        ownHostNode_ = fw::AttachHostNode(
            *bus_, n, fw::ConfigRom::Make(0x00E0A1, adapterId_, fw::Speed::S400), bus_->MaxSpeed());
        node = ownHostNode_;
        hostNode_ = n;
    }
    if (node) node->SetHandler(host_);
    resetSubscription_ = bus_->OnReset([this](std::uint32_t generation) { OnReset(generation); });
    // The first pass runs here, before the thread exists, so the nodes found are plugged when the
    // constructor returns. It also means two passes don't overlap, which the single plugging_
    // value relies on.
    Enumerate();
    enumerator_ = std::thread([this] { EnumeratorLoop(); });
}

Bus1394::~Bus1394() {
    StopEnumerator();
    if (ownHostNode_) bus_->Detach(hostNode_);
}

// Can be called more than once: RemoveAll and the destructor both do, and the second call finds no
// thread to join. mutex_ must not be held, because the enumerator needs it to see stop_ and
// finish.
void Bus1394::StopEnumerator() {
    {
        sys::CheckedLock hold(mutex_);
        stop_ = true;
    }
    changed_.NotifyAll();
    enumerate_.NotifyAll();
    if (enumerator_.joinable()) enumerator_.join();
    resetSubscription_.Reset();
}

void Bus1394::RemoveAll() {
    // Stopped first, so that no new device is plugged while the base class takes the existing ones
    // away.
    StopEnumerator();
    BusDriver::RemoveAll();
}

void Bus1394::SetInlineCompletion(bool inlineCompletion) {
    sys::CheckedLock hold(mutex_);
    settings_.inlineCompletion = inlineCompletion;
    inlineCompletion_ = inlineCompletion;
}

// --- topology --------------------------------------------------------------------------

void Bus1394::OnReset(std::uint32_t generation) {
    // Under the bus's listener lock: only note it and queue the routines.
    {
        sys::CheckedLock hold(mutex_);
        enumerateGeneration_ = generation;
    }
    changed_.NotifyAll();
    enumerate_.NotifyAll();
    // The routines run on a copy of the list and without mutex_, since a routine may register,
    // deregister or send other requests that take it. Each entry is looked up again just before
    // its call.
    QueueDispatchLevelCall([this] {
        std::vector<ResetRegistration> registrations;
        {
            sys::CheckedLock hold(mutex_);
            registrations = resets_;
        }
        for (const ResetRegistration& r : registrations) {
            {
                sys::CheckedLock hold(mutex_);
                if (std::none_of(resets_.begin(), resets_.end(),
                                 [&](const auto& x) { return x.id == r.id; }))
                    continue;  // deregistered meanwhile
                // Done under the same lock as the lookup. A deregistration therefore either
                // removes the entry before the lookup or sees the callback as running and waits
                // for it.
                BeginCallback(r.id, nullptr);
            }
            r.routine(r.context);
            sys::CheckedLock hold(mutex_);
            EndCallback(r.id);
        }
    });
}

void Bus1394::EnumeratorLoop() {
    for (;;) {
        {
            sys::CheckedLock hold(mutex_);
            // Compares generations rather than counting resets, so several resets during one pass
            // lead to a single further pass that reads the latest state.
            enumerate_.Wait(hold, [this] {
                mutex_.AssertHeld();
                return stop_ || enumerateGeneration_ != enumeratedGeneration_;
            });
            if (stop_) return;
        }
        Enumerate();
    }
}

void Bus1394::WaitTopology() {
    sys::CheckedLock hold(mutex_);
    WaitChanged(hold, [this] {
        mutex_.AssertHeld();
        // The second comparison covers a reset that the bus has already counted but not yet
        // reported through OnReset. Without it the wait could end on the old topology.
        return enumerateGeneration_ == enumeratedGeneration_ &&
               enumeratedGeneration_ == bus_->Generation();
    });
}

namespace {

// A node's identity from its ROM: vendor, unit spec id, unit software version.
struct Identity {
    std::uint64_t guid = 0;
    std::uint32_t vendor = 0, spec = 0, version = 0;
};

// Reads one big-endian quadlet and converts it to host order. On failure value keeps what it had.
bool ReadRomQuadlet(fw::Bus& bus, fw::NodeNumber n, std::uint64_t offset, std::uint32_t& value) {
    std::array<std::uint8_t, 4> q{};
    if (bus.Read(n, offset, q).status != fw::Status::Ok) return false;
    value = fw::LoadBe32(q.data());
    return true;
}

// Fails only when the GUID can't be read. Any later read error still returns true, with the fields
// not reached left at 0, so a node with an incomplete ROM gets a device all the same.
bool ReadIdentity(fw::Bus& bus, fw::NodeNumber n, Identity& id) {
    std::uint32_t hi = 0, lo = 0, header = 0, entry = 0;
    if (!ReadRomQuadlet(bus, n, fw::kGuidOffset, hi) ||
        !ReadRomQuadlet(bus, n, fw::kGuidOffset + 4, lo))
        return false;
    id.guid = (std::uint64_t{hi} << 32) | lo;
    // The vendor is the top 24 bits of the GUID: a high quadlet of 0x00123456 gives 0x001234.
    id.vendor = hi >> 8;
    std::uint64_t at = fw::kConfigRomBase + 0x14;
    if (!ReadRomQuadlet(bus, n, at, header)) return true;
    // The upper 16 bits of a directory header hold the number of entries that follow it. In an
    // entry, the top byte is the key and the low 24 bits are the value.
    for (std::uint32_t i = 0; i < (header >> 16); ++i) {
        at += 4;
        if (!ReadRomQuadlet(bus, n, at, entry)) return true;
        if ((entry >> 24) != fw::kUnitDirectoryKey) continue;
        // The value counts quadlets from the entry's own address, not from the start of the
        // directory: an entry at 0x20 with value 3 points to 0x2C.
        std::uint64_t unit = at + 4 * (entry & 0xFFFFFF);
        // This overwrites the count the outer loop runs on. That is harmless only because every
        // path from here returns, so just the first unit directory is used.
        if (!ReadRomQuadlet(bus, n, unit, header)) return true;
        for (std::uint32_t k = 0; k < (header >> 16); ++k) {
            unit += 4;
            if (!ReadRomQuadlet(bus, n, unit, entry)) return true;
            if ((entry >> 24) == fw::kUnitSpecIdKey) id.spec = entry & 0xFFFFFF;
            if ((entry >> 24) == fw::kUnitSwVersionKey) id.version = entry & 0xFFFFFF;
        }
        return true;
    }
    return true;
}

// Gives all 16 hex digits of the GUID in pieces of 24, 24 and 16 bits; the last piece loses its
// two padding zeros. 0x0011223344556677 becomes "001122" + "334455" + "6677".
std::u16string GuidText(std::uint64_t guid) {
    return Hex6(static_cast<std::uint32_t>(guid >> 40)) +
           Hex6(static_cast<std::uint32_t>(guid >> 16) & 0xFFFFFF) +
           Hex6(static_cast<std::uint32_t>(guid) & 0xFFFF).substr(2);
}

}  // namespace

void Bus1394::Enumerate() {
    // Read before the node mask. A reset that comes during the pass then leaves the recorded
    // generation behind the bus's, and the thread runs again.
    const std::uint32_t generation = bus_->Generation();
    const std::uint64_t present = bus_->PresentMask();
    std::vector<PDEVICE_OBJECT> gone;
    std::vector<std::pair<fw::NodeNumber, Identity>> arrived;
    {
        sys::CheckedLock hold(mutex_);
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            const auto node = bus_->NodeAt(it->first);
            // A different GUID at the same number means that a reset renumbered the nodes. The old
            // device goes and the number is free again, so the loop below can identify its new
            // node in the same pass.
            if (!((present >> it->first) & 1) || !node || node->Rom().Guid() != it->second.first) {
                gone.push_back(it->second.second);
                it = nodes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (fw::NodeNumber n = 0; n < fw::kMaxNodes; ++n) {
        if (!((present >> n) & 1) || n == hostNode_) continue;
        {
            sys::CheckedLock hold(mutex_);
            if (nodes_.count(n)) continue;
        }
        Identity id;
        // A node whose GUID can't be read is left out of nodes_, so the next pass tries it again.
        if (ReadIdentity(*bus_, n, id)) arrived.emplace_back(n, id);
    }
    // Departures come before arrivals. A device that moved to another node number keeps its GUID,
    // and its old PDO has to be gone before a new one is plugged under the same GUID text.
    for (PDEVICE_OBJECT pdo : gone) {
        static_cast<PdoExtension*>(pdo->DeviceExtension)->gone = true;
        Unplug(pdo);
    }
    for (const auto& [n, id] : arrived) {
        // The node number sits in the extension before the driver starts.
        PDEVICE_OBJECT pdo = nullptr;
        {
            sys::CheckedLock hold(mutex_);
            // The entry has no PDO until Plug returns; in the meantime PdoOf answers null for this
            // node.
            nodes_[n] = {id.guid, nullptr};
        }
        {
            sys::CheckedLock hold(mutex_);
            if (stop_) {
                nodes_.erase(n);
                continue;
            }
            // While Plug runs, the new extension still has nodePlusOne at 0, and NodeOf answers
            // with this value instead. That lets the driver send requests to its node while it is
            // starting.
            plugging_ = n;
        }
        // Called without mutex_, because requests from the starting driver come back into this
        // class and NodeOf takes the lock.
        pdo = Plug(HardwareIds(id.vendor, id.spec, id.version), GuidText(id.guid),
                   sizeof(PdoExtension));
        if (pdo) static_cast<PdoExtension*>(pdo->DeviceExtension)->nodePlusOne = n + 1u;
        sys::CheckedLock hold(mutex_);
        if (pdo)
            nodes_[n].second = pdo;
        else
            nodes_.erase(n);
    }
    {
        sys::CheckedLock hold(mutex_);
        enumeratedGeneration_ = std::max(enumeratedGeneration_, generation);
        // Needed when the bus was already past its first generation at construction and OnReset
        // has not been called. With 0 here and 3 enumerated, the two would stay unequal and the
        // enumerator would loop without end.
        if (enumerateGeneration_ < generation) enumerateGeneration_ = generation;
    }
    changed_.NotifyAll();
}

PDEVICE_OBJECT Bus1394::PdoOf(fw::NodeNumber node) const {
    sys::CheckedLock hold(mutex_);
    const auto it = nodes_.find(node);
    return it == nodes_.end() ? nullptr : it->second.second;
}

// Reads the extension first and falls back to plugging_ for a PDO that is still being plugged.
fw::NodeNumber Bus1394::NodeOf(PDEVICE_OBJECT pdo) const {
    const auto* ext = static_cast<const PdoExtension*>(pdo->DeviceExtension);
    if (ext->nodePlusOne != 0) return static_cast<fw::NodeNumber>(ext->nodePlusOne - 1);
    sys::CheckedLock hold(mutex_);
    return plugging_;
}

bool Bus1394::Gone(PDEVICE_OBJECT pdo) const {
    return static_cast<const PdoExtension*>(pdo->DeviceExtension)->gone;
}

// --- requests ------------------------------------------------------------------------------

NTSTATUS Bus1394::PdoInternalDeviceControl(PDEVICE_OBJECT pdo, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    auto* irb = static_cast<IRB*>(stack->Parameters.Others.Argument1);
    if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_1394_CLASS || irb == nullptr) {
        irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    if (inlineCompletion_.load()) {
        const NTSTATUS status = Process(pdo, *irb);
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    // Has to come before the queueing, because the queued call may complete the IRP before this
    // method returns. For the same reason, irp must not be touched after the call is queued.
    IoMarkIrpPending(irp);
    QueueDispatchLevelCall([this, pdo, irp, irb] {
        irp->IoStatus.Status = Process(pdo, *irb);
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    });
    return STATUS_PENDING;
}

// The result becomes the IRP's final status, so no handler may return STATUS_PENDING. A handler
// that has to wait does so before it returns.
NTSTATUS Bus1394::Process(PDEVICE_OBJECT pdo, IRB& irb) {
    const fw::NodeNumber node = NodeOf(pdo);
    switch (irb.FunctionNumber) {
        case REQUEST_ASYNC_READ:
            return AsyncTransfer(node, irb, false);
        case REQUEST_ASYNC_WRITE:
            return AsyncTransfer(node, irb, true);
        case REQUEST_ASYNC_LOCK:
            return AsyncLock(node, irb);
        case REQUEST_ISOCH_ALLOCATE_RESOURCES:
            return AllocateResources(pdo, irb);
        case REQUEST_ISOCH_ATTACH_BUFFERS:
            return AttachBuffers(pdo, irb);
        case REQUEST_ISOCH_DETACH_BUFFERS:
            return DetachBuffers(pdo, irb);
        case REQUEST_ISOCH_FREE_RESOURCES:
            return FreeResources(pdo, irb);
        case REQUEST_ISOCH_LISTEN:
            return Listen(pdo, irb);
        case REQUEST_ISOCH_STOP:
            return StopListening(pdo, irb);
        case REQUEST_ALLOCATE_ADDRESS_RANGE:
            return AllocateRange(pdo, node, irb);
        case REQUEST_FREE_ADDRESS_RANGE:
            return FreeRange(pdo, irb);
        case REQUEST_GET_LOCAL_HOST_INFO: {
            auto& r = irb.u.GetLocalHostInformation;
            if (r.Information == nullptr) return STATUS_INVALID_PARAMETER;
            if (r.nLevel == GET_HOST_UNIQUE_ID) {
                // Copies the id in host byte order, so Information must have room for eight bytes.
                std::memcpy(r.Information, &adapterId_,
                            sizeof adapterId_);  // low u32, then high u32
                return STATUS_SUCCESS;
            }
            if (r.nLevel == GET_HOST_CAPABILITIES) {
                const std::uint32_t payload =
                    static_cast<std::uint32_t>(fw::MaxAsyncPayload(bus_->MaxSpeed()));
                const GET_LOCAL_HOST_INFO2 info{0x3, payload, payload};
                std::memcpy(r.Information, &info, sizeof info);
                return STATUS_SUCCESS;
            }
            return STATUS_NOT_IMPLEMENTED;
        }
        case REQUEST_GET_GENERATION_COUNT:
            irb.u.GetGenerationCount.GenerationCount = bus_->Generation();
            return STATUS_SUCCESS;
        case REQUEST_BUS_RESET_NOTIFICATION:
            return ResetNotification(pdo, irb);
        default:
            return STATUS_NOT_IMPLEMENTED;
    }
}

// Splits the transfer into blocks and sends them in order, each to the offset that matches its
// place in memory. It serves reads and writes, which differ only in the byte count field and the
// bus call.
NTSTATUS Bus1394::AsyncTransfer(fw::NodeNumber node, IRB& irb, bool write) {
    auto& r = irb.u.AsyncRead;  // the write record has the same layout
    const ULONG bytes = write ? irb.u.AsyncWrite.nNumberOfBytesToWrite : r.nNumberOfBytesToRead;
    std::uint8_t* memory = MdlMemory(r.Mdl);
    if (memory == nullptr || bytes == 0 || bytes > r.Mdl->ByteCount)
        return STATUS_INVALID_PARAMETER;
    // A bus reset can give a node another number, so a request made for an older generation is
    // refused before anything is sent. settings_ selects which of the two status values the driver
    // gets.
    if (r.ulGeneration != bus_->Generation()) {
        sys::CheckedLock hold(mutex_);
        return settings_.legacyGenerationStatus ? STATUS_INVALID_GENERATION_LEGACY
                                                : STATUS_INVALID_GENERATION;
    }
    const auto speed = bus_->SpeedTo(node);
    if (!speed) return STATUS_NO_SUCH_DEVICE;
    std::size_t block = fw::MaxAsyncPayload(*speed);
    // The driver can make blocks smaller but not larger than the link to this node allows; 0
    // leaves the limit alone. With a block of 2048, 5000 bytes travel as 2048, 2048 and 904.
    if (r.nBlockSize != 0) block = std::min<std::size_t>(block, r.nBlockSize);
    const std::uint64_t offset =
        Offset(r.DestinationAddress.Off_High, r.DestinationAddress.Off_Low);
    for (std::size_t done = 0; done < bytes; done += block) {
        const std::size_t n = std::min<std::size_t>(block, bytes - done);
        const fw::Status s = write ? bus_->Write(node, offset + done, {memory + done, n})
                                   : bus_->Read(node, offset + done, {memory + done, n}).status;
        // Blocks sent before the failing one stay in effect, and the IRB does not say how many
        // there were.
        if (s != fw::Status::Ok) return StatusOf(s);
    }
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::AsyncLock(fw::NodeNumber node, IRB& irb) {
    auto& r = irb.u.AsyncLock;
    const ULONG n = r.nNumberOfDataBytes;
    // Of the lock types only compare-and-swap is carried out, on 4 or 8 bytes, with the compare
    // value as long as the new one. The check also keeps the copies below within their 8-byte
    // arrays.
    if ((n != 4 && n != 8) || r.nNumberOfArgBytes != n ||
        r.fulTransactionType != LOCK_TRANSACTION_COMPARE_SWAP || r.pBuffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (r.ulGeneration != bus_->Generation()) {
        sys::CheckedLock hold(mutex_);
        return settings_.legacyGenerationStatus ? STATUS_INVALID_GENERATION_LEGACY
                                                : STATUS_INVALID_GENERATION;
    }
    // Arguments and data values travel as the bytes the IRB holds; the old
    // value comes back in pBuffer only.
    std::array<std::uint8_t, 8> arg{}, data{}, old{};
    std::memcpy(arg.data(), r.Arguments, n);
    std::memcpy(data.data(), r.DataValues, n);
    const fw::Status s =
        bus_->Lock(node, Offset(r.DestinationAddress.Off_High, r.DestinationAddress.Off_Low),
                   std::span(arg).first(n), std::span(data).first(n), std::span(old).first(n));
    if (s != fw::Status::Ok) return StatusOf(s);
    // Written only on success. The driver learns whether the swap took place by comparing this old
    // value with its Arguments.
    std::memcpy(r.pBuffer, old.data(), n);
    return STATUS_SUCCESS;
}

// --- address ranges --------------------------------------------------------------------------

NTSTATUS Bus1394::AllocateRange(PDEVICE_OBJECT pdo, fw::NodeNumber node, IRB& irb) {
    auto& r = irb.u.AllocateAddressRange;
    if (MdlMemory(r.Mdl) == nullptr || r.nLength == 0 || r.nLength > r.Mdl->ByteCount)
        return STATUS_INVALID_PARAMETER;
    const std::uint64_t offset =
        Offset(r.Required1394Offset.Off_High, r.Required1394Offset.Off_Low);
    sys::CheckedLock hold(mutex_);
    // Touching ranges are allowed, overlapping ones are not. Beside a range at 0x1000 of length
    // 0x100, a new one at 0x1100 is accepted and one at 0x10FF is refused.
    for (const auto& [id, range] : ranges_)
        if (range->pdo == pdo && offset < range->offset + range->length &&
            range->offset < offset + r.nLength)
            return STATUS_INVALID_PARAMETER;  // overlaps a range of the same device
    // Ranges, resources and reset registrations draw from the same counter. An id is therefore
    // unique across all three, and running_ can use it alone as a key.
    const std::uint64_t id = nextId_++;
    ranges_[id] =
        std::make_unique<Range>(Range{pdo, node, offset, r.nLength, r.fulAccessType,
                                      r.fulNotificationOptions, r.Mdl, r.Callback, r.Context});
    r.hAddressRange = HandleOf(id);
    r.AddressesReturned = 1;
    if (r.p1394AddressRange != nullptr)
        *r.p1394AddressRange =
            ADDRESS_RANGE{r.Required1394Offset.Off_High, static_cast<USHORT>(r.nLength),
                          r.Required1394Offset.Off_Low};
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::FreeRange(PDEVICE_OBJECT pdo, IRB& irb) {
    auto& r = irb.u.FreeAddressRange;
    if (r.nAddressesToFree != 1 || r.pAddressRange == nullptr) return STATUS_INVALID_PARAMETER;
    const std::uint64_t id = IdOf(*r.pAddressRange);
    sys::CheckedLock hold(mutex_);
    const auto it = ranges_.find(id);
    if (it == ranges_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
    // Removed before the wait: a notification still in the queue then finds the id missing and
    // returns, so only a callback that has already begun can hold this up.
    ranges_.erase(it);
    WaitCallbacksDone(hold, id);
    return STATUS_SUCCESS;
}

Bus1394::Running* Bus1394::RunningOf(std::uint64_t id) {
    for (Running& r : running_)
        if (r.id == id) return &r;
    return nullptr;
}

// Call with mutex_ held, in the same locked section that checked that the id still exists. item is
// the descriptor being completed, or null for range and reset callbacks.
void Bus1394::BeginCallback(std::uint64_t id, const void* item) {
    if (Running* r = RunningOf(id)) {
        ++r->count;
        r->item = item;
    } else {
        running_.push_back({id, 1, item});
    }
}

void Bus1394::EndCallback(std::uint64_t id) {
    Running* r = RunningOf(id);
    // The last entry fills the gap, so the order of running_ changes and a Running pointer must
    // not be kept across this call.
    if (r != nullptr && --r->count == 0) {
        *r = running_.back();
        running_.pop_back();
    }
    NotifyChanged();
}

void Bus1394::WaitCallbacksDone(sys::CheckedLock& hold, std::uint64_t id,
                                const ISOCH_DESCRIPTOR* items, std::size_t count) {
    // On the DPC thread no callback can be running (they run there too).
    if (KeGetCurrentIrql() >= DISPATCH_LEVEL) return;
    WaitChanged(hold, [&] {
        mutex_.AssertHeld();
        const Running* r = RunningOf(id);
        if (r == nullptr) return true;
        // Without items, any running callback of the id is waited for. With them, only a callback
        // for a descriptor inside the given array counts, so a detach isn't held up by other
        // descriptors.
        if (items == nullptr) return false;
        const auto* item = static_cast<const ISOCH_DESCRIPTOR*>(r->item);
        return item < items || item >= items + count;
    });
}

// Skips the notification when nobody waits, which is cheap for callers such as OnPacket that come
// here for each packet. Call with mutex_ held.
void Bus1394::NotifyChanged() {
    if (waiters_ > 0) changed_.NotifyAll();
}

namespace {

// An aligned quadlet of a range is read, written or locked in one atomic
// access, as the host controller does it: the range's owner may read and
// clear such a status word at any time without the bus's lock.
bool QuadletAccess(std::uint8_t* at, std::span<std::uint8_t> read,
                   std::span<const std::uint8_t> write, std::span<const std::uint8_t> arg,
                   std::span<std::uint8_t> old, ULONG kind) {
    // Returning false means that nothing was touched and the caller has to do the access itself.
    // That happens for addresses that are not 4-byte aligned and for sizes other than 4.
    if (reinterpret_cast<std::uintptr_t>(at) % 4 != 0) return false;
    auto* word = reinterpret_cast<std::uint32_t*>(at);
    std::uint32_t value = 0;
    if (kind == ACCESS_FLAGS_TYPE_READ) {
        if (read.size() != 4) return false;
        value = __atomic_load_n(word, __ATOMIC_SEQ_CST);
        std::memcpy(read.data(), &value, 4);
    } else if (kind == ACCESS_FLAGS_TYPE_WRITE) {
        if (write.size() != 4) return false;
        std::memcpy(&value, write.data(), 4);
        __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
    } else {
        if (write.size() != 4 || arg.size() != 4 || old.size() != 4) return false;
        std::uint32_t expected = 0;
        std::memcpy(&expected, arg.data(), 4);
        std::memcpy(&value, write.data(), 4);
        // When the compare fails, the builtin stores the current word in expected; when it
        // succeeds, expected already equals the old word. Either way it holds the value to return:
        // with arg 5 and new value 9, a word of 5 becomes 9 and returns 5, while a word of 7 stays
        // and returns 7.
        __atomic_compare_exchange_n(word, &expected, value, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST);
        std::memcpy(old.data(), &expected, 4);
    }
    return true;
}

}  // namespace

// Finds the range that allows the access, does the access under mutex_ and queues the owner's
// notification. A lock whose compare fails still returns Ok, and the requester sees the result in
// old.
fw::Status Bus1394::HostAccess(fw::NodeNumber requester, std::uint64_t offset,
                               std::span<std::uint8_t> read, std::span<const std::uint8_t> write,
                               std::span<const std::uint8_t> arg, std::span<std::uint8_t> old,
                               ULONG kind) {
    const std::size_t length = kind == ACCESS_FLAGS_TYPE_READ ? read.size() : write.size();
    NOTIFICATION_INFO info;
    PADDRESS_RANGE_NOTIFICATION callback = nullptr;
    std::uint64_t rangeId = 0;
    {
        sys::CheckedLock hold(mutex_);
        Range* range = nullptr;
        for (auto& [id, r] : ranges_) {
            // The whole access must lie in one range that belongs to the requesting node and
            // permits this kind. In a range at 0x1000 of length 0x100, four bytes at 0x10FE would
            // end at 0x1102, so they get AddressError.
            if (r->node == requester && offset >= r->offset &&
                offset + length <= r->offset + r->length && (r->access & kind)) {
                range = r.get();
                rangeId = id;
                break;
            }
        }
        if (range == nullptr) return fw::Status::AddressError;
        std::uint8_t* at = MdlMemory(range->mdl) + (offset - range->offset);
        if (QuadletAccess(at, read, write, arg, old, kind)) {
            // done as one atomic access
        } else if (kind == ACCESS_FLAGS_TYPE_READ) {
            std::memcpy(read.data(), at, read.size());
        } else if (kind == ACCESS_FLAGS_TYPE_WRITE) {
            std::memcpy(at, write.data(), write.size());
        } else {
            // The old bytes are saved before the compare, since a successful swap overwrites them.
            std::memcpy(old.data(), at, old.size());
            if (std::memcmp(at, arg.data(), arg.size()) == 0)
                std::memcpy(at, write.data(), write.size());
        }
        const ULONG after = kind == ACCESS_FLAGS_TYPE_READ    ? NOTIFY_FLAGS_AFTER_READ
                            : kind == ACCESS_FLAGS_TYPE_WRITE ? NOTIFY_FLAGS_AFTER_WRITE
                                                              : NOTIFY_FLAGS_AFTER_LOCK;
        if ((range->notify & after) && range->callback) {
            callback = range->callback;
            // Everything the callback needs is copied here, because range may be freed as soon as
            // the lock is released.
            info = NOTIFICATION_INFO{range->mdl, static_cast<ULONG>(offset - range->offset),
                                     static_cast<ULONG>(length), after, range->context};
        }
    }
    if (callback) {
        // Queued so that the requesting node gets its answer without waiting for the owner's
        // callback. The lambda is mutable because the callback takes a non-const pointer to its
        // copy of info.
        QueueDispatchLevelCall([this, callback, info, rangeId]() mutable {
            {
                sys::CheckedLock hold(mutex_);
                if (!ranges_.count(rangeId)) return;  // freed meanwhile
                BeginCallback(rangeId, nullptr);
            }
            callback(&info);
            sys::CheckedLock hold(mutex_);
            EndCallback(rangeId);
        });
    }
    return fw::Status::Ok;
}

// --- bus-reset notification ------------------------------------------------------------------

NTSTATUS Bus1394::ResetNotification(PDEVICE_OBJECT pdo, IRB& irb) {
    auto& r = irb.u.BusResetNotification;
    sys::CheckedLock hold(mutex_);
    if (r.fulFlags == REGISTER_NOTIFICATION_ROUTINE) {
        if (r.ResetRoutine == nullptr) return STATUS_INVALID_PARAMETER;
        resets_.push_back(ResetRegistration{nextId_++, pdo, r.ResetRoutine, r.ResetContext});
        return STATUS_SUCCESS;
    }
    if (r.fulFlags != DEREGISTER_NOTIFICATION_ROUTINE) return STATUS_INVALID_PARAMETER;
    // Deregistering removes every routine of the device, whatever routine the IRB names. The ids
    // are collected first, because they are needed for the waits after the entries are gone.
    std::vector<std::uint64_t> removed;
    for (const ResetRegistration& x : resets_)
        if (x.pdo == pdo) removed.push_back(x.id);
    if (removed.empty()) return STATUS_INVALID_PARAMETER;
    std::erase_if(resets_, [&](const ResetRegistration& x) { return x.pdo == pdo; });
    for (std::uint64_t id : removed) WaitCallbacksDone(hold, id);
    return STATUS_SUCCESS;
}

// --- isochronous listening ---------------------------------------------------------------------

NTSTATUS Bus1394::AllocateResources(PDEVICE_OBJECT pdo, IRB& irb) {
    auto& r = irb.u.IsochAllocateResources;
    const ULONG direction = r.fulFlags & (RESOURCE_USED_IN_LISTENING | RESOURCE_USED_IN_TALKING);
    // Exactly one direction must be set: both flags or neither make the request invalid, whereas
    // talking alone is recognised but not implemented.
    if (direction != RESOURCE_USED_IN_LISTENING && direction != RESOURCE_USED_IN_TALKING)
        return STATUS_INVALID_PARAMETER;
    if (direction == RESOURCE_USED_IN_TALKING) return STATUS_NOT_IMPLEMENTED;
    if (r.nChannel >= fw::kChannelCount || r.nMaxBytesPerFrame == 0 || r.nNumberOfBuffers == 0)
        return STATUS_INVALID_PARAMETER;
    auto resource = std::make_unique<Resource>();
    resource->pdo = pdo;
    resource->channel = static_cast<std::uint8_t>(r.nChannel);
    resource->maxBytes = r.nMaxBytesPerFrame;
    resource->buffers = r.nNumberOfBuffers;
    // Room for the descriptors a stream keeps attached, so filling and
    // re-attaching them allocates nothing.
    const std::size_t room = std::min<std::size_t>(r.nNumberOfBuffers, 4096);
    resource->attached.reserve(room);
    resource->completed.reserve(room);
    resource->maxBufferSize = r.nMaxBufferSize;
    // A quadlet is four bytes, so stripping 2 quadlets removes 8 bytes per packet.
    resource->strip =
        (r.fulFlags & RESOURCE_STRIP_ADDITIONAL_QUADLETS) ? 4 * r.nQuadletsToStrip : 0;
    sys::CheckedLock hold(mutex_);
    const std::uint64_t id = nextId_++;
    resources_[id] = std::move(resource);
    r.hResource = HandleOf(id);
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::AttachBuffers(PDEVICE_OBJECT pdo, IRB& irb) {
    auto& r = irb.u.IsochAttachBuffers;
    if (r.pIsochDescriptor == nullptr || r.nNumberOfDescriptors == 0)
        return STATUS_INVALID_PARAMETER;
    {
        sys::CheckedLock hold(mutex_);
        const auto it = resources_.find(IdOf(r.hResource));
        if (it == resources_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
        Resource& res = *it->second;
        // Filled descriptors have already left the ring and no longer count. With 8 buffers and 6
        // attached, 2 more fit and 3 are refused.
        if (res.attached.size() + r.nNumberOfDescriptors > res.buffers)
            return STATUS_INSUFFICIENT_RESOURCES;
        // The whole array is checked before anything is attached, so a bad descriptor leaves the
        // resource as it was.
        for (ULONG i = 0; i < r.nNumberOfDescriptors; ++i) {
            const ISOCH_DESCRIPTOR& d = r.pIsochDescriptor[i];
            if (d.ulLength == 0 || (res.maxBufferSize != 0 && d.ulLength > res.maxBufferSize) ||
                MdlMemory(d.Mdl) == nullptr || d.ulLength > d.Mdl->ByteCount)
                return STATUS_INVALID_PARAMETER;
        }
        for (ULONG i = 0; i < r.nNumberOfDescriptors; ++i) {
            MarkAttached(r.pIsochDescriptor[i], it->first);
            // The ring keeps the address of the driver's own descriptor, not a copy. The array
            // must therefore stay in place until its descriptors are completed or detached.
            res.attached.push_back({&r.pIsochDescriptor[i], 0});
        }
        NotifyChanged();
    }
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::DetachBuffers(PDEVICE_OBJECT pdo, IRB& irb) {
    auto& r = irb.u.IsochDetachBuffers;
    if (r.pIsochDescriptor == nullptr) return STATUS_INVALID_PARAMETER;
    sys::CheckedLock hold(mutex_);
    const std::uint64_t id = IdOf(r.hResource);
    const auto it = resources_.find(id);
    if (it == resources_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
    auto& attached = it->second->attached;
    for (ULONG i = 0; i < r.nNumberOfDescriptors; ++i) {
        ISOCH_DESCRIPTOR& d = r.pIsochDescriptor[i];
        // Passes over descriptors that are already full or belong to another resource; they don't
        // make the detach fail.
        if (!AttachedTo(d, id)) continue;
        // Every slot of it (a descriptor may have been attached twice).
        while (attached.erase_first([&](const Resource::Slot& s) { return s.descriptor == &d; })) {
        }
        MarkAttached(d, 0);
    }
    // A filled descriptor whose callback has not run yet is not called any more.
    const auto detached = [&](const ISOCH_DESCRIPTOR* d) {
        return d >= r.pIsochDescriptor && d < r.pIsochDescriptor + r.nNumberOfDescriptors;
    };
    std::erase_if(it->second->completed, detached);
    // OnPacket copies with mutex_ released, and the driver may reuse its buffers after a detach.
    // This waits until no copy into one of these descriptors is under way.
    WaitChanged(hold, [&] {
        mutex_.AssertHeld();
        return std::none_of(copying_.begin(), copying_.end(),
                            [&](const ISOCH_DESCRIPTOR* d) { return detached(d); });
    });
    // RunCompletions walks completing_ by index with the lock released between steps. Entries are
    // set to null instead of erased, so that its index stays right.
    if (completingId_ == id)
        for (PISOCH_DESCRIPTOR& d : completing_)
            if (d != nullptr && detached(d)) d = nullptr;
    WaitCallbacksDone(hold, id, r.pIsochDescriptor, r.nNumberOfDescriptors);
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::Listen(PDEVICE_OBJECT pdo, IRB& irb) {
    const std::uint64_t id = IdOf(irb.u.IsochListen.hResource);
    std::uint8_t channel;
    {
        sys::CheckedLock hold(mutex_);
        const auto it = resources_.find(id);
        if (it == resources_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
        // Listening twice is not an error; the subscription in place goes on.
        if (it->second->listening.Active()) return STATUS_SUCCESS;
        channel = it->second->channel;
    }
    // Subscribed outside the lock: packets may arrive at once.
    fw::Subscription subscription =
        bus_->Listen(channel, [this, id](const fw::IsoPacket& packet) { OnPacket(id, packet); });
    // The lock was released while subscribing, so the resource may have been freed and has to be
    // looked up again. In that case the subscription, declared before hold, is destroyed after the
    // lock is released.
    sys::CheckedLock hold(mutex_);
    const auto it = resources_.find(id);
    if (it == resources_.end()) return STATUS_INVALID_PARAMETER;
    it->second->listening = std::move(subscription);
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::StopListening(PDEVICE_OBJECT pdo, IRB& irb) {
    fw::Subscription ending;
    {
        sys::CheckedLock hold(mutex_);
        const auto it = resources_.find(IdOf(irb.u.IsochStop.hResource));
        if (it == resources_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
        // Moved out so that it can be ended without mutex_. Ending it waits for packets in
        // progress, and OnPacket needs the lock to finish, so doing it here would deadlock.
        ending = std::move(it->second->listening);
    }
    ending.Reset();  // returns once no packet of the channel is being placed
    return STATUS_SUCCESS;
}

NTSTATUS Bus1394::FreeResources(PDEVICE_OBJECT pdo, IRB& irb) {
    fw::Subscription ending;
    {
        sys::CheckedLock hold(mutex_);
        const auto it = resources_.find(IdOf(irb.u.IsochFreeResources.hResource));
        if (it == resources_.end() || it->second->pdo != pdo) return STATUS_INVALID_PARAMETER;
        // The driver has to detach its descriptors before it frees the resource. Filled ones whose
        // callbacks are still queued don't count here.
        if (!it->second->attached.empty()) return STATUS_INVALID_DEVICE_STATE;
        ending = std::move(it->second->listening);
        // Once the id is gone, OnPacket ignores further packets for it and RunCompletions stops
        // before the next callback.
        resources_.erase(it);
    }
    ending.Reset();
    return STATUS_SUCCESS;
}

// Places one packet in the front descriptor and completes that descriptor when it is full. A
// packet is not carried over into the next descriptor.
void Bus1394::OnPacket(std::uint64_t id, const fw::IsoPacket& packet) {
    sys::CheckedLock hold(mutex_);
    const auto it = resources_.find(id);
    if (it == resources_.end()) return;
    Resource& res = *it->second;
    // Limited to the payload's size, so a packet shorter than the strip count yields empty data
    // instead of running past its end.
    const std::size_t strip = std::min<std::size_t>(res.strip, packet.payload.size());
    const auto data = packet.payload.subspan(strip);
    if (data.size() > res.maxBytes || res.attached.empty()) {
        ++res.dropped;
        return;
    }
    Resource::Slot& head = res.attached.front();
    PISOCH_DESCRIPTOR descriptor = head.descriptor;
    const std::size_t room = descriptor->ulLength - head.filled;
    // With a 4096-byte descriptor and 1000-byte packets, four packets fill 4000 bytes. The fifth
    // places 96, loses 904 and completes the descriptor.
    const std::size_t n = std::min(room, data.size());  // bytes past the end are dropped
    std::uint8_t* to = MdlMemory(descriptor->Mdl) + head.filled;
    // The slot is brought up to date before the lock is released, so that another packet or a
    // detach sees the right state. head must not be used after that, since the slot may be gone.
    head.filled += static_cast<ULONG>(n);
    const bool full = head.filled == descriptor->ulLength;
    if (full) {
        MarkAttached(*descriptor, 0);
        res.attached.pop_front();
    }
    // The copy runs unlocked, so that attaches and detaches of other
    // descriptors go on meanwhile; a detach of this one waits for it.
    copying_.push_back(descriptor);
    hold.Unlock();
    std::memcpy(to, data.data(), n);
    hold.Lock();
    std::erase(copying_, descriptor);
    NotifyChanged();
    if (!full) return;
    PISOCH_DESCRIPTOR completed = descriptor;
    // Splits the running cycle number at 8000 cycles per second, with seconds wrapping at 128.
    // Cycle 1032001 is second 129, stored as 1, and cycle count 1.
    completed->CycleTime.CL_CycleCount = packet.cycle % 8000;
    completed->CycleTime.CL_SecondCount = (packet.cycle / 8000) % 128;
    completed->status = STATUS_SUCCESS;
    // Freed meanwhile: nobody waits for the callback any more.
    if (resources_.count(id) == 0 || completed->Callback == nullptr) return;
    if (settings_.inlineCallbacks) {
        BeginCallback(id, completed);
        hold.Unlock();
        // A thread the callback readies runs once the callback has ended
        // here too, not into a detach that waits for it.
        DeferredWakes deferred;
        KIRQL irql;
        // The callback is written to run at DISPATCH_LEVEL, as it would on the DPC thread, so this
        // thread is raised to that level around it.
        KeRaiseIrql(DISPATCH_LEVEL, &irql);
        completed->Callback(completed->Context1, completed->Context2);
        hold.Lock();
        EndCallback(id);
        hold.Unlock();
        KeLowerIrql(irql);
        return;
    }
    // The callbacks run in fill order on the DPC thread; one queued call runs
    // every descriptor filled until it gets there.
    res.completed.push_back(completed);
    // If three descriptors fill before the queued call runs, the first queues it and the other two
    // are just added to the list.
    if (res.completing) return;
    res.completing = true;
    QueueDispatchLevelCall([this, id] { RunCompletions(id); });
}

// Runs the callbacks of the filled descriptors one at a time, with mutex_ released during each.
// The lock is taken again between them so that a detach or a free can still cancel the rest.
void Bus1394::RunCompletions(std::uint64_t id) {
    {
        sys::CheckedLock hold(mutex_);
        const auto it = resources_.find(id);
        if (it == resources_.end()) return;
        // Cleared before the callbacks run, so that a descriptor filled during them queues a
        // further call.
        it->second->completing = false;
        // completing_ is shared by all resources and is emptied at the end of each run, so the
        // swap hands the resource an empty list. This relies on queued calls not overlapping.
        completing_.swap(it->second->completed);  // both keep their room
        it->second->completed.clear();
        completingId_ = id;
    }
    for (std::size_t i = 0;; ++i) {
        PISOCH_DESCRIPTOR d;
        {
            sys::CheckedLock hold(mutex_);
            if (i == completing_.size() || resources_.count(id) == 0) {
                completing_.clear();
                completingId_ = 0;
                return;
            }
            d = completing_[i];
            if (d == nullptr) continue;  // detached meanwhile
            BeginCallback(id, d);
        }
        d->Callback(d->Context1, d->Context2);
        sys::CheckedLock hold(mutex_);
        EndCallback(id);
    }
}

// --- observers and teardown ------------------------------------------------------------------

std::size_t Bus1394::AttachedDescriptors(HANDLE_1394 resource) const {
    sys::CheckedLock hold(mutex_);
    const auto it = resources_.find(IdOf(resource));
    return it == resources_.end() ? 0 : it->second->attached.size();
}

std::uint64_t Bus1394::DroppedPackets(HANDLE_1394 resource) const {
    sys::CheckedLock hold(mutex_);
    const auto it = resources_.find(IdOf(resource));
    return it == resources_.end() ? 0 : it->second->dropped;
}

// A handle that isn't known counts as not ready, so the wait goes on in that case instead of
// ending.
void Bus1394::WaitAttached(HANDLE_1394 resource, std::size_t count) const {
    sys::CheckedLock hold(mutex_);
    WaitChanged(hold, [&] {
        mutex_.AssertHeld();
        const auto it = resources_.find(IdOf(resource));
        return it != resources_.end() && it->second->attached.size() >= count;
    });
}

std::size_t Bus1394::AddressRanges() const {
    sys::CheckedLock hold(mutex_);
    return ranges_.size();
}

std::size_t Bus1394::IsochResources() const {
    sys::CheckedLock hold(mutex_);
    return resources_.size();
}

// Clears what the device's driver left behind and reports each leftover as a leak. A driver that
// has freed its ranges, resources and routines causes no report.
void Bus1394::OnPdoRemoved(PDEVICE_OBJECT pdo) {
    std::vector<std::string> left;
    std::vector<fw::Subscription> ending;
    {
        sys::CheckedLock hold(mutex_);
        for (auto it = ranges_.begin(); it != ranges_.end();) {
            if (it->second->pdo != pdo) {
                ++it;
                continue;
            }
            left.push_back("an address range at 0x" + std::to_string(it->second->offset));
            it = ranges_.erase(it);
        }
        for (auto it = resources_.begin(); it != resources_.end();) {
            if (it->second->pdo != pdo) {
                ++it;
                continue;
            }
            left.push_back("an isochronous resource of channel " +
                           std::to_string(it->second->channel) + " with " +
                           std::to_string(it->second->attached.size()) + " descriptors attached");
            // Collected and ended after the lock is released, for the same reason as in
            // StopListening.
            ending.push_back(std::move(it->second->listening));
            it = resources_.erase(it);
        }
        for (const ResetRegistration& r : resets_)
            if (r.pdo == pdo) left.push_back("a bus-reset notification routine");
        std::erase_if(resets_, [&](const ResetRegistration& r) { return r.pdo == pdo; });
        // Drops the node's entry if it still points to this PDO, so that PdoOf can't return a
        // removed device.
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            if (it->second.second == pdo)
                it = nodes_.erase(it);
            else
                ++it;
        }
    }
    ending.clear();
    // Reported only when the tables are clean and mutex_ is free.
    for (const std::string& what : left)
        Bugcheck(Check::DeviceLeak, "1394 bus: the removed device left " + what,
                 std::string("bus1394"));
}

}  // namespace orva::bus1394

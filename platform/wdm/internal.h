// Bookkeeping shared by the files of platform/wdm; not for drivers.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/device.h"
#include "platform/wdm/irp.h"
#include "platform/wdm/object.h"
#include "platform/wdm/where.h"

namespace orva::wdm {

struct DriverNode;
class FileNode;
class BusDriver;
struct IrpBlock;

// ObReferenceObjectByHandle's lookup, giving the object itself (no search
// of the object by its body); null with *status set on failure.
Object* ReferenceObjectByHandle(HANDLE handle, ACCESS_MASK access, POBJECT_TYPE type,
                                KPROCESSOR_MODE mode, NTSTATUS* status);

// The name of a driver for reports ("" for none).
std::string DriverNameOf(const DRIVER_OBJECT* driver);

// The dispatch routine of every major function a driver leaves unset.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT device, PIRP irp);

// Where an IRP is in its life.
enum class IrpPhase { Idle, Sent, Completing, Completed, Freed };

// The stand-in's record of one IRP. Its memory is reused for later IRPs
// (Prepare), so that a steady stream of requests allocates nothing.
class IrpState {
public:
    explicit IrpState(int stackSize) { Prepare(stackSize); }
    IrpState(const IrpState&) = delete;
    IrpState& operator=(const IrpState&) = delete;

    // Makes the record that of a new IRP of stackSize locations; nobody else
    // holds it then.
    void Prepare(int stackSize) NO_THREAD_SAFETY_ANALYSIS;

    // What the pending-mark check knows of one location (kept together, so
    // a request's walk reads one block of them).
    struct LocationMarks {
        std::uint8_t marked = 0;           // IoMarkIrpPending
        std::uint8_t returnedPending = 0;  // dispatch returned STATUS_PENDING
        std::uint8_t walkedPast = 0;       // completion passed the location
    };

    // Location i is stack[i]; stack[0] is a spare below the last location, so
    // that a driver filling a next location that does not exist writes no
    // foreign memory before IoCallDriver reports the send.
    std::span<IO_STACK_LOCATION> stack;
    std::atomic<int> holds{1};             // the owner's, plus one per IoCallDriver frame
    bool ioManager = false;                // finished and freed by the I/O manager
    // Where it was allocated; turned into text only for a report, so that
    // allocating an IRP formats nothing.
    Where place{};
    // The I/O manager's end of the request (devio requests, built requests).
    std::function<void(PIRP)> finish;
    // For requests built with IoBuildDeviceIoControlRequest.
    void* builtOutput = nullptr;
    ULONG builtOutputLength = 0;
    bool builtCopyBack = false;
    IrpBlock* block = nullptr;  // the memory of the IRP and this record
    std::size_t liveIndex = 0;  // its place in the list of live IRPs

    sys::CheckedMutex mutex;
    IrpPhase phase GUARDED_BY(mutex) = IrpPhase::Idle;
    std::uint64_t walk GUARDED_BY(mutex) = 0;  // counts IoCompleteRequest calls
    bool freeRequested GUARDED_BY(mutex) = false;
    std::span<LocationMarks> locations GUARDED_BY(mutex);  // per location
    // Drivers a power request reached, and their PoStartNextPowerIrp calls.
    std::map<const DRIVER_OBJECT*, int> powerStarts GUARDED_BY(mutex);
    std::vector<Where> pendingPlaces GUARDED_BY(mutex);

private:
    // The locations of the usual stack depths lie inside the record; deeper
    // stacks get their own arrays.
    static constexpr std::size_t kInlineLocations = 10;
    std::array<IO_STACK_LOCATION, kInlineLocations> inlineStack_{};
    std::array<LocationMarks, kInlineLocations> inlineMarks_{};
    std::vector<IO_STACK_LOCATION> deepStack_;
    std::vector<LocationMarks> deepMarks_;
};

// Drops one hold of irp; the last one retires it.
void ReleaseIrpHold(PIRP irp);
// Live IRPs as "allocated at PLACE" texts (teardown report).
std::vector<std::string> LiveIrps();
// An IRP the I/O manager owns: finish runs at the end of its completion,
// then the IRP is freed.
PIRP AllocateIoManagerIrp(CCHAR stackSize, std::function<void(PIRP)> finish);
// Sends an I/O manager IRP to the top of device's stack, as the system (no
// driver calling), and waits for its completion; fill sets the next stack
// location. The IRP starts as STATUS_NOT_SUPPORTED; its final status is
// returned.
NTSTATUS SendSystemIrpAndWait(PDEVICE_OBJECT device,
                              const std::function<void(PIO_STACK_LOCATION)>& fill);

// A device object with its extension and its place in a stack.
class DeviceNode final : public Object {
public:
    DeviceNode(PDRIVER_OBJECT driver, ULONG extensionSize);
    ~DeviceNode() override;

    DEVICE_OBJECT device;
    PDEVICE_OBJECT lower =
        nullptr;  // the device this one is attached to (guarded by the tree lock)
    std::atomic<bool> deleted{false};
    // Physical device objects: facts the bus gave and the Plug and Play state.
    bool physical = false;
    BusDriver* bus = nullptr;  // the bus driver that plugged this physical device
    std::vector<std::u16string> hardwareIds;
    std::u16string instanceId;
    std::atomic<int> openFiles{0};
    std::atomic<bool> removeWhenClosed{false};
    std::atomic<bool> exclusiveFile{false};  // an exclusive open is on the stack
    std::atomic<int> devicePower{PowerDeviceD0};
    std::atomic<int> systemPower{PowerSystemWorking};

private:
    void* extension_ = nullptr;
};

DeviceNode* NodeOf(PDEVICE_OBJECT device);
// The lock over every stack's links and every driver's device list.
sys::CheckedMutex& TreeMutex();
// The top of device's stack (no reference taken).
PDEVICE_OBJECT TopOfStack(PDEVICE_OBJECT device);
// The bottom (physical) device of device's stack.
PDEVICE_OBJECT BottomOfStack(PDEVICE_OBJECT device);

}  // namespace orva::wdm

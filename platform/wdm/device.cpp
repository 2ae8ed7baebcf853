/*
 * Creates device objects, links them into their driver's list and stacks them on one another. Each
 * DEVICE_OBJECT lives inside a DeviceNode, which adds the reference count, the extension memory
 * and the link to the device below. TreeMutex guards the driver lists and both directions of the
 * stack links, AttachedDevice upwards and lower downwards, which change together. A node is held
 * by its creation reference until IoDeleteDevice, and by one more while a device is attached on
 * top of it.
 */
#include "platform/wdm/device.h"

#include <cstring>
#include <new>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/internal.h"

namespace orva::wdm {

namespace {
// The extension has to be freed with the same alignment it was allocated with.
constexpr std::align_val_t kExtensionAlignment{16};
}

sys::CheckedMutex& TreeMutex() {
    static sys::CheckedMutex mutex;
    return mutex;
}

DeviceNode::DeviceNode(PDRIVER_OBJECT driver, ULONG extensionSize)
    : Object(*IoDeviceObjectType, &device) {
    device.DriverObject = driver;
    device.Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extensionSize);
    if (extensionSize > 0) {
        extension_ = ::operator new(extensionSize, kExtensionAlignment);
        std::memset(extension_, 0, extensionSize);
        device.DeviceExtension = extension_;
    }
}

DeviceNode::~DeviceNode() {
    if (extension_ != nullptr) ::operator delete(extension_, kExtensionAlignment);
}

// Works only for a device that is the body of a DeviceNode, as those from IoCreateDevice are; null
// gives null.
DeviceNode* NodeOf(PDEVICE_OBJECT device) {
    return device == nullptr ? nullptr : static_cast<DeviceNode*>(Object::FromBody(device));
}

// Takes no reference, so the caller needs another reason for the result to stay alive.
PDEVICE_OBJECT TopOfStack(PDEVICE_OBJECT device) {
    sys::CheckedLock hold(TreeMutex());
    while (device->AttachedDevice != nullptr) device = device->AttachedDevice;
    return device;
}

PDEVICE_OBJECT BottomOfStack(PDEVICE_OBJECT device) {
    sys::CheckedLock hold(TreeMutex());
    for (DeviceNode* node = NodeOf(device); node != nullptr && node->lower != nullptr;
         node = NodeOf(node->lower)) {
        device = node->lower;
    }
    return device;
}

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING /*name*/,
                        DEVICE_TYPE type, ULONG characteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* device, Where /*where*/) {
    *device = nullptr;
    auto* node = new (std::nothrow) DeviceNode(driver, extensionSize);
    if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    PDEVICE_OBJECT d = &node->device;
    d->DeviceType = type;
    d->Characteristics = characteristics;
    d->Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0);
    d->StackSize = 1;
    {
        sys::CheckedLock hold(TreeMutex());
        // New devices go in at the head, so the driver's list runs from newest to oldest.
        d->NextDevice = driver->DeviceObject;
        driver->DeviceObject = d;
    }
    *device = d;
    return STATUS_SUCCESS;
}

void IoDeleteDevice(PDEVICE_OBJECT device) {
    DeviceNode* node = NodeOf(device);
    // The exchange lets just one call through, so a repeated delete cannot drop the creation
    // reference twice.
    if (node == nullptr || node->deleted.exchange(true)) return;
    {
        sys::CheckedLock hold(TreeMutex());
        // Walks the links rather than the devices, so removing the first device of the list needs
        // no special case.
        PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject;
        while (*link != nullptr && *link != device) link = &(*link)->NextDevice;
        if (*link == device) *link = device->NextDevice;
        device->NextDevice = nullptr;
    }
    node->Dereference();  // the creation reference
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
    sys::CheckedLock hold(TreeMutex());
    // Finding the top and linking to it happen under one hold of the lock; otherwise two drivers
    // attaching at once could pick the same top.
    PDEVICE_OBJECT top = target;
    while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
    DeviceNode* topNode = NodeOf(top);
    if (topNode == nullptr || topNode->deleted.load()) return nullptr;
    top->AttachedDevice = source;
    // One stack location more than the device below: on a bottom device with 1, the first attached
    // device gets 2 and the next one 3.
    source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
    NodeOf(source)->lower = top;
    // A device stays while something is attached to it, even once deleted.
    topNode->Reference();
    return top;
}

void IoDetachDevice(PDEVICE_OBJECT lower) {
    {
        sys::CheckedLock hold(TreeMutex());
        PDEVICE_OBJECT upper = lower->AttachedDevice;
        // With nothing attached there is no attach reference to give back, so a second detach does
        // nothing.
        if (upper == nullptr) return;
        lower->AttachedDevice = nullptr;
        if (DeviceNode* node = NodeOf(upper)) node->lower = nullptr;
    }
    NodeOf(lower)->Dereference();
}

// The reference is taken before the lock is released, so the top cannot be detached and freed in
// between. The caller has to drop it.
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device) {
    sys::CheckedLock hold(TreeMutex());
    while (device->AttachedDevice != nullptr) device = device->AttachedDevice;
    NodeOf(device)->Reference();
    return device;
}

PDEVICE_OBJECT IoGetLowerDeviceObject(PDEVICE_OBJECT device) {
    sys::CheckedLock hold(TreeMutex());
    DeviceNode* node = NodeOf(device);
    if (node == nullptr || node->lower == nullptr) return nullptr;
    NodeOf(node->lower)->Reference();
    return node->lower;
}

}  // namespace orva::wdm

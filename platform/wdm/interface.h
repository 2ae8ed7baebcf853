// Device interfaces: one symbolic link per device and interface class. An
// enabled interface is listed under its class (platform/devio enumerates it)
// and opens go to the top of its device's stack; disabling stops new opens,
// while handles already open keep reaching the driver until the device is
// removed.
#pragma once

#include <string>
#include <vector>
#include "platform/wdm/where.h"

#include "platform/wdm/device.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

// Registers the interface class for the PDO; symbolicLinkName receives the
// link (pool the caller frees with RtlFreeUnicodeString). Passive level.
NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDevice, const GUID* interfaceClass,
                                   PUNICODE_STRING referenceString,
                                   PUNICODE_STRING symbolicLinkName, Where where = Where::Here());
NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable,
                                   Where where = Where::Here());
void RtlFreeUnicodeString(PUNICODE_STRING string);

// The paths of the enabled interfaces of a class, in registration order.
std::vector<std::string> EnabledInterfaces(const GUID& interfaceClass);
// The top of the stack behind an enabled interface path, with a reference
// taken; null when there is none.
PDEVICE_OBJECT ReferenceInterfaceTarget(const std::string& path);
// Forgets the interfaces of a PDO (its removal).
void DropInterfaces(PDEVICE_OBJECT pdo);

}  // namespace orva::wdm

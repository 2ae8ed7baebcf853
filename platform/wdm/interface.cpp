/*
 * Keeps the device interface entries in the current System's list, under its lock, from
 * registration until their physical device is dropped. Registration builds a link from the
 * device's instance id and the class GUID and adds a disabled entry; enabling finds that entry
 * again by its link. Enumeration hands out narrow copies of the enabled links, and an open passes
 * such a path back to reach the top of the device's stack.
 */
#include "platform/wdm/interface.h"

#include <cstdio>
#include <cstring>

#include "platform/wdm/irql.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/system_internal.h"

namespace orva::wdm {
namespace {

constexpr ULONG kStringTag = MakeTag("Ustr");

// The text takes 38 characters and a terminator, 39 of the 40 bytes. It is plain ASCII, so
// widening char by char gives the UTF-16 text.
std::u16string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::u16string(text, text + std::strlen(text));
}

// Length leaves out the terminator and MaximumLength counts it: a link of 50 characters takes 102
// bytes and gives 100 and 102. When the pool allocation fails, out stays untouched.
NTSTATUS CopyOut(const std::u16string& link, PUNICODE_STRING out) {
    const std::size_t bytes = (link.size() + 1) * 2;
    auto* buffer = static_cast<PWCH>(ExAllocatePoolWithTag(PagedPool, bytes, kStringTag));
    if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(buffer, link.data(), link.size() * 2);
    buffer[link.size()] = 0;
    out->Buffer = buffer;
    out->Length = static_cast<USHORT>(link.size() * 2);
    out->MaximumLength = static_cast<USHORT>(bytes);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDevice, const GUID* interfaceClass,
                                   PUNICODE_STRING referenceString,
                                   PUNICODE_STRING symbolicLinkName, Where where) {
    RequirePassive(PassiveCall::InterfaceRegistration, where);
    DeviceNode* node = NodeOf(physicalDevice);
    if (node == nullptr || !node->physical) return STATUS_INVALID_DEVICE_REQUEST;
    std::u16string link = u"\\??\\ORVA#" + node->instanceId + u"#" + GuidText(*interfaceClass);
    if (referenceString != nullptr && referenceString->Length > 0)
        link += u"\\" + ToU16(referenceString);
    System& s = CurrentSystem();
    {
        sys::CheckedLock hold(s.mutex);
        // Registering the same device, class and reference string again finds the old entry and
        // leaves its enabled state as it is; the caller still gets a new copy of the link.
        bool known = false;
        for (const auto& entry : s.interfaces) known = known || entry.link == link;
        if (!known)
            s.interfaces.push_back(InterfaceEntry{*interfaceClass, link, physicalDevice, false});
    }
    return CopyOut(link, symbolicLinkName);
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable, Where where) {
    RequirePassive(PassiveCall::InterfaceRegistration, where);
    const std::u16string link = ToU16(symbolicLinkName);
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    for (auto& entry : s.interfaces) {
        if (entry.link == link) {
            entry.enabled = enable != FALSE;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_OBJECT_NAME_NOT_FOUND;
}

void RtlFreeUnicodeString(PUNICODE_STRING string) {
    if (string->Buffer != nullptr) ExFreePool(string->Buffer);
    // Clearing the fields makes a second call on the same string free nothing.
    string->Buffer = nullptr;
    string->Length = string->MaximumLength = 0;
}

std::vector<std::string> EnabledInterfaces(const GUID& interfaceClass) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    std::vector<std::string> out;
    for (const auto& entry : s.interfaces) {
        if (entry.enabled && entry.guid == interfaceClass) out.push_back(Narrow(entry.link));
    }
    return out;
}

PDEVICE_OBJECT ReferenceInterfaceTarget(const std::string& path) {
    PDEVICE_OBJECT pdo = nullptr;
    {
        System& s = CurrentSystem();
        sys::CheckedLock hold(s.mutex);
        for (const auto& entry : s.interfaces) {
            if (entry.enabled && Narrow(entry.link) == path) pdo = entry.pdo;
        }
    }
    // A device marked deleted gives no target, even while its enabled entry is still listed.
    if (pdo == nullptr || NodeOf(pdo) == nullptr || NodeOf(pdo)->deleted.load()) return nullptr;
    return IoGetAttachedDeviceReference(pdo);
}

void DropInterfaces(PDEVICE_OBJECT pdo) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    std::erase_if(s.interfaces, [&](const InterfaceEntry& e) { return e.pdo == pdo; });
}

}  // namespace orva::wdm

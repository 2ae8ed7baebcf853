// WMI: registration of a device as a WMI provider, the WMI library that
// drivers hand their system-control requests to, and a small client that
// tests use to read registration information and to query and set blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/wdm/irp.h"

namespace orva::wdm {

inline constexpr ULONG WMIREG_ACTION_REGISTER = 1;
inline constexpr ULONG WMIREG_ACTION_DEREGISTER = 2;
inline constexpr ULONG WMIREG_FLAG_INSTANCE_PDO = 0x00000020;

inline constexpr UCHAR IRP_MN_QUERY_ALL_DATA = 0x00;
inline constexpr UCHAR IRP_MN_QUERY_SINGLE_INSTANCE = 0x01;
inline constexpr UCHAR IRP_MN_CHANGE_SINGLE_INSTANCE = 0x02;
inline constexpr UCHAR IRP_MN_CHANGE_SINGLE_ITEM = 0x03;
inline constexpr UCHAR IRP_MN_REGINFO = 0x08;

NTSTATUS IoWMIRegistrationControl(PDEVICE_OBJECT device, ULONG action);

struct WMIGUIDREGINFO {
    LPCGUID Guid;
    ULONG InstanceCount;
    ULONG Flags;
};

using PWMI_QUERY_REGINFO = NTSTATUS (*)(PDEVICE_OBJECT device, ULONG* regFlags,
                                        PUNICODE_STRING instanceName, PUNICODE_STRING* registryPath,
                                        PUNICODE_STRING mofResourceName, PDEVICE_OBJECT* pdo);
using PWMI_QUERY_DATABLOCK = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex,
                                          ULONG instanceIndex, ULONG instanceCount,
                                          ULONG* instanceLengthArray, ULONG bufferAvail,
                                          UCHAR* buffer);
using PWMI_SET_DATABLOCK = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex,
                                        ULONG instanceIndex, ULONG bufferSize, UCHAR* buffer);
using PWMI_SET_DATAITEM = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex,
                                       ULONG instanceIndex, ULONG dataItemId, ULONG bufferSize,
                                       UCHAR* buffer);

struct WMILIB_CONTEXT {
    ULONG GuidCount = 0;
    WMIGUIDREGINFO* GuidList = nullptr;
    PWMI_QUERY_REGINFO QueryWmiRegInfo = nullptr;
    PWMI_QUERY_DATABLOCK QueryWmiDataBlock = nullptr;
    PWMI_SET_DATABLOCK SetWmiDataBlock = nullptr;
    PWMI_SET_DATAITEM SetWmiDataItem = nullptr;
};

enum SYSCTL_IRP_DISPOSITION { IrpProcessed, IrpNotCompleted, IrpNotWmi, IrpForward };

// Handles a system-control request for device by its context. Requests for
// another provider are left to forward (IrpForward); requests the library
// completed or handed to a callback are IrpProcessed.
NTSTATUS WmiSystemControl(WMILIB_CONTEXT* context, PDEVICE_OBJECT device, PIRP irp,
                          SYSCTL_IRP_DISPOSITION* disposition);
// Completes a request handed to a callback: bufferUsed is the bytes written,
// or the bytes needed with STATUS_BUFFER_TOO_SMALL.
NTSTATUS WmiCompleteRequest(PDEVICE_OBJECT device, PIRP irp, NTSTATUS status, ULONG bufferUsed,
                            CCHAR priorityBoost);

// --- the test-side client ---------------------------------------------------

// The devices registered as WMI providers, oldest first.
std::vector<PDEVICE_OBJECT> WmiProviders();

struct WmiRegistrationInfo {
    NTSTATUS status = STATUS_SUCCESS;
    ULONG flags = 0;
    std::u16string registryPath;
    std::u16string mofResourceName;
    PDEVICE_OBJECT pdo = nullptr;
};
WmiRegistrationInfo WmiQueryRegistration(PDEVICE_OBJECT provider);
// Queries instance 0 of the block into *data (capacity bytes offered);
// *needed receives the bytes written or needed.
NTSTATUS WmiQueryBlock(PDEVICE_OBJECT provider, const GUID& block, ULONG capacity,
                       std::vector<std::uint8_t>* data, ULONG* needed);
NTSTATUS WmiSetBlock(PDEVICE_OBJECT provider, const GUID& block,
                     std::span<const std::uint8_t> data);
NTSTATUS WmiSetItem(PDEVICE_OBJECT provider, const GUID& block, ULONG itemId,
                    std::span<const std::uint8_t> data);

}  // namespace orva::wdm

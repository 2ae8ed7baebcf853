// Power: power requests through a stack and the system's power changes.
// Every driver that receives a power request calls PoStartNextPowerIrp for
// it exactly once (checked: a missing and a second call are reported).
#pragma once

#include "platform/wdm/where.h"

#include "platform/wdm/irp.h"

namespace orva::wdm {

inline constexpr UCHAR IRP_MN_WAIT_WAKE = 0x00;
inline constexpr UCHAR IRP_MN_POWER_SEQUENCE = 0x01;
inline constexpr UCHAR IRP_MN_SET_POWER = 0x02;
inline constexpr UCHAR IRP_MN_QUERY_POWER = 0x03;

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp, Where where = Where::Here());
void PoStartNextPowerIrp(PIRP irp, Where where = Where::Here());
// Records the device's new power state; returns the previous one.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state);

using PREQUEST_POWER_COMPLETE = void (*)(PDEVICE_OBJECT device, UCHAR minorFunction,
                                         POWER_STATE state, PVOID context,
                                         PIO_STATUS_BLOCK ioStatus);
// Sends a device power request (minor IRP_MN_SET_POWER or IRP_MN_QUERY_POWER)
// to the top of device's stack from a worker thread; completion is called
// when it has finished.
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE completion, PVOID context, PIRP* irp);

// The device power state last recorded with PoSetPowerState (D0 before).
DEVICE_POWER_STATE RecordedDevicePowerState(PDEVICE_OBJECT device);

// Moves the system to state: a query and then a set request for the system
// state to every started stack (a refused query stops there). Waits until the
// drivers have finished.
NTSTATUS SetSystemPowerState(SYSTEM_POWER_STATE state);

}  // namespace orva::wdm

// Plug and Play: the manager's requests to a device stack, and the minor
// codes. Tests drive the sequences (query-stop, cancel-stop, stop, start;
// query-remove, cancel-remove, remove; surprise removal) with SendPnp.
#pragma once

#include "platform/wdm/irp.h"

namespace orva::wdm {

inline constexpr UCHAR IRP_MN_START_DEVICE = 0x00;
inline constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
inline constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
inline constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
inline constexpr UCHAR IRP_MN_STOP_DEVICE = 0x04;
inline constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
inline constexpr UCHAR IRP_MN_CANCEL_STOP_DEVICE = 0x06;
inline constexpr UCHAR IRP_MN_QUERY_DEVICE_RELATIONS = 0x07;
inline constexpr UCHAR IRP_MN_QUERY_CAPABILITIES = 0x09;
inline constexpr UCHAR IRP_MN_QUERY_ID = 0x13;
inline constexpr UCHAR IRP_MN_SURPRISE_REMOVAL = 0x17;

// Sends one Plug and Play request with minor code minor to the top of the
// PDO's stack and waits for it. IRP_MN_QUERY_CAPABILITIES carries a fresh
// record (version 1, its size), copied to *capabilities when given.
// IRP_MN_REMOVE_DEVICE also unloads drivers left without devices.
NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minor, DEVICE_CAPABILITIES* capabilities = nullptr);

// The PnP manager's side of a new PDO: load, add and start its drivers.
NTSTATUS DeviceArrived(PDEVICE_OBJECT pdo);
// Surprise removal now; removal when the last handle is closed.
void DeviceGone(PDEVICE_OBJECT pdo);
// Called by the I/O manager when the last file on pdo's stack is closed.
void LastFileClosed(PDEVICE_OBJECT pdo);

}  // namespace orva::wdm

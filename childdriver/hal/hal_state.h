// Process-wide state of the HAL that the transports and HAL_Close share.
#pragma once

namespace hal {

// The last-camera flag: 0 at load; the FireAPI transport's disconnect sets it
// to whether, after its own camera was released, no process holds a camera.
// Only HAL_Close reads it.
void SetLastCameraFlag(bool value);
bool LastCameraFlag();

// True when the DWORD "FireWireDriverMode" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Corvanta\Orva" is 1: the host controllers stay on the FireAPI
// driver when the driver is released. A missing key or value, another type or
// any other value gives false.
bool DriverModeKeepsFireApi();

}  // namespace hal

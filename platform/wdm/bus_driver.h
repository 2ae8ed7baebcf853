// The base of a bus driver: it creates physical device objects (PDOs) on
// demand, reports them to Plug and Play (which binds and starts the function
// driver), and answers Plug and Play and power requests on its PDOs as a bus
// driver does. The test bus and the 1394 bus stand-in derive from it.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/device.h"
#include "platform/wdm/irp.h"

namespace orva::wdm {

class BusDriver {
public:
    // name: the bus driver's name (its driver object's name).
    explicit BusDriver(std::string name);
    virtual ~BusDriver();
    BusDriver(const BusDriver&) = delete;
    BusDriver& operator=(const BusDriver&) = delete;

    const std::string& Name() const { return name_; }
    PDRIVER_OBJECT Driver() const { return driver_; }

    // Creates a PDO with the hardware identities and reports it: the
    // matching function driver (and filters) are loaded, added and started
    // before this returns. extensionSize bytes of the PDO's extension are the
    // bus's own.
    PDEVICE_OBJECT Plug(std::vector<std::u16string> hardwareIds, std::u16string instanceId,
                        ULONG extensionSize = 0);
    // The device is gone from the bus: surprise removal now, removal once the
    // last handle on it is closed; the PDO is deleted then.
    void Unplug(PDEVICE_OBJECT pdo);
    // The PDOs present, oldest first.
    std::vector<PDEVICE_OBJECT> Pdos() const EXCLUDES(mutex_);
    // The top of the PDO's stack (no reference taken).
    static PDEVICE_OBJECT TopOf(PDEVICE_OBJECT pdo);

    // Called by the system when it takes the bus down: runs the deferred
    // work still queued (file closes among it), then removes every PDO. A
    // bus that finds devices on a thread of its own stops it first.
    virtual void RemoveAll();

protected:
    // Handlers of requests that reach a PDO. The defaults act as a plain
    // bus: Plug and Play requests succeed (capabilities from
    // FillCapabilities; removal deletes an unplugged PDO), power requests
    // succeed, everything else completes with its status unchanged.
    virtual NTSTATUS PdoPnp(PDEVICE_OBJECT pdo, PIRP irp);
    virtual NTSTATUS PdoPower(PDEVICE_OBJECT pdo, PIRP irp);
    virtual NTSTATUS PdoInternalDeviceControl(PDEVICE_OBJECT pdo, PIRP irp);
    virtual NTSTATUS PdoOther(PDEVICE_OBJECT pdo, PIRP irp);
    virtual void FillCapabilities(PDEVICE_OBJECT pdo, DEVICE_CAPABILITIES& capabilities);
    // Called once a PDO was removed, before it is deleted.
    virtual void OnPdoRemoved(PDEVICE_OBJECT /*pdo*/) {}

private:
    friend struct BusDispatch;
    const std::string name_;
    PDRIVER_OBJECT driver_ = nullptr;
    mutable sys::CheckedMutex mutex_;
    std::vector<PDEVICE_OBJECT> pdos_ GUARDED_BY(mutex_);
    std::vector<PDEVICE_OBJECT> unplugged_ GUARDED_BY(mutex_);
};

}  // namespace orva::wdm

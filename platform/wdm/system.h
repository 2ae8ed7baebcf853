// The system: one process-wide instance booted on first use (registered bus
// drivers enumerate, registered function drivers bind), or a fresh one per
// test (ScopedSystem) with the test's bus and function drivers. Tearing a
// system down removes every device and reports, through the bugcheck
// handler, whatever is left: pool by tag and driver, MDLs, IRPs, object
// references, work items, DPCs, timers, system threads, device objects,
// interfaces and pinned user memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wdm/device.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

class BusDriver;

// A function driver (or an upper filter) and the hardware identities it
// serves. A driver library defines one as a namespace-scope object, so that
// linking the library registers the driver (link it whole, see
// orva_add_kernel_driver).
struct DriverRegistration {
    enum class Role { Function, UpperFilter };

    DriverRegistration(const char* name, PDRIVER_INITIALIZE entry,
                       std::vector<std::u16string> hardwareIds, Role role = Role::Function);
    ~DriverRegistration();
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

    const char* name;
    PDRIVER_INITIALIZE entry;
    std::vector<std::u16string> hardwareIds;
    Role role;
};

using BusFactory = std::function<std::unique_ptr<BusDriver>()>;

// A bus driver that the process-wide system starts at boot (a factory that
// returns null adds no bus).
struct BusRegistration {
    BusRegistration(const char* name, BusFactory factory);
    ~BusRegistration();
    BusRegistration(const BusRegistration&) = delete;
    BusRegistration& operator=(const BusRegistration&) = delete;

    const char* name;
    BusFactory factory;
};

// A fresh system for one test: only the given drivers are known. The buses
// are made after the system is up (so they may create PDOs at once).
class ScopedSystem {
public:
    explicit ScopedSystem(std::vector<const DriverRegistration*> drivers,
                          std::vector<BusFactory> buses = {});
    ~ScopedSystem();
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

    // The i-th bus driver of the constructor's list.
    BusDriver& Bus(std::size_t index = 0);
    template <typename T>
    T& BusAs(std::size_t index = 0) {
        return static_cast<T&>(Bus(index));
    }

    // Tears the system down now (the destructor does it otherwise) and
    // returns what was reported.
    std::vector<std::string> Teardown();
};

// The loaded driver of the given name, or null.
PDRIVER_OBJECT FindDriver(const std::string& name);
// Number of times the named driver's DriverUnload ran in this system.
int DriverUnloadCount(const std::string& name);

}  // namespace orva::wdm

// A bus driver for tests: creates PDOs on demand with the hardware identity
// a test names, and records the Plug and Play and power minor codes its PDOs
// receive. Test support only, never linked into products.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wdm/bus_driver.h"
#include "platform/wdm/tests/trace.h"

namespace orva::wdm::testing {

class TestBus final : public BusDriver {
public:
    TestBus() : BusDriver("TestBus") {}

    // Plugs a device of hardware identity id.
    PDEVICE_OBJECT PlugDevice(const std::u16string& id = u"ORVA\\ECHO");
    // Runs when the system takes the bus down, before its devices are
    // removed: where a bus with a thread of its own stops it (and that
    // thread's last work may still finish requests).
    void BeforeRemoveAll(std::function<void()> call) { beforeRemoveAll_ = std::move(call); }
    void RemoveAll() override;

protected:
    NTSTATUS PdoPnp(PDEVICE_OBJECT pdo, PIRP irp) override;
    NTSTATUS PdoPower(PDEVICE_OBJECT pdo, PIRP irp) override;

private:
    int next_ = 0;
    std::function<void()> beforeRemoveAll_;
};

}  // namespace orva::wdm::testing

/*
 * Records driver events as text and supplies a bus for plugging in test devices. TestBus notes PnP
 * and power IRPs in the one shared Trace before the base bus handles them. A mutex guards the
 * entries, and readers get copies.
 */
#include "platform/wdm/tests/test_bus.h"

#include "platform/wdm/pnp.h"
#include "platform/wdm/power.h"

namespace orva::wdm::testing {

Trace& Trace::Get() {
    static Trace trace;
    return trace;
}

void Trace::Add(std::string entry) {
    if (!Recording()) return;
    sys::CheckedLock hold(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<std::string> Trace::Entries() const {
    sys::CheckedLock hold(mutex_);
    return entries_;
}

std::vector<std::string> Trace::With(const std::string& prefix) const {
    sys::CheckedLock hold(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        // Searching back from position 0 can match only at the start: prefix "echo:" turns
        // "echo:close" into "close".
        if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    }
    return out;
}

void Trace::Clear() {
    sys::CheckedLock hold(mutex_);
    entries_.clear();
}

PDEVICE_OBJECT TestBus::PlugDevice(const std::u16string& id) {
    const std::string n = std::to_string(++next_);
    // Digits are ASCII, so widening them one by one is exact.
    return Plug({id}, u"TEST" + std::u16string(n.begin(), n.end()));
}

void TestBus::RemoveAll() {
    // The hook runs before the base class removes anything.
    if (beforeRemoveAll_) beforeRemoveAll_();
    BusDriver::RemoveAll();
}

NTSTATUS TestBus::PdoPnp(PDEVICE_OBJECT pdo, PIRP irp) {
    Trace::Get().Add("bus:pnp:" + std::to_string(IoGetCurrentIrpStackLocation(irp)->MinorFunction));
    return BusDriver::PdoPnp(pdo, irp);
}

NTSTATUS TestBus::PdoPower(PDEVICE_OBJECT pdo, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const bool system = stack->Parameters.Power.Type == SystemPowerState;
    // A device set-power request (minor 2) to D3 (value 4) gives "bus:power:D:2:4".
    Trace::Get().Add(
        "bus:power:" + std::string(system ? "S" : "D") + ":" +
        std::to_string(stack->MinorFunction) + ":" +
        std::to_string(system ? static_cast<int>(stack->Parameters.Power.State.SystemState)
                              : static_cast<int>(stack->Parameters.Power.State.DeviceState)));
    return BusDriver::PdoPower(pdo, irp);
}

}  // namespace orva::wdm::testing

// The simulated controller's entries of the CCD and shutter settings: the
// clear cycles it keeps (37 sets, 38 answers), the shutter control kind (49),
// the close-delay code (152) and the temperature set point in degrees (340
// sets, 339 reads). Every setting is recorded as a call.
#include <cstdint>
#include <string>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "sim/emplugin/fake_entries.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::sim::emplugin {
namespace {

// CCD and shutter settings live here in one object with its own lock, apart from the state in
// fake_plugin.cpp. Setters leave a text in the shared call list and answer 1; reads leave none.
// AddParamEntries puts the functions into the common table, and tests preset the values they read.
struct Settings {
    sys::CheckedMutex lock;
    std::int32_t clearCycles GUARDED_BY(lock) = 0;
    double setPoint GUARDED_BY(lock) = 0;
    // Answered by entry 339 only; writing the set point through entry 340 doesn't change it.
    std::int32_t setPointStatus GUARDED_BY(lock) = 1;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

std::int32_t SetClearCycles(void*, std::int32_t cycles) {
    // Recorded before the lock is taken, because Record takes the other state's lock and a reset
    // takes the two in that order.
    Record("entry 37 " + std::to_string(cycles));
    Settings& s = TheSettings();
    sys::CheckedLock hold(s.lock);
    s.clearCycles = cycles;
    return 1;
}

std::int32_t ClearCycles(void*) {
    Settings& s = TheSettings();
    sys::CheckedLock hold(s.lock);
    return s.clearCycles;
}

std::int32_t ShutterKind(void*, std::int32_t kind) {
    Record("entry 49 " + std::to_string(kind));
    return 1;
}

std::int32_t CloseDelayCode(void*, std::int32_t code) {
    Record("entry 152 " + std::to_string(code));
    return 1;
}

std::int32_t SetPoint(void*, double* degrees) {
    Settings& s = TheSettings();
    sys::CheckedLock hold(s.lock);
    // A null pointer is accepted and still gets the status. A failing status doesn't hold the
    // value back.
    if (degrees != nullptr) *degrees = s.setPoint;
    return s.setPointStatus;
}

std::int32_t SetSetPoint(void*, double degrees) {
    // Listed with six decimals: -20.5 becomes "entry 340 -20.500000".
    Record("entry 340 " + std::to_string(degrees));
    Settings& s = TheSettings();
    sys::CheckedLock hold(s.lock);
    s.setPoint = degrees;
    return 1;
}

}  // namespace

// The table must reach at least slot 340.
void AddParamEntries(EntrySlots& table) {
    table[37] = reinterpret_cast<void*>(&SetClearCycles);
    table[38] = reinterpret_cast<void*>(&ClearCycles);
    table[49] = reinterpret_cast<void*>(&ShutterKind);
    table[152] = reinterpret_cast<void*>(&CloseDelayCode);
    table[339] = reinterpret_cast<void*>(&SetPoint);
    table[340] = reinterpret_cast<void*>(&SetSetPoint);
}

// Called with the other state's lock held, so it must not call Record.
void ResetParamEntries() {
    Settings& s = TheSettings();
    sys::CheckedLock hold(s.lock);
    s.clearCycles = 0;
    s.setPoint = 0;
    s.setPointStatus = 1;
}

}  // namespace orva::sim::emplugin

using namespace orva::sim::emplugin;

void RowanixFake_SetClearCycles(std::int32_t cycles) {
    Settings& s = TheSettings();
    orva::sys::CheckedLock hold(s.lock);
    s.clearCycles = cycles;
}

void RowanixFake_SetSetPoint(double degrees, std::int32_t status) {
    Settings& s = TheSettings();
    orva::sys::CheckedLock hold(s.lock);
    s.setPoint = degrees;
    s.setPointStatus = status;
}

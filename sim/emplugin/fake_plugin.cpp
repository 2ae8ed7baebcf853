// The simulated controller-manager plug-in: the factory and query exports the
// library looks up, and controller objects whose entry tables serve the
// entries the library calls. Built twice: once whole, and once without the
// manager's create export (ROWANIX_WITHOUT_CREATE).
#include "sim/emplugin/fake_plugin.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

#define ROWANIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace orva::sim::emplugin {
namespace {

constexpr std::size_t kEntries = 512;
constexpr std::uint32_t kParamMask = 0xFFFF;

struct Controller;

struct State {
    sys::CheckedMutex lock;
    std::deque<std::string> calls GUARDED_BY(lock);
    std::array<std::intptr_t, kParamMask + 1> integers GUARDED_BY(lock){};
    std::array<bool, kParamMask + 1> integerSet GUARDED_BY(lock){};
    std::int32_t interfaceKind GUARDED_BY(lock) = 0;
    bool creates GUARDED_BY(lock) = true;
    std::int32_t live GUARDED_BY(lock) = 0;
    std::atomic<std::uint32_t> interruptCount{0};
};

State& Fake() {
    static State state;
    return state;
}

void Record(const std::string& call) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    s.calls.push_back(call);
}

// The controller object: its first word points at its entry table.
struct Controller {
    void* const* entries;
    std::uint32_t ordinal;
};

// --- entries ------------------------------------------------------------------------------
void Destroy(void* controller) {
    Record("destroy");
    {
        State& s = Fake();
        sys::CheckedLock hold(s.lock);
        --s.live;
    }
    delete static_cast<Controller*>(controller);
}

std::int32_t SetInteger(void*, std::uint32_t param, std::intptr_t value) {
    Record("set " + std::to_string(param & kParamMask) + " " + std::to_string(value));
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    s.integers[param & kParamMask] = value;
    s.integerSet[param & kParamMask] = true;
    return 1;
}

std::int32_t InterfaceKind(void*) {
    State& s = Fake();
    sys::CheckedLock hold(s.lock);
    return s.interfaceKind;
}

std::int32_t Stop(void*, std::uint32_t mask) {
    Record("stop " + std::to_string(mask));
    return 1;
}

std::uint32_t InterruptCount(void*) { return Fake().interruptCount.load(); }

const std::array<void*, kEntries>& EntryTable() {
    static const std::array<void*, kEntries> table = [] {
        std::array<void*, kEntries> t{};
        t[5] = reinterpret_cast<void*>(&Destroy);
        t[9] = reinterpret_cast<void*>(&SetInteger);
        t[197] = reinterpret_cast<void*>(&InterfaceKind);
        t[210] = reinterpret_cast<void*>(&Stop);
        t[382] = reinterpret_cast<void*>(&InterruptCount);
        return t;
    }();
    return table;
}

}  // namespace
}  // namespace orva::sim::emplugin

using namespace orva::sim::emplugin;

// --- the plug-in's exports ------------------------------------------------------------------
#ifndef ROWANIX_WITHOUT_CREATE
ROWANIX_EXPORT std::int32_t Create_controllermanager_export() {
    Record("create manager");
    return 1;
}
#endif

ROWANIX_EXPORT std::int32_t Destroy_controllermanager_export() {
    Record("destroy manager");
    return 1;
}

ROWANIX_EXPORT void* Ashgrove_CreateControllerNvram(std::int32_t kind, std::uint32_t ordinal,
                                                    std::uint32_t size, std::uint32_t*) {
    Record("create " + std::to_string(kind) + " " + std::to_string(ordinal) + " " +
           std::to_string(size));
    State& s = Fake();
    {
        orva::sys::CheckedLock hold(s.lock);
        if (!s.creates) return nullptr;
        ++s.live;
    }
    return new Controller{EntryTable().data(), ordinal};
}

ROWANIX_EXPORT std::int32_t Ashgrove_IsAvail(void*, std::uint32_t, void*) { return 0; }
ROWANIX_EXPORT std::int32_t Ashgrove_GetEnumParam(void*, std::uint32_t, std::int32_t,
                                                  std::int32_t*) {
    return 0;
}
ROWANIX_EXPORT std::uint16_t Ashgrove_GetEnumString(std::uint32_t, std::int32_t, char*,
                                                    std::int32_t) {
    return 0;
}
ROWANIX_EXPORT std::int32_t Ashgrove_GetLinear_Base(void*, std::uint32_t, std::uint32_t) {
    return 0;
}

// --- what the test programs drive -----------------------------------------------------------
void RowanixFake_Reset() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.calls.clear();
    s.integers.fill(0);
    s.integerSet.fill(false);
    s.interfaceKind = 0;
    s.creates = true;
    s.interruptCount = 0;
}

void RowanixFake_SetInterfaceKind(std::int32_t kind) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.interfaceKind = kind;
}

void RowanixFake_SetCreates(bool creates) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    s.creates = creates;
}

void RowanixFake_SetInterruptCount(std::uint32_t count) { Fake().interruptCount = count; }

bool RowanixFake_IntegerSet(std::uint32_t param, std::intptr_t* value) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    if (!s.integerSet[param & kParamMask]) return false;
    if (value != nullptr) *value = s.integers[param & kParamMask];
    return true;
}

std::int32_t RowanixFake_LiveControllers() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    return s.live;
}

std::uint32_t RowanixFake_CallCount() {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    return static_cast<std::uint32_t>(s.calls.size());
}

const char* RowanixFake_Call(std::uint32_t index) {
    State& s = Fake();
    orva::sys::CheckedLock hold(s.lock);
    // A deque keeps its elements in place while calls are appended.
    return index < s.calls.size() ? s.calls[index].c_str() : "";
}

/*
 * Collects driver and bus registrations as they are constructed, boots a System from them, and
 * later takes that System apart while reporting what was left behind. The first CurrentSystem call
 * copies the registrations into the process-wide System; ScopedSystem puts its own in force
 * instead and restores the previous one when destroyed. Either way the System becomes current
 * before Start makes the buses, so bus and driver code can already reach it. A timer thread
 * signals due timers and queues their DPCs, and two ServiceQueues run posted calls. Driver entry
 * and unload routines are called with the System's mutex released.
 */
#include "platform/wdm/system.h"

#include <algorithm>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/mdl.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/process.h"
#include "platform/wdm/spin_lock.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

struct Registrations {
    sys::CheckedMutex mutex;
    std::vector<const DriverRegistration*> drivers GUARDED_BY(mutex);
    std::vector<const BusRegistration*> buses GUARDED_BY(mutex);
};

// A function-local static, because registrations are namespace-scope objects whose construction
// order across source files is unspecified. It is built inside the first registration's
// constructor, hence destroyed after that object, whose destructor can still use the list.
Registrations& TheRegistrations() {
    static Registrations r;
    return r;
}

sys::CheckedMutex& SystemMutex() {
    static sys::CheckedMutex m;
    return m;
}
System* gCurrent = nullptr;      // guarded by SystemMutex
System* gProcessWide = nullptr;  // guarded by SystemMutex

// Each byte becomes one UTF-16 unit with no decoding, so names must be ASCII.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

// --- registrations -----------------------------------------------------------

DriverRegistration::DriverRegistration(const char* name_, PDRIVER_INITIALIZE entry_,
                                       std::vector<std::u16string> hardwareIds_, Role role_)
    : name(name_), entry(entry_), hardwareIds(std::move(hardwareIds_)), role(role_) {
    Registrations& r = TheRegistrations();
    sys::CheckedLock hold(r.mutex);
    r.drivers.push_back(this);
}

// Keeps the list free of dead pointers. A System made earlier still holds its own copy of the
// pointer, so a registration must outlive it.
DriverRegistration::~DriverRegistration() {
    Registrations& r = TheRegistrations();
    sys::CheckedLock hold(r.mutex);
    std::erase(r.drivers, this);
}

BusRegistration::BusRegistration(const char* name_, BusFactory factory_)
    : name(name_), factory(std::move(factory_)) {
    Registrations& r = TheRegistrations();
    sys::CheckedLock hold(r.mutex);
    r.buses.push_back(this);
}

BusRegistration::~BusRegistration() {
    Registrations& r = TheRegistrations();
    sys::CheckedLock hold(r.mutex);
    std::erase(r.buses, this);
}

// --- service queues ----------------------------------------------------------

ServiceQueue::ServiceQueue(KIRQL irql, int threads) : irql_(irql) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

ServiceQueue::~ServiceQueue() { Stop(); }

// Wakes a service thread only if one sleeps. A busy thread needs no wake: it looks at calls_ again
// under mutex_ before it can sleep, so the call is not missed.
void ServiceQueue::Post(std::function<void()> call) {
    bool wake;
    {
        sys::CheckedLock hold(mutex_);
        calls_.push_back(std::move(call));
        wake = sleeping_ > 0;
    }
    if (wake) work_.NotifyOne();
}

// Counts itself in flushing_, so that Run signals idle_ only when someone waits. A call running on
// this queue must not flush it: running_ counts that call, so the queue would never go idle.
void ServiceQueue::Flush() {
    sys::CheckedLock hold(mutex_);
    ++flushing_;
    idle_.Wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS { return Idle(); });
    --flushing_;
}

std::size_t ServiceQueue::Queued() {
    sys::CheckedLock hold(mutex_);
    return calls_.size();
}

int ServiceQueue::Flushing() {
    sys::CheckedLock hold(mutex_);
    return flushing_;
}

// The threads drain the queue before they end, since Run returns only once calls_ is empty. A
// second Stop finds no joinable thread, so Teardown and the destructor may both call it.
void ServiceQueue::Stop() {
    {
        sys::CheckedLock hold(mutex_);
        stopping_ = true;
    }
    work_.NotifyAll();
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
}

void ServiceQueue::Run() {
    CurrentThread().irql = irql_;
    sys::CheckedLock hold(mutex_);
    for (;;) {
        if (!stopping_ && calls_.empty()) {
            ++sleeping_;
            work_.Wait(hold,
                       [this]() NO_THREAD_SAFETY_ANALYSIS { return stopping_ || !calls_.empty(); });
            --sleeping_;
        }
        if (calls_.empty()) return;  // stopping, nothing left
        std::function<void()> call = calls_.take_front();
        ++running_;
        // Released during the call, so that it can post to this queue and other service threads
        // can take work.
        hold.Unlock();
        call();
        // Destroys the captures outside the lock and while running_ still counts the call, so
        // Flush returns only after they are gone.
        call = nullptr;
        // Undoes an IRQL the call left changed, so the next one starts at the queue's level.
        CurrentThread().irql = irql_;
        hold.Lock();
        --running_;
        if (flushing_ > 0 && Idle()) idle_.NotifyAll();
    }
}

// --- the system --------------------------------------------------------------

System::System(std::vector<const DriverRegistration*> drivers_, std::vector<BusFactory> /*buses*/) {
    sys::CheckedLock hold(mutex);
    drivers = std::move(drivers_);
    timerThread = std::thread([this] { RunTimers(); });
}

System::~System() {
    if (!tornDown) Teardown();
}

void System::Start(std::vector<BusFactory> factories) {
    // A factory may make no bus (a registration for an adapter the host lacks).
    for (auto& factory : factories)
        if (auto bus = factory()) buses.push_back(std::move(bus));
}

// Returns the node already loaded for this registration, or builds one and runs the driver's
// entry. Null means the entry failed; the node is then freed without calling DriverUnload.
DriverNode* System::LoadDriver(const DriverRegistration* registration) {
    {
        sys::CheckedLock hold(mutex);
        for (auto& node : loaded) {
            if (node->registration == registration) return node.get();
        }
    }
    auto node = std::make_unique<DriverNode>();
    node->registration = registration;
    node->name = registration->name;
    node->name16 = u"\\Driver\\" + Widen(registration->name);
    node->object.DriverExtension = &node->extension;
    // Points into name16, which stays put because the node is on the heap and only its unique_ptr
    // moves. Lengths are in bytes: a driver named Bad gives \Driver\Bad, 11 units, so Length is
    // 22.
    node->object.DriverName.Buffer = node->name16.data();
    node->object.DriverName.Length = static_cast<USHORT>(node->name16.size() * 2);
    node->object.DriverName.MaximumLength = node->object.DriverName.Length;
    for (auto& f : node->object.MajorFunction) f = InvalidDeviceRequest;
    std::u16string path =
        u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + Widen(registration->name);
    UNICODE_STRING registryPath{static_cast<USHORT>(path.size() * 2),
                                static_cast<USHORT>(path.size() * 2), path.data()};
    NTSTATUS status;
    {
        // The entry runs before the node is in loaded, so NodeOfDriver cannot find the driver yet.
        // registryPath points at local memory, valid only until LoadDriver returns.
        ScopedDriver driver(&node->object);
        status = registration->entry(&node->object, &registryPath);
    }
    if (!NT_SUCCESS(status)) return nullptr;
    sys::CheckedLock hold(mutex);
    loaded.push_back(std::move(node));
    return loaded.back().get();
}

// A bus driver has no registration and no entry to run. Its non-null bus pointer, which the node
// does not own, exempts it from UnloadIfIdle and from the unload pass in Teardown.
DriverNode* System::AddBusDriver(BusDriver* bus, const std::string& name) {
    auto node = std::make_unique<DriverNode>();
    node->bus = bus;
    node->name = name;
    node->name16 = u"\\Driver\\" + Widen(name);
    node->object.DriverExtension = &node->extension;
    node->object.DriverName.Buffer = node->name16.data();
    node->object.DriverName.Length = static_cast<USHORT>(node->name16.size() * 2);
    node->object.DriverName.MaximumLength = node->object.DriverName.Length;
    for (auto& f : node->object.MajorFunction) f = InvalidDeviceRequest;
    sys::CheckedLock hold(mutex);
    loaded.push_back(std::move(node));
    return loaded.back().get();
}

DriverNode* System::NodeOfDriver(const DRIVER_OBJECT* driver) {
    sys::CheckedLock hold(mutex);
    for (auto& node : loaded) {
        if (&node->object == driver) return node.get();
    }
    return nullptr;
}

void System::UnloadIfIdle(DRIVER_OBJECT* driver) {
    std::unique_ptr<DriverNode> gone;
    {
        sys::CheckedLock hold(mutex);
        auto it = std::find_if(loaded.begin(), loaded.end(),
                               [&](const auto& n) { return &n->object == driver; });
        if (it == loaded.end() || (*it)->bus != nullptr) return;
        {
            // TreeMutex is taken inside mutex; taking the two the other way round elsewhere could
            // deadlock.
            sys::CheckedLock tree(TreeMutex());
            if (driver->DeviceObject != nullptr) return;
        }
        // Moved out under the lock, so just one caller unloads it; the node then lives in gone
        // until DriverUnload has returned.
        gone = std::move(*it);
        loaded.erase(it);
        unloadCounts[gone->name]++;
    }
    if (gone->object.DriverUnload != nullptr) {
        ScopedDriver scope(&gone->object);
        gone->object.DriverUnload(&gone->object);
    }
}

// Fires one due timer per pass, the earliest first, and otherwise sleeps. Code that sets a timer
// must change timerGeneration under timerMutex and notify timerChanged, or the thread sleeps on
// towards its old deadline.
void System::RunTimers() {
    sys::CheckedLock hold(timerMutex);
    std::uint64_t seen = 0;
    while (!timerStop) {
        const std::uint64_t now = sys::CurrentClock().NowMicros();
        PKTIMER due = nullptr;
        std::uint64_t earliest = ~std::uint64_t{0};
        for (auto& [timer, entry] : timers) {
            if (entry.dueMicros < earliest) {
                earliest = entry.dueMicros;
                due = timer;
            }
        }
        if (due != nullptr && earliest <= now) {
            TimerEntry entry = timers[due];
            if (entry.periodMillis > 0) {
                // The next period counts from now, not from the missed due time, so late firings
                // do not bunch up: due at 5000, seen at 7000, with a 10 ms period gives 17000
                // microseconds.
                timers[due].dueMicros = now + static_cast<std::uint64_t>(entry.periodMillis) * 1000;
            } else {
                timers.erase(due);
            }
            SignalObject(&due->Header, 1);
            if (entry.dpc != nullptr) {
                KeInsertQueueDpc(entry.dpc, nullptr, nullptr);
            }
            continue;
        }
        seen = timerGeneration;
        // Rounded up to whole milliseconds, so 1500 microseconds left become 2 ms. Rounding down
        // would make the last 999 microseconds a busy loop of zero waits.
        const std::uint64_t wait = due == nullptr ? sys::kInfinite : (earliest - now + 999) / 1000;
        timerChanged.WaitFor(hold, wait, [this, seen]() NO_THREAD_SAFETY_ANALYSIS {
            return timerStop || timerGeneration != seen;
        });
    }
}

std::vector<std::string> System::Teardown() {
    tornDown = true;
    std::vector<std::string> reports;
    auto report = [&](Check check, const std::string& text) {
        reports.push_back(std::string(CheckName(check)) + ": " + text);
        Bugcheck(check, text, std::string("system teardown"));
    };

    EndProcess(DefaultProcess(), /*markEnded=*/false);
    for (auto& bus : buses) bus->RemoveAll();
    dpcQueue.Flush();
    workQueue.Flush();
    // A second pass, for DPCs that the work items just flushed have queued.
    dpcQueue.Flush();

    {
        sys::CheckedLock hold(timerMutex);
        for (std::size_t i = 0; i < timers.size(); ++i)
            report(Check::ThreadLeak, "a timer is still set");
        // Emptied and stopped under one lock, so the timer thread cannot fire the timers just
        // reported.
        timers.clear();
        timerStop = true;
    }
    timerChanged.NotifyAll();
    if (timerThread.joinable()) timerThread.join();
    {
        sys::CheckedLock hold(dpcMutex);
        for (std::size_t i = 0; i < dpcs.size(); ++i)
            report(Check::ThreadLeak, "a DPC is still queued");
        dpcs.clear();
    }
    std::vector<SystemThreadEntry> left;
    {
        // Taken out under the lock but joined without it, so a thread still running can take
        // threadMutex.
        sys::CheckedLock hold(threadMutex);
        left.swap(threads);
    }
    for (auto& t : left) {
        if (!t.done->load())
            report(Check::ThreadLeak, "system thread created at " + t.place + " still runs");
        if (t.thread.joinable()) t.thread.join();
    }
    // Stopped after the system threads are joined, so calls those threads posted still run.
    dpcQueue.Stop();
    workQueue.Stop();

    {
        sys::CheckedLock hold(mutex);
        for (PIO_WORKITEM item : workItems) {
            (void)item;
            report(Check::DeviceLeak, "a work item was never freed");
        }
        for (std::size_t i = 0; i < wmiProviders.size(); ++i) {
            report(Check::DeviceLeak, "a WMI registration was never withdrawn");
        }
        wmiProviders.clear();
        for (const auto& entry : interfaces) {
            report(Check::DeviceLeak,
                   "device interface " + Narrow(entry.link) + " left registered");
        }
        interfaces.clear();
    }
    std::vector<std::unique_ptr<DriverNode>> drivers_left;
    {
        sys::CheckedLock hold(mutex);
        drivers_left.swap(loaded);
    }
    for (auto& node : drivers_left) {
        if (node->bus != nullptr) continue;
        int devices = 0;
        {
            sys::CheckedLock tree(TreeMutex());
            for (PDEVICE_OBJECT d = node->object.DeviceObject; d != nullptr; d = d->NextDevice)
                ++devices;
        }
        if (devices > 0) {
            report(Check::DeviceLeak,
                   std::to_string(devices) + " device object(s) of driver " + node->name + " left");
        } else if (node->object.DriverUnload != nullptr) {
            ScopedDriver scope(&node->object);
            node->object.DriverUnload(&node->object);
        }
    }
    // Buses go while all driver nodes still exist, so a bus destructor can use its driver object.
    // Function driver nodes go next; bus nodes last until this method returns.
    buses.clear();
    for (auto& node : drivers_left) {
        if (node->bus == nullptr) node.reset();
    }

    for (const auto& usage : PoolInUse()) {
        report(Check::PoolLeak, std::to_string(usage.blocks) + " block(s), " +
                                    std::to_string(usage.bytes) + " byte(s) of tag '" +
                                    TagName(usage.tag) + "'" +
                                    (usage.driver.empty() ? "" : " of driver " + usage.driver) +
                                    ", first allocated at " + usage.firstPlace);
    }
    for (const auto& text : LiveMdls()) report(Check::MdlLeak, text);
    for (const auto& text : LiveIrps()) report(Check::IrpLeak, text);
    for (const auto& text : LiveObjects()) report(Check::ObjectLeak, text);
    // Cleared only after the reports, since releasing the pool first would hide its leaks. This
    // state lies outside the System and would otherwise carry over into the next one.
    ReleaseAllPool();
    ClearPoolFailures();
    ResetLockOrder();
    return reports;
}

System& CurrentSystem() {
    sys::CheckedLock hold(SystemMutex());
    if (gCurrent != nullptr) return *gCurrent;
    if (gProcessWide == nullptr) {
        std::vector<const DriverRegistration*> drivers;
        std::vector<BusFactory> buses;
        {
            Registrations& r = TheRegistrations();
            sys::CheckedLock regs(r.mutex);
            drivers = r.drivers;
            for (const BusRegistration* bus : r.buses) buses.push_back(bus->factory);
        }
        gProcessWide = new System(std::move(drivers), {});  // lives as long as the process
        gCurrent = gProcessWide;
        // Unlocked while the buses start, as they may call CurrentSystem themselves; gCurrent is
        // already set, so such a call returns this system instead of booting again.
        hold.Unlock();
        gProcessWide->Start(std::move(buses));
        hold.Lock();
    }
    return *gCurrent;
}

// --- ScopedSystem ------------------------------------------------------------

namespace {
// Holds what ScopedSystem, which has no data members, works on. There is one slot, so two scopes
// must not overlap: the second would overwrite the first's pointers.
struct ScopedState {
    System* system = nullptr;
    System* previous = nullptr;
};
ScopedState& TheScoped() {
    static ScopedState s;
    return s;
}
}  // namespace

ScopedSystem::ScopedSystem(std::vector<const DriverRegistration*> drivers,
                           std::vector<BusFactory> buses) {
    auto* system = new System(std::move(drivers), {});
    {
        sys::CheckedLock hold(SystemMutex());
        TheScoped().previous = gCurrent;
        TheScoped().system = system;
        gCurrent = system;
    }
    system->Start(std::move(buses));
}

ScopedSystem::~ScopedSystem() {
    System* system = TheScoped().system;
    if (system == nullptr) return;
    // Runs while this system is still current, since driver code called on the way down may look
    // it up.
    if (!system->tornDown) system->Teardown();
    {
        sys::CheckedLock hold(SystemMutex());
        gCurrent = TheScoped().previous;
        TheScoped().system = nullptr;
    }
    delete system;
}

// The index counts buses made, not factories: if the first of two factories returned null, Bus(0)
// is the second's bus. Throws std::out_of_range past the end, and for any index after Teardown,
// which empties the list.
BusDriver& ScopedSystem::Bus(std::size_t index) { return *TheScoped().system->buses.at(index); }

std::vector<std::string> ScopedSystem::Teardown() { return TheScoped().system->Teardown(); }

PDRIVER_OBJECT FindDriver(const std::string& name) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    for (auto& node : s.loaded) {
        if (node->name == name) return &node->object;
    }
    return nullptr;
}

int DriverUnloadCount(const std::string& name) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    auto it = s.unloadCounts.find(name);
    return it == s.unloadCounts.end() ? 0 : it->second;
}

std::string DriverNameOf(const DRIVER_OBJECT* driver) {
    if (driver == nullptr) return {};
    return Narrow(std::u16string_view(driver->DriverName.Buffer, driver->DriverName.Length / 2));
}

}  // namespace orva::wdm

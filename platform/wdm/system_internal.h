// The system's state, shared by the files that implement it; not for drivers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/ring.h"
#include "platform/wdm/bus_driver.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/internal.h"
#include "platform/wdm/kernel_thread.h"
#include "platform/wdm/system.h"

namespace orva::wdm {

// A loaded driver.
struct DriverNode {
    DRIVER_OBJECT object;
    DRIVER_EXTENSION extension;
    std::u16string name16;
    std::string name;
    const DriverRegistration* registration = nullptr;
    BusDriver* bus = nullptr;  // for bus drivers
};

// A queue of calls run by service threads at one IRQL.
class ServiceQueue {
public:
    ServiceQueue(KIRQL irql, int threads);
    ~ServiceQueue();
    void Post(std::function<void()> call) EXCLUDES(mutex_);
    // Waits until nothing is queued or running.
    void Flush() EXCLUDES(mutex_);
    void Stop() EXCLUDES(mutex_);
    std::size_t Queued() EXCLUDES(mutex_);
    // Threads waiting now in Flush.
    int Flushing() EXCLUDES(mutex_);

    sys::CheckedMutex mutex_;

private:
    void Run();
    bool Idle() const REQUIRES(mutex_) { return calls_.empty() && running_ == 0; }
    sys::CheckedCondition work_;  // a call queued, or stopping
    sys::CheckedCondition idle_;  // nothing queued or running
    // The queued calls: a steady stream of them allocates nothing once the
    // ring has grown (calls whose captures fit std::function's own room).
    sys::Ring<std::function<void()>> calls_ GUARDED_BY(mutex_);
    int running_ GUARDED_BY(mutex_) = 0;
    int sleeping_ GUARDED_BY(mutex_) = 0;  // service threads waiting for a call
    int flushing_ GUARDED_BY(mutex_) = 0;  // threads waiting for the queue to go idle
    bool stopping_ GUARDED_BY(mutex_) = false;
    const KIRQL irql_;
    std::vector<std::thread> threads_;
};

struct InterfaceEntry {
    GUID guid;
    std::u16string link;
    PDEVICE_OBJECT pdo;
    bool enabled = false;
};

struct TimerEntry {
    std::uint64_t dueMicros;
    LONG periodMillis;
    PKDPC dpc;
};

// Threads of the system work queue.
inline constexpr int kWorkThreads = 4;

struct SystemThreadEntry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::string place;
};

class System {
public:
    System(std::vector<const DriverRegistration*> drivers, std::vector<BusFactory> buses);
    ~System();

    void Start(std::vector<BusFactory> buses);
    std::vector<std::string> Teardown();

    // Drivers.
    DriverNode* LoadDriver(const DriverRegistration* registration) EXCLUDES(mutex);
    DriverNode* NodeOfDriver(const DRIVER_OBJECT* driver) EXCLUDES(mutex);
    void UnloadIfIdle(DRIVER_OBJECT* driver) EXCLUDES(mutex);
    DriverNode* AddBusDriver(BusDriver* bus, const std::string& name) EXCLUDES(mutex);

    sys::CheckedMutex mutex;
    std::vector<const DriverRegistration*> drivers GUARDED_BY(mutex);
    std::vector<std::unique_ptr<DriverNode>> loaded GUARDED_BY(mutex);
    std::map<std::string, int> unloadCounts GUARDED_BY(mutex);
    std::vector<std::unique_ptr<BusDriver>> buses;
    std::vector<InterfaceEntry> interfaces GUARDED_BY(mutex);
    std::vector<PIO_WORKITEM> workItems GUARDED_BY(mutex);
    std::vector<PDEVICE_OBJECT> wmiProviders GUARDED_BY(mutex);

    // Deferred work.
    ServiceQueue dpcQueue{DISPATCH_LEVEL, 1};
    ServiceQueue workQueue{PASSIVE_LEVEL, kWorkThreads};
    sys::CheckedMutex dpcMutex;
    std::deque<PKDPC> dpcs GUARDED_BY(dpcMutex);

    // Timers.
    sys::CheckedMutex timerMutex;
    sys::CheckedCondition timerChanged;
    std::map<PKTIMER, TimerEntry> timers GUARDED_BY(timerMutex);
    bool timerStop GUARDED_BY(timerMutex) = false;
    std::uint64_t timerGeneration GUARDED_BY(timerMutex) = 0;
    std::thread timerThread;
    void RunTimers();

    // System threads.
    sys::CheckedMutex threadMutex;
    std::vector<SystemThreadEntry> threads GUARDED_BY(threadMutex);

    bool tornDown = false;
};

// The system in force (booting the process-wide one on first use).
System& CurrentSystem();

}  // namespace orva::wdm

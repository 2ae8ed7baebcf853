// Each check of the stand-in fires on its misbehaving driver, once and with
// the place; the well-behaved drivers of the other suites run under the
// default handler, which aborts on any report.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/wdm/interface.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/tests/misbehaving_driver.h"
#include "platform/wdm/tests/test_bus.h"

namespace orva::wdm::testing {
namespace {

// ThreadSanitizer reports the deliberate lock-order inversion itself (and
// stops the run), so under it that case is left to ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// One misbehaviour and its expected report. Each row uses a single trigger: a nonzero code, a
// power other than Good, or endProcess; the other two stay neutral.
struct Case {
    const char* name;
    Check check;
    ULONG code;         // 0: no request
    BadPower power;     // the power misbehaviour, with a sleep and wake of the system
    bool endProcess;    // locks pages in a second process and ends it
    const char* where;  // expected in the report's place or message
};

// The expected text follows what the report can tell: 'Leak' matches the quoted tag that teardown
// prints for leaked pool, while most rows match the source file of the offending call. The 15 rows
// make 30 runs, each once cold and once warm.
const Case kCases[] = {
    {"leaked pool names its tag", Check::PoolLeak, kBadLeakPool, BadPower::Good, false, "'Leak'"},
    {"pool freed with another tag", Check::PoolBadFree, kBadPoolWrongTag, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"paged pool at DISPATCH_LEVEL", Check::PassiveOnlyCall, kBadPagedPoolAtDispatch,
     BadPower::Good, false, "misbehaving_driver.cpp"},
    {"MDL freed while locked", Check::MdlFreedWhileLocked, kBadFreeLockedMdl, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"double completion", Check::IrpCompletedTwice, kBadCompleteTwice, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"completion with cancel routine set", Check::IrpCompletedWithCancelRoutine,
     kBadCompleteWithCancelRoutine, BadPower::Good, false, "misbehaving_driver.cpp"},
    {"wait at DISPATCH_LEVEL", Check::WaitAtRaisedIrql, kBadWaitAtDispatch, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"lock-order inversion", Check::LockOrderInversion, kBadLockOrder, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"spin lock taken twice", Check::SpinLockTakenTwice, kBadSpinLockTwice, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"pending without mark", Check::PendingWithoutMark, kBadPendingWithoutMark, BadPower::Good,
     false, ".cpp"},
    {"send past the last stack location", Check::IrpStackOverflow, kBadSendPastLastLocation,
     BadPower::Good, false, "misbehaving_driver.cpp"},
    {"IRP freed while held", Check::IrpFreedWhileHeld, kBadFreeIrpWhileHeld, BadPower::Good, false,
     "misbehaving_driver.cpp"},
    {"missing PoStartNextPowerIrp", Check::PowerIrpNotStarted, 0, BadPower::SkipStartNext, false,
     "Bad"},
    {"second PoStartNextPowerIrp", Check::PowerIrpStartedTwice, 0, BadPower::StartNextTwice, false,
     "misbehaving_driver.cpp"},
    {"process ended with locked pages", Check::LockedPagesAtProcessEnd, 0, BadPower::Good, true,
     "still locked"},
};

// Sends a request without input and returns only the immediate status; op merely receives the
// operation and is dropped on return.
NTSTATUS Send(HANDLE h, ULONG code, void* out = nullptr, ULONG outLength = 0) {
    std::shared_ptr<IoOperation> op;
    return UserDeviceControl(h, code, nullptr, 0, out, outLength, {}, &op);
}

// Requests the driver refuses, each with a 32-byte system buffer: enough of
// them that the misbehaving request after them runs on reused IRP, pool and
// record memory.
void WarmReuse(HANDLE h) {
    constexpr ULONG kUnknown = BadCode(0xAFF);  // no code of the driver
    std::uint8_t in[32] = {};
    std::uint8_t out[32] = {};
    for (int i = 0; i < 300; ++i) {
        // Scoped to the loop body, so this reference is dropped before the next request and does
        // not hold the operation's memory back from reuse.
        std::shared_ptr<IoOperation> op;
        UserDeviceControl(h, kUnknown, in, sizeof in, out, sizeof out, {}, &op);
    }
}

TEST(Checks, EachCheckFiresOnceWithItsPlaceOnItsMisbehavingDriver) {
    // The vector is a temporary, which the range-for keeps alive for the whole loop.
    for (const auto& [c, warm] : [] {
             std::vector<std::pair<Case, bool>> runs;
             for (const Case& c : kCases)
                 for (const bool warm : {false, true}) runs.emplace_back(c, warm);
             return runs;
         }()) {
        SCOPED_TRACE(std::string(c.name) + (warm ? ", on reused memory" : ""));
        if (kThreadSanitizer && c.check == Check::LockOrderInversion) continue;
        // Declared outside the block below so that it outlives the system: pool leaks are reported
        // only during teardown, and the default handler would abort on them.
        ScopedBugcheckRecorder recorder;
        {
            ScopedSystem system({&BadDriver()}, {[] { return std::make_unique<TestBus>(); }});
            system.BusAs<TestBus>().PlugDevice(u"ORVA\\BAD");
            const auto paths = EnabledInterfaces(kBadInterface);
            ASSERT_EQ(paths.size(), 1u);
            HANDLE h = 0;
            ASSERT_EQ(UserOpen(paths[0], GENERIC_READ | GENERIC_WRITE, false, &h), STATUS_SUCCESS);
            if (warm) WarmReuse(h);
            // The status is ignored, since the report is what this test judges.
            if (c.code != 0) Send(h, c.code);
            if (c.power != BadPower::Good) {
                gBadPower = c.power;
                // The sleep and the wake belong to one run, so together they may yield only one
                // report.
                SetSystemPowerState(PowerSystemSleeping3);
                SetSystemPowerState(PowerSystemWorking);
            }
            // Declared outside the if, so the memory still exists when the driver unlocks it after
            // the second process has ended.
            std::vector<std::uint8_t> pages(32);
            if (c.endProcess) {
                auto second = CreateSimulatedProcess("second");
                {
                    ScopedProcess acting(*second);
                    HANDLE own = 0;
                    ASSERT_EQ(UserOpen(paths[0], GENERIC_READ | GENERIC_WRITE, false, &own),
                              STATUS_SUCCESS);
                    EXPECT_EQ(Send(own, kBadLockAndKeep, pages.data(), 32), STATUS_SUCCESS);
                }
                // The driver kept the pages locked after its request returned, so the process ends
                // with them still locked, which is the misbehaviour under test.
                EndProcess(*second);
                // Sent through the first process's handle, as the second process has ended.
                // Without this unlock, the kept lock could cause another report at teardown and
                // break the count of one.
                EXPECT_EQ(Send(h, kBadUnlock), STATUS_SUCCESS);
            }
            UserClose(h);
        }
        // Read after the block has destroyed the system, so teardown's reports count too; a single
        // report shows that the misbehaviour set off no other check.
        const auto reports = recorder.Reports();
        ASSERT_EQ(reports.size(), 1u) << reports.front().message;
        EXPECT_EQ(reports[0].check, c.check);
        // Searches place and message joined, since some rows expect a source file and others a tag
        // or phrase.
        EXPECT_NE((reports[0].place + reports[0].message).find(c.where), std::string::npos)
            << reports[0].place << ": " << reports[0].message;
    }
}

// Reads the reports while the system is still up, because an inversion is reported when the locks
// are taken, not at teardown. The recorder is declared first, so it also outlives the system here.
TEST(Checks, LockOrderInversionNamesBothPlaces) {
    if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer reports the inversion itself";
    ScopedBugcheckRecorder recorder;
    ScopedSystem system({&BadDriver()}, {[] { return std::make_unique<TestBus>(); }});
    system.BusAs<TestBus>().PlugDevice(u"ORVA\\BAD");
    HANDLE h = 0;
    ASSERT_EQ(UserOpen(EnabledInterfaces(kBadInterface).at(0), GENERIC_ALL, false, &h),
              STATUS_SUCCESS);
    Send(h, kBadLockOrder);
    UserClose(h);
    const auto reports = recorder.Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The other place is where the opposite nesting was recorded; the colon in the pattern
    // requires something after the file name. The two places must differ, or the report would name
    // one nesting twice.
    EXPECT_NE(reports[0].otherPlace.find("misbehaving_driver.cpp:"), std::string::npos);
    EXPECT_NE(reports[0].place, reports[0].otherPlace);
}

}  // namespace
}  // namespace orva::wdm::testing

// platform/devio against driver stacks on platform/wdm: the test bus with the
// Echo function driver and the EchoFilter above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "common/testing/virtual_time.h"
#include "platform/devio/devio.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"
#include "platform/wdm/power.h"
#include "platform/wdm/tests/echo_driver.h"
#include "platform/wdm/tests/test_bus.h"

namespace orva::devio {
namespace {

using wdm::testing::Trace;
namespace echo = wdm::testing;

// Paths() searches by this value, so it has to equal the GUID under which the Echo driver
// registers its interface; with another value the list would be empty and Open() would return
// kInvalidHandle.
constexpr Guid kEchoGuid{
    0x6A1C1E3B, 0x8E51, 0x4B5C, {0x9A, 0x31, 0x2C, 0x1F, 0x4E, 0x7D, 0x0B, 0x11}};

bool Has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

class StackRoute : public ::testing::Test {
protected:
    void SetUp() override { Start(true); }
    void TearDown() override { system_.reset(); }

    // Builds a fresh system and plugs in one device. The old system goes first and the trace is
    // cleared after it, so entries from its teardown cannot show up in the new run. Entries
    // written while the new device starts do remain, and tests that count entries clear the trace
    // again.
    void Start(bool withFilter) {
        system_.reset();
        Trace::Get().Clear();
        std::vector<const wdm::DriverRegistration*> drivers{&echo::EchoDriver()};
        if (withFilter) drivers.push_back(&echo::EchoFilterDriver());
        system_ = std::make_unique<wdm::ScopedSystem>(drivers, std::vector<wdm::BusFactory>{[] {
                                                          return std::make_unique<echo::TestBus>();
                                                      }});
        // Every start replaces pdo_; a pointer taken from an earlier system must not be used after
        // this.
        pdo_ = Bus().PlugDevice();
    }

    // The reference belongs to the current system and ends with the next Start() or TearDown().
    echo::TestBus& Bus() { return system_->BusAs<echo::TestBus>(); }

    // The number of paths found so far is the next index to ask for, so the loop walks 0, 1, 2 and
    // stops at the first index that fails. Any failure ends it, not only the end of the list.
    static std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        char buffer[256];
        while (GetDeviceInterfacePath(kEchoGuid, static_cast<std::uint32_t>(paths.size()), buffer,
                                      sizeof buffer, nullptr)) {
            paths.emplace_back(buffer);
        }
        return paths;
    }

    // Opens the first listed interface, or returns kInvalidHandle when none is listed, as after an
    // unplug. Share mode 1 is not exclusive, which lets tests hold several handles to the one
    // device.
    static Handle Open(std::uint32_t access = kGenericRead | kGenericWrite,
                       std::uint32_t flags = 0) {
        const auto paths = Paths();
        if (paths.empty()) return kInvalidHandle;
        return CreateFile(paths[0], access, 1, flags);
    }

    // Issues a request without an overlapped record, so it returns only once the request has
    // ended, even on a handle opened as overlapped. A caller that gives no counter gets a local
    // one, so a count pointer is always passed on.
    static bool Control(Handle h, std::uint32_t code, const void* in, std::uint32_t inSize,
                        void* out, std::uint32_t outSize, std::uint32_t* bytes = nullptr) {
        std::uint32_t n = 0;
        return DeviceIoControl(h, code, in, inSize, out, outSize, bytes ? bytes : &n, nullptr);
    }

    // Declared before the system so that it is destroyed after it: drivers may still wait on or
    // read the clock while the system is torn down.
    sys::VirtualClock clock_;
    sys::ScopedClock scopedClock_{clock_};
    std::unique_ptr<wdm::ScopedSystem> system_;
    wdm::PDEVICE_OBJECT pdo_ = nullptr;
};

TEST_F(StackRoute, InterfaceIsListedAfterStartAndGoneAfterRemoval) {
    EXPECT_EQ(Paths().size(), 1u);
    Bus().Unplug(pdo_);
    EXPECT_TRUE(Paths().empty());
    char buffer[256];
    EXPECT_FALSE(GetDeviceInterfacePath(kEchoGuid, 0, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(sys::GetLastError(), kErrorNoMoreItems);
    // With no handle open, the removal runs through to the end and the driver is unloaded inside
    // Unplug().
    EXPECT_TRUE(Has(Trace::Get().Entries(), "echo:unload"));
}

TEST_F(StackRoute, EveryTransferMethodAndReadWriteRoundTripTheirBytes) {
    const Handle h = Open();
    ASSERT_NE(h, kInvalidHandle);
    struct Case {
        const char* name;
        std::uint32_t code;
    };
    // One code for each way a buffer can be handed to a driver; the bytes must come back the same
    // whichever way is used.
    const Case cases[] = {{"buffered", echo::kEchoBuffered},
                          {"in-direct", echo::kEchoInDirect},
                          {"out-direct", echo::kEchoOutDirect},
                          {"neither", echo::kEchoNeither}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size includes the terminator: 16 characters and 1 make 17 bytes each way.
        const char in[] = "round trip bytes";
        char out[sizeof in] = {};
        std::uint32_t bytes = 0;
        EXPECT_TRUE(Control(h, c.code, in, sizeof in, out, sizeof out, &bytes));
        EXPECT_EQ(bytes, sizeof in);
        EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    }
    const char data[] = "written then read";
    std::uint32_t written = 0;
    std::uint32_t read = 0;
    char back[64] = {};
    EXPECT_TRUE(WriteFile(h, data, sizeof data, &written, nullptr));
    EXPECT_EQ(written, sizeof data);
    // The buffer is larger than the data, so the count must be the 18 bytes written, not the 64
    // offered. The terminator is among them, which is why back can be compared as a string.
    EXPECT_TRUE(ReadFile(h, back, sizeof back, &read, nullptr));
    EXPECT_EQ(read, sizeof data);
    EXPECT_STREQ(back, data);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(StackRoute, OnlyExclusiveOpensAreEnforced) {
    const auto path = Paths().at(0);
    const Handle shared = CreateFile(path, kGenericRead, 1, 0);
    // A different share mode from the first handle's, yet both opens succeed: the modes are not
    // compared with each other, and only exclusive use conflicts.
    const Handle alsoShared = CreateFile(path, kGenericRead, 0x7, 0);
    EXPECT_NE(alsoShared, kInvalidHandle);
    // Exclusive use is refused while others are open, and further down the reverse holds: a shared
    // open is refused while an exclusive handle exists.
    EXPECT_EQ(CreateFile(path, kGenericRead, kShareExclusive, 0), kInvalidHandle);
    EXPECT_EQ(sys::GetLastError(), kErrorSharingViolation);
    CloseHandle(shared);
    CloseHandle(alsoShared);
    const Handle exclusive = CreateFile(path, kGenericRead, kShareExclusive, 0);
    EXPECT_NE(exclusive, kInvalidHandle);
    EXPECT_EQ(CreateFile(path, kGenericRead, 1, 0), kInvalidHandle);
    EXPECT_EQ(sys::GetLastError(), kErrorSharingViolation);
    CloseHandle(exclusive);
    // Closing may leave work to run later, so it is drained before the path is opened again.
    wdm::FlushDeferredWork();
    const Handle again = CreateFile(path, kGenericRead, 1, 0);
    EXPECT_NE(again, kInvalidHandle);
    CloseHandle(again);
}

TEST_F(StackRoute, CodeNeedingReadAccessIsRefusedOnHandleWithoutItBeforeTheDriver) {
    const Handle writeOnly = Open(kGenericWrite);
    std::uint8_t out[4] = {};
    // Cleared after the open so that the check below sees only what this request caused. An empty
    // result means the access check refused it before the driver's control routine ran.
    Trace::Get().Clear();
    EXPECT_FALSE(Control(writeOnly, echo::kReadAccessOnly, nullptr, 0, out, sizeof out));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorAccessDenied);
    EXPECT_TRUE(Trace::Get().With("echo:control").empty());
    EXPECT_FALSE(ReadFile(writeOnly, out, sizeof out, nullptr, nullptr));

    // The same code on a handle with read access succeeds, which shows that the refusal came from
    // the handle's access and not from the code.
    const Handle readable = Open(kGenericRead);
    EXPECT_TRUE(Control(readable, echo::kReadAccessOnly, nullptr, 0, out, sizeof out));
    EXPECT_EQ(out[0], 0x5A);
    CloseHandle(writeOnly);
    CloseHandle(readable);
}

TEST_F(StackRoute, PendedRequestCompletesLaterThroughItsEventHandle) {
    const Handle overlappedHandle = Open(kGenericRead | kGenericWrite, kFlagOverlapped);
    // The pended request has to be completed from outside, so a second handle to the same device
    // carries the completing request.
    const Handle control = Open();
    const Handle event = CreateEvent(nullptr, true, true);
    Overlapped ov;
    ov.hEvent = event;
    char out[16] = {};
    EXPECT_FALSE(
        DeviceIoControl(overlappedHandle, echo::kPend, nullptr, 0, out, sizeof out, nullptr, &ov));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorIoPending);
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);  // reset at the start
    std::uint32_t bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(overlappedHandle, ov, &bytes, false));
    EXPECT_EQ(sys::GetLastError(), kErrorIoIncomplete);

    const char reply[] = "later";
    EXPECT_TRUE(Control(control, echo::kCompletePended, reply, sizeof reply, nullptr, 0));
    // The wait has no limit because the completion may arrive from another thread; after it, the
    // result can be read without waiting.
    EXPECT_EQ(WaitForSingleObject(event, kInfiniteWait), kWaitObject0);
    EXPECT_TRUE(GetOverlappedResult(overlappedHandle, ov, &bytes, false));
    // The count is that of the reply, 5 characters and the terminator, not the 16 bytes offered.
    EXPECT_EQ(bytes, sizeof reply);
    EXPECT_STREQ(out, reply);
    for (Handle h : {overlappedHandle, control, event}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(StackRoute, CancelIoCancelsOnlyTheIssuingThreadsRequests) {
    const Handle h = Open(kGenericRead | kGenericWrite, kFlagOverlapped);
    sys::Event done(sys::Event::Mode::ManualReset, false);
    Overlapped ov(&done);
    char out[8];
    EXPECT_FALSE(DeviceIoControl(h, echo::kPend, nullptr, 0, out, sizeof out, nullptr, &ov));
    // The call succeeds although this thread has issued nothing; it simply finds nothing of its
    // own to cancel, and the request stays pending.
    std::thread other([h] { EXPECT_TRUE(CancelIo(h)); });
    other.join();
    EXPECT_FALSE(HasOverlappedCompleted(ov));

    // Now from the thread that issued the request. It is over when CancelIo returns, so the checks
    // that follow need no wait. The driver's own trace entry shows that its cancel routine ran.
    EXPECT_TRUE(CancelIo(h));
    EXPECT_TRUE(HasOverlappedCompleted(ov));
    EXPECT_EQ(done.Wait(0), sys::WaitResult::Signalled);
    std::uint32_t bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(h, ov, &bytes, true));
    EXPECT_EQ(sys::GetLastError(), kErrorOperationAborted);
    EXPECT_TRUE(Has(Trace::Get().Entries(), "echo:cancelled"));
    CloseHandle(h);
}

TEST_F(StackRoute, CloseSendsCleanupAtOnceAndCloseAfterTheLastRequestCompleted) {
    const Handle h = Open(kGenericRead | kGenericWrite, kFlagOverlapped);
    const Handle control = Open();
    sys::Event done(sys::Event::Mode::ManualReset, false);
    Overlapped ov(&done);
    char out[8] = {};
    EXPECT_FALSE(DeviceIoControl(h, echo::kPend, nullptr, 0, out, sizeof out, nullptr, &ov));
    Trace::Get().Clear();
    EXPECT_TRUE(CloseHandle(h));
    // With() returns the entries that start with the prefix, with the prefix cut off, so
    // "echo:cleanup" reads "leanup" here. The prefix "echo:c" catches cleanup, control and close
    // together and keeps their order.
    EXPECT_EQ(Trace::Get().With("echo:c"), (std::vector<std::string>{"leanup"}));
    EXPECT_FALSE(CloseHandle(h));  // the handle is gone at once
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);

    const char reply[] = "x";
    EXPECT_TRUE(Control(control, echo::kCompletePended, reply, sizeof reply, nullptr, 0));
    EXPECT_EQ(done.Wait(sys::kInfinite), sys::WaitResult::Signalled);
    // The close may be sent from deferred work after the last completion, so it is flushed before
    // the trace is compared.
    wdm::FlushDeferredWork();
    // "lose" comes after "ontrol": the close waited for the control request that completed the
    // pended one.
    EXPECT_EQ(Trace::Get().With("echo:c"), (std::vector<std::string>{"leanup", "ontrol", "lose"}));
    CloseHandle(control);
}

TEST_F(StackRoute, DriversSetEventOnUserEventReferencedByHandleEndsTheUsersWait) {
    const Handle h = Open();
    const Handle event = CreateEvent(nullptr, false, false);
    // Starts as a failure value, so the check at the end cannot pass unless the waiting thread
    // stored a result.
    std::uint32_t waited = kWaitFailed;
    std::thread waiter([&] { waited = WaitForSingleObject(event, kInfiniteWait); });
    // Gives the waiter a chance to block first. The outcome does not hang on it: an auto-reset
    // event stays signalled until a wait takes it.
    testing::LetOthersRun();
    // The input is the handle's value itself, which the driver must resolve to the event object.
    EXPECT_TRUE(Control(h, echo::kSetUserEvent, &event, sizeof event, nullptr, 0));
    waiter.join();
    EXPECT_EQ(waited, kWaitObject0);

    // A handle that is no event, or no handle at all, never resolves.
    EXPECT_FALSE(Control(h, echo::kSetUserEvent, &h, sizeof h, nullptr, 0));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
    // After this the variable still holds the old number, and the next call shows that a closed
    // handle no longer resolves.
    CloseHandle(event);
    EXPECT_FALSE(Control(h, echo::kSetUserEvent, &event, sizeof event, nullptr, 0));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
    CloseHandle(h);
}

TEST_F(StackRoute, SecondProcessCannotResolveTheFirstProcessesHandlesOrAddresses) {
    const Handle h = Open();
    const Handle event = CreateEvent(nullptr, true, false);
    char secret[] = "first process";
    // The driver is given the buffer as a 32-bit address, which the record pairs with its length.
    // The mapping stays until the end of the test, so the later failure is not caused by an
    // address that has gone.
    const std::uint32_t address = MapUserBuffer(secret, sizeof secret, false);
    const std::uint32_t record[2] = {address, sizeof secret};
    char out[32] = {};
    // The copy works in the owning process first; without this, the failure in the second process
    // would prove little.
    EXPECT_TRUE(Control(h, echo::kCopyFromAddress, record, sizeof record, out, sizeof out));
    EXPECT_STREQ(out, secret);

    auto second = wdm::CreateSimulatedProcess("second");
    {
        // Until the end of the block this thread acts as the second process, and handles and
        // addresses are looked up there.
        wdm::ScopedProcess acting(*second);
        EXPECT_FALSE(Control(h, echo::kEchoBuffered, nullptr, 0, nullptr, 0));
        EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
        EXPECT_EQ(WaitForSingleObject(event, 0), kWaitFailed);
        // The second process needs a handle of its own to reach the driver at all; only then does
        // the check fall on the event handle and address it passes in.
        const Handle own = Open();
        ASSERT_NE(own, kInvalidHandle);
        EXPECT_FALSE(Control(own, echo::kSetUserEvent, &event, sizeof event, nullptr, 0));
        EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
        EXPECT_FALSE(Control(own, echo::kCopyFromAddress, record, sizeof record, out, sizeof out));
        EXPECT_EQ(sys::GetLastError(), 998u);  // the access violation of the driver's copy
        // Ends the process while its handle is still open, so no separate CloseHandle is needed
        // for it.
        EndProcess(*second);
    }
    UnmapUserBuffer(address);
    CloseHandle(event);
    CloseHandle(h);
}

TEST_F(StackRoute, EndingAProcessClosesItsHandlesInTheDriversAndReportsLockedPages) {
    // Opened by the first process so that it survives the end of the second and can release the
    // pages afterwards.
    const Handle control = Open();
    auto second = wdm::CreateSimulatedProcess("second");
    // Declared outside the block because the driver keeps these pages locked beyond the end of the
    // second process; the memory must last until the unlock.
    std::vector<std::uint8_t> pinned(64);
    // Collects the reports, so the expected one can be counted and any other would be noticed.
    wdm::ScopedBugcheckRecorder recorder;
    {
        wdm::ScopedProcess acting(*second);
        const Handle h = Open(kGenericRead | kGenericWrite, kFlagOverlapped);
        sys::Event done(sys::Event::Mode::ManualReset, false);
        Overlapped ov(&done);
        char out[8];
        EXPECT_FALSE(DeviceIoControl(h, echo::kPend, nullptr, 0, out, sizeof out, nullptr, &ov));
        EXPECT_TRUE(Control(h, echo::kLockAndKeep, nullptr, 0, pinned.data(),
                            static_cast<std::uint32_t>(pinned.size())));
        Trace::Get().Clear();
        // Called while the overlapped record, its event and the buffer are still in scope, because
        // ending the process completes the pended request into them.
        EndProcess(*second);
        EXPECT_TRUE(HasOverlappedCompleted(ov));
    }
    // The order matters: the pending request is cancelled, then the handle is cleaned up, and the
    // close comes last, once no request is left on it.
    EXPECT_EQ(Trace::Get().With("echo:"),
              (std::vector<std::string>{"cancelled", "cleanup", "close"}));
    EXPECT_EQ(recorder.Count(wdm::Check::LockedPagesAtProcessEnd), 1u);
    // The total is checked as well as the one kind, so the single locked-pages report must be the
    // only report of any kind.
    EXPECT_EQ(recorder.Reports().size(), 1u);
    EXPECT_TRUE(Control(control, echo::kUnlock, nullptr, 0, nullptr, 0));
    CloseHandle(control);
}

TEST_F(StackRoute, FilterCompletionRoutinesRunBottomUpAndPendingMarksPropagate) {
    const Handle h = Open(kGenericRead | kGenericWrite, kFlagOverlapped);
    const Handle control = Open();
    char out[8] = {};
    Trace::Get().Clear();
    EXPECT_TRUE(Control(control, echo::kEchoBuffered, "a", 2, out, sizeof out));
    // The request goes down through the filter to Echo, and the filter's completion routine runs
    // on the way back up, hence its place after "echo:control".
    EXPECT_EQ(Trace::Get().Entries(), (std::vector<std::string>{"filter:control", "echo:control",
                                                                "filter:completion:sync"}));

    // Pended below the filter: the filter's routine sees the pending mark and
    // propagates it (no report of a missing mark).
    sys::Event done(sys::Event::Mode::ManualReset, false);
    Overlapped ov(&done);
    EXPECT_FALSE(DeviceIoControl(h, echo::kPend, nullptr, 0, out, sizeof out, nullptr, &ov));
    Trace::Get().Clear();
    EXPECT_TRUE(Control(control, echo::kCompletePended, "b", 2, nullptr, 0));
    EXPECT_TRUE(Has(Trace::Get().Entries(), "filter:completion:pending"));
    EXPECT_TRUE(HasOverlappedCompleted(ov));

    // STATUS_MORE_PROCESSING_REQUIRED stops the walk until the filter
    // completes the request again.
    Overlapped held(&done);
    // The same event serves the second record, which works because starting a request resets it
    // and the first request has already completed.
    EXPECT_FALSE(DeviceIoControl(h, echo::kFilterHold, "c", 2, out, sizeof out, nullptr, &held));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorIoPending);
    EXPECT_FALSE(HasOverlappedCompleted(held));
    // The filter finishes the request it held back; until this call the caller's record stays
    // incomplete.
    EXPECT_TRUE(echo::ReleaseFilterHeldIrp());
    std::uint32_t bytes = 0;
    // Waits, so the check holds whether or not the release completes the request before it
    // returns.
    EXPECT_TRUE(GetOverlappedResult(h, held, &bytes, true));
    EXPECT_EQ(bytes, 2u);
    EXPECT_STREQ(out, "c");
    CloseHandle(h);
    CloseHandle(control);
}

TEST_F(StackRoute, BuiltRequestToAPendingLowerDeviceEndsWithEventAndStatusBlockSet) {
    const Handle h = Open();
    const char in[] = "built";
    char out[16] = {};
    std::uint32_t bytes = 0;
    Trace::Get().Clear();
    // The handle is synchronous, so the call returns only when the filter's own request to the
    // device below has ended, although the trace shows that it was pending for a time.
    EXPECT_TRUE(Control(h, echo::kFilterBuild, in, sizeof in, out, sizeof out, &bytes));
    EXPECT_TRUE(Has(Trace::Get().Entries(), "filter:built:pending"));
    EXPECT_EQ(bytes, sizeof in);
    EXPECT_STREQ(out, in);
    CloseHandle(h);
}

TEST_F(StackRoute, PlugAndPlaySequencesReachTheDriversInThePlatformsOrder) {
    using wdm::SendPnp;
    struct Case {
        const char* name;
        std::vector<wdm::UCHAR> sent;   // 0xFF: unplug
        std::vector<std::string> seen;  // the minor codes each driver saw, in order
    };
    const std::vector<Case> cases = {
        {"query-stop, cancel-stop",
         {wdm::IRP_MN_QUERY_STOP_DEVICE, wdm::IRP_MN_CANCEL_STOP_DEVICE},
         {"5", "6"}},
        {"query-stop, stop, start",
         {wdm::IRP_MN_QUERY_STOP_DEVICE, wdm::IRP_MN_STOP_DEVICE, wdm::IRP_MN_START_DEVICE},
         {"5", "4", "0"}},
        {"query-remove, cancel-remove",
         {wdm::IRP_MN_QUERY_REMOVE_DEVICE, wdm::IRP_MN_CANCEL_REMOVE_DEVICE},
         {"1", "3"}},
        {"query-remove, remove",
         {wdm::IRP_MN_QUERY_REMOVE_DEVICE, wdm::IRP_MN_REMOVE_DEVICE},
         {"1", "2"}},
        {"surprise removal", {0xFF}, {"23", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a device in its started state, and some cases end with it removed, so
        // the whole system is built anew.
        Start(true);
        // Minor code 0 is the start request; it is last, so the device is running when the case
        // begins. The trace is then cleared to leave only the case's own codes.
        EXPECT_EQ(Trace::Get().With("echo:pnp:"), (std::vector<std::string>{"9", "0"}));
        Trace::Get().Clear();
        for (wdm::UCHAR minor : c.sent) {
            // The marker is not sent as a request. Unplugging makes the platform send surprise
            // removal, 23, and then remove, 2, at once since no handle is open.
            if (minor == 0xFF) {
                Bus().Unplug(pdo_);
            } else {
                EXPECT_EQ(SendPnp(pdo_, minor), wdm::STATUS_SUCCESS);
            }
        }
        // The filter, Echo and the bus must each see the full sequence, so a request that one
        // driver failed to pass down would show here.
        for (const char* driver : {"filter:pnp:", "echo:pnp:", "bus:pnp:"}) {
            SCOPED_TRACE(driver);
            EXPECT_EQ(Trace::Get().With(driver), c.seen);
        }
        // Only a sequence ending in the remove request takes the interface away and unloads the
        // driver. After query-remove and cancel-remove the last code is 3, so the path must still
        // be listed.
        const bool removed = c.seen.back() == "2";
        EXPECT_EQ(Paths().empty(), removed);
        EXPECT_EQ(Has(Trace::Get().Entries(), "echo:unload"), removed);
    }
}

TEST_F(StackRoute, ReplugAfterRemovalLoadsTheDriverAgain) {
    Bus().Unplug(pdo_);
    // Cleared between unplug and replug so that the first entry belongs to the new load; "entry"
    // there shows that the driver was loaded afresh, not reused.
    Trace::Get().Clear();
    pdo_ = Bus().PlugDevice();
    EXPECT_EQ(Trace::Get().With("echo:")[0], "entry");
    EXPECT_EQ(Paths().size(), 1u);
}

TEST_F(StackRoute, SystemSleepAndWakeReachEveryDriverWithDevicePowerRequests) {
    Trace::Get().Clear();
    EXPECT_EQ(wdm::SetSystemPowerState(wdm::PowerSystemSleeping3), wdm::STATUS_SUCCESS);
    // Checked between the two transitions, because waking overwrites the recorded state.
    EXPECT_EQ(wdm::RecordedDevicePowerState(pdo_), wdm::PowerDeviceD3);
    EXPECT_EQ(wdm::SetSystemPowerState(wdm::PowerSystemWorking), wdm::STATUS_SUCCESS);
    EXPECT_EQ(wdm::RecordedDevicePowerState(pdo_), wdm::PowerDeviceD0);
    // Per request: system query or set (minor 3 or 2) for S3 (4) or S0 (1),
    // then the device request the function driver asked for (D3 = 4, D0 = 1).
    const std::vector<std::string> expected = {"S:3:4", "D:3:4", "S:2:4", "D:2:4",
                                               "S:3:1", "D:3:1", "S:2:1", "D:2:1"};
    // Each transition gives four entries, so eight in all, and each driver in the stack must see
    // the same eight in the same order.
    for (const char* driver : {"filter:power:", "echo:power:", "bus:power:"}) {
        SCOPED_TRACE(driver);
        EXPECT_EQ(Trace::Get().With(driver), expected);
    }
}

TEST_F(StackRoute, SurpriseRemovalWithOpenHandleDeletesTheDeviceOnlyAfterItIsClosed) {
    const Handle h = Open();
    Trace::Get().Clear();
    Bus().Unplug(pdo_);
    // Only 23 so far: the open handle holds back the remove request, which follows at once when no
    // handle is open.
    EXPECT_EQ(Trace::Get().With("echo:pnp:"), (std::vector<std::string>{"23"}));
    EXPECT_TRUE(Paths().empty());
    EXPECT_EQ(Open(), kInvalidHandle);  // no new opens
    char out[4] = {};
    EXPECT_TRUE(
        Control(h, echo::kEchoBuffered, "x", 2, out, sizeof out));  // the open one still works
    EXPECT_TRUE(CloseHandle(h));
    // Closing the last handle lets the removal finish, so 2 is now in the trace and the driver is
    // unloaded.
    EXPECT_EQ(Trace::Get().With("echo:pnp:"), (std::vector<std::string>{"23", "2"}));
    EXPECT_TRUE(Has(Trace::Get().Entries(), "echo:unload"));
}

TEST_F(StackRoute, KernelWaitsAndTimersEndOnlyWhenTheVirtualClockAdvances) {
    const Handle h = Open();
    std::uint32_t timedOut = 0;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        Control(h, echo::kWaitTimeout, nullptr, 0, &timedOut, sizeof timedOut);
        // Set after the request has returned, so the main thread can tell that the wait is over
        // without touching timedOut, which it reads only after the join.
        returned = true;
    });
    testing::LetOthersRun();
    // Real time has passed but the virtual clock has stood still, so the driver's wait must not
    // have ended.
    EXPECT_FALSE(returned.load());
    testing::AdvanceUntil(clock_, 10'000, [&] { return returned.load(); });
    waiter.join();
    EXPECT_EQ(timedOut, 1u);

    std::int32_t counters[2] = {};
    // A negative due time is relative and counts units of 100 ns: 10'000 of them make 1 ms, so
    // -1'000'000 is 100 ms ahead.
    const std::int64_t due = -100 * 10'000;  // 100 ms from now
    EXPECT_TRUE(Control(h, echo::kStartTimer, &due, sizeof due, nullptr, 0));
    testing::LetOthersRun();
    EXPECT_TRUE(Control(h, echo::kCounters, nullptr, 0, counters, sizeof counters));
    EXPECT_EQ(counters[0], 0);
    // Stops just short of the due time, so a timer that fired early would be seen in the count
    // read next.
    clock_.Advance(99'000);
    testing::LetOthersRun();
    EXPECT_TRUE(Control(h, echo::kCounters, nullptr, 0, counters, sizeof counters));
    EXPECT_EQ(counters[0], 0);
    // Moves on in small steps and asks the driver each time, since the expiry may be handled on
    // another thread shortly after the clock has moved.
    testing::AdvanceUntil(clock_, 1'000, [&] {
        Control(h, echo::kCounters, nullptr, 0, counters, sizeof counters);
        return counters[0] == 1;
    });
    EXPECT_GT(counters[1], 0);  // the system thread's 10 ms ticks ran on the same clock
    CloseHandle(h);
}

TEST_F(StackRoute, WorkItemRunsAtPassiveLevelOnAWorker) {
    const Handle h = Open();
    std::uint32_t runs = 0;
    EXPECT_TRUE(Control(h, echo::kRunWorkItem, nullptr, 0, &runs, sizeof runs));
    // The value returned is a running total, so the second call overwrites 1 with 2. Each run must
    // have finished before its request returned, or the total would lag behind.
    EXPECT_TRUE(Control(h, echo::kRunWorkItem, nullptr, 0, &runs, sizeof runs));
    EXPECT_EQ(runs, 2u);
    CloseHandle(h);
}

TEST(UserEvents, NamedEventsAreSharedAcrossProcessesAndKeepTheirResetMode) {
    // Auto-reset and not signalled; the second process later asks for the opposite of both.
    const Handle first = CreateEvent("orva-test-event", false, false);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorSuccess);
    auto second = wdm::CreateSimulatedProcess("second");
    {
        wdm::ScopedProcess acting(*second);
        // The name exists already, so this returns a handle to the same event and the requested
        // mode and state are ignored. The last error is the only sign that nothing new was
        // created.
        const Handle again = CreateEvent("orva-test-event", true, true);
        EXPECT_EQ(sys::GetLastError(), sys::kErrorAlreadyExists);
        EXPECT_TRUE(SetEvent(again));
        EXPECT_TRUE(CloseHandle(again));
    }
    // The signal set in the other process arrives here. The first wait uses it up and the second
    // times out, which a manual-reset event would not do.
    EXPECT_EQ(WaitForSingleObject(first, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(first, 0), kWaitTimeout);  // auto reset
    const Handle opened = OpenEvent("orva-test-event");
    EXPECT_TRUE(SetEvent(opened));
    // Set through one handle and reset through the other: the wait on opened times out only if
    // both name the same event.
    EXPECT_TRUE(ResetEvent(first));
    EXPECT_EQ(WaitForSingleObject(opened, 0), kWaitTimeout);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(opened));
    // The name lasts as long as some handle to the event is open; both remaining handles were
    // closed just above.
    EXPECT_EQ(OpenEvent("orva-test-event"), 0u);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
}

TEST(StatusTable, StatusesTurnIntoTheCallersErrorNumbers) {
    struct Case {
        wdm::NTSTATUS status;
        std::uint32_t error;
    };
    // Several statuses may share one error number, as the two that give 6 do, so the table cannot
    // be read backwards. The last row is a status with no entry of its own and shows the fallback
    // number, 317.
    const Case cases[] = {
        {wdm::STATUS_SUCCESS, 0},
        {wdm::STATUS_TIMEOUT, 0},  // informational: success
        {wdm::STATUS_CANCELLED, 995},
        {wdm::STATUS_INVALID_HANDLE, 6},
        {wdm::STATUS_OBJECT_TYPE_MISMATCH, 6},
        {wdm::STATUS_ACCESS_DENIED, 5},
        {wdm::STATUS_INVALID_DEVICE_REQUEST, 1},
        {wdm::STATUS_INVALID_DEVICE_STATE, 22},
        {wdm::STATUS_UNSUCCESSFUL, 31},
        {wdm::STATUS_INVALID_PARAMETER, 87},
        {wdm::STATUS_DEVICE_NOT_READY, 21},
        {wdm::STATUS_INSUFFICIENT_RESOURCES, 1450},
        {wdm::STATUS_BUFFER_TOO_SMALL, 122},
        {wdm::STATUS_ACCESS_VIOLATION, 998},
        {wdm::STATUS_PENDING, 997},
        {wdm::STATUS_BUFFER_OVERFLOW, 234},
        {wdm::STATUS_SHARING_VIOLATION, 32},
        {wdm::Status(0xC0FFEE01), 317},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorFromStatus(c.status), c.error) << std::hex << c.status;
    }
}

}  // namespace
}  // namespace orva::devio

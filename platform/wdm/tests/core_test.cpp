// The executive pieces of the stand-in on their own: pool, IRQL and spin
// locks, lists, debug output, dispatcher waits, MDLs and IRP completion.
#include <gtest/gtest.h>

#include <thread>

#include "common/testing/virtual_time.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/clock.h"
#include "platform/wdm/wdm.h"

namespace orva::wdm {
namespace {

TEST(Pool, CountsBlocksPerTagAndFailsTheNthAllocationOfATag) {
    ScopedBugcheckRecorder recorder;
    constexpr ULONG kTag = MakeTag("PlTs");
    EXPECT_EQ(TagName(kTag), "PlTs");
    FailPoolAllocation(kTag, 2);
    void* first = ExAllocatePoolWithTag(NonPagedPool, 16, kTag);
    void* second = ExAllocatePoolWithTag(NonPagedPool, 16, kTag);
    void* third = ExAllocatePoolWithTag(NonPagedPool, 24, kTag);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);  // the injected failure, once
    EXPECT_NE(third, nullptr);
    bool seen = false;
    for (const PoolUsage& usage : PoolInUse()) {
        if (usage.tag != kTag) continue;
        seen = true;
        EXPECT_EQ(usage.blocks, 2u);
        EXPECT_EQ(usage.bytes, 40u);
        EXPECT_NE(usage.firstPlace.find("core_test.cpp:"), std::string::npos);
    }
    EXPECT_TRUE(seen);
    ExFreePoolWithTag(first, kTag);
    ExFreePoolWithTag(third, MakeTag("Oops"));  // freed, and reported
    int local = 0;
    ExFreePool(&local);
    EXPECT_EQ(recorder.Count(Check::PoolBadFree), 2u);
    for (const PoolUsage& usage : PoolInUse()) EXPECT_NE(usage.tag, kTag);
}

TEST(Irql, SpinLocksRaiseToDispatchAndReportReleasesAtTheWrongLevel) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    {
        SpinLockHold hold(lock);
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    }
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    ScopedBugcheckRecorder recorder;
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);
    KeLowerIrql(PASSIVE_LEVEL);
    KeReleaseSpinLock(&lock, old);
    EXPECT_EQ(recorder.Count(Check::SpinLockReleaseMisuse), 1u);
    KIRQL raised;
    KeRaiseIrql(DISPATCH_LEVEL, &raised);
    KeRaiseIrql(APC_LEVEL, &raised);  // a raise to a lower level
    KeLowerIrql(PASSIVE_LEVEL);
    EXPECT_EQ(recorder.Count(Check::IrqlMisuse), 1u);
    {
        ScopedIrql dispatch(DISPATCH_LEVEL);
        RequirePassive(PassiveCall::ThreadCreation, Where::Here());
    }
    EXPECT_EQ(recorder.Count(Check::PassiveOnlyCall), 1u);
}

TEST(Lists, InterlockedListsAndOperationsKeepOrderAndReturnThePreviousValues) {
    struct Item {
        int value;
        LIST_ENTRY link;
    };
    LIST_ENTRY head;
    InitializeListHead(&head);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    Item a{1, {}}, b{2, {}}, c{3, {}};
    EXPECT_EQ(ExInterlockedInsertTailList(&head, &b.link, &lock), nullptr);
    EXPECT_EQ(ExInterlockedInsertTailList(&head, &c.link, &lock), &b.link);
    EXPECT_EQ(ExInterlockedInsertHeadList(&head, &a.link, &lock), &b.link);
    std::vector<int> order;
    while (PLIST_ENTRY e = ExInterlockedRemoveHeadList(&head, &lock)) {
        order.push_back(CONTAINING_RECORD(e, Item, link)->value);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(IsListEmpty(&head));

    LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
    EXPECT_EQ(value, 1);
    Item* slot = nullptr;
    EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &a, static_cast<Item*>(nullptr)), nullptr);
    EXPECT_EQ(InterlockedCompareExchangePointer(&slot, &b, static_cast<Item*>(nullptr)), &a);
    EXPECT_EQ(InterlockedExchangePointer(&slot, static_cast<Item*>(nullptr)), &a);
}

TEST(DebugPrint, GoesToTheDebugOutput) {
    dbgout::ScopedCapture capture;
    DbgPrint("device %d: %s\n", 3, "started");
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"device 3: started\n"}));
}

TEST(Dispatcher, WaitsAndDelaysEndOnlyWhenTheVirtualClockAdvances) {
    sys::VirtualClock clock;
    sys::ScopedClock scoped(clock);
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    LARGE_INTEGER zero{0};
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
    KeSetEvent(&event, 0, FALSE);
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&event), 0);  // a synchronization event resets on the wait

    std::atomic<bool> done{false};
    NTSTATUS status = STATUS_PENDING;
    std::thread waiter([&] {
        LARGE_INTEGER timeout{-20 * 10000};
        status = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
        LARGE_INTEGER delay{-5 * 10000};
        KeDelayExecutionThread(KernelMode, FALSE, &delay);
        done = true;
    });
    testing::LetOthersRun();
    EXPECT_FALSE(done.load());
    const ULONGLONG start = KeQueryInterruptTime();
    testing::AdvanceUntil(clock, 1000, [&] { return done.load(); });
    waiter.join();
    EXPECT_EQ(status, STATUS_TIMEOUT);
    EXPECT_GE(KeQueryInterruptTime() - start, 25u * 10000);
}

// Waits up to 10 s of real time: a signal lost between a waiter's look at
// the state and its sleep shows as STATUS_TIMEOUT instead of a hang.
NTSTATUS WaitLong(KEVENT& event) {
    LARGE_INTEGER timeout{-10'000LL * 10'000};
    return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
}

void WaitUntilBlocked(const KEVENT& event) {
    while (std::atomic_ref<const LONG>(event.Header.Waiters).load() == 0) std::this_thread::yield();
}

TEST(Dispatcher, EverySignalReachesAWaiterThatIsGoingToSleep) {
    // Two threads hand a turn back and forth, each time on a new event on the
    // waiter's stack, so signals race with waiters that are about to block
    // and with event memory that is reused at once.
    constexpr int kRounds = 10'000;
    std::atomic<KEVENT*> posted{nullptr};
    int failures = 0;
    std::thread signaller([&] {
        for (int i = 0; i < kRounds; ++i) {
            KEVENT* event;
            while ((event = posted.exchange(nullptr)) == nullptr) std::this_thread::yield();
            KeSetEvent(event, 0, FALSE);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        KEVENT event;
        KeInitializeEvent(&event, i % 2 ? SynchronizationEvent : NotificationEvent, FALSE);
        posted.store(&event);
        if (WaitLong(event) != STATUS_SUCCESS) ++failures;
    }
    signaller.join();
    EXPECT_EQ(failures, 0);
}

TEST(Dispatcher, DeferredWakesChangeTheStateAtOnceAndWakeTheWaiterAtTheScopeEnd) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    NTSTATUS status = STATUS_PENDING;
    std::thread waiter([&] { status = WaitLong(event); });
    WaitUntilBlocked(event);
    {
        DeferredWakes outer;
        {
            DeferredWakes inner;
            EXPECT_EQ(KeSetEvent(&event, 0, FALSE), 0);
        }
        EXPECT_EQ(KeReadStateEvent(&event), 1);
    }
    waiter.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
}

TEST(Mdl, PartialMdlsAndInjectedMappingFailures) {
    ScopedBugcheckRecorder recorder;
    std::uint8_t buffer[64] = {};
    PMDL mdl = IoAllocateMdl(buffer, sizeof buffer, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(mdl);
    PMDL part = IoAllocateMdl(buffer, sizeof buffer, FALSE, FALSE, nullptr);
    IoBuildPartialMdl(mdl, part, buffer + 16, 8);
    EXPECT_EQ(MmGetMdlByteCount(part), 8u);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(part, NormalPagePriority), buffer + 16);
    IoFreeMdl(part);
    IoFreeMdl(mdl);

    PMDL locked = IoAllocateMdl(buffer, sizeof buffer, FALSE, FALSE, nullptr);
    MmProbeAndLockPages(locked, KernelMode, IoWriteAccess);
    FailMdlMapping(1);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(locked, NormalPagePriority), nullptr);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(locked, NormalPagePriority), buffer);
    MmUnlockPages(locked);
    MmUnlockPages(locked);  // not locked any more
    IoFreeMdl(locked);
    EXPECT_EQ(recorder.Count(Check::MdlMisuse), 1u);
    EXPECT_EQ(recorder.Reports().size(), 1u);

    // User memory of no process: the probe raises the access violation.
    PMDL user = IoAllocateMdl(UserAddress{0x1234}, 16, FALSE, FALSE, nullptr);
    try {
        MmProbeAndLockPages(user, UserMode, IoReadAccess);
        ADD_FAILURE() << "no exception";
    } catch (const StructuredException& e) {
        EXPECT_EQ(e.code, STATUS_ACCESS_VIOLATION);
    }
    IoFreeMdl(user);
}

// A device for requests built by the test: completes with the status in
// the IRP's first driver context slot.
NTSTATUS CompleteWithGivenStatus(PDEVICE_OBJECT, PIRP irp) {
    irp->IoStatus.Status =
        static_cast<NTSTATUS>(reinterpret_cast<std::intptr_t>(irp->Tail.Overlay.DriverContext[0]));
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return irp->IoStatus.Status;
}

NTSTATUS CountCall(PDEVICE_OBJECT, PIRP, PVOID context) {
    ++*static_cast<int*>(context);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

TEST(Irp, CompletionRoutinesRunByTheirInvokeOnFlagsAndReusedIrpsGoAgain) {
    DRIVER_OBJECT driver;
    for (auto& f : driver.MajorFunction) f = CompleteWithGivenStatus;
    PDEVICE_OBJECT device = nullptr;
    ASSERT_EQ(IoCreateDevice(&driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device),
              STATUS_SUCCESS);
    PIRP irp = IoAllocateIrp(1, FALSE);
    struct Case {
        NTSTATUS status;
        bool onSuccess, onError;
        int calls;
    };
    const Case cases[] = {{STATUS_SUCCESS, true, false, 1},
                          {STATUS_SUCCESS, false, true, 0},
                          {STATUS_UNSUCCESSFUL, false, true, 1},
                          {STATUS_UNSUCCESSFUL, true, false, 0}};
    for (const Case& c : cases) {
        IoReuseIrp(irp, STATUS_SUCCESS);
        int calls = 0;
        irp->Tail.Overlay.DriverContext[0] =
            reinterpret_cast<PVOID>(static_cast<std::intptr_t>(c.status));
        IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_DEVICE_CONTROL;
        IoSetCompletionRoutine(irp, CountCall, &calls, c.onSuccess, c.onError, FALSE);
        EXPECT_EQ(IoCallDriver(device, irp), c.status);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(irp->IoStatus.Status, c.status);
    }
    IoFreeIrp(irp);
    IoDeleteDevice(device);
}

}  // namespace
}  // namespace orva::wdm

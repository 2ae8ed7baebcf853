/*
 * Exercises the device calls against an in-process driver: listing interfaces, opening, control
 * requests, reads, writes, cancelling and removal. The fixture registers a scripted driver under
 * fixed paths; each test opens a handle, issues calls, and checks the return value, then the
 * thread's last error. Control requests reach the driver as shared request objects, which it
 * either completes inside the call or keeps. A kept request is finished by the test, by
 * cancelling, by closing the handle or by removing the interface, and the first of these decides
 * the result the caller sees.
 */
#include "platform/devio/devio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "platform/sys/last_error.h"

namespace orva::devio {
namespace {

constexpr Guid kGuid{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr Guid kOtherGuid{0x87654321, 0, 0, {}};

constexpr std::uint32_t kEcho = 1;     // completes at once with the input as output
constexpr std::uint32_t kKeep = 2;     // stays pending until the test completes it
constexpr std::uint32_t kRefuse = 3;   // fails at once

using Bytes = std::vector<std::uint8_t>;

// The control code alone picks the outcome, so a test scripts the driver by its choice of code.
// Nothing here is locked: the fields are read from the test's thread after the call that changed
// them, or behind keptOne.
class TestDriver : public DeviceDriver {
public:
    std::uint32_t openError = 0;
    int closes = 0;
    std::vector<std::shared_ptr<IoRequest>> kept;  // read by the test once keptOne is set
    sys::Event keptOne{sys::Event::Mode::ManualReset, false};

    Bytes written;
    Bytes toRead{1, 2, 3};

    std::uint32_t Open() override { return openError; }
    std::uint32_t Write(std::span<const std::uint8_t> data, std::uint32_t* n) override {
        written.assign(data.begin(), data.end());
        *n = static_cast<std::uint32_t>(data.size());
        return 0;
    }
    std::uint32_t Read(std::span<std::uint8_t> buffer, std::uint32_t* n) override {
        *n = static_cast<std::uint32_t>(std::min(buffer.size(), toRead.size()));
        // The count is the smaller of the two sizes, so a buffer of 8 gets the 3 bytes of toRead
        // and a buffer of 2 would get the first 2.
        std::copy_n(toRead.begin(), *n, buffer.begin());
        return 0;
    }
    void Close() override { ++closes; }
    void Control(const std::shared_ptr<IoRequest>& request) override {
        switch (request->Code()) {
            case kEcho: request->Complete(0, request->Input()); break;
            // The request is stored before the event is set, so a thread released by keptOne finds
            // it in the list. Holding the shared pointer keeps the request alive after the caller
            // has been told it is pending.
            case kKeep: kept.push_back(request); keptOne.Set(); break;
            default: request->Complete(sys::kErrorGenFailure); break;
        }
    }
};

// Members are built in order of declaration, so the driver exists before the registrations that
// take it. The interface of the other GUID is registered between the two of kGuid; a listing that
// ignored the GUID would return "dev-other" at index 1.
class DevioTest : public ::testing::Test {
protected:
    std::shared_ptr<TestDriver> driver = std::make_shared<TestDriver>();
    InterfaceRegistration first{kGuid, "dev-a", driver};
    InterfaceRegistration other{kOtherGuid, "dev-other", std::make_shared<TestDriver>()};
    InterfaceRegistration second{kGuid, "dev-b", driver};

    Handle Open(const char* path = "dev-a") {
        return CreateFile(path, kGenericRead | kGenericWrite, kShareExclusive, kFlagOverlapped);
    }
};

TEST_F(DevioTest, InterfacesOfAGuidAreListedInRegistrationOrder) {
    std::array<char, 16> path{};
    std::uint32_t required = 0;
    ASSERT_TRUE(GetDeviceInterfacePath(kGuid, 0, path.data(), path.size(), &required));
    EXPECT_STREQ(path.data(), "dev-a");
    ASSERT_TRUE(GetDeviceInterfacePath(kGuid, 1, path.data(), path.size(), &required));
    EXPECT_STREQ(path.data(), "dev-b");
    EXPECT_FALSE(GetDeviceInterfacePath(kGuid, 2, path.data(), path.size(), &required));
    EXPECT_EQ(sys::GetLastError(), kErrorNoMoreItems);
}

TEST_F(DevioTest, TooSmallPathBufferTellsTheSizeNeeded) {
    // Five characters hold "dev-a" but not its terminator, so the call must fail and report 5 + 1
    // = 6.
    std::array<char, 5> path{};
    std::uint32_t required = 0;
    EXPECT_FALSE(GetDeviceInterfacePath(kGuid, 0, path.data(), path.size(), &required));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInsufficientBuffer);
    EXPECT_EQ(required, 6u);
}

TEST_F(DevioTest, OpeningFailsForUnknownPathsSecondExclusiveOpensAndRefusingDrivers) {
    EXPECT_EQ(Open("nowhere"), kInvalidHandle);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);

    // The handle stays open across the next attempt, which is what makes that second exclusive
    // open collide.
    const Handle h = Open();
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(Open(), kInvalidHandle);
    EXPECT_EQ(sys::GetLastError(), kErrorSharingViolation);
    EXPECT_TRUE(CloseHandle(h));
    // One close for one successful open: the attempt refused for sharing must not have reached
    // Close().
    EXPECT_EQ(driver->closes, 1);

    // From here the driver itself refuses, and its own error number must come through to the
    // caller unchanged.
    driver->openError = sys::kErrorAccessDenied;
    EXPECT_EQ(Open(), kInvalidHandle);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorAccessDenied);
}

TEST_F(DevioTest, RequestsCompletedAtOnceReturnTheirResult) {
    const Handle h = Open();
    std::uint32_t in = 0xA1B2C3D4, out = 0, bytes = 0;
    EXPECT_TRUE(DeviceIoControl(h, kEcho, &in, 4, &out, 4, &bytes, nullptr));
    EXPECT_EQ(out, in);
    EXPECT_EQ(bytes, 4u);
    EXPECT_FALSE(DeviceIoControl(h, kRefuse, &in, 4, &out, 4, &bytes, nullptr));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorGenFailure);
    // Adding 1000 gives a value that no open in this test returned, so the lookup fails before any
    // driver is involved.
    EXPECT_FALSE(DeviceIoControl(h + 1000, kEcho, &in, 4, &out, 4, &bytes, nullptr));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
    CloseHandle(h);
}

TEST_F(DevioTest, PendingRequestCompletesLaterIntoTheCallersBuffer) {
    const Handle h = Open();
    // Created signalled on purpose: the later zero-length wait can only time out if starting the
    // request reset the event.
    sys::Event event(sys::Event::Mode::ManualReset, true);
    Overlapped ov{&event, nullptr};
    std::uint32_t out = 0, bytes = 0;
    // No byte count is asked for here, since a pending request has none yet; GetOverlappedResult
    // supplies it after completion.
    EXPECT_FALSE(DeviceIoControl(h, kKeep, nullptr, 0, &out, 4, nullptr, &ov));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorIoPending);
    EXPECT_EQ(event.Wait(0), sys::WaitResult::TimedOut);  // reset at the start
    EXPECT_FALSE(GetOverlappedResult(h, ov, &bytes, false));
    EXPECT_EQ(sys::GetLastError(), kErrorIoIncomplete);

    const std::uint32_t value = 77;
    // Read without waiting for keptOne, because the driver has been handed the request by the time
    // DeviceIoControl returns.
    ASSERT_EQ(driver->kept.size(), 1u);
    EXPECT_TRUE(driver->kept[0]->Complete(
        0, std::span(reinterpret_cast<const std::uint8_t*>(&value), sizeof value)));
    EXPECT_EQ(event.Wait(0), sys::WaitResult::Signalled);
    EXPECT_TRUE(GetOverlappedResult(h, ov, &bytes, true));
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(bytes, 4u);
    CloseHandle(h);
}

TEST_F(DevioTest, EventHandleOfAnOverlappedRecordIsResetAtTheStartAndSetAtCompletion) {
    const Handle h = Open();
    const Handle event = CreateEvent(nullptr, true, true);
    ASSERT_NE(event, 0u);
    Overlapped ov;
    ov.hEvent = event;
    std::uint32_t out = 0;
    EXPECT_FALSE(DeviceIoControl(h, kKeep, nullptr, 0, &out, 4, nullptr, &ov));
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
    ASSERT_EQ(driver->kept.size(), 1u);
    // Completing with status 0 and no output still has to signal the event, so the signal does not
    // depend on data being copied.
    EXPECT_TRUE(driver->kept[0]->Complete(0));
    EXPECT_EQ(WaitForSingleObject(event, 0), kWaitObject0);
    CloseHandle(event);
    CloseHandle(h);
}

TEST_F(DevioTest, ReadAndWriteGoToTheDriver) {
    const Handle h = Open();
    const Bytes data{9, 8, 7, 6};
    std::uint32_t n = 0;
    EXPECT_TRUE(WriteFile(h, data.data(), 4, &n, nullptr));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(driver->written, data);
    Bytes buffer(8, 0);
    EXPECT_TRUE(ReadFile(h, buffer.data(), 8, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), driver->toRead);
    // A driver without reads and writes refuses them; a closed handle is invalid.
    struct Plain : DeviceDriver {
        void Control(const std::shared_ptr<IoRequest>& request) override { request->Complete(0); }
    };
    // Opened by its path, so sharing kOtherGuid with "dev-other" does no harm. Plain overrides
    // only Control(), which leaves the write to the base class.
    InterfaceRegistration plain{kOtherGuid, "dev-plain", std::make_shared<Plain>()};
    const Handle o = CreateFile("dev-plain", kGenericRead, kShareExclusive, 0);
    EXPECT_FALSE(WriteFile(o, data.data(), 4, &n, nullptr));
    EXPECT_EQ(sys::GetLastError(), kErrorInvalidFunction);
    // The read above left n at 3, so zero here shows that a refused write clears the count.
    EXPECT_EQ(n, 0u);
    CloseHandle(o);
    CloseHandle(h);
    EXPECT_FALSE(ReadFile(h, buffer.data(), 8, &n, nullptr));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
}

// Cancelling and closing both end pending requests; the driver's later
// completion must not write into a buffer the caller may have freed.
TEST_F(DevioTest, CancelledRequestsAreAbortedAndNeverWrittenAfterwards) {
    // Both ways of ending a request must look the same to the caller, so one body runs for each;
    // the list is emptied first so that kept[0] is the current round's request.
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "cancel");
        driver->kept.clear();
        const Handle h = Open();
        sys::Event event(sys::Event::Mode::ManualReset, false);
        Overlapped ov{&event, nullptr};
        std::uint32_t out = 5;
        EXPECT_FALSE(DeviceIoControl(h, kKeep, nullptr, 0, &out, 4, nullptr, &ov));
        byClose ? CloseHandle(h) : CancelIo(h);
        EXPECT_EQ(event.Wait(0), sys::WaitResult::Signalled);
        // In the close round h is already invalid, yet the outcome is still found. Asking to wait
        // does not block, as the request has ended.
        EXPECT_FALSE(GetOverlappedResult(h, ov, nullptr, true));
        EXPECT_EQ(sys::GetLastError(), kErrorOperationAborted);
        const std::uint8_t late[4] = {9, 9, 9, 9};
        // Complete() returns false for a request that has already ended, and out keeps its
        // starting 5 instead of the late bytes.
        EXPECT_FALSE(driver->kept[0]->Complete(0, late));
        EXPECT_EQ(out, 5u);
        if (!byClose) CloseHandle(h);
    }
}

// A device that goes away takes its open handles with it; a new device under
// the same path opens afresh.
TEST_F(DevioTest, RemovedInterfaceEndsItsHandlesAndRequests) {
    auto gone = std::make_shared<TestDriver>();
    // Held by pointer so that the test can end the registration while the handle and its request
    // are still open.
    auto registration = std::make_unique<InterfaceRegistration>(kOtherGuid, "dev-gone", gone);
    const Handle h = Open("dev-gone");
    sys::Event event(sys::Event::Mode::ManualReset, false);
    Overlapped ov{&event, nullptr};
    std::uint32_t out = 0;
    EXPECT_FALSE(DeviceIoControl(h, kKeep, nullptr, 0, &out, 4, nullptr, &ov));
    registration.reset();
    // The removal itself closed the driver's side; the test has not called CloseHandle.
    EXPECT_EQ(gone->closes, 1);
    EXPECT_FALSE(GetOverlappedResult(h, ov, nullptr, true));
    EXPECT_EQ(sys::GetLastError(), kErrorOperationAborted);
    EXPECT_FALSE(DeviceIoControl(h, kEcho, &out, 4, &out, 4, nullptr, nullptr));
    EXPECT_EQ(sys::GetLastError(), sys::kErrorInvalidHandle);
    InterfaceRegistration again(kOtherGuid, "dev-gone", std::make_shared<TestDriver>());
    const Handle fresh = Open("dev-gone");
    EXPECT_NE(fresh, kInvalidHandle);
    CloseHandle(fresh);
}

TEST_F(DevioTest, WithoutOverlappedRecordAKeptRequestIsAwaited) {
    const Handle h = Open();
    std::uint32_t out = 0;
    // The main thread blocks inside DeviceIoControl, so another thread must complete the request.
    // It waits for keptOne first, or it could read the list before the driver has filled it.
    std::thread completer([&] {
        driver->keptOne.Wait();
        const std::uint8_t v[4] = {1, 0, 0, 0};
        driver->kept[0]->Complete(0, v);
    });
    std::uint32_t bytes = 0;
    EXPECT_TRUE(DeviceIoControl(h, kKeep, nullptr, 0, &out, 4, &bytes, nullptr));
    completer.join();
    EXPECT_EQ(out, 1u);
    CloseHandle(h);
}

}  // namespace
}  // namespace orva::devio

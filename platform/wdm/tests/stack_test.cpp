// Device stacks of the test drivers, driven through the I/O manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/testing/eventually.h"
#include "platform/wdm/interface.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/recycling.h"
#include "platform/wdm/system.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/tests/echo_driver.h"
#include "platform/wdm/tests/test_bus.h"
#include "platform/wdm/wmi.h"

#ifdef ORVA_WDM_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace orva::wdm::testing {
namespace {

class StackTest : public ::testing::Test {
protected:
    void SetUp() override {
        Trace::Get().Clear();
        system_ = std::make_unique<ScopedSystem>(
            std::vector<const DriverRegistration*>{&EchoDriver(), &EchoFilterDriver()},
            std::vector<BusFactory>{[] { return std::make_unique<TestBus>(); }});
        pdo_ = system_->BusAs<TestBus>().PlugDevice();
    }
    void TearDown() override { system_.reset(); }

    HANDLE Open(ACCESS_MASK access = GENERIC_READ | GENERIC_WRITE, bool overlapped = false) {
        const auto paths = EnabledInterfaces(kEchoInterface);
        EXPECT_EQ(paths.size(), 1u);
        HANDLE handle = 0;
        EXPECT_EQ(UserOpen(paths.at(0), access, overlapped, &handle), STATUS_SUCCESS);
        return handle;
    }

    std::unique_ptr<ScopedSystem> system_;
    PDEVICE_OBJECT pdo_ = nullptr;
};

TEST_F(StackTest, BufferedEchoRoundTripsThroughFilterAndFunctionDriver) {
    const HANDLE h = Open();
    const char in[] = "hello stack";
    char out[32] = {};
    std::shared_ptr<IoOperation> op;
    EXPECT_EQ(UserDeviceControl(h, kEchoBuffered, in, sizeof in, out, sizeof out, {}, &op),
              STATUS_SUCCESS);
    EXPECT_EQ(op->Information(), sizeof in);
    EXPECT_STREQ(out, in);
    EXPECT_EQ(UserClose(h), STATUS_SUCCESS);
}

TEST_F(StackTest, WmiRegistrationQueryAndSetRoundTripThroughTheClient) {
    const auto providers = WmiProviders();
    ASSERT_EQ(providers.size(), 1u);
    PDEVICE_OBJECT provider = providers[0];

    const WmiRegistrationInfo info = WmiQueryRegistration(provider);
    EXPECT_EQ(info.status, STATUS_SUCCESS);
    EXPECT_EQ(info.flags, WMIREG_FLAG_INSTANCE_PDO);
    EXPECT_EQ(info.registryPath, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Echo");
    EXPECT_EQ(info.mofResourceName, u"MofResourceName");
    EXPECT_EQ(info.pdo, pdo_);

    std::vector<std::uint8_t> data;
    ULONG needed = 0;
    EXPECT_EQ(WmiQueryBlock(provider, kEchoWmiBlock, 2, &data, &needed), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(WmiQueryBlock(provider, kEchoWmiBlock, 4, &data, &needed), STATUS_SUCCESS);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 0, 0}));

    const std::uint8_t five[4] = {5, 0, 0, 0};
    EXPECT_EQ(WmiSetBlock(provider, kEchoWmiBlock, five), STATUS_SUCCESS);
    EXPECT_EQ(WmiSetBlock(provider, kEchoWmiBlock, std::span(five, 3)),
              STATUS_INFO_LENGTH_MISMATCH);
    EXPECT_EQ(WmiQueryBlock(provider, kEchoWmiBlock, 4, &data, &needed), STATUS_SUCCESS);
    EXPECT_EQ(data[0], 5);

    const std::uint8_t seven[4] = {7, 0, 0, 0};
    EXPECT_EQ(WmiSetItem(provider, kEchoWmiBlock, 1, seven), STATUS_SUCCESS);
    EXPECT_EQ(WmiSetItem(provider, kEchoWmiBlock, 2, seven), STATUS_WMI_READ_ONLY);
    EXPECT_EQ(WmiQueryBlock(provider, kEchoWmiBlock, 4, &data, &needed), STATUS_SUCCESS);
    EXPECT_EQ(data[0], 7);

    EXPECT_EQ(WmiQueryBlock(provider, kEchoInterface, 4, &data, &needed),
              STATUS_WMI_GUID_NOT_FOUND);
}

// Freed IRPs are kept for reuse; what their records hold (the places of a
// pended request) must stay visible to the leak checker while they wait,
// or a leak check in the middle of a run reports it.
TEST_F(StackTest, IrpsKeptForReuseHoldNothingTheLeakCheckerCannotSee) {
    const HANDLE h = Open();
    for (int i = 0; i < 300; ++i) {  // past the quarantine of freed IRPs
        const std::uint32_t in = static_cast<std::uint32_t>(i);
        std::uint32_t out = 0;
        std::shared_ptr<IoOperation> op;
        ASSERT_EQ(UserDeviceControl(h, kFilterBuild, &in, sizeof in, &out, sizeof out, {}, &op),
                  STATUS_SUCCESS);
        ASSERT_EQ(out, in);
    }
#ifdef ORVA_WDM_ASAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
    EXPECT_EQ(UserClose(h), STATUS_SUCCESS);
}

// A file whose last reference goes with its request's completion is closed
// later, on the work queue. When that completion comes from a bus's own
// thread while the system is taken down, the close must still reach the
// driver before the device is removed: the driver frees what it keeps per
// file only there.
TEST_F(StackTest, AFileClosedByItsRequestsCompletionGetsItsCloseBeforeRemoval) {
    const HANDLE pending = Open(GENERIC_READ | GENERIC_WRITE, /*overlapped=*/true);
    char out[8] = {};
    std::shared_ptr<IoOperation> op;
    ASSERT_EQ(UserDeviceControl(pending, kPend, nullptr, 0, out, sizeof out, {}, &op),
              STATUS_PENDING);
    // Cleanup only: the request holds the file on.
    EXPECT_EQ(UserClose(pending), STATUS_SUCCESS);

    system_->BusAs<TestBus>().BeforeRemoveAll([this] {
        // Every work queue thread waits until the system flushes the queue
        // or removes the device, so the close queued behind them runs only
        // then.
        ServiceQueue& work = CurrentSystem().workQueue;
        auto takingDown = [&work] {
            const auto entries = Trace::Get().Entries();
            return work.Flushing() > 0 ||
                   std::find(entries.begin(), entries.end(), "echo:pnp:2") != entries.end();
        };
        for (int i = 0; i < kWorkThreads; ++i)
            work.Post([takingDown] { EXPECT_TRUE(orva::testing::Eventually(takingDown)); });
        const HANDLE other = Open();
        const char data[] = "done";
        std::shared_ptr<IoOperation> completing;
        EXPECT_EQ(UserDeviceControl(other, kCompletePended, data, sizeof data, nullptr, 0, {},
                                    &completing),
                  STATUS_SUCCESS);
        EXPECT_EQ(UserClose(other), STATUS_SUCCESS);
    });
    EXPECT_TRUE(system_->Teardown().empty());
    const auto entries = Trace::Get().Entries();
    const auto removal = std::find(entries.begin(), entries.end(), "echo:pnp:2");
    ASSERT_NE(removal, entries.end());
    EXPECT_EQ(std::count(entries.begin(), removal, "echo:close"), 2);
}

}  // namespace
}  // namespace orva::wdm::testing

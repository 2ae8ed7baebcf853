// Device stacks of the test drivers, driven through the I/O manager.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wdm/interface.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/system.h"
#include "platform/wdm/tests/echo_driver.h"
#include "platform/wdm/tests/test_bus.h"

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

}  // namespace
}  // namespace orva::wdm::testing

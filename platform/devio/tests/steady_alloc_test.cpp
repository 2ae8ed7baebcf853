// Synchronous requests through platform/devio to a driver stack allocate
// nothing once the stand-ins' caches are warm (request records, IRPs, system
// buffers, MDLs and user mappings are reused), and the reused memory carries
// each request's bytes. The program counts every operator new.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/allocation_counter.h"
#include "common/testing/virtual_time.h"
#include "platform/devio/devio.h"
#include "platform/sys/clock.h"
#include "platform/wdm/tests/echo_driver.h"
#include "platform/wdm/tests/test_bus.h"

namespace orva::devio {
namespace {

namespace echo = wdm::testing;

constexpr Guid kEchoGuid{
    0x6A1C1E3B, 0x8E51, 0x4B5C, {0x9A, 0x31, 0x2C, 0x1F, 0x4E, 0x7D, 0x0B, 0x11}};

// Enough requests to pass every reuse quarantine before counting.
constexpr int kWarmUp = 300;
constexpr int kCounted = 200;

// One kind of request: sends round's bytes and checks what came back.
struct Case {
    const char* name;
    bool (*run)(Handle handle, std::uint8_t round);
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::array<std::uint8_t, 48> Pattern(std::uint8_t round) {
    std::array<std::uint8_t, 48> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(round * 7 + i);
    return bytes;
}

template <std::uint32_t kCode>
bool ControlRoundTrip(Handle handle, std::uint8_t round) {
    const auto in = Pattern(round);
    std::array<std::uint8_t, in.size()> out{};
    std::uint32_t bytes = 0;
    return DeviceIoControl(handle, kCode, in.data(), in.size(), out.data(), out.size(), &bytes,
                           nullptr) &&
           bytes == in.size() && out == in;
}

bool WriteThenRead(Handle handle, std::uint8_t round) {
    const auto data = Pattern(round);
    std::array<std::uint8_t, data.size()> back{};
    std::uint32_t written = 0;
    std::uint32_t read = 0;
    return WriteFile(handle, data.data(), data.size(), &written, nullptr) &&
           written == data.size() && ReadFile(handle, back.data(), back.size(), &read, nullptr) &&
           read == data.size() && back == data;
}

const Case kCases[] = {
    {"buffered", ControlRoundTrip<echo::kEchoBuffered>},
    {"in-direct", ControlRoundTrip<echo::kEchoInDirect>},
    {"out-direct", ControlRoundTrip<echo::kEchoOutDirect>},
    {"neither", ControlRoundTrip<echo::kEchoNeither>},
    {"write then read", WriteThenRead},
};

class SteadyRequests : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        echo::Trace::Get().SetRecording(false);
        // With the filter, each request also runs a completion routine.
        system_ = std::make_unique<wdm::ScopedSystem>(
            std::vector<const wdm::DriverRegistration*>{&echo::EchoDriver(),
                                                        &echo::EchoFilterDriver()},
            std::vector<wdm::BusFactory>{[] { return std::make_unique<echo::TestBus>(); }});
        system_->BusAs<echo::TestBus>().PlugDevice();
        char path[256];
        ASSERT_TRUE(GetDeviceInterfacePath(kEchoGuid, 0, path, sizeof path, nullptr));
        handle_ = CreateFile(path, kGenericRead | kGenericWrite, 1, 0);
        ASSERT_NE(handle_, kInvalidHandle);
    }
    void TearDown() override {
        if (handle_ != kInvalidHandle) CloseHandle(handle_);
        system_.reset();
        echo::Trace::Get().SetRecording(true);
    }

    // Runs n requests; the number that failed or carried wrong bytes.
    int Run(int n, int first) const {
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            if (!GetParam().run(handle_, static_cast<std::uint8_t>(first + i))) ++wrong;
        return wrong;
    }

    sys::VirtualClock clock_;
    sys::ScopedClock scopedClock_{clock_};
    std::unique_ptr<wdm::ScopedSystem> system_;
    Handle handle_ = kInvalidHandle;
};

TEST_P(SteadyRequests, AllocateNothingOnceWarmAndCarryEachRequestsBytes) {
    EXPECT_EQ(Run(kWarmUp, 0), 0);
    testing::AllocationCount count;
    const int wrong = Run(kCounted, kWarmUp);
    const std::uint64_t allocations = count.Stop();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(allocations, 0u) << "over " << kCounted << " requests; sizes " << count.FirstSizes();
}

INSTANTIATE_TEST_SUITE_P(Methods, SteadyRequests, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-' || c == ' ') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace orva::devio

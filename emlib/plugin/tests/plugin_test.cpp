// The controller-manager plug-in against the simulated plug-in beside this
// program: loading and unloading, opening and closing plug-in cameras with
// their controllers and transfer events, the platform class, and the native
// and plug-in transfer waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "emlib/plugin/tests/plugin_host.h"
#include "platform/devio/devio.h"
#include "platform/sys/os_facts.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {
namespace {

// Follows the plug-in through its life: starting the library loads the manager, opening a camera
// creates its controller, and closing or stopping takes these down again. A test sets up the
// simulated plug-in first, then builds a host, starts the library and opens the camera, since the
// interface kind and the refusal to create are consulted during the open. Results are read from
// the recorded calls, the camera table and the shared event block. The wait tests replace the
// system facts to choose between polling and events, and use the suite's clock to let time pass.
const auto& kSpace = TestNamespace();

bool Called(const std::string& call) {
    const auto calls = sim::emplugin::Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The defaults describe an NT system with minor version 0; passing false for nt gives a system of
// the 95 line.
sys::OsFacts Nt(std::uint32_t major, std::uint32_t minor = 0, bool nt = true) {
    sys::OsFacts facts;
    facts.platformNt = nt;
    facts.major = major;
    facts.minor = minor;
    return facts;
}

// Opens nothing itself, so a test can set up the simulated plug-in before the library starts. A
// host made in a test body is destroyed before TearDown, so the final reset comes after the
// library's side is gone.
class PluginSuite : public ::testing::Test {
protected:
    void SetUp() override { RowanixFake_Reset(); }
    void TearDown() override { RowanixFake_Reset(); }
};

// Uses the plain CoreHost, which adds no plug-in cameras. The call log must still be empty at the
// end, which shows that neither the forwarders nor the unloading reached the plug-in.
TEST_F(PluginSuite, WithoutPluginCamerasNothingIsLoaded) {
    CoreHost host;
    ASSERT_EQ(pl_kelbo_init(), 1);
    EXPECT_FALSE(Called("create manager"));
    // Nothing loaded: the forwarders answer 0 and the unload 1.
    u32 spare = 0;
    EXPECT_EQ(pi_create_controller(1, 20, &spare), nullptr);
    EXPECT_EQ(pi_plugin_get_enum_string(129, 0, nullptr, 0), 0);
    EXPECT_EQ(pi_unload_controller_manager(), 1);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    EXPECT_TRUE(sim::emplugin::Calls().empty());
}

TEST_F(PluginSuite, StartLoadsAndStopUnloadsThePlugin) {
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    i16 total = 0;
    ASSERT_EQ(pl_cam_get_total(&total), 1);
    EXPECT_EQ(total, 2);
    // Compares the whole log, not a single entry: starting creates the manager and nothing more,
    // so controllers have to wait for an open.
    EXPECT_EQ(sim::emplugin::Calls(), std::vector<std::string>{"create manager"});
    EXPECT_EQ(core::Entry(PluginHost::kPlugin).pluginOrdinal, 1u);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    EXPECT_TRUE(Called("destroy manager"));
    // Stopping has already unloaded the plug-in, and unloading a second time still answers 1.
    EXPECT_EQ(pi_unload_controller_manager(), 1);
}

// Opens the plug-in camera; the open's overall result also depends on the
// camera's information read, which these cases do not look at.
void OpenPluginCamera() {
    // A writable array, because the open takes its name as a plain char pointer. A failed ASSERT
    // here leaves only this helper, and the calling test carries on.
    char name[] = "Plug-in camera";
    i16 hcam = -1;
    pl_cam_open(name, &hcam, OPEN_EXCLUSIVE);
    ASSERT_EQ(hcam, PluginHost::kPlugin);
    ASSERT_NE(core::Entry(hcam).controller, nullptr);
}

TEST_F(PluginSuite, OpenAndCloseByInterfaceKind) {
    struct Case {
        const char* name;
        std::int32_t interfaceKind;
        bool events;
    };
    const Case cases[] = {{"kind 11 gets transfer events", 11, true},
                          {"other kinds get none", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is built anew for each row, after the reset and the interface kind, so the open
        // sees the kind of its own row.
        RowanixFake_Reset();
        RowanixFake_SetInterfaceKind(c.interfaceKind);
        PluginHost plugin;
        ASSERT_EQ(pl_kelbo_init(), 1);
        OpenPluginCamera();
        EXPECT_TRUE(Called("create 1 1 20"));
        EXPECT_EQ(core::Entry(PluginHost::kPlugin).devHandle, core::kNoDevice);
        EXPECT_EQ(core::Entry(PluginHost::kPlugin).openFlag, 1);
        // A reference into the shared block, so the checks after the close see the handles being
        // cleared to 0.
        const em1394::CameraEventBlock& events = Ddi().events[PluginHost::kPlugin];
        std::intptr_t start = 0, end = 0;
        // The event handles reach the controller as integer parameters, 537 for the start and 538
        // for the end of a transfer. For other interface kinds neither number may be written at
        // all.
        EXPECT_EQ(RowanixFake_IntegerSet(537, &start), c.events);
        EXPECT_EQ(RowanixFake_IntegerSet(538, &end), c.events);
        if (c.events) {
            EXPECT_NE(events.sot, 0u);
            EXPECT_NE(events.eot, 0u);
            EXPECT_EQ(static_cast<u32>(start), events.sot);
            EXPECT_EQ(static_cast<u32>(end), events.eot);
        }
        // Copied because the close sets the field to 0. The old handle is needed afterwards to
        // show that the event itself was closed and can't be set any more.
        const u32 startEvent = events.sot;
        EXPECT_EQ(pl_cam_close(PluginHost::kPlugin), 1);
        EXPECT_TRUE(Called("stop 65535"));
        EXPECT_TRUE(Called("destroy"));
        EXPECT_EQ(RowanixFake_LiveControllers(), 0);
        EXPECT_EQ(core::Entry(PluginHost::kPlugin).controller, nullptr);
        EXPECT_EQ(events.sot, 0u);
        EXPECT_EQ(events.eot, 0u);
        if (c.events) EXPECT_FALSE(devio::SetEvent(startEvent));  // closed
        EXPECT_EQ(pl_kelbo_uninit(), 1);
    }
}

// A refused open must leave no trace: the caller's handle stays -1 and the camera isn't marked as
// open.
TEST_F(PluginSuite, ControllerNotCreatedRefusesTheOpen) {
    RowanixFake_SetCreates(false);
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[] = "Plug-in camera";
    i16 hcam = -1;
    EXPECT_EQ(pl_cam_open(name, &hcam, OPEN_EXCLUSIVE), 0);
    EXPECT_EQ(pl_error_code(), C0_CNTRL_CREATE_FAILED);
    EXPECT_EQ(hcam, -1);
    EXPECT_EQ(core::Entry(PluginHost::kPlugin).openFlag, 0);
}

// The camera is left open on purpose. Stopping the library has to stop and destroy its controller
// without a pl_cam_close before it.
TEST_F(PluginSuite, StopEndsAnOpenCameraController) {
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    OpenPluginCamera();
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    EXPECT_TRUE(Called("stop 65535"));
    EXPECT_EQ(RowanixFake_LiveControllers(), 0);
}

// The controller exists only between open and close: the query answers 0 before the open, and a
// second close or an uninit after the close gives C0_BAD_CONTROLLER.
TEST_F(PluginSuite, ControllerQueryAndMissingController) {
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    void* controller = nullptr;
    EXPECT_EQ(pi_cam_get_controller(PluginHost::kPlugin, &controller), 0);  // not open
    OpenPluginCamera();
    EXPECT_EQ(pi_cam_get_controller(PluginHost::kPlugin, &controller), 1);
    EXPECT_EQ(controller, core::Entry(PluginHost::kPlugin).controller);
    EXPECT_EQ(pi_cam_close(PluginHost::kPlugin), 1);
    EXPECT_EQ(pi_cam_close(PluginHost::kPlugin), 0);
    EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
    EXPECT_EQ(pi_cam_uninit_comm(PluginHost::kPlugin), 0);
    EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
}

// A system that isn't NT is class 1 whatever its version. Among NT systems, major version 4 gives
// class 2, and 5.1 and 6.1 both give class 3.
TEST(PluginPlatform, ClassFromTheSystemFacts) {
    struct Case {
        const char* name;
        sys::OsFacts facts;
        i16 platform;
    };
    const Case cases[] = {{"95 line", Nt(4, 10, false), 1},
                          {"NT 4", Nt(4), 2},
                          {"NT 5.1", Nt(5, 1), 3},
                          {"NT 6.1", Nt(6, 1), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys::ScopedOsFacts facts(c.facts);
        EXPECT_EQ(pi_find_platform(), c.platform);
    }
}

// The interrupt mode decides what an interrupt count means. In mode 3 starts and ends alternate,
// beginning with a start: count 1 is one start, count 2 adds an end, count 3 adds a second start,
// giving 2 starts and 1 end.
TEST_F(PluginSuite, PollingWaitsCountStartsAndEndsByInterruptMode) {
    struct Case {
        const char* name;
        i16 mode;
        u32 starts[4];
        u32 ends[4];
    };
    // Counts 0, 1, 2, 3 in turn.
    const Case cases[] = {{"mode 1 counts starts", 1, {0, 1, 2, 3}, {0, 0, 0, 0}},
                          {"mode 2 counts ends", 2, {0, 0, 0, 0}, {0, 1, 2, 3}},
                          {"mode 3 counts both", 3, {0, 1, 1, 2}, {0, 0, 1, 1}},
                          {"no mode counts nothing", 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    // Presents the system as NT 4, where the waits poll the interrupt count and need no transfer
    // events.
    sys::ScopedOsFacts older(Nt(4));
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    OpenPluginCamera();
    const em1394::CameraEventBlock& events = Ddi().events[PluginHost::kPlugin];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferOf(PluginHost::kPlugin).interruptMode = c.mode;
        // Sets the remembered counts back to 0. Otherwise the 3 starts left by mode 1 would still
        // stand when mode 2 expects 0.
        EXPECT_EQ(pi_clear_interrupt_counters(PluginHost::kPlugin), 1);
        for (u32 count = 0; count < 4; ++count) {
            RowanixFake_SetInterruptCount(count);
            // Taken before the waits, which move these counts on. A wait answers 1 only if its own
            // count grew: in mode 3, going from count 1 to 2 leaves the starts at 1, so the start
            // wait gives 0, while the ends go from 0 to 1 and the end wait gives 1.
            const u32 startsBefore = events.lastStartCount;
            const u32 endsBefore = events.lastEndCount;
            EXPECT_EQ(pl_exp_wait_start_xfer(PluginHost::kPlugin, 0),
                      c.starts[count] > startsBefore ? 1 : 0);
            EXPECT_EQ(pl_exp_wait_end_xfer(PluginHost::kPlugin, 0),
                      c.ends[count] > endsBefore ? 1 : 0);
            EXPECT_EQ(events.lastStartCount, c.starts[count]) << "count " << count;
            EXPECT_EQ(events.lastEndCount, c.ends[count]) << "count " << count;
        }
    }
}

// No interrupt count is set, so no start is ever seen and only the time limit can end the wait.
// The virtual clock is moved on while the wait runs, so the 1000 are not spent in real time.
TEST_F(PluginSuite, PollingWaitRunsOutOnTheSuiteClock) {
    sys::ScopedOsFacts older(Nt(4));
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    OpenPluginCamera();
    TransferOf(PluginHost::kPlugin).interruptMode = 1;
    rs_bool result = -1;
    const std::uint64_t took = plugin.host.RunAdvancing(
        [&] { result = pl_exp_wait_start_xfer(PluginHost::kPlugin, 1000); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(took, 1000u);
}

// The library is started but the camera isn't opened, so it has no controller. The pi_ functions
// are called directly to reach the error of the plug-in layer itself.
TEST_F(PluginSuite, NoControllerOnAnOlderPlatformGives3023) {
    sys::ScopedOsFacts older(Nt(4));
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    EXPECT_EQ(pi_exp_wait_start_xfer(PluginHost::kPlugin, 0), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER);
    EXPECT_EQ(pi_exp_wait_end_xfer(PluginHost::kPlugin, 0), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER);
}

TEST_F(PluginSuite, EventWaitEndsWhenTheControllerSignals) {
    // Must come before the open, since only kind 11 gets the transfer events this test signals.
    RowanixFake_SetInterfaceKind(11);
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    OpenPluginCamera();
    struct Case {
        const char* name;
        u32 param;
        rs_bool (*wait)(i16, u32);
    };
    const Case cases[] = {{"start of transfer", 537, &pl_exp_wait_start_xfer},
                          {"end of transfer", 538, &pl_exp_wait_end_xfer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::intptr_t handle = 0;
        // Takes the handle the controller was given, so the signal comes the way a real controller
        // would send it.
        ASSERT_TRUE(RowanixFake_IntegerSet(c.param, &handle));
        // Atomic because the waiting thread writes it; it is read only after the join.
        std::atomic<rs_bool> result{-1};
        // The virtual clock stands still: only the signal can end the wait.
        std::thread waiter([&] { result = c.wait(PluginHost::kPlugin, 60000); });
        orva::testing::LetOthersRun();
        EXPECT_TRUE(devio::SetEvent(static_cast<devio::Handle>(handle)));
        waiter.join();
        EXPECT_EQ(result.load(), 1);
        // Unsignalled, the wait runs out.
        rs_bool timedOut = -1;
        // The same event is waited on again. That this wait runs out shows that the first one used
        // up the signal, so one transfer can't satisfy two waits.
        plugin.host.RunAdvancing([&] { timedOut = c.wait(PluginHost::kPlugin, 500); });
        EXPECT_EQ(timedOut, 0);
    }
}

// The native camera at index 0 goes through the same public waits without a controller. Its name
// is asked from the library, and its open must succeed fully, unlike that of the plug-in camera.
TEST_F(PluginSuite, NativeWaitsRunOutAfterTheGivenTime) {
    PluginHost plugin;
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[32] = {};
    ASSERT_EQ(pl_cam_get_name(PluginHost::kNative, name), 1);
    i16 hcam = -1;
    ASSERT_EQ(pl_cam_open(name, &hcam, OPEN_EXCLUSIVE), 1);
    for (auto wait : {&pl_exp_wait_start_xfer, &pl_exp_wait_end_xfer}) {
        rs_bool result = -1;
        // No transfer is started, so both waits must last the full 2000 on the suite's clock
        // before they answer 0.
        const std::uint64_t took = plugin.host.RunAdvancing([&] { result = wait(hcam, 2000); });
        EXPECT_EQ(result, 0);
        EXPECT_GE(took, 2000u);
    }
    // An invalid camera answers at once.
    EXPECT_EQ(pl_exp_wait_start_xfer(7, 1000), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

}  // namespace
}  // namespace orva::emlib::testing

// The Orva API streaming from one small simulated camera (64 x 48
// monochrome, model 13) over the FireAPI transport. The test steps the bus
// itself, one cycle at a time, and waits after each cycle until the
// transport has taken the packet in (every receive request holds one
// packet), so no packet is lost to a slow thread and frames come when the
// test says. Callbacks are recorded with what their frame record held.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/tests/sim_stream_bus.h"
#include "childdriver/camera/cv_camera.h"
#include "childdriver/orva_api.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal_transport.h"
#include "common/testing/temp_dir.h"
#include "platform/debug_output/debug_output.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/known_folders.h"
#include "sim/orvacam/setup.h"

namespace CV::testing {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;

// One call of an Orva_AsyncCallback, with a copy of its frame record and
// pixels when it was a frame-done call.
struct Call {
    std::uint32_t userData = 0;
    Orva_Err error = 0;
    std::uint32_t flags = 0;
    std::thread::id thread;
    Orva_Frame frame{};
    std::vector<std::uint8_t> pixels;
};

// The callbacks seen, in order. A frame-done call copies the frame record
// its userPtr names (a Frame below).
class CallLog {
public:
    void Add(Call call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }
    std::vector<Call> All() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // Waits at most a few seconds (a guard against a hang, not a timing).
    bool WaitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// A caller's frame: the record, its buffer with a guard area after
// bufferSize, and what its callback does besides recording.
struct Frame {
    static constexpr std::uint8_t kUntouched = 0xCD;
    static constexpr std::size_t kGuard = 64;

    Frame(CallLog& log, std::uint32_t bufferSize) : log(&log), storage(bufferSize + kGuard, kUntouched) {
        record.pBuffer = storage.data();
        record.bufferSize = bufferSize;
    }
    // True when no byte of the buffer or its guard area was written.
    bool Untouched() const {
        return std::all_of(storage.begin(), storage.end(), [](std::uint8_t b) { return b == kUntouched; });
    }
    bool GuardUntouched() const {
        return std::all_of(storage.begin() + record.bufferSize, storage.end(),
                           [](std::uint8_t b) { return b == kUntouched; });
    }

    static void ORVA_CALL OnCall(void* userPtr, std::uint32_t userData, Orva_Err error, std::uint32_t flags) {
        auto& self = *static_cast<Frame*>(userPtr);
        Call call{userData, error, flags, std::this_thread::get_id(), {}, {}};
        if (flags == 1) {
            call.frame = self.record;
            const auto* p = static_cast<const std::uint8_t*>(self.record.pBuffer);
            call.pixels.assign(p, p + std::min(self.record.size, self.record.bufferSize));
        }
        if (self.before) self.before(flags);
        self.log->Add(std::move(call));
    }

    CallLog* log;
    std::vector<std::uint8_t> storage;
    Orva_Frame record{};
    std::function<void(std::uint32_t flags)> before;  // run inside the callback
};

// A settings record queued with its own callback.
struct QueuedSettings {
    static void ORVA_CALL OnCall(void* userPtr, std::uint32_t userData, Orva_Err error, std::uint32_t flags) {
        static_cast<CallLog*>(userPtr)->Add(Call{userData, error, flags, std::this_thread::get_id(), {}, {}});
    }
};

// The scene of the simulated camera at 8 bits, mono, origin 0: level
// (3x + 5y + 7 frame) mod 256 scaled by the exposure against 10 ms, clipped.
inline std::vector<std::uint8_t> ExpectedPixels(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t frame, std::uint64_t exposureNs) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t level = (3 * x + 5 * y + 7 * frame) % 256;
            out.push_back(static_cast<std::uint8_t>(std::min<std::uint64_t>(255, level * exposureNs / 10'000'000)));
        }
    }
    return out;
}

class ApiStreamTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kWidth = 64;
    static constexpr std::uint32_t kHeight = 48;
    static constexpr std::uint32_t kFrameBytes = kWidth * kHeight;
    static constexpr std::uint64_t kTenMillis = 10'000'000;
    static constexpr std::uint32_t kMono8 = 2;
    static constexpr std::uint32_t kSoftwareTrigger = 5;

    void SetUp() override {
        space.Use(orva::shm::CamerasInUseTable::kName);
        // Also links the transport's registration into the test program.
        ASSERT_EQ(hal::TransportFor(HAL_TRANSPORT_FIREAPI), &hal::TheFireApiTransport());
        ASSERT_TRUE(SimStreamBus::WriteDriverSwitches(true));
        ASSERT_NE(sim, nullptr);

        CvCamera::SetEnumerator(nullptr);
        ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
        Orva_CamListItem items[4];
        std::uint32_t count = 4;
        ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
        ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &settings), cverrSuccess);
        settings.data[cvprmImageFormat] = kMono8;
        settings.data[cvprmGain] = simBus.gainDefault;
        ASSERT_EQ(Orva_SetParam64(&settings, cvprm64Exposure, kTenMillis), cverrSuccess);
        ASSERT_EQ(Send(settings), cverrSuccess);
    }
    void TearDown() override {
        Orva_ReleaseDriver();
        // The driver's log tells what happened when a test fails.
        if (HasFailure()) {
            for (const auto& m : capture.Messages()) std::fprintf(stderr, "%s\n", m.c_str());
        }
    }

    // A frame owned by the fixture, so it outlives the driver's release.
    Frame& NewFrame(std::uint32_t bufferSize = kFrameBytes) {
        frames.push_back(std::make_unique<Frame>(log, bufferSize));
        return *frames.back();
    }
    // One frame per Orva_Trigger from now on.
    void UseSoftwareTrigger() {
        settings.data[cvprmTriggerType] = kSoftwareTrigger;
        ASSERT_EQ(Send(settings), cverrSuccess);
    }
    Orva_Err Send(Orva_Settings& s) { return Orva_SendSettingsToCam(handle, &s); }
    Orva_Err Queue(Frame& f, std::uint32_t userData, std::uint32_t cbFlags = 1) {
        return Orva_QueueFrame(handle, &f.record, &Frame::OnCall, cbFlags, &f, userData);
    }
    std::uint32_t Queued() const {
        const auto camera = CameraOf(handle);
        auto* refCon = RefConOf(*camera);
        orva::sys::CheckedLock lock(refCon->queueLock);
        return refCon->count;
    }
    bool Logged(const std::string& text) const {
        for (const auto& m : capture.Messages()) {
            if (m.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::size_t CountLogged(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& m : capture.Messages()) n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Images the image-received handler has finished with.
    std::size_t ImagesHandled() const { return CountLogged("ImageReceived end"); }
    // Steps until the handler has finished with n more images.
    bool StepImages(std::size_t n) {
        const std::size_t target = ImagesHandled() + n;
        return StepUntil([&] { return ImagesHandled() >= target; });
    }

    // One bus cycle; waits for the transport while the camera sends and the
    // driver streams (a grab, a close or a stop may end the stream meanwhile).
    void Step() {
        const auto camera = CameraOf(handle);
        simBus.Step([&] {
            return sim->StreamChannel() && bus->NodeAt(0) && camera && camera->IsCameraStreaming();
        });
    }
    // Steps until done() holds, for at most maxCycles cycles; then done().
    bool StepUntil(const std::function<bool()>& done, int maxCycles = 3000) {
        for (int i = 0; i < maxCycles && !done(); ++i) Step();
        return done();
    }
    // The last call may still be running when stepping ends (a callback that
    // closes the camera ends the stream before its call is logged), so the
    // log is waited for whatever the stepping saw.
    bool StepUntilCalls(std::size_t n) {
        StepUntil([&] { return log.Count() >= n; });
        return log.WaitFor(n);
    }
    // Orva_GrabFrame on another thread while the test steps the bus: the grab
    // starts the stream, and the bus moves once the camera sends.
    Orva_Err GrabWhileStepping(Frame& f) {
        auto grab = std::async(std::launch::async, [&] { return Orva_GrabFrame(handle, &f.record); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sim->StreamChannel() && grab.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        StepUntil([&] { return grab.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return grab.get();
    }
    // Steps until the camera has started n more frames.
    bool StepFrames(std::uint32_t n) {
        const std::uint32_t target = sim->FramesStarted() + n;
        return StepUntil([&] { return sim->FramesStarted() >= target; });
    }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    orva::sys::ScopedKnownFolder folder{dir.path().string()};  // no driver switcher there
    orva::dbgout::ScopedCapture capture;
    SimStreamBus simBus{kWidth, kHeight, 4};
    std::shared_ptr<fw::Bus>& bus = simBus.bus;
    std::shared_ptr<cam::Camera>& sim = simBus.sim;
    Orva_Handle handle = 0;
    Orva_Settings settings{};
    CallLog log;
    std::vector<std::unique_ptr<Frame>> frames;
};

}  // namespace CV::testing

// The API's frame path beside memcpy of the same frame, with the ratios
// printed at the end:
//
//   FramePath/SimPacketsToCallback  a simulated camera's packets, through the
//       FireAPI transport, the stream assembler, the camera's streaming
//       thread, the image-received handler and the frame fill, to the
//       caller's frame-done callback (which queues its frame again);
//   FramePath/HandlerToCallback     the API's own part of that: one finished
//       image handed to the image-received handler, served from the queue,
//       copied into the caller's frame and called back;
//   FramePath/Memcpy                one copy of the frame's bytes.
//
// Post-processing is off. Each iteration is one frame; the counters give
// frames per second and the bytes the fill copies into the caller's buffer
// per frame (the stream assembler copies the packets' data once more into
// the camera's frame buffer).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/api/queue_handlers.h"
#include "childdriver/api/tests/sim_stream_bus.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/orva_api.h"
#include "common/testing/temp_dir.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/known_folders.h"
#include "sim/orvacam/setup.h"

namespace {

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight;  // 8-bit monochrome
constexpr std::uint32_t kQueued = 4;

// One open camera streaming into kQueued frames that queue themselves again
// from their frame-done callback.
class Rig {
public:
    Rig() {
        space.Use(orva::shm::CamerasInUseTable::kName);
        if (hal::TransportFor(HAL_TRANSPORT_FIREAPI) != &hal::TheFireApiTransport()) std::abort();
        if (!CV::testing::SimStreamBus::WriteDriverSwitches(false)) std::abort();

        Orva_LoadDriver();
        Orva_CamListItem items[2];
        std::uint32_t count = 2;
        Orva_ListCameras(items, &count);
        if (count != 1 || Orva_OpenCamera(0, &handle) != cverrSuccess) std::abort();
        Orva_Settings s{};
        Orva_ReadSettingsFromCam(handle, &s);
        s.data[cvprmImageFormat] = 2;  // monochrome, 8 bits
        s.data[cvprmDoPostProcessing] = 0;
        if (Orva_SendSettingsToCam(handle, &s) != cverrSuccess) std::abort();
        camera = CV::CameraOf(handle).get();

        for (std::uint32_t i = 0; i < kQueued; ++i) {
            buffers[i].assign(kFrameBytes, 0);
            frames[i].pBuffer = buffers[i].data();
            frames[i].bufferSize = kFrameBytes;
            if (Orva_QueueFrame(handle, &frames[i], &OnFrameDone, 1, this, i) != cverrSuccess) std::abort();
        }
        source.assign(kFrameBytes, 0x5A);
    }
    ~Rig() { Orva_ReleaseDriver(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    static void ORVA_CALL OnFrameDone(void* user, std::uint32_t index, Orva_Err, std::uint32_t) {
        auto& rig = *static_cast<Rig*>(user);
        Orva_QueueFrame(rig.handle, &rig.frames[index], &OnFrameDone, 1, user, index);
        rig.delivered.fetch_add(1, std::memory_order_release);
    }

    void StepOneFrame() {
        const std::uint64_t target = delivered.load(std::memory_order_acquire) + 1;
        while (delivered.load(std::memory_order_acquire) < target) simBus.Step([] { return true; });
    }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    orva::sys::ScopedKnownFolder folder{dir.path().string()};
    CV::testing::SimStreamBus simBus{kWidth, kHeight, 1};
    Orva_Handle handle = 0;
    CV::CvCamera* camera = nullptr;
    std::vector<std::uint8_t> buffers[kQueued];
    Orva_Frame frames[kQueued]{};
    std::vector<std::uint8_t> source;  // a finished image's samples
    std::atomic<std::uint64_t> delivered{0};
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void SetCounters(benchmark::State& state) {
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["bytes copied/frame"] = kFrameBytes;
}

void SimPacketsToCallback(benchmark::State& state) {
    Rig& rig = TheRig();
    Orva_SetStreaming(rig.handle, 1);
    rig.StepOneFrame();  // the first frame after the start
    for (auto _ : state) rig.StepOneFrame();
    Orva_SetStreaming(rig.handle, 0);
    SetCounters(state);
}

void HandlerToCallback(benchmark::State& state) {
    Rig& rig = TheRig();
    std::uint16_t frameNumber = 0;
    for (auto _ : state) {
        // What the streaming thread hands over for each frame.
        auto* image = new CV::CvExImage(rig.source.data(), kFrameBytes, kWidth, kHeight, 8, 10'000'000, 1.0,
                                        2, CV::cvCameraImageFormatMonochrome,
                                        static_cast<CV::CvColourPatternEnum>(0), 0, false, 13, 0, 1, false,
                                        frameNumber++, 0, rig.camera, false);
        CV::CvImageReceivedCallbackStruct record{image, rig.camera, 0};
        CV::ImageReceived(&record);
    }
    SetCounters(state);
}

// The same copies the fill makes: the image's samples into the caller's
// frames in turn. (Buffers of their own could meet at the same offset within
// a page, which slows some processors' copies many times over.)
void Memcpy(benchmark::State& state) {
    Rig& rig = TheRig();
    std::uint32_t next = 0;
    volatile std::uint32_t bytes = kFrameBytes;  // a copy of run-time size, as the fill's
    for (auto _ : state) {
        std::memcpy(rig.buffers[next].data(), rig.source.data(), bytes);
        next = (next + 1) % kQueued;
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

// Prints every run as usual and, at the end, each frame path's time per
// frame over memcpy's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // The median when the runs are repeated, else the run itself.
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Iteration || median) {
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto peer = times_.find("FramePath/Memcpy");
        if (peer == times_.end()) return;
        std::printf("\nframe of %u bytes (%u x %u, 8 bits), post-processing off\n", kFrameBytes, kWidth,
                    kHeight);
        for (const auto& [name, time] : times_) {
            if (name == peer->first) continue;
            std::printf("%-34s %10.1f us/frame  %8.2f x memcpy (%.1f us)\n", name.c_str(), time / 1e3,
                        time / peer->second, peer->second / 1e3);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("FramePath/SimPacketsToCallback", SimPacketsToCallback)->UseRealTime();
    benchmark::RegisterBenchmark("FramePath/HandlerToCallback", HandlerToCallback)->UseRealTime();
    benchmark::RegisterBenchmark("FramePath/Memcpy", Memcpy)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The camera-level frame path: isochronous packets of a simulated camera
// through the FireAPI transport's completion thread, the stream assembler and
// the camera's streaming thread to an image-received callback that gives the
// image back with FreeImage, beside memcpy of one frame. Reports frames per
// second, bytes per frame, the CPU time of the driver's threads per frame,
// and what the camera's image pool made while measuring (nothing, in steady
// state). The path copies each frame once: the assembler copies the packet
// data into the buffer of a pooled image, which is handed on as it is.
//
// The simulated camera renders each frame from its scene when the frame
// starts, which would make the measurement one of the simulation. The bench
// therefore records one frame (with the filler packets after it) as the
// camera sends it and then replays those packets cycle after cycle: every
// replayed frame is a valid frame of the same stream for the driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bench/bench_pairs.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "common/testing/temp_dir.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "sim/orvacam/camera.h"

namespace {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;
using orva::fireapi::setup::Call;

constexpr std::uint64_t kAdapterId = 0x00E0A100000000B1ull;
// Packets per receive request, as the registry setting gives it.
constexpr std::uint32_t kPacketsPerRequest = 100;
// Full receive requests the completion thread has not yet queued again that
// the bench allows before it waits (the transport keeps ten).
constexpr std::uint32_t kRequestsAhead = 7;
// Frames the simulated camera sends before the one recorded.
constexpr std::uint32_t kFramesBeforeRecording = 2;

// A sending context that keeps what the camera sends and passes it on.
class RecordingContext final : public fw::CycleContext {
public:
    RecordingContext(fw::CycleContext& bus, std::vector<std::uint8_t>& packet, std::uint8_t& channel)
        : m_bus(bus), m_packet(packet), m_channel(channel) {}
    bool Send(std::uint8_t channel, std::uint8_t tag, std::uint8_t sy,
              std::span<const std::uint8_t> payload) override {
        m_packet.assign(payload.begin(), payload.end());
        m_channel = channel;
        m_sent = true;
        return m_bus.Send(channel, tag, sy, payload);
    }
    std::uint32_t Cycle() const override { return m_bus.Cycle(); }
    bool Sent() const { return m_sent; }

private:
    fw::CycleContext& m_bus;
    std::vector<std::uint8_t>& m_packet;
    std::uint8_t& m_channel;
    bool m_sent = false;
};

// The simulated camera on the bus, answering every transaction itself; its
// stream is recorded for one frame and replayed from then on.
class ReplayingCamera final : public fw::Node {
public:
    explicit ReplayingCamera(std::shared_ptr<cam::Camera> camera) : m_camera(std::move(camera)) {}

    const fw::ConfigRom& Rom() const override { return m_camera->Rom(); }
    fw::Status Read(std::uint64_t offset, std::span<std::uint8_t> out, fw::Size size) override {
        return m_camera->Read(offset, out, size);
    }
    fw::Status Write(std::uint64_t offset, std::span<const std::uint8_t> data, fw::Size size) override {
        return m_camera->Write(offset, data, size);
    }
    void OnDetached() override { m_camera->OnDetached(); }

    void OnCycle(fw::CycleContext& context) override {
        if (m_replaying) {
            const std::vector<std::uint8_t>& packet = m_cycles[m_next];
            m_next = (m_next + 1) % m_cycles.size();
            context.Send(m_channel, 0, 0, packet);
            return;
        }
        std::vector<std::uint8_t> packet;
        const std::uint32_t startedBefore = m_camera->FramesStarted();
        RecordingContext recording(context, packet, m_channel);
        m_camera->OnCycle(recording);
        const bool frameStarted = m_camera->FramesStarted() != startedBefore;
        if (frameStarted && m_camera->FramesStarted() == kFramesBeforeRecording + 2) {
            // The recorded frame and its fillers are complete; this cycle
            // started the next frame, which the replay starts with too.
            m_replaying = true;
            m_next = 0;
            return;
        }
        if (m_camera->FramesStarted() == kFramesBeforeRecording + 1 && recording.Sent()) {
            m_cycles.push_back(std::move(packet));
        }
    }

    // Cycles of one replayed frame; 0 until the recording is complete.
    std::size_t FrameCycles() const { return m_replaying ? m_cycles.size() : 0; }

private:
    std::shared_ptr<cam::Camera> m_camera;
    std::vector<std::vector<std::uint8_t>> m_cycles;
    std::uint8_t m_channel = 0;
    std::size_t m_next = 0;
    bool m_replaying = false;
};

// What the image-received callback counts.
struct Delivered {
    CV::CvCamera* camera = nullptr;
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> damaged{0};
    std::atomic<std::uint32_t> frameBytes{0};

    static void* OnImage(CV::CvImageReceivedCallbackStruct* record) {
        auto& self = *static_cast<Delivered*>(record->userData);
        if (record->image != nullptr) {
            if (record->status != CV::kFrameGood) self.damaged.fetch_add(1, std::memory_order_relaxed);
            self.frameBytes.store(record->image->GetImageSize(), std::memory_order_relaxed);
            self.frames.fetch_add(1, std::memory_order_release);
        }
        self.camera->FreeImage(record->image);
        return nullptr;
    }
};

// One simulated camera streaming into a FireWire camera object.
class Rig {
public:
    bool Open() {
        // The FireAPI transport is the one the listing uses (and this links it in).
        if (hal::TransportFor(HAL_TRANSPORT_FIREAPI) != &hal::TheFireApiTransport()) return false;
        orva::reg::Key key;
        if (orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key) !=
                orva::reg::Status::Ok ||
            key.SetDword("MaxPacketsPerRequest", kPacketsPerRequest) != orva::reg::Status::Ok) {
            return false;
        }
        m_bus = m_host->AddAdapter(kAdapterId, fw::Speed::S800);
        cam::CameraDescription d;  // the default sensor, 1392 x 1040, at the set-up's bit depth
        d.streamingVersion = 1;
        d.frameGapCycles = 1;
        m_sim = std::make_shared<cam::Camera>(d);
        m_node = std::make_shared<ReplayingCamera>(m_sim);
        if (m_bus->Attach(0, m_node, d.speed) != fw::Status::Ok) return false;
        m_installed.emplace(m_host);

        HALCamera* list = nullptr;
        std::uint32_t count = 0;
        if (HAL_CameraGetList(&list, CV::CorvantaFWCamera::m_cameraModelAddress,
                              CV::CorvantaFWCamera::m_cameraModelAddressAlt, 10, &count) != HAL_OK ||
            count != 1) {
            return false;
        }
        HALCamera record = list[0];
        HAL_MemoryFree(list);
        record.modelWord >>= CV::CorvantaFWCamera::m_cameraModelShift;
        m_camera = std::make_unique<CV::CorvantaFWCamera>(record);
        m_delivered.camera = m_camera.get();
        return m_camera->OpenCamera() == CV::kCamSuccess && m_camera->ReadCameraInfo() == CV::kCamSuccess &&
               m_camera->SetupCamera() == CV::kCamSuccess;
    }

    // Streams until the recording is complete and the pool has warmed up.
    bool Start() {
        if (m_camera->StartStreamingImages(&Delivered::OnImage, nullptr, false, &m_delivered) != CV::kCamSuccess) {
            return false;
        }
        m_queuedAtStart = orva::fireapi::setup::CallCount(Call::IsochQueue);
        for (int i = 0; i < 200000 && m_node->FrameCycles() == 0; ++i) Step(1);
        if (m_node->FrameCycles() == 0) return false;
        for (int frame = 0; frame < 8; ++frame) StepFrame();
        return WaitForFrames(m_delivered.frames.load() + 1);
    }

    // Sends one frame and its fillers, keeping the transport's requests
    // from running out.
    void StepFrame() { Step(static_cast<std::uint32_t>(m_node->FrameCycles())); }

    bool WaitForFrames(std::uint64_t frames) {
        // Packets sit in a request until it is full: push fillers through.
        for (int i = 0; i < 100000 && m_delivered.frames.load(std::memory_order_acquire) < frames; ++i) {
            Step(1);
        }
        return m_delivered.frames.load() >= frames;
    }

    void Stop() {
        m_camera->StopStreamingImages();
        m_camera->CloseCamera();
    }

    const Delivered& Frames() const { return m_delivered; }
    CV::CvImagePool::Counts PoolCounts() const { return m_camera->ImagePoolCounts(); }
    std::size_t FrameCycles() const { return m_node->FrameCycles(); }

private:
    void Step(std::uint32_t cycles) {
        for (std::uint32_t i = 0; i < cycles; ++i) {
            // Wait while too many full requests wait for the completion
            // thread (asked only when the last answer says so).
            const std::uint64_t full = m_stepped / kPacketsPerRequest;
            while (full > m_requeued + kRequestsAhead) {
                m_requeued = Requeued();
                if (full > m_requeued + kRequestsAhead) std::this_thread::yield();
            }
            m_bus->StepCycles(1);
            ++m_stepped;
        }
    }
    std::uint64_t Requeued() const {
        return orva::fireapi::setup::CallCount(Call::IsochQueue) - m_queuedAtStart;
    }

    orva::testing::TempDir m_dir;
    orva::reg::ScopedStore m_store{m_dir.File("registry.reg")};
    std::shared_ptr<fw::Host> m_host = std::make_shared<fw::Host>();
    std::shared_ptr<fw::Bus> m_bus;
    std::shared_ptr<cam::Camera> m_sim;
    std::shared_ptr<ReplayingCamera> m_node;
    std::optional<orva::fireapi::setup::ScopedHost> m_installed;
    std::unique_ptr<CV::CorvantaFWCamera> m_camera;
    Delivered m_delivered;
    std::uint64_t m_queuedAtStart = 0;
    std::uint64_t m_stepped = 0;
    std::uint64_t m_requeued = 0;
};

// CPU time of every thread but this one (the transport's completion thread
// and the camera's threads: the driver's share of the path).
double OtherThreadsCpuSeconds() {
    timespec process{};
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &self);
    return static_cast<double>(process.tv_sec - self.tv_sec) + 1e-9 * static_cast<double>(process.tv_nsec - self.tv_nsec);
}

Rig* g_rig = nullptr;

void Register(const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Repetitions(bench::kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void CameraFramePath(benchmark::State& state) {
    Rig& rig = *g_rig;
    const std::uint64_t framesBefore = rig.Frames().frames.load();
    const CV::CvImagePool::Counts poolBefore = rig.PoolCounts();
    // A packet the transport had no request for shows as a damaged frame.
    const std::uint64_t damagedBefore = rig.Frames().damaged.load();
    const double cpuBefore = OtherThreadsCpuSeconds();
    for (auto _ : state) rig.StepFrame();
    const double driverCpu = OtherThreadsCpuSeconds() - cpuBefore;
    const double delivered = static_cast<double>(rig.Frames().frames.load() - framesBefore);
    const CV::CvImagePool::Counts poolAfter = rig.PoolCounts();
    const double frameBytes = rig.Frames().frameBytes.load();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameBytes));
    state.counters["frames_per_s"] = benchmark::Counter(delivered, benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = frameBytes;
    // What the driver's threads spent per frame; the rest of the time is the
    // simulated bus, which this thread steps.
    state.counters["driver_cpu_us_per_frame"] = delivered > 0 ? 1e6 * driverCpu / delivered : 0;
    state.counters["pool_images_made"] = static_cast<double>(poolAfter.imagesMade - poolBefore.imagesMade);
    state.counters["pool_buffers_made"] =
        static_cast<double>(poolAfter.buffersAllocated - poolBefore.buffersAllocated);
    state.counters["damaged_frames"] = static_cast<double>(rig.Frames().damaged.load() - damagedBefore);
}

void MemcpyFrame(benchmark::State& state) {
    const std::size_t bytes = g_rig->Frames().frameBytes.load();
    std::vector<std::uint8_t> from(bytes, 1);
    std::vector<std::uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    Rig rig;
    if (!rig.Open() || !rig.Start()) {
        std::fprintf(stderr, "the simulated camera did not stream\n");
        return 1;
    }
    g_rig = &rig;
    std::printf("frame: %u bytes in %zu bus cycles, copied once (packets into the image's buffer)\n",
                rig.Frames().frameBytes.load(), rig.FrameCycles());
    Register("CameraFramePath/ours", &CameraFramePath);
    Register("CameraFramePath/peer", &MemcpyFrame);
    bench::RunPairs(argc, argv);
    rig.Stop();
    return 0;
}

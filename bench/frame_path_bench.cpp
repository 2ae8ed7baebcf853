// The API's frame path beside memcpy of the same frame, with the ratios
// printed at the end:
//
//   FramePath/PacketsToCallback  the packets of one recorded frame, already in
//       the transport's receive requests, from the completion of the first
//       request to the end of the caller's frame-done callback (which queues
//       its frame again): the FireAPI transport's completion thread, the
//       stream assembler, the camera's streaming thread, the image-received
//       handler, the API queue and the frame fill;
//   FramePath/PacketsToCallbackCold  the same with every cache emptied
//       before each frame (packets, images, the caller's buffers, and the
//       driver's own state and code too);
//   FramePath/HandlerToCallback  the API's own part of that: one finished
//       image handed to the image-received handler, served from the queue,
//       copied into the caller's frame and called back;
//   FramePath/MemcpyHot          one copy of the frame between two buffers
//       that stay in the cache (the frame fits in the last-level cache);
//   FramePath/MemcpyCold         one copy of the frame from and to buffers
//       walked through 256 MiB each, far beyond the last-level cache.
//
// Post-processing is off. Each iteration is one frame; the counters give
// frames per second, the bytes the driver copies per frame (the assembler
// copies the packets' data into the camera's frame buffer, the fill copies
// that into the caller's buffer) and the heap allocations made per frame.
//
// What PacketsToCallback includes and excludes. The simulated camera streams
// a few frames through the simulated bus (one bus cycle at a time) and one
// frame's packets are recorded as the bus carried them. From then on the bus
// is not stepped: for every measured frame, the recorded packets (padded with
// empty packets to whole requests, which the transport skips) are placed into
// the queued receive requests in bulk by the FireAPI stand-in, as the
// adapter's DMA would write them, before the clock starts. The clock starts
// when the filled requests are completed (one signal of the completion event)
// and stops at the end of the caller's frame-done callback, stamped inside
// it. Included: the wake-ups of the completion and streaming threads, the
// parse of every packet, both copies, the frame slots and image pool, the
// queue and the callback. Excluded: the simulated camera (rendering, bus
// cycles) and the placement of packets into the requests, which the
// hardware does without the processor. The packet data is written by this
// thread just before each frame, so the driver reads it from the cache, as
// it would read data the adapter just wrote on a machine whose DMA writes
// into the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pairs.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/queue_handlers.h"
#include "childdriver/api/tests/sim_stream_bus.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/image/cv_ex_image.h"
#include "childdriver/orva_api.h"
#include "common/testing/allocation_counter.h"
#include "common/testing/temp_dir.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/tests/shm_test_support.h"
#include "platform/sys/known_folders.h"
#include "sim/orvacam/setup.h"

namespace {

namespace fw = orva::sim::fw1394;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1392;  // the simulated camera's whole sensor
constexpr std::uint32_t kHeight = 1040;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight;  // 8-bit monochrome
constexpr std::uint32_t kCopiesPerFrame = 2;             // assembler, fill
constexpr std::uint32_t kQueued = 4;
constexpr std::uint32_t kPacketsPerRequest = 100;
// Frames streamed before the one recorded.
constexpr std::uint32_t kFramesBeforeRecording = 2;
// Full requests allowed to wait for the completion thread while recording
// (the transport keeps ten queued).
constexpr std::uint64_t kRequestsAhead = 7;
constexpr std::size_t kColdBytes = std::size_t{256} << 20;
constexpr std::size_t kEvictBytes = std::size_t{128} << 20;

// One open camera streaming into kQueued frames that queue themselves again
// from their frame-done callback.
class Rig {
public:
    Rig() {
        space.Use(orva::shm::CamerasInUseTable::kName);
        if (hal::TransportFor(HAL_TRANSPORT_FIREAPI) != &hal::TheFireApiTransport()) std::abort();
        if (!CV::testing::SimStreamBus::WriteDriverSwitches(false)) std::abort();
        orva::reg::Key key;
        if (orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key) !=
                orva::reg::Status::Ok ||
            key.SetDword("MaxPacketsPerRequest", kPacketsPerRequest) != orva::reg::Status::Ok) {
            std::abort();
        }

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

    static void ORVA_CALL OnFrameDone(void* user, std::uint32_t index, Orva_Err error, std::uint32_t) {
        auto& rig = *static_cast<Rig*>(user);
        Orva_QueueFrame(rig.handle, &rig.frames[index], &OnFrameDone, 1, user, index);
        if (error != cverrSuccess) rig.failed.fetch_add(1, std::memory_order_relaxed);
        rig.lastIndex.store(index, std::memory_order_relaxed);
        rig.doneAt.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        rig.delivered.fetch_add(1, std::memory_order_release);
    }

    // Streams through the simulated bus until one whole frame (the frame
    // kFramesBeforeRecording + 1 and what follows it up to the next frame's
    // start) is recorded as packet images, padded with empty packets to
    // whole requests; then stops stepping the bus.
    bool StartAndRecord() {
        if (Orva_SetStreaming(handle, 1) != cverrSuccess) return false;
        std::uint8_t busChannel = 0;
        while (busChannel < fw::kChannelCount && orva::fireapi::setup::ChannelClaiming(busChannel) == 0) {
            ++busChannel;
        }
        if (busChannel == fw::kChannelCount) return false;
        channel = orva::fireapi::setup::ChannelClaiming(busChannel);

        std::vector<std::vector<std::uint8_t>> cycle;  // this cycle's packet images
        std::vector<std::vector<std::uint8_t>> frame;
        std::uint64_t received = 0;
        {
            fw::Subscription listening = simBus.bus->Listen(busChannel, [&cycle](const fw::IsoPacket& p) {
                std::vector<std::uint8_t> image(4 + p.payload.size());
                fw::StoreBe32(image.data(), p.HeaderQuadlet());
                std::memcpy(image.data() + 4, p.payload.data(), p.payload.size());
                cycle.push_back(std::move(image));
            });
            const std::uint32_t queuedBefore = QueueCalls();
            const std::uint32_t recorded = kFramesBeforeRecording + 1;
            for (int i = 0; i < 2'000'000 && simBus.sim->FramesStarted() <= recorded; ++i) {
                // Keep the transport's requests from running out.
                while (received / kPacketsPerRequest > QueueCalls() - queuedBefore + kRequestsAhead) {
                    std::this_thread::yield();
                }
                cycle.clear();
                simBus.bus->StepCycles(1);
                received += cycle.size();
                if (simBus.sim->FramesStarted() == recorded) {
                    for (auto& image : cycle) frame.push_back(std::move(image));
                }
            }
            if (frame.empty() || simBus.sim->FramesStarted() <= recorded) return false;
        }
        std::size_t longest = 0;
        for (const auto& image : frame) longest = std::max(longest, image.size());
        imageBytes = static_cast<std::uint32_t>((longest + 3) & ~std::size_t{3});
        framePackets = static_cast<std::uint32_t>(frame.size());
        const std::uint32_t padded = (framePackets + kPacketsPerRequest - 1) / kPacketsPerRequest * kPacketsPerRequest;
        images.assign(std::size_t{padded} * imageBytes, 0);
        for (std::size_t i = 0; i < padded; ++i) {
            std::uint8_t* at = &images[i * imageBytes];
            if (i < frame.size()) {
                std::memcpy(at, frame[i].data(), frame[i].size());
            } else {
                fw::StoreBe32(at, EmptyHeader(busChannel));
            }
        }
        imageCount = padded;
        // The request being filled holds the first packets of the next frame:
        // empty packets complete it, so every replayed frame starts a request.
        const auto part = static_cast<std::uint32_t>(received % kPacketsPerRequest);
        if (part != 0) {
            std::vector<std::uint8_t> empties(std::size_t{kPacketsPerRequest - part} * imageBytes, 0);
            for (std::size_t i = 0; i < kPacketsPerRequest - part; ++i) {
                fw::StoreBe32(&empties[i * imageBytes], EmptyHeader(busChannel));
            }
            if (!Stage(empties.data(), kPacketsPerRequest - part)) return false;
            orva::fireapi::setup::CompleteStagedRequests(channel);
        }
        return true;
    }

    // Places one frame's packets into the queued requests (waiting for the
    // completion thread to queue enough of them again).
    bool StageFrame() { return Stage(images.data(), imageCount); }

    // Completes the staged requests and waits for the frame-done callback;
    // the seconds from the completion to the callback's end.
    double DeliverFrame() {
        const std::uint64_t target = delivered.load(std::memory_order_acquire) + 1;
        const Clock::time_point start = Clock::now();
        orva::fireapi::setup::CompleteStagedRequests(channel);
        while (delivered.load(std::memory_order_acquire) < target) std::this_thread::yield();
        const Clock::time_point done{Clock::duration{doneAt.load(std::memory_order_relaxed)}};
        return std::chrono::duration<double>(done - start).count();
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
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint32_t> lastIndex{0};
    std::atomic<Clock::rep> doneAt{0};

    C1394Handle channel = 0;
    std::vector<std::uint8_t> images;  // the recorded frame, padded to whole requests
    std::uint32_t imageBytes = 0;
    std::uint32_t imageCount = 0;
    std::uint32_t framePackets = 0;

private:
    static std::uint32_t QueueCalls() {
        return orva::fireapi::setup::CallCount(orva::fireapi::setup::Call::IsochQueue);
    }
    // A packet without data: the data length 0, tag 1, tcode 0xA.
    static std::uint32_t EmptyHeader(std::uint8_t busChannel) {
        return (1u << 14) | (std::uint32_t{busChannel} << 8) | 0xA0u;
    }
    bool Stage(const std::uint8_t* at, std::uint32_t count) {
        for (int i = 0; i < 1'000'000; ++i) {
            if (orva::fireapi::setup::StagePackets(channel, at, imageBytes, count)) return true;
            std::this_thread::yield();
        }
        return false;
    }
};

Rig* g_rig = nullptr;

void SetCounters(benchmark::State& state, double allocationsBefore) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["bytes copied/frame"] = double{kCopiesPerFrame} * kFrameBytes;
    state.counters["allocs/frame"] =
        (static_cast<double>(orva::testing::Allocations()) - allocationsBefore) / frames;
}

// CPU time of every thread but this one: the transport's completion thread
// and the camera's threads, the driver's share of the path.
double OtherThreadsCpuSeconds() {
    timespec process{};
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &self);
    return static_cast<double>(process.tv_sec - self.tv_sec) +
           1e-9 * static_cast<double>(process.tv_nsec - self.tv_nsec);
}

// Pages the process touched for the first time (or again after giving them back).
double MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// Reads and writes a region twice the size of the last-level cache, so
// nothing touched before stays in any cache.
void EvictCaches() {
    static std::vector<std::uint8_t> region(kEvictBytes, 1);
    for (std::size_t i = 0; i < region.size(); i += 64) region[i] = static_cast<std::uint8_t>(region[i] + 1);
    benchmark::ClobberMemory();
}

// cold: every cache is emptied before each frame (PacketsToCallbackCold):
// the frame's packets, the camera's images and the caller's buffers are then
// where an adapter writing to memory past the cache leaves them, compared
// like for like with MemcpyCold.
void PacketsToCallback(benchmark::State& state, bool cold) {
    Rig& rig = *g_rig;
    const std::uint64_t failedBefore = rig.failed.load();
    const auto allocationsBefore = static_cast<double>(orva::testing::Allocations());
    const double cpuBefore = OtherThreadsCpuSeconds();
    const double faultsBefore = MinorFaults();
    for (auto _ : state) {
        if (!rig.StageFrame()) {
            state.SkipWithError("the receive requests were not queued again");
            return;
        }
        if (cold) EvictCaches();
        state.SetIterationTime(rig.DeliverFrame());
    }
    SetCounters(state, allocationsBefore);
    // What the driver's threads spent per frame (the wall time above adds
    // their wake-ups).
    state.counters["driver cpu us/frame"] =
        1e6 * (OtherThreadsCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    state.counters["page faults/frame"] =
        (MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
    state.counters["failed frames"] = static_cast<double>(rig.failed.load() - failedBefore);
}

void HandlerToCallback(benchmark::State& state) {
    Rig& rig = *g_rig;
    std::uint16_t frameNumber = 0;
    const auto allocationsBefore = static_cast<double>(orva::testing::Allocations());
    for (auto _ : state) {
        // What the streaming thread hands over for each frame (this image
        // is made here, the streaming thread takes one from its pool).
        auto* image = new CV::CvExImage(rig.source.data(), kFrameBytes, kWidth, kHeight, 8, 10'000'000, 1.0,
                                        2, CV::cvCameraImageFormatMonochrome,
                                        static_cast<CV::CvColourPatternEnum>(0), 0, false, 13, 0, 1, false,
                                        frameNumber++, 0, rig.camera, false);
        CV::CvImageReceivedCallbackStruct record{image, rig.camera, 0};
        CV::ImageReceived(&record);
    }
    SetCounters(state, allocationsBefore);
    state.counters["bytes copied/frame"] = kFrameBytes;
}

// The copy the fill makes: the image's samples into the caller's frames in
// turn. (Buffers of their own could meet at the same offset within a page,
// which slows some processors' copies many times over.)
void MemcpyHot(benchmark::State& state) {
    Rig& rig = *g_rig;
    std::uint32_t next = 0;
    volatile std::uint32_t bytes = kFrameBytes;  // a copy of run-time size, as the fill's
    for (auto _ : state) {
        std::memcpy(rig.buffers[next].data(), rig.source.data(), bytes);
        next = (next + 1) % kQueued;
        benchmark::ClobberMemory();
    }
    SetCounters(state, static_cast<double>(orva::testing::Allocations()));
    state.counters["bytes copied/frame"] = kFrameBytes;
}

// One frame copied from and to places that each come round again only after
// kColdBytes: neither is in the cache.
void MemcpyCold(benchmark::State& state) {
    static std::vector<std::uint8_t> from(kColdBytes, 0x5A);
    static std::vector<std::uint8_t> to(kColdBytes, 0);
    constexpr std::size_t kSlots = kColdBytes / kFrameBytes;
    std::size_t next = 0;
    volatile std::uint32_t bytes = kFrameBytes;
    for (auto _ : state) {
        // Offsets apart by a line within the page, as separate buffers would be.
        std::memcpy(to.data() + next * kFrameBytes, from.data() + ((next + 1) % kSlots) * kFrameBytes, bytes);
        next = (next + 1) % (kSlots - 1);
        benchmark::ClobberMemory();
    }
    SetCounters(state, static_cast<double>(orva::testing::Allocations()));
    state.counters["bytes copied/frame"] = kFrameBytes;
}

// Ends with each frame path's fastest time per frame over each memcpy's
// fastest.
class RatioReporter : public bench::MinTimeReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto hot = times_.find("FramePath/MemcpyHot");
        const auto cold = times_.find("FramePath/MemcpyCold");
        if (hot == times_.end() || cold == times_.end()) return;
        std::printf("\nframe of %u bytes (%u x %u, 8 bits), post-processing off; memcpy hot %.1f us, cold %.1f us\n",
                    kFrameBytes, kWidth, kHeight, hot->second, cold->second);
        for (const auto& [name, time] : times_) {
            if (name == hot->first || name == cold->first) continue;
            std::printf("%-30s %10.1f us/frame  %6.2f x memcpy hot  %6.2f x memcpy cold\n", name.c_str(),
                        time, time / hot->second, time / cold->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Rig rig;
    if (!rig.StartAndRecord()) {
        std::fprintf(stderr, "the simulated camera's frame could not be recorded\n");
        return 1;
    }
    g_rig = &rig;
    // The first replayed frames replace the one the recording left unfinished.
    for (int i = 0; i < 4; ++i) {
        if (!rig.StageFrame()) return 1;
        rig.DeliverFrame();
    }
    // The frame the recording left unfinished may be delivered as damaged.
    const std::uint64_t failedInWarmUp = rig.failed.load();
    const std::vector<std::uint8_t> expected = rig.buffers[rig.lastIndex.load()];
    std::printf("frame: %u bytes in %u packets of up to %u bytes, %u packet slots per frame\n", kFrameBytes,
                rig.framePackets, rig.imageBytes - 4, rig.imageCount);
    std::fflush(stdout);

    // Each run five times (the machine may be shared): the fastest counts.
    auto repeat = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    };
    repeat(benchmark::RegisterBenchmark("FramePath/PacketsToCallback", PacketsToCallback, false)->UseManualTime());
    repeat(benchmark::RegisterBenchmark("FramePath/PacketsToCallbackCold", PacketsToCallback, true)->UseManualTime());
    repeat(benchmark::RegisterBenchmark("FramePath/HandlerToCallback", HandlerToCallback)->UseRealTime());
    repeat(benchmark::RegisterBenchmark("FramePath/MemcpyHot", MemcpyHot)->UseRealTime());
    repeat(benchmark::RegisterBenchmark("FramePath/MemcpyCold", MemcpyCold)->UseRealTime());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Every replayed frame arrived whole: the last one is the first one.
    rig.StageFrame();
    rig.DeliverFrame();
    const bool exact = rig.buffers[rig.lastIndex.load()] == expected;
    std::printf("replayed frames byte-exact: %s; failed frames after the warm-up: %llu\n", exact ? "yes" : "NO",
                static_cast<unsigned long long>(rig.failed.load() - failedInWarmUp));
    Orva_SetStreaming(rig.handle, 0);
    return exact ? 0 : 1;
}

// The EM library's continuous acquisition: 1 MiB frames through the EM
// kernel driver into a ring of 8 slots in the client's buffer, while the
// client walks the oldest frames and releases each (status, oldest frame,
// release per frame). Beside it, memcpy of the same frames into a ring of 8
// slots in the same run. Reports MB per CPU second of the process for both,
// their ratio, and the time of the client's three calls per frame as a
// share of one frame's memcpy.
//
// The simulated camera records one frame of its looping script as it streams
// it and then replays those packets (largest packet the camera offers) cycle
// after cycle, so the measure is of the driver and the library, not of the
// camera's rendering. The benchmark steps the bus itself, a frame's packets
// at a time, with no pacing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emlib/core/tests/core_host.h"
#include "emlib/exp/exp_state.h"
#include "platform/wdm/deferred.h"

namespace {

namespace emlib = orva::emlib;
using orva::emlib::testing::CoreHost;

constexpr std::uint16_t kSerial = 512;
constexpr std::uint16_t kParallel = 1024;
constexpr std::uint32_t kFrameBytes = 2u * kSerial * kParallel;  // 1 MiB
constexpr std::uint32_t kPacket = 4088;
constexpr std::uint32_t kPackets = (kFrameBytes + kPacket - 1) / kPacket;
constexpr std::uint32_t kSlots = 8;
// Frames sent ahead of those released: the ring never overruns.
constexpr std::uint32_t kAhead = kSlots - 2;

// CPU time of the whole process.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The client's calls are timed on the monotonic clock, read through the
// vDSO in tens of nanoseconds: the thread's CPU clock is a system call of a
// microsecond or more on a virtual machine, as much as the calls it would
// time, and its reads would count as the process's CPU time too. The calls
// do not block, so their wall time on a pinned thread is their CPU time (or
// more, never less).
double MonotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<orva::sim::emcam::EmCameraDescription> Camera() {
    orva::sim::emcam::EmCameraDescription d;
    d.serialSize = kSerial;
    d.parallelSize = kParallel;
    d.packetSize = kPacket;
    return {d};
}

class Rig {
public:
    // The bus stand-in completes requests in the sender's call and runs
    // descriptor callbacks where the packet landed, as a kernel's bus driver
    // and DPCs would, instead of a round trip through its DPC thread each.
    Rig() : host_(Camera(), {.inlineCompletion = true, .inlineCallbacks = true}) {
        char name[] = "CvEMFWCam00";
        if (pl_kelbo_init() == 0 || pl_cam_open(name, &h_, 0) == 0 || pl_exp_init_seq() == 0)
            return;
        rgn_type whole{0, kSerial - 1, 1, 0, kParallel - 1, 1};
        u32 frame = 0;
        if (pl_exp_setup_cont(h_, 1, &whole, 0, 1, &frame, 2) == 0 || frame != kFrameBytes) {
            std::fprintf(stderr, "setup failed: %d\n", pl_error_code());
            return;
        }
        ring_.assign(std::size_t{kSlots} * kFrameBytes, 0);
        host_.Camera().RecordReplay(1);
        if (pl_exp_start_cont(h_, ring_.data(), static_cast<u32>(ring_.size())) == 0) {
            std::fprintf(stderr, "start failed: %d\n", pl_error_code());
            return;
        }
        // The first frame is rendered (and recorded); the rest are replayed.
        for (int i = 0; i < 1'000'000 && host_.Camera().ReplayFrames() < 1; ++i) Step(1);
        if (!host_.Camera().StartReplay() || !WaitArrived(1)) return;
        sent_ = 1;
        ready_ = true;
    }
    ~Rig() {
        if (h_ >= 0) host_.RunAdvancing([&] { pl_exp_stop_cont(h_, 2); });
        pl_exp_uninit_seq();
    }
    bool Ready() const { return ready_; }

    // One frame sent, then the client's turn: status, and when a frame is
    // there, the oldest frame and its release. The sender waits for the
    // client when it is kAhead frames ahead.
    bool Frame() {
        while (sent_ >= released_ + kAhead)
            if (!WaitArrived(released_ + 1) || !WalkOne()) return false;
        Step(kPackets);
        ++sent_;
        return WalkOne();
    }
    // The frames still in flight.
    bool Drain() {
        while (released_ < sent_)
            if (!WaitArrived(released_ + 1) || !WalkOne()) return false;
        return true;
    }

    double CallSeconds() const { return callSeconds_; }
    std::uint64_t Released() const { return released_; }

private:
    void Step(std::uint32_t cycles) {
        host_.system->bus->StepCycles(cycles);
        orva::wdm::FlushDeferredWork();
    }
    u32 Arrived() {
        u32 bytes = 0, frames = 0;
        pd_driver_get_image_data_status(0, &bytes, &frames);
        return frames;
    }
    bool WaitArrived(std::uint64_t n) {
        for (int i = 0; i < 1'000'000; ++i) {
            if (Arrived() >= n) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        return false;
    }
    // One turn of the client: status, and for an available frame the
    // oldest frame and its release.
    bool WalkOne() {
        const double start = MonotonicSeconds();
        i16 status = 0;
        u32 bytes = 0, passes = 0;
        if (pl_exp_check_cont_status(h_, &status, &bytes, &passes) == 0) return false;
        if (status == READOUT_COMPLETE) {
            void* frame = nullptr;
            if (pl_exp_get_oldest_frame(h_, &frame) == 0 || pl_exp_unlock_oldest_frame(h_) == 0) {
                std::fprintf(stderr, "walk failed: %d\n", pl_error_code());
                return false;
            }
            benchmark::DoNotOptimize(frame);
            ++released_;
        }
        callSeconds_ += MonotonicSeconds() - start;
        return true;
    }

    CoreHost host_;
    i16 h_ = -1;
    std::vector<u8> ring_;
    bool ready_ = false;
    std::uint64_t sent_ = 0;
    std::uint64_t released_ = 0;
    double callSeconds_ = 0;
};

std::map<std::string, double> rates;  // MB per CPU second, by benchmark name
double callMicrosPerFrame = 0;
double memcpyMicrosPerFrame = 0;

void Library(benchmark::State& state) {
    Rig rig;
    if (!rig.Ready()) {
        state.SkipWithError("the ring could not be started");
        return;
    }
    // Warm: every slot has been written once.
    for (std::uint32_t i = 0; i < 2 * kSlots; ++i)
        if (!rig.Frame()) {
            state.SkipWithError("frames did not arrive");
            return;
        }
    const std::uint64_t releasedBefore = rig.Released();
    const double callBefore = rig.CallSeconds();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
        if (!rig.Frame()) {
            state.SkipWithError("frames did not arrive");
            return;
        }
    if (!rig.Drain()) {
        state.SkipWithError("frames did not arrive");
        return;
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const std::uint64_t frames = rig.Released() - releasedBefore;
    rates["library ring"] = cpu > 0 ? static_cast<double>(frames) * kFrameBytes / 1e6 / cpu : 0;
    callMicrosPerFrame = frames ? (rig.CallSeconds() - callBefore) * 1e6 / frames : 0;
    state.counters["MB/s per core"] = rates["library ring"];
    state.counters["client us per frame"] = callMicrosPerFrame;
}

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 1), ring(std::size_t{kSlots} * kFrameBytes);
    std::uint64_t frames = 0;
    // The clock is read once around the whole loop, so that its cost does
    // not count as copying.
    const double start = ProcessCpuSeconds();
    for (auto _ : state) {
        std::memcpy(ring.data() + (frames % kSlots) * kFrameBytes, from.data(), kFrameBytes);
        benchmark::ClobberMemory();
        ++frames;
    }
    const double cpu = ProcessCpuSeconds() - start;
    rates["memcpy"] = cpu > 0 ? static_cast<double>(frames) * kFrameBytes / 1e6 / cpu : 0;
    memcpyMicrosPerFrame = frames ? cpu * 1e6 / static_cast<double>(frames) : 0;
    state.counters["MB/s per core"] = rates["memcpy"];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("continuous/1 MiB frames/ring of 8", Library)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy/1 MiB frames/ring of 8", Memcpy)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double peer = rates["memcpy"];
    const double ours = rates["library ring"];
    std::printf("\n%-28s %14s %10s\n", "path", "MB/s per core", "vs memcpy");
    std::printf("%-28s %14.0f %10.3f\n", "library ring", ours, peer > 0 ? ours / peer : 0.0);
    std::printf("%-28s %14.0f\n", "memcpy", peer);
    std::printf("client calls per frame: %.2f us = %.2f %% of one frame's memcpy (%.1f us)\n",
                callMicrosPerFrame,
                memcpyMicrosPerFrame > 0 ? 100.0 * callMicrosPerFrame / memcpyMicrosPerFrame : 0.0,
                memcpyMicrosPerFrame);
    return 0;
}

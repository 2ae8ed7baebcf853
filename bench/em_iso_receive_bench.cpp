// The EM driver's receive path: the EM camera's isochronous packets through
// the 1394 bus stand-in's descriptor filling (straight into the locked image
// buffer), the descriptor completions, the driver's worker and its tail
// copies, for frames of 1 MiB in packets of 4088 bytes, on one and on two
// channels, as a sequence and as a ring. Beside it, memcpy of the same
// frames in the same run. Reports MB per CPU second of the process (MB/s per
// core), the ratio to memcpy and the margin over the 100 MB/s that a 1394b
// bus carries.
//
// The simulated camera renders each frame from its scene, which would make
// this a measurement of the simulation: the camera answers the command
// channel, and a node beside it replays pre-built packets of the camera's
// format (a leading quadlet, then P bytes) on its channels. The bus stand-in
// completes the driver's requests in the sender's call (a bus driver that
// attaches and detaches descriptors at once) and calls the descriptors'
// callbacks where the packet landed (a DPC on the processor that took the
// interrupt); pended or deferred, every request and every callback is a round
// trip through the stand-in's DPC thread, a thread switch that a kernel does
// not make and that would dominate the ring on two channels (a callback and
// two requests per packet).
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

#include "common/testing/allocation_counter.h"
#include "kernel/em1394/em_device_contract.h"
#include "kernel/em1394/emfw.h"
#include "platform/bus1394/bus1394.h"
#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"
#include "platform/wdm/deferred.h"
#include "sim/emcam/setup.h"
#include "sim/fw1394/host_node.h"

namespace {

namespace fw = orva::sim::fw1394;
namespace em = orva::em1394;
namespace devio = orva::devio;
namespace wdm = orva::wdm;

constexpr std::uint32_t kFrameBytes = 1u << 20;
constexpr std::uint32_t kPacket = 4088;
constexpr std::uint32_t kPackets = (kFrameBytes + kPacket - 1) / kPacket;
constexpr std::uint32_t kSequenceFrames = 8;
constexpr std::uint32_t kRingFrames = 4;
constexpr std::uint64_t kAdapterId = 0x0011223344556677ull;
constexpr std::uint8_t kFirstChannel = 4;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A node beside the EM camera that sends one frame's packets, in the
// camera's format and on its channels, each time a frame is owed. (The camera
// answers the command channel itself.)
class PacketReplayer final : public fw::Node {
public:
    explicit PacketReplayer(bool dual)
        : rom_(fw::ConfigRom::Make(0x00E0A1, 0x00E0A10000000777ull, fw::Speed::S400)), dual_(dual) {
        packets_.resize(kPackets);
        for (std::uint32_t j = 0; j < kPackets; ++j) {
            auto& p = packets_[j];
            p.assign(4 + kPacket, 0);
            fw::StoreBe32(p.data(), j);
            for (std::uint32_t i = 0; i < kPacket; ++i)
                p[4 + i] = static_cast<std::uint8_t>(j * 7 + i);
        }
    }

    const fw::ConfigRom& Rom() const override { return rom_; }

    // One packet per cycle while frames are owed.
    void OnCycle(fw::CycleContext& context) override {
        if (owed_ == 0) return;
        const std::uint8_t channel = kFirstChannel + (dual_ ? next_ % 2 : 0);
        context.Send(channel, 1, 0, packets_[next_]);
        if (++next_ == kPackets) {
            next_ = 0;
            --owed_;
        }
    }
    void Owe(std::uint32_t frames) { owed_ += frames; }

private:
    const fw::ConfigRom rom_;
    const bool dual_;
    std::vector<std::vector<std::uint8_t>> packets_;
    std::uint32_t owed_ = 0;  // on the stepping thread only
    std::uint32_t next_ = 0;
};

class Rig {
public:
    Rig(bool dual, bool circular) : circular_(circular) {
        host_ = std::make_shared<fw::Host>();
        bus_ = host_->AddAdapter(kAdapterId, fw::Speed::S400);
        fw::AttachHostNode(*bus_, 0, fw::ConfigRom::Make(0x00E0A1, kAdapterId, fw::Speed::S400),
                           fw::Speed::S400);
        orva::sim::emcam::EmCameraDescription d;
        d.packetSize = kPacket;
        d.dualChannel = dual;
        d.firstChannel = kFirstChannel;
        camera_ = orva::sim::emcam::AttachEmCamera(*bus_, 1, d);
        node_ = std::make_shared<PacketReplayer>(dual);
        bus_->Attach(2, node_, fw::Speed::S400);
        system_ = std::make_unique<wdm::ScopedSystem>(
            std::vector<const wdm::DriverRegistration*>{&em::EmFwDriver()},
            orva::bus1394::Bus1394::Factories(host_,
                                              {.inlineCompletion = true, .inlineCallbacks = true}));
        char path[256];
        devio::Guid g;
        g.data1 = em::kEmInterfaceGuid.data1;
        g.data2 = em::kEmInterfaceGuid.data2;
        g.data3 = em::kEmInterfaceGuid.data3;
        for (int i = 0; i < 8; ++i)
            g.data4[static_cast<std::size_t>(i)] = em::kEmInterfaceGuid.data4[i];
        if (!devio::GetDeviceInterfacePath(g, 0, path, sizeof path, nullptr)) return;
        handle_ = devio::CreateFile(path, devio::kGenericRead | devio::kGenericWrite, 1, 0);
        const char* names[5] = {em::kEventIoSend, em::kEventIoRecv, em::kEventSot, em::kEventEot,
                                em::kEventAbort};
        em::CameraEventBlock block{};
        std::uint32_t* slots[5] = {&block.ioSend, &block.ioRecv, &block.sot, &block.eot,
                                   &block.abort};
        for (int i = 0; i < 5; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, names[i], 0);
            events_[i] = devio::CreateEvent(name, i < 2, false);
            *slots[i] = events_[i];
        }
        std::uint16_t status = 0xFFFF;
        if (Control(em::PD_CAM_OPEN, &block, sizeof block, &status, 2) && status == 0) open_ = true;
        if (!open_) std::fprintf(stderr, "open failed: status %u\n", status);
        const std::uint32_t frames = circular ? kRingFrames : kSequenceFrames;
        image_.assign(std::size_t{frames} * kFrameBytes, 0);
        parms_ = em::ImageParms{kFrameBytes, frames * kFrameBytes, circular ? 1u : 0u, 0};
        std::uint32_t size = frames * kFrameBytes;
        open_ = open_ && Step("geometry",
                              Control(em::PD_SEND_IMAGE_PARMS, &parms_, sizeof parms_, nullptr, 0));
        open_ = open_ &&
                Step("buffer", Control(em::PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF, &size, 4,
                                       image_.data(), static_cast<std::uint32_t>(image_.size())));
        if (open_ && circular)
            open_ = Step("ring", Control(em::PD_FIX_TABLE, &parms_, sizeof parms_, nullptr, 0));
    }
    ~Rig() {
        if (handle_ != devio::kInvalidHandle) {
            Control(em::PD_SET_IMAGE_DATA_IDLE, nullptr, 0, nullptr, 0);
            Control(em::PD_CAM_CLOSE, nullptr, 0, nullptr, 0);
            devio::CloseHandle(handle_);
        }
        for (auto e : events_)
            if (e != devio::kInvalidHandle) devio::CloseHandle(e);
        system_.reset();
    }
    bool Ready() const { return open_; }
    static bool Step(const char* what, bool ok) {
        if (!ok)
            std::fprintf(stderr, "arming failed at %s: error %u\n", what,
                         orva::sys::GetLastError());
        return ok;
    }

    // One sequence of 8 frames (armed again each time), or one frame of the ring.
    // A sequence's arming (its layout built, the last one's freed) is
    // measured apart: it is set-up, not the receive path, and its share per
    // frame depends on the sequence's length.
    bool Run() {
        if (!circular_) {
            const double armStart = CpuSeconds();
            if (!Control(em::PD_CLEAR_IRQS, nullptr, 0, nullptr, 0) ||
                !Control(em::PD_FIX_TABLE, &parms_, sizeof parms_, nullptr, 0))
                return false;
            armCpu_ += CpuSeconds() - armStart;
            ++arms_;
        }
        const double cpuStart = CpuSeconds();
        const std::uint64_t start = PathAllocations();
        const std::uint32_t frames = circular_ ? 1 : kSequenceFrames;
        for (std::uint32_t f = 0; f < frames; ++f) {
            // A ring slot takes its next frame once the worker has ended its
            // last one and attached it again: at most three frames of the
            // four in flight.
            if (circular_ && sent_ >= kInFlight && !WaitEnded(sent_ - kInFlight + 1)) return false;
            node_->Owe(1);
            bus_->StepCycles(kPackets);
            ++sent_;
        }
        const bool ok = circular_ || WaitEnded(kSequenceFrames);
        framesAllocations_ += PathAllocations() - start;
        framesCpu_ += CpuSeconds() - cpuStart;
        return ok;
    }
    // Waits for the frames still in flight (the end of a measured run).
    bool Drain() {
        const double cpuStart = CpuSeconds();
        const std::uint64_t start = PathAllocations();
        const bool ok = !circular_ || WaitEnded(sent_);
        framesAllocations_ += PathAllocations() - start;
        framesCpu_ += CpuSeconds() - cpuStart;
        return ok;
    }
    // CPU seconds of the process while frames were received.
    double FramesCpu() const { return framesCpu_; }
    // CPU milliseconds of one sequence's arming, on average.
    double ArmMillis() const { return arms_ ? armCpu_ * 1e3 / arms_ : 0; }
    // Allocations of the process while frames were received, less those of
    // this thread's status polls.
    std::uint64_t FramesAllocations() const { return framesAllocations_; }
    std::uint32_t FramesPerRun() const { return circular_ ? 1 : kSequenceFrames; }

private:
    bool Control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize) {
        std::uint32_t got = 0;
        return devio::DeviceIoControl(handle_, code, in, inSize, out, outSize, &got, nullptr);
    }
    // Polls the frame counters, sleeping between polls as a program that
    // waits for its frames would, so the wait spends no CPU time of its own.
    bool WaitEnded(std::uint32_t n) {
        for (int i = 0; i < 1'000'000; ++i) {
            em::InterruptCounts c{};
            const std::uint64_t before = orva::testing::ThreadAllocations();
            const bool ok = Control(em::PD_GET_IRQCOUNT, nullptr, 0, &c, sizeof c);
            pollAllocations_ += orva::testing::ThreadAllocations() - before;
            if (!ok) return false;
            if (c.endCount >= n) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        return false;
    }

    const bool circular_;
    std::shared_ptr<fw::Host> host_;
    std::shared_ptr<fw::Bus> bus_;
    std::shared_ptr<orva::sim::emcam::EmCamera> camera_;
    std::shared_ptr<PacketReplayer> node_;
    std::unique_ptr<wdm::ScopedSystem> system_;
    devio::Handle handle_ = devio::kInvalidHandle;
    devio::Handle events_[5] = {devio::kInvalidHandle, devio::kInvalidHandle, devio::kInvalidHandle,
                                devio::kInvalidHandle, devio::kInvalidHandle};
    std::vector<std::uint8_t> image_;
    em::ImageParms parms_{};
    static constexpr std::uint32_t kInFlight = kRingFrames - 1;
    std::uint32_t sent_ = 0;  // ring frames sent
    std::uint64_t pollAllocations_ = 0;
    std::uint64_t framesAllocations_ = 0;
    double framesCpu_ = 0;
    double armCpu_ = 0;
    std::uint32_t arms_ = 0;
    std::uint64_t PathAllocations() const {
        return orva::testing::Allocations() - pollAllocations_;
    }
    bool open_ = false;
};

std::map<std::string, double> rates;  // MB per CPU second, by benchmark name
std::map<std::string, double> allocationsPerFrame;

void Receive(benchmark::State& state, bool dual, bool circular, const std::string& name) {
    Rig rig(dual, circular);
    if (!rig.Ready() || !rig.Run()) {
        state.SkipWithError("the driver could not be armed");
        return;
    }
    // Warm: the rings and pools of the path have grown to their steady size.
    for (int i = 0; i < 8; ++i)
        if (!rig.Run()) {
            state.SkipWithError("frames did not arrive");
            return;
        }
    std::uint64_t frames = 0;
    const std::uint64_t allocationsBefore = rig.FramesAllocations();
    const double cpuBefore = rig.FramesCpu();
    for (auto _ : state) {
        if (!rig.Run()) {
            state.SkipWithError("frames did not arrive");
            return;
        }
        frames += rig.FramesPerRun();
    }
    if (!rig.Drain()) {
        state.SkipWithError("frames did not arrive");
        return;
    }
    const double cpu = rig.FramesCpu() - cpuBefore;
    const std::uint64_t allocations = rig.FramesAllocations() - allocationsBefore;
    const double mb = static_cast<double>(frames) * kFrameBytes / 1e6;
    rates[name] = cpu > 0 ? mb / cpu : 0;
    allocationsPerFrame[name] = frames ? static_cast<double>(allocations) / frames : 0;
    state.counters["MB/s per core"] = rates[name];
    state.counters["allocations per frame"] = allocationsPerFrame[name];
    if (rig.ArmMillis() > 0) state.counters["arming ms (CPU)"] = rig.ArmMillis();
}

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kFrameBytes, 1), to(kFrameBytes);
    double cpu = 0;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const double start = CpuSeconds();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
        cpu += CpuSeconds() - start;
        ++frames;
    }
    rates["memcpy"] = cpu > 0 ? static_cast<double>(frames) * kFrameBytes / 1e6 / cpu : 0;
    state.counters["MB/s per core"] = rates["memcpy"];
}

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        const char* name;
        bool dual, circular;
    };
    const Case cases[] = {{"receive/one channel/sequence", false, false},
                          {"receive/one channel/ring", false, true},
                          {"receive/two channels/sequence", true, false},
                          {"receive/two channels/ring", true, true}};
    for (const Case& c : cases) {
        const std::string name = c.name;
        benchmark::RegisterBenchmark(c.name, [c, name](benchmark::State& state) {
            Receive(state, c.dual, c.circular, name);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("memcpy/1 MiB frame", Memcpy)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double peer = rates["memcpy"];
    std::printf("\n%-32s %14s %10s %14s %12s\n", "path", "MB/s per core", "vs memcpy",
                "x 100 MB/s bus", "allocs/frame");
    for (const auto& [name, rate] : rates) {
        if (name == "memcpy") continue;
        std::printf("%-32s %14.0f %10.3f %14.1f %12.2f\n", name.c_str(), rate,
                    peer > 0 ? rate / peer : 0.0, rate / 100.0, allocationsPerFrame[name]);
    }
    std::printf("%-32s %14.0f\n", "memcpy", peer);
    return 0;
}

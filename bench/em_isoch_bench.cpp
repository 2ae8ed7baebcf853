// Isochronous delivery of EM camera frames into receive descriptors through
// the 1394 bus-driver stand-in, beside memcpy of the same bytes.
//
// The camera records one frame as it streams it, then replays those packets
// cycle after cycle (from its kept images, without copying): the measure is
// one of the bus driver's receive path, not of the camera's rendering. Each
// iteration attaches a ring of descriptors (one frame each, the leading
// quadlet stripped) with one IRB, steps the bus for the ring's packets and
// waits until every descriptor's completion callback ran on the DPC thread.
// The peer copies the same frames with memcpy.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_pairs.h"
#include "platform/bus1394/bus1394.h"
#include "platform/bus1394/tests/test_driver.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/wdm.h"
#include "sim/emcam/setup.h"
#include "sim/emcam/tests/script_test_support.h"
#include "sim/fw1394/host_node.h"

namespace {

namespace fw = orva::sim::fw1394;
namespace em = orva::sim::emcam;
using namespace orva::wdm;
using orva::bus1394::Bus1394;
using orva::bus1394::testing::SendIrb;
using orva::bus1394::testing::TestDriver;

constexpr fw::NodeNumber kHostNode = 0;
constexpr fw::NodeNumber kCameraNode = 2;
constexpr std::uint64_t kAdapterId = 0x0011223344556677ull;
constexpr std::uint8_t kChannel = 4;
constexpr std::uint16_t kSerial = 256;
constexpr std::uint16_t kParallel = 256;
constexpr ULONG kPacket = 2048;
constexpr ULONG kFrameBytes = 2u * kSerial * kParallel;  // 64 packets, no padding
// 131072 / 2048 = 64 with no remainder. Ring() relies on this: it steps exactly this many cycles
// per descriptor, so sizes that left a partial packet would leave the last descriptor short and
// its wait without an end.
constexpr ULONG kPacketsPerFrame = kFrameBytes / kPacket;
constexpr ULONG kRing = 4;  // descriptors (frames) per iteration

// Receives the address of completions_ through Context1. The release order pairs with the acquire
// loads in Ring(), so a thread that sees the count also sees the frame bytes written before the
// callback.
void Completed(PVOID context1, PVOID) {
    static_cast<std::atomic<ULONG>*>(context1)->fetch_add(1, std::memory_order_release);
}

// Owns the simulated bus, the camera, the driver stack and the receive buffers. Open() must
// succeed before the rest is used; Ring() may then run any number of times, and Close() comes
// last, once. MDLs and descriptors point into image_ and completions_, so neither may move while
// they are in use.
class Rig {
public:
    bool Open() {
        host_ = std::make_shared<fw::Host>();
        bus_ = host_->AddAdapter(kAdapterId, fw::Speed::S400);
        fw::AttachHostNode(*bus_, kHostNode,
                           fw::ConfigRom::Make(0x00E0A1, kAdapterId, fw::Speed::S400),
                           fw::Speed::S400);
        em::EmCameraDescription d;
        d.serialSize = kSerial;
        d.parallelSize = kParallel;
        d.packetSize = kPacket;
        d.firstChannel = kChannel;
        camera_ = em::AttachEmCamera(*bus_, kCameraNode, d);
        if (!camera_) return false;
        system_ = std::make_unique<ScopedSystem>(
            std::vector<const DriverRegistration*>{&TestDriver()}, Bus1394::Factories(host_));
        Bus1394& bus = system_->BusAs<Bus1394>();
        // The camera's device object is looked up by node number, so the topology has to settle
        // first.
        bus.WaitTopology();
        const PDEVICE_OBJECT pdo = bus.PdoOf(kCameraNode);
        if (pdo == nullptr) return false;
        top_ = BusDriver::TopOf(pdo);

        // One frame recorded as the camera streams it.
        Command({0x23, 0x00, 0x02, 0x0B, 0x00, 0x00});
        std::vector<std::uint8_t> geometry = {0x23, 0x00, 0x0B, 0x19, 0x00};
        // Appends 1 and 65536 as big-endian quadlets, high byte first: 65536 becomes 00 01 00 00.
        // With the five bytes before and the zero after, the command is 14 bytes long.
        for (std::uint32_t v : {1u, kFrameBytes / 2})
            for (int s = 24; s >= 0; s -= 8) geometry.push_back(static_cast<std::uint8_t>(v >> s));
        geometry.push_back(0);
        Command(geometry);
        std::vector<std::uint8_t> script = {0x3D, 0x00, 0x00};
        const auto body = em::testing::Encode({{1, 3},
                                               {1, 4},
                                               {2 * kSerial, 11},
                                               {kParallel, 1},
                                               {1, 8},
                                               {kSerial, 13},
                                               {0, 2},
                                               {0, 17},
                                               {0, 0}});
        script.insert(script.end(), body.begin(), body.end());
        Command(script);
        // Asked for before the next command and before the bus is stepped, so that the frame is
        // recorded from its first packet.
        camera_->RecordReplay(1);
        Command({0x3F, 0x00, 0x01, 0x2E});
        // Steps one cycle at a time until the recording is complete; the bound turns a camera that
        // never delivers into a failed Open() instead of a hang.
        for (int i = 0; i < 100000 && camera_->ReplayFrames() < 1; ++i) bus_->StepCycles(1);
        if (camera_->ReplayFrames() < 1) return false;

        // The receive side: one resource listening on the camera's channel.
        image_.assign(kRing * kFrameBytes, 0);
        mdl_ =
            IoAllocateMdl(image_.data(), static_cast<ULONG>(image_.size()), FALSE, FALSE, nullptr);
        // Fills in the page list of the whole-image MDL, which IoBuildPartialMdl below copies
        // from; it has to run before the loop.
        MmBuildMdlForNonPagedPool(mdl_);
        IRB allocate;
        allocate.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
        auto& r = allocate.u.IsochAllocateResources;
        r.fulSpeed = SPEED_FLAGS_400;
        r.fulFlags = RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS;
        r.nChannel = kChannel;
        r.nMaxBytesPerFrame = kPacket;
        r.nNumberOfBuffers = kRing;
        r.nMaxBufferSize = kFrameBytes;
        r.nQuadletsToStrip = 1;
        if (SendIrb(top_, allocate) != STATUS_SUCCESS) return false;
        resource_ = r.hResource;
        // Each descriptor gets its own slice of the image: number 2 starts at byte 262144 and ends
        // before 393216. The partial MDL is allocated for that same range, so it has room for the
        // pages it describes.
        for (ULONG i = 0; i < kRing; ++i) {
            PMDL part =
                IoAllocateMdl(image_.data() + i * kFrameBytes, kFrameBytes, FALSE, FALSE, nullptr);
            IoBuildPartialMdl(mdl_, part, image_.data() + i * kFrameBytes, kFrameBytes);
            partials_.push_back(part);
            ISOCH_DESCRIPTOR d{};
            d.fulFlags = DESCRIPTOR_TIME_STAMP_ON_COMPLETION;
            d.Mdl = part;
            d.ulLength = kFrameBytes;
            d.nMaxBytesPerFrame = kPacket;
            d.Callback = Completed;
            d.Context1 = &completions_;
            descriptors_.push_back(d);
        }
        // Listening starts with no descriptor attached. That loses nothing, because Ring()
        // attaches its buffers before it steps the bus.
        IRB listen;
        listen.FunctionNumber = REQUEST_ISOCH_LISTEN;
        listen.u.IsochListen.hResource = resource_;
        if (SendIrb(top_, listen) != STATUS_SUCCESS) return false;
        return camera_->StartReplay();
    }

    // One ring: attach, stream kRing frames, wait for their completions.
    bool Ring() {
        IRB attach;
        attach.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
        attach.u.IsochAttachBuffers.hResource = resource_;
        attach.u.IsochAttachBuffers.nNumberOfDescriptors = kRing;
        attach.u.IsochAttachBuffers.pIsochDescriptor = descriptors_.data();
        if (SendIrb(top_, attach) != STATUS_SUCCESS) return false;
        // Read before the bus is stepped: if some of this ring's callbacks were already counted,
        // the target would be too high and the loop below would never end. After one ring the
        // count is 4, so the next target is 8.
        const ULONG target = completions_.load(std::memory_order_acquire) + kRing;
        // One packet per cycle: 4 frames of 64 packets take 256 cycles.
        bus_->StepCycles(kRing * kPacketsPerFrame);
        while (completions_.load(std::memory_order_acquire) < target) FlushDeferredWork();
        return true;
    }

    // True when the ring's frames are the recorded frame, byte for byte.
    bool Check() const {
        // Descriptor 0 is the reference for 1 to 3, as the replay repeats a single frame.
        for (ULONG i = 1; i < kRing; ++i)
            if (std::memcmp(image_.data(), image_.data() + i * kFrameBytes, kFrameBytes) != 0)
                return false;
        return Bus().DroppedPackets(resource_) == 0;
    }

    // Undoes Open() from the stream inwards: the packets stop, then the listening, then the
    // resource is freed, and only then the MDLs its descriptors refer to. The driver system goes
    // last because top_ belongs to it and both requests are sent there.
    void Close() {
        camera_->StopReplay();
        IRB stop;
        stop.FunctionNumber = REQUEST_ISOCH_STOP;
        stop.u.IsochStop.hResource = resource_;
        SendIrb(top_, stop);
        IRB free;
        free.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
        free.u.IsochFreeResources.hResource = resource_;
        SendIrb(top_, free);
        for (PMDL m : partials_) IoFreeMdl(m);
        IoFreeMdl(mdl_);
        system_.reset();
    }

    std::vector<std::uint8_t>& Image() { return image_; }

private:
    Bus1394& Bus() const { return system_->BusAs<Bus1394>(); }

    // A command written straight into the camera's command area (its replies
    // find no range on the host and are dropped).
    void Command(const std::vector<std::uint8_t>& command) {
        // Taken before the command is written, so that its answer is the one that makes the count
        // reach before + 1.
        const std::uint64_t before = camera_->CommandsAnswered();
        // A length quadlet, then the command padded with zeros to whole quadlets. A 6-byte command
        // takes 4 + 8 = 12 bytes, while the length field still says 6.
        std::vector<std::uint8_t> area(4 + (command.size() + 3) / 4 * 4, 0);
        fw::StoreBe32(area.data(), static_cast<std::uint32_t>(command.size()));
        std::copy(command.begin(), command.end(), area.begin() + 4);
        // Goes out in pieces of at most 2048 bytes, the largest asynchronous payload at S400.
        for (std::size_t done = 0; done < area.size(); done += 2048)
            bus_->Write(
                kCameraNode, camera_->RegisterAddress(em::kCommandAreaOffset) + done,
                std::span(area).subspan(done, std::min<std::size_t>(2048, area.size() - done)));
        // The ready register is touched only after the whole command is in place, since it hands
        // the area to the camera. The lock carries 0 as the idle value and 2 as the ready value.
        std::array<std::uint8_t, 4> idle{}, ready = {0, 0, 0, 2}, old{};
        bus_->Lock(kCameraNode, camera_->RegisterAddress(em::kCommandReadyOffset), idle, ready,
                   old);
        camera_->WaitAnswered(before + 1);
    }

    std::shared_ptr<fw::Host> host_;
    std::shared_ptr<fw::Bus> bus_;
    std::shared_ptr<em::EmCamera> camera_;
    // Declared after the host, bus and camera, so it is destroyed before them even when Close()
    // did not run.
    std::unique_ptr<ScopedSystem> system_;
    PDEVICE_OBJECT top_ = nullptr;
    HANDLE_1394 resource_ = nullptr;
    std::vector<std::uint8_t> image_;
    PMDL mdl_ = nullptr;
    std::vector<PMDL> partials_;
    std::vector<ISOCH_DESCRIPTOR> descriptors_;
    // Counts over the whole run and is not reset between rings; Ring() works from the difference.
    std::atomic<ULONG> completions_{0};
};

}  // namespace

int main(int argc, char** argv) {
    Rig rig;
    // One ring runs and is checked before any timing. Check() has to come here, because the memcpy
    // peer later overwrites the same image.
    if (!rig.Open() || !rig.Ring() || !rig.Check()) {
        std::fprintf(stderr, "the EM camera's frames did not reach the descriptors\n");
        return 1;
    }
    std::printf("frame: %u bytes in %u packets of %u bytes; %u frames per iteration\n", kFrameBytes,
                kPacketsPerFrame, kPacket, kRing);
    std::vector<std::uint8_t> source(kRing * kFrameBytes, 0x5A);
    bool failed = false;
    // The |= keeps an earlier failure and still calls Ring() every time. Both sides write the same
    // 524288 bytes of destination memory.
    bench::Pair(
        "EmIsochDelivery/256x256", [&rig, &failed] { failed |= !rig.Ring(); },
        [&rig, &source] {
            std::memcpy(rig.Image().data(), source.data(), source.size());
            benchmark::DoNotOptimize(rig.Image().data());
        });
    bench::Megabytes("EmIsochDelivery/256x256", kRing * kFrameBytes / 1e6);
    bench::RunPairs(argc, argv);
    // After RunPairs, because the registered lambdas use the rig.
    rig.Close();
    if (failed) {
        std::fprintf(stderr, "a ring was refused\n");
        return 1;
    }
    return 0;
}

// Isochronous delivery of the EM camera's stream into descriptors laid out as
// the EM driver's receive engine lays them out: frames back to back in one
// image buffer, packets received in place through partial MDLs, and the last
// packet of each frame through a small intermediate buffer whose tail the
// driver copies into place when the descriptor completes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <tuple>

#include "platform/bus1394/tests/em_fixture.h"
#include "sim/emcam/tests/script_test_support.h"

namespace orva::bus1394::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One run of packets that lands in one place.
struct Record {
    // The staging, MDL and descriptor members stay empty here; Describe fills them once the record
    // sits at its final address.
    Record(int l, ULONG o, ULONG in, bool e, ULONG b, ULONG c)
        : list(l), offset(o), intermediate(in), ends(e), bytes(b), copy(c) {}
    // Also indexes resources and descriptorTotal_, and is added to the first channel number, 4, in
    // Allocate.
    int list;  // 0 channel A, 1 channel B
    // Byte offset in the image buffer where the data ends up, even for an ending record whose
    // packet first lands in staging.
    ULONG offset;
    ULONG intermediate;  // packets of the intermediate buffer (ending records)
    bool ends;
    // Length covered by the descriptors. On one channel an ending record spans the whole padded
    // packet, so this can exceed copy: with F = 112 and P = 40 it is 40 while copy is 32.
    ULONG bytes;
    // Bytes Completion moves from staging into the image; 0 for records received in place.
    ULONG copy;
    // Must not be resized after Describe, because stagingMdl describes this memory by address.
    std::vector<std::uint8_t> staging;  // the intermediate buffer
    PMDL stagingMdl = nullptr;
    // Passed by pointer to both attach and detach, so it must not grow while the record is in use.
    std::vector<ISOCH_DESCRIPTOR> descriptors;
    std::vector<PMDL> partials;
};

// The layouts of the receive engine for N frames of F bytes in packets of P.
std::vector<Record> Layout(ULONG n, ULONG f, ULONG p, bool dual) {
    std::vector<Record> out;
    // Packets per frame, rounded up: F = 112 and P = 40 give k = 3.
    const ULONG k = f <= p ? 1 : (f + p - 1) / p;
    // Unused bytes in the last packet of a frame: 3 * 40 - 112 = 8, or 64 - 36 = 28 when a 36-byte
    // frame travels in one 64-byte packet.
    const ULONG padding = f < p ? p - f : k * p - f;
    for (ULONG i = 0; i < n; ++i) {
        const ULONG o = i * f;
        if (!dual) {
            if (f <= p) {
                // The packet may be longer than the frame. Received in place, it would run P - F
                // bytes into the next frame, or past the image after the last one, so it goes
                // through staging and only F bytes are copied.
                out.emplace_back(0, o, 1, true, p, f);
                continue;
            }
            out.emplace_back(0, o, 1, false, p, 0);
            // Middle packets are grouped in runs of at most 100, leaving the last packet out. With
            // F = 1728 and P = 16, k is 108: j = 1 gives a run of 100, j = 101 a run of 6, and
            // with the first and last packets that makes 1 + 100 + 6 + 1 = 108.
            for (ULONG j = 1; j + 1 < k; j += 100) {
                const ULONG run = std::min<ULONG>(100, k - 1 - j);
                out.emplace_back(0, o + j * p, 1, false, run * p, 0);
            }
            // Receives the full packet but copies only its payload, so the padding never reaches
            // the next frame's first bytes.
            out.emplace_back(0, o + (k - 1) * p, 1, true, p, p - padding);
        } else if (f <= p) {
            // Whole frames alternate between the channels, so an odd count is uneven: five frames
            // put three on channel A and two on channel B.
            out.emplace_back(static_cast<int>(i % 2), o, 2, true, f, f);
        } else {
            // Packets alternate between the channels and every frame starts again on channel A.
            // With an odd k, channel A therefore takes one packet more per frame, and its list
            // holds two neighbouring records across a frame boundary.
            for (ULONG j = 0; j + 1 < k; ++j)
                out.emplace_back(static_cast<int>(j % 2), o + j * p, 2, false, p, 0);
            // The descriptor length leaves the padding out here. F = 64 and P = 24 give k = 3 and
            // padding 8, so this record is on channel A at offset 48 with 16 bytes.
            out.emplace_back(static_cast<int>((k - 1) % 2), o + (k - 1) * p, 2, true, p - padding,
                             p - padding);
        }
    }
    return out;
}

// State that the callbacks write and the tests read. Reading it is only meaningful after
// FlushDeferredWork, when no queued callback is still running.
struct Engine {
    Buffer* image;
    // On the thread that runs the callbacks only (the DPC thread, or the
    // stepping thread with inline callbacks).
    int completions = 0;
    // Thread and IRQL of the latest callback only; each one overwrites the values.
    std::thread::id thread;
    KIRQL irql = PASSIVE_LEVEL;
};

// Context1 is the fixture's Engine and Context2 the Record, as Describe sets them, so both must
// outlive every attached descriptor. Packets received in place need no work beyond the
// bookkeeping; an ending record still has to have its payload moved.
void Completion(PVOID context1, PVOID context2) {
    auto* engine = static_cast<Engine*>(context1);
    auto* record = static_cast<Record*>(context2);
    // The size test keeps the copy from reading beyond staging.
    if (record->ends && record->copy != 0 && record->copy <= record->staging.size())
        std::memcpy(engine->image->Data() + record->offset, record->staging.data(), record->copy);
    ++engine->completions;
    engine->thread = std::this_thread::get_id();
    engine->irql = KeGetCurrentIrql();
}

// Builds a simulated camera on a bus, attaches the descriptors of a layout, starts the stream and
// takes everything down again. A test calls Start, steps the bus with StepFrames, then compares
// Frame with Expected.
class Isoch : public ::testing::Test {
protected:
    // The order matters. Describe sums up the counts and sizes that Allocate requests, Allocate
    // yields the handles that Attach needs, and buffers are attached and listening before the last
    // command starts the camera, so the first packet already has a place to land.
    void Start(std::uint32_t serial, std::uint32_t parallel, std::uint32_t p, bool dual,
               ULONG frames, Settings settings = {}) {
        sim::emcam::EmCameraDescription d;
        d.serialSize = static_cast<std::uint16_t>(serial);
        d.parallelSize = static_cast<std::uint16_t>(parallel);
        d.packetSize = p;
        d.dualChannel = dual;
        d.firstChannel = 4;
        em = std::make_unique<EmBus>(d, settings);
        // Two bytes per pixel: an 8 by 4 sensor gives frames of 64 bytes.
        f_ = 2 * serial * parallel;
        p_ = p;
        serial_ = serial;
        parallel_ = parallel;
        image = std::make_unique<Buffer>(frames * f_);
        engine.image = image.get();
        records = Layout(frames, f_, p, dual);
        // The descriptors keep the address of each Record, so records must not be reallocated or
        // copied from here on.
        for (Record& r : records) Describe(r);
        for (int list = 0; list < (dual ? 2 : 1); ++list) Allocate(list, dual);
        for (Record& r : records) ASSERT_EQ(Attach(r), STATUS_SUCCESS);
        for (int list = 0; list < (dual ? 2 : 1); ++list) {
            IRB irb;
            irb.FunctionNumber = REQUEST_ISOCH_LISTEN;
            irb.u.IsochListen.hResource = resources[list];
            ASSERT_EQ(SendIrb(em->Top(), irb), STATUS_SUCCESS);
        }
        // The camera's side: transfer, geometry, padding, script, start.
        Command({0x23, 0x00, 0x02, 0x0B, 0x00, 0x00});
        Bytes geometry = {0x23, 0x00, 0x0B, 0x19, 0x00};
        // Both values go out as four bytes, most significant first: 4 frames of 32 pixels become
        // 00 00 00 04 00 00 00 20.
        for (std::uint32_t v : {frames, f_ / 2})
            for (int s = 24; s >= 0; s -= 8) geometry.push_back(static_cast<std::uint8_t>(v >> s));
        geometry.push_back(0);
        Command(geometry);
        Command(sim::emcam::testing::DownloadCommand(
            sim::emcam::testing::WholeCcdScript(frames, serial, parallel)));
        Command({0x3F, 0x00, 0x01, 0x2E});
    }

    // Undoes Start in dependency order: stop listening, detach, free the resources, then free the
    // MDLs, the image they describe and finally the bus. Freeing the resources earlier would be
    // refused, since that request fails while descriptors are attached.
    void TearDown() override {
        // A test that never got as far as creating the bus has nothing to undo.
        if (!em) return;
        for (int list = 0; list < 2; ++list) {
            if (resources[list] == nullptr) continue;
            IRB stop;
            stop.FunctionNumber = REQUEST_ISOCH_STOP;
            stop.u.IsochStop.hResource = resources[list];
            EXPECT_EQ(SendIrb(em->Top(), stop), STATUS_SUCCESS);
        }
        // Records whose descriptors have already completed are detached too; the request is
        // expected to succeed for them as well.
        for (Record& r : records) {
            IRB detach;
            detach.FunctionNumber = REQUEST_ISOCH_DETACH_BUFFERS;
            detach.u.IsochDetachBuffers.hResource = resources[r.list];
            detach.u.IsochDetachBuffers.nNumberOfDescriptors =
                static_cast<ULONG>(r.descriptors.size());
            detach.u.IsochDetachBuffers.pIsochDescriptor = r.descriptors.data();
            EXPECT_EQ(SendIrb(em->Top(), detach), STATUS_SUCCESS);
        }
        for (int list = 0; list < 2; ++list) {
            if (resources[list] == nullptr) continue;
            EXPECT_EQ(em->Bus().AttachedDescriptors(resources[list]), 0u);
            IRB free;
            free.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
            free.u.IsochFreeResources.hResource = resources[list];
            EXPECT_EQ(SendIrb(em->Top(), free), STATUS_SUCCESS);
        }
        for (Record& r : records) {
            // The partial MDLs map parts of the image, so they go before the image does.
            for (PMDL m : r.partials) IoFreeMdl(m);
            if (r.stagingMdl) IoFreeMdl(r.stagingMdl);
        }
        image.reset();
        em.reset();
    }

    // Prepares the memory, MDLs and descriptors of one record and adds them to the totals for
    // Allocate. A record from Layout covers at most 100 packets, so it gets exactly one
    // descriptor, which is why the tests can compare completions with the number of records.
    void Describe(Record& r) {
        PMDL target;
        std::uint8_t* base;
        if (r.ends) {
            // Sized in whole packets, one or two, and set before the MDL is built because resizing
            // could move the memory.
            r.staging.resize(r.intermediate * p_);
            // A recognizable fill: if staging were copied without a packet having arrived, the
            // frame would show words of 0xFAB0 and fail the comparison.
            for (std::size_t i = 0; i + 1 < r.staging.size(); i += 2) {
                r.staging[i] = 0xB0;
                r.staging[i + 1] = 0xFA;
            }
            r.stagingMdl = IoAllocateMdl(r.staging.data(), static_cast<ULONG>(r.staging.size()),
                                         FALSE, FALSE, nullptr);
            MmBuildMdlForNonPagedPool(r.stagingMdl);
            base = r.staging.data();
        } else {
            base = image->Data() + r.offset;
        }
        const ULONG share = 100 * p_;
        for (ULONG done = 0; done < r.bytes; done += share) {
            const ULONG length = std::min(share, r.bytes - done);
            if (r.ends) {
                target = r.stagingMdl;
            } else {
                target = IoAllocateMdl(base + done, length, FALSE, FALSE, nullptr);
                // A partial MDL reuses the page description of the image's own MDL, so the range
                // must lie inside the image.
                IoBuildPartialMdl(image->Mdl(), target, base + done, length);
                r.partials.push_back(target);
            }
            ISOCH_DESCRIPTOR d;
            d.fulFlags = DESCRIPTOR_TIME_STAMP_ON_COMPLETION;
            d.Mdl = target;
            d.ulLength = length;
            d.nMaxBytesPerFrame = p_;
            d.Callback = Completion;
            d.Context1 = &engine;
            d.Context2 = &r;
            r.descriptors.push_back(d);
        }
        descriptorTotal_[r.list] += static_cast<ULONG>(r.descriptors.size());
        // Covers both channels, so each resource is allocated for the larger of the two needs.
        largest_ = std::max(largest_, r.bytes);
    }

    void Allocate(int list, bool dual) {
        IRB irb;
        irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
        auto& r = irb.u.IsochAllocateResources;
        r.fulSpeed = SPEED_FLAGS_400;
        r.fulFlags = RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS;
        // Start sets the camera's first channel to 4, so list 0 listens on 4 and list 1 on 5.
        r.nChannel = 4u + static_cast<ULONG>(list);
        r.nMaxBytesPerFrame = std::min<ULONG>(p_, 4088);
        // Two buffers more than the layout needs; RefusedResourcesAndAttaches relies on exactly
        // this margin.
        r.nNumberOfBuffers = descriptorTotal_[list] + 2;
        r.nMaxBufferSize = largest_;
        r.nQuadletsToStrip = 1;
        (void)dual;
        ASSERT_EQ(SendIrb(em->Top(), irb), STATUS_SUCCESS);
        resources[list] = r.hResource;
    }

    // Queues all descriptors of the record in one request. It may be called again for a record
    // that has completed or is still attached, as long as the resource has buffers left.
    NTSTATUS Attach(Record& r) {
        IRB irb;
        irb.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
        irb.u.IsochAttachBuffers.hResource = resources[r.list];
        irb.u.IsochAttachBuffers.nNumberOfDescriptors = static_cast<ULONG>(r.descriptors.size());
        irb.u.IsochAttachBuffers.pIsochDescriptor = r.descriptors.data();
        return SendIrb(em->Top(), irb);
    }

    // A command from the host's node (its replies find no range: ignored).
    void Command(const Bytes& command) {
        // Read before anything is sent, so an answer that arrives quickly is still counted by the
        // wait below.
        const std::uint64_t before = em->camera->CommandsAnswered();
        // A four-byte big-endian length, then the command zero-padded to whole quadlets: a 6-byte
        // command takes 4 + 8 = 12 bytes.
        Bytes area(4 + (command.size() + 3) / 4 * 4, 0);
        fw::StoreBe32(area.data(), static_cast<std::uint32_t>(command.size()));
        std::copy(command.begin(), command.end(), area.begin() + 4);
        // Long commands such as the script are written in blocks of at most 2048 bytes.
        for (std::size_t done = 0; done < area.size(); done += 2048)
            em->bus->Write(
                kCameraNode, em->camera->RegisterAddress(64) + done,
                std::span(area).subspan(done, std::min<std::size_t>(2048, area.size() - done)));
        std::array<std::uint8_t, 4> idle{}, ready = {0, 0, 0, 2}, old{};
        // Comes after all writes, so the camera is told of the command only when it is complete.
        em->bus->Lock(kCameraNode, em->camera->RegisterAddress(48), idle, ready, old);
        em->camera->WaitAnswered(before + 1);
    }

    // n is the total since the camera was created, not the number of further frames. The cycle
    // limit turns a stalled stream into a failure rather than a hang, and the final flush lets
    // pending callbacks finish before the caller looks at the image.
    void StepFrames(std::uint64_t n) {
        for (int i = 0; i < 400000 && em->camera->Counters().framesSent < n; ++i)
            em->bus->StepCycles(1);
        ASSERT_GE(em->camera->Counters().framesSent, n);
        FlushDeferredWork();
    }

    // The whole sensor as the simulation computes it, each 16-bit value low byte first, to match
    // the bytes in the image.
    Bytes Expected(std::uint32_t frame) const {
        Bytes out;
        for (std::uint16_t v : sim::emcam::testing::ExpectedBand(
                 {{0, serial_ - 1, 1, 0, parallel_ - 1, 1}}, frame, 100, 1)) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return out;
    }
    Bytes Frame(std::uint32_t i) const {
        return Bytes(image->Data() + i * f_, image->Data() + (i + 1) * f_);
    }

    std::unique_ptr<EmBus> em;
    std::unique_ptr<Buffer> image;
    Engine engine;
    std::vector<Record> records;
    // A null entry means the channel was not allocated, and TearDown skips it.
    HANDLE_1394 resources[2] = {nullptr, nullptr};
    std::uint32_t f_ = 0, p_ = 0, serial_ = 0, parallel_ = 0;
    // Filled by Describe and read by Allocate, so every record must be described before the first
    // allocation.
    ULONG descriptorTotal_[2] = {0, 0};
    ULONG largest_ = 0;
};

struct LayoutCase {
    const char* name;
    std::uint32_t serial, parallel, packet;
    bool dual;
    ULONG frames = 4;
};

// Every layout, with the callbacks on the DPC thread and inline.
class IsochLayouts : public Isoch,
                     public ::testing::WithParamInterface<std::tuple<LayoutCase, bool>> {};

TEST_P(IsochLayouts, EveryFrameLandsByteExact) {
    const auto [c, inlineCallbacks] = GetParam();
    Start(c.serial, c.parallel, c.packet, c.dual, c.frames, {.inlineCallbacks = inlineCallbacks});
    StepFrames(c.frames);
    for (std::uint32_t i = 0; i < c.frames; ++i)
        EXPECT_EQ(Frame(i), Expected(i)) << c.name << " frame " << i;
    // One callback per record, and none twice.
    EXPECT_EQ(engine.completions, static_cast<int>(records.size()));
    // Inline, the callbacks run on the stepping thread (this one), still at
    // DISPATCH_LEVEL.
    EXPECT_EQ(engine.thread == std::this_thread::get_id(), inlineCallbacks);
    EXPECT_EQ(engine.irql, DISPATCH_LEVEL);
    // Every descriptor was filled and no packet arrived without one, so the layout matches the
    // stream exactly.
    for (int list = 0; list < (c.dual ? 2 : 1); ++list) {
        EXPECT_EQ(em->Bus().AttachedDescriptors(resources[list]), 0u);
        EXPECT_EQ(em->Bus().DroppedPackets(resources[list]), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReceiveEngine, IsochLayouts,
    ::testing::Combine(::testing::Values(LayoutCase{"one channel, F = P", 8, 4, 64, false},
                                         LayoutCase{"one channel, F < P", 6, 3, 64, false},
                                         LayoutCase{"one channel, F = 3P - 8", 14, 4, 40, false},
                                         LayoutCase{"one channel, F > 102 P", 32, 27, 16, false},
                                         LayoutCase{"two channels, F <= P paired", 4, 2, 32, true},
                                         LayoutCase{"two channels, k = 2", 8, 4, 40, true},
                                         LayoutCase{"two channels, k = 3", 8, 4, 24, true},
                                         LayoutCase{"two channels, F <= P paired, odd frames", 4, 2,
                                                    32, true, 5},
                                         LayoutCase{"two channels, k = 4", 8, 4, 16, true},
                                         LayoutCase{"two channels, k = 5", 10, 4, 16, true},
                                         LayoutCase{"two channels, k = 6 padded", 8, 4, 12, true}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<LayoutCase, bool>>& info) {
        // Test names allow only letters, digits and underscores, so the index stands in for the
        // descriptive case name.
        return std::to_string(info.index);
    });

// A descriptor filled and then detached before its callback ran is not
// called back: after the detach its owner may free it.
TEST_F(Isoch, DetachBeforeTheCallbackRanDropsTheCallback) {
    // Four packets a frame, one record each; the requests complete inline,
    // as the DPC thread is held below.
    Start(8, 4, 16, false, 2, {.inlineCompletion = true});
    // Holds the DPC thread, so the callbacks of the filled descriptors wait.
    std::atomic<bool> release{false};
    QueueDispatchLevelCall([&] {
        while (!release) std::this_thread::yield();
    });
    // StepFrames cannot be used here: its flush would wait for the DPC thread that is being held.
    for (int i = 0; i < 400000 && em->camera->Counters().framesSent < 2; ++i)
        em->bus->StepCycles(1);
    // All descriptors are filled and off the queue, yet their callbacks have not run.
    ASSERT_EQ(em->Bus().AttachedDescriptors(resources[0]), 0u);
    // A frame of 64 bytes in 16-byte packets makes three records of 16, 32 and 16 bytes, so two
    // frames make six and three are kept.
    const std::size_t kept = records.size() / 2;  // frame 0's records stay
    for (std::size_t i = kept; i < records.size(); ++i) {
        IRB detach;
        detach.FunctionNumber = REQUEST_ISOCH_DETACH_BUFFERS;
        detach.u.IsochDetachBuffers.hResource = resources[0];
        detach.u.IsochDetachBuffers.nNumberOfDescriptors =
            static_cast<ULONG>(records[i].descriptors.size());
        detach.u.IsochDetachBuffers.pIsochDescriptor = records[i].descriptors.data();
        ASSERT_EQ(SendIrb(em->Top(), detach), STATUS_SUCCESS);
    }
    // Must precede the flush, which would otherwise wait for the spinning call.
    release = true;
    FlushDeferredWork();
    EXPECT_EQ(engine.completions, static_cast<int>(kept));
    EXPECT_EQ(Frame(0), Expected(0));
}

TEST_F(Isoch, ReattachedDescriptorsKeepARingGoing) {
    // Two frames of room, six frames streamed; each completed frame's
    // records are attached again at the end of the queue.
    Start(8, 4, 16, false, 2);
    ASSERT_TRUE(em);
    // The script sends two frames; a second start sends two more, and so on.
    for (std::uint32_t round = 0; round < 3; ++round) {
        if (round > 0) {
            // StepFrames has flushed the callbacks, so no record is still being read. Attaching
            // comes before the start command so that the new frames find room.
            for (Record& r : records) ASSERT_EQ(Attach(r), STATUS_SUCCESS);
            Command({0x3F, 0x00, 0x01, 0x2E});
        }
        StepFrames(2 * (round + 1));
        EXPECT_EQ(Frame(0), Expected(0)) << round;  // frame numbers restart with every start
        EXPECT_EQ(Frame(1), Expected(1)) << round;
        EXPECT_EQ(em->Bus().AttachedDescriptors(resources[0]), 0u);
    }
    // Six records completed in each of three rounds, 18 in all.
    EXPECT_EQ(engine.completions, static_cast<int>(3 * records.size()));
}

TEST_F(Isoch, PacketsWithNothingAttachedAreDroppedAndCounted) {
    Start(8, 4, 16, false, 1);  // four packets a frame, room for one frame
    StepFrames(1);
    EXPECT_EQ(Frame(0), Expected(0));
    Command({0x3F, 0x00, 0x01, 0x2E});
    StepFrames(2);
    // The second start sends one more frame of 64 / 16 = 4 packets, and the only descriptors were
    // used up by the first.
    EXPECT_EQ(em->Bus().DroppedPackets(resources[0]), 4u);
}

TEST_F(Isoch, RefusedResourcesAndAttaches) {
    Start(8, 4, 16, false, 1);
    IRB irb;
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    // Listening and talking together are contradictory, while talking alone is a valid request
    // that is not supported; the two get different status codes.
    irb.u.IsochAllocateResources.fulFlags = RESOURCE_USED_IN_LISTENING | RESOURCE_USED_IN_TALKING;
    irb.u.IsochAllocateResources.nMaxBytesPerFrame = 16;
    irb.u.IsochAllocateResources.nNumberOfBuffers = 1;
    EXPECT_EQ(SendIrb(em->Top(), irb), STATUS_INVALID_PARAMETER);
    irb.u.IsochAllocateResources.fulFlags = RESOURCE_USED_IN_TALKING;
    EXPECT_EQ(SendIrb(em->Top(), irb), STATUS_NOT_IMPLEMENTED);

    // An MDL that is neither locked nor built for non-paged memory.
    std::vector<std::uint8_t> plain(16);
    PMDL unlocked = IoAllocateMdl(plain.data(), 16, FALSE, FALSE, nullptr);
    ISOCH_DESCRIPTOR d;
    d.Mdl = unlocked;
    d.ulLength = 16;
    IRB attach;
    attach.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
    attach.u.IsochAttachBuffers.hResource = resources[0];
    attach.u.IsochAttachBuffers.nNumberOfDescriptors = 1;
    attach.u.IsochAttachBuffers.pIsochDescriptor = &d;
    EXPECT_EQ(SendIrb(em->Top(), attach), STATUS_INVALID_PARAMETER);
    IoFreeMdl(unlocked);

    // Past the number of buffers: the records are attached already.
    EXPECT_EQ(Attach(records[0]), STATUS_SUCCESS);  // +1 of the 2 spare
    EXPECT_EQ(Attach(records[0]), STATUS_SUCCESS);
    EXPECT_EQ(Attach(records[0]), STATUS_INSUFFICIENT_RESOURCES);
    // Free is refused while descriptors are attached.
    IRB free;
    free.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
    free.u.IsochFreeResources.hResource = resources[0];
    EXPECT_EQ(SendIrb(em->Top(), free), STATUS_INVALID_DEVICE_STATE);
}

}  // namespace
}  // namespace orva::bus1394::testing

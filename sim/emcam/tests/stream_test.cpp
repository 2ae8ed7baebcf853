// The EM camera's isochronous stream: frames of the downloaded script cut
// into packets of the transfer's size on one or two channels, and its faults.
#include <gtest/gtest.h>

#include <map>

#include "sim/emcam/tests/host_side.h"
#include "sim/emcam/tests/script_test_support.h"
#include "sim/fw1394/cycle_pump.h"

namespace orva::sim::emcam {
namespace {

using testing::ExpectedBand;
using testing::HostSide;
using Bytes = std::vector<std::uint8_t>;

// One packet as a listener got it, with its own copy of the payload bytes. The first four bytes
// are the lead word that Lead() reads; image bytes start at offset 4.
struct Received {
    std::uint8_t channel;
    Bytes payload;
};

// A camera of serial x parallel pixels streaming a full-frame script of
// `frames` exposures (or looping), with the packets of its channels kept.
class Stream {
public:
    // Builds the camera on its simulated host and subscribes before any command goes out, so the
    // first packet is already kept. The callbacks capture this, so a Stream must stay where it was
    // built.
    Stream(std::uint32_t serial, std::uint32_t parallel, std::uint32_t packetSize, bool dual) {
        EmCameraDescription d;
        d.serialSize = static_cast<std::uint16_t>(serial);
        d.parallelSize = static_cast<std::uint16_t>(parallel);
        d.packetSize = packetSize;
        d.dualChannel = dual;
        d.firstChannel = 4;
        side = std::make_unique<HostSide>(d);
        side->SetUpRanges();
        // Both channels are heard even when dual is false. A one-channel camera that sent on
        // channel 5 would then spoil the packet counts and channel checks instead of going
        // unnoticed.
        for (std::uint8_t c : {std::uint8_t{4}, std::uint8_t{5}})
            listeners.push_back(side->bus->Listen(c, [this, c](const fw1394::IsoPacket& p) {
                // Packets may arrive while the test thread is elsewhere, as under the cycle pump,
                // so the list is only touched under the mutex.
                sys::CheckedLock hold(mutex);
                packets.push_back({c, Bytes(p.payload.begin(), p.payload.end())});
            }));
        serial_ = serial;
        parallel_ = parallel;
    }

    // Claims channels and bandwidth for the stream and returns the reply. The tests read byte 4 as
    // the result (0 on success), bytes 5 and 6 as the channels with 0xFF for none, and bytes 7 and
    // 8 as the packet size, high byte first.
    Bytes SetUpTransfer() { return side->Exchange({0x23, 0x00, 0x02, 0x0B, 0x00, 0x00}); }
    // The size is given in 16-bit words, one per pixel, so a frame of F bytes is announced as F /
    // 2. Both numbers go out as four bytes, high byte first: 32 words become 00 00 00 20.
    Bytes SendGeometry(std::uint32_t frames, std::uint32_t words) {
        Bytes c = {0x23, 0x00, 0x0B, 0x19, 0x00};
        for (std::uint32_t v : {frames, words})
            for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<std::uint8_t>(v >> s));
        c.push_back(0);
        return side->Exchange(c);
    }
    void Download(const std::vector<ScriptOp>& ops) {
        Bytes c = {0x3D, 0x00, 0x00};
        const Bytes body = testing::Encode(ops);
        c.insert(c.end(), body.begin(), body.end());
        side->Exchange(c);
    }
    // A full-frame script: exposure 100, the given number of frames (0: loop).
    std::vector<ScriptOp> FullFrames(std::uint16_t frames) const {
        // Each {n, 1} pushed here needs a {0, 2} further down, so the two frame-count branches
        // must stay in step. For two frames of 8 x 4 the list is {100, 3}, {2, 1}, {1, 4}, {16,
        // 11}, {4, 1}, {1, 8}, {8, 13}, {0, 2}, {0, 17}, {0, 2}, {0, 0}. A single frame gets no
        // outer pair.
        std::vector<ScriptOp> ops = {{100, 3}};
        if (frames == 0)
            ops.insert(ops.end(), {{0xFFFF, 1}, {0xFFFF, 1}});
        else if (frames > 1)
            ops.push_back({frames, 1});
        ops.insert(ops.end(), {{1, 4},
                               {static_cast<std::uint16_t>(2 * serial_), 11},
                               {static_cast<std::uint16_t>(parallel_), 1},
                               {1, 8},
                               {static_cast<std::uint16_t>(serial_), 13},
                               {0, 2},
                               {0, 17}});
        if (frames == 0)
            ops.insert(ops.end(), {{0, 2}, {0, 2}});
        else if (frames > 1)
            ops.push_back({0, 2});
        ops.push_back({0, 0});
        return ops;
    }
    // Runs the script downloaded last, so a test can call it again without another Download.
    void Start() { side->Exchange({0x3F, 0x00, 0x01, 0x2E}); }
    // Steps cycles until n frames went out (bounded).
    void StepFrames(std::uint64_t n) {
        // The counter runs on across restarts, so n is the total since the camera was made: a
        // second run of two frames waits for 4. The bound turns a stalled stream into a failure
        // instead of a hang.
        for (int i = 0; i < 200000 && side->camera->Counters().framesSent < n; ++i)
            side->bus->StepCycles(1);
        // ASSERT_GE returns from this helper only; the calling test goes on after a failure.
        ASSERT_GE(side->camera->Counters().framesSent, n);
    }
    // Hands out a copy made under the mutex, so the caller can index it while listeners still
    // append.
    std::vector<Received> Packets() {
        sys::CheckedLock hold(mutex);
        return packets;
    }
    // Frame f as the camera must send it: the whole image, little-endian words.
    Bytes ExpectedFrame(std::uint32_t f) const {
        // Covers every pixel, with the same 100 that FullFrames puts into its first op; a change
        // to one needs the other. Words go out low byte first, so 0x1234 becomes 34 12, whereas
        // the lead word is big-endian.
        Bytes out;
        for (std::uint16_t v :
             ExpectedBand({{0, serial_ - 1, 1, 0, parallel_ - 1, 1}}, f, 100, 1)) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return out;
    }

    std::unique_ptr<HostSide> side;
    sys::CheckedMutex mutex;
    std::vector<Received> packets GUARDED_BY(mutex);
    // Declared after side, mutex and packets so that it is destroyed before them; the callbacks it
    // holds use the mutex and the packet list.
    std::vector<fw1394::Subscription> listeners;

private:
    std::uint32_t serial_, parallel_;
};

// Needs a payload of at least four bytes. The high half is the frame and the low half the packet
// within it, so 0x00010002 is packet 2 of frame 1.
std::uint32_t Lead(const Bytes& payload) { return fw1394::LoadBe32(payload.data()); }

TEST(EmStream, OneChannelLayouts) {
    struct Case {
        const char* name;
        std::uint32_t serial, parallel, packet;
    };
    // F = 2 x serial x parallel bytes.
    const Case cases[] = {
        {"F = P", 8, 4, 64},
        {"F < P", 6, 3, 64},
        {"F = 3P - 8", 14, 4, 40},  // F = 112, P = 40
        {"F > 102 P", 32, 27, 16},  // F = 1728, 108 packets
    };
    for (const Case& c : cases) {
        Stream s(c.serial, c.parallel, c.packet, false);
        const Bytes setup = s.SetUpTransfer();
        // Asserted, not just expected, because the next lines index into the reply.
        ASSERT_EQ(setup.size(), 10u) << c.name;
        EXPECT_EQ(setup[5], 4) << c.name;
        EXPECT_EQ(setup[6], 0xFF) << c.name;
        EXPECT_EQ((setup[7] << 8) | setup[8], static_cast<int>(c.packet)) << c.name;
        const std::uint32_t f = 2 * c.serial * c.parallel;
        EXPECT_EQ(s.SendGeometry(2, f / 2), (Bytes{0x23, 0x00, 0x02, 0x19, 0x00})) << c.name;
        // Packets per frame, rounded up. For F = 112 and P = 40 this gives 151 / 40 = 3, which
        // leaves 3 x 40 - 112 = 8 bytes of padding.
        const std::uint32_t k = (f + c.packet - 1) / c.packet;
        // Announces the padding in words, here 8 / 2 = 4, so that paddingMismatches can be
        // expected to stay 0. The largest value in the table is 14 words, for F = 36 in one packet
        // of 64, which fits the single byte.
        s.side->Exchange(
            {0x3F, 0x00, 0x03, 0x5A, 0x00, static_cast<std::uint8_t>((k * c.packet - f) / 2)});
        s.Download(s.FullFrames(2));
        s.Start();
        s.StepFrames(2);
        const auto packets = s.Packets();
        // Stops here on a short stream, since the loops below index frame * k + j without a check.
        ASSERT_EQ(packets.size(), 2 * k) << c.name;
        for (std::uint32_t frame = 0; frame < 2; ++frame) {
            Bytes data;
            for (std::uint32_t j = 0; j < k; ++j) {
                const Received& r = packets[frame * k + j];
                EXPECT_EQ(r.channel, 4) << c.name;
                ASSERT_EQ(r.payload.size(), 4 + c.packet) << c.name;
                EXPECT_EQ(Lead(r.payload), (frame << 16) | j) << c.name;
                data.insert(data.end(), r.payload.begin() + 4, r.payload.end());
            }
            // The padding of the last packet is zeros.
            EXPECT_TRUE(std::all_of(data.begin() + f, data.end(), [](std::uint8_t b) {
                return b == 0;
            })) << c.name;
            // Cuts the padding off, so that only the F image bytes are compared.
            data.resize(f);
            EXPECT_EQ(data, s.ExpectedFrame(frame)) << c.name << " frame " << frame;
        }
        const StreamCounters counters = s.side->camera->Counters();
        EXPECT_EQ(counters.pixelCountMismatches, 0u) << c.name;
        EXPECT_EQ(counters.paddingMismatches, 0u) << c.name;
        s.side->bus->StepCycles(1);  // the script reaches its end
        EXPECT_FALSE(s.side->camera->Streaming()) << c.name;
    }
}

TEST(EmStream, TwoChannelLayouts) {
    struct Case {
        const char* name;
        // Here k is written out for each case instead of being worked out from F and P, so the
        // table itself states the expected layout.
        std::uint32_t serial, parallel, packet, k;
        std::uint16_t frames = 4;
    };
    const Case cases[] = {
        {"F <= P, frames paired", 4, 2, 32, 1},
        // The last frame has no partner: it still goes on channel A.
        {"F <= P, odd number of frames", 4, 2, 32, 1, 5},
        {"k = 2", 8, 4, 40, 2},
        {"k = 3", 8, 4, 24, 3},
        {"k = 4", 8, 4, 16, 4},
        {"k = 5, no padding", 10, 4, 16, 5},  // F = 80: the last packet on A
        {"k = 6, padded", 8, 4, 12, 6},       // F = 64 in 72 bytes
    };
    for (const Case& c : cases) {
        Stream s(c.serial, c.parallel, c.packet, true);
        const Bytes setup = s.SetUpTransfer();
        EXPECT_EQ(setup[5], 4) << c.name;
        EXPECT_EQ(setup[6], 5) << c.name;
        // Channels 4 and 5 as mask bits: (1 << 4) | (1 << 5) = 0x30.
        EXPECT_EQ(s.side->bus->ClaimedChannels(), 0x30u) << c.name;
        s.SendGeometry(c.frames, c.serial * c.parallel);
        s.Download(s.FullFrames(c.frames));
        s.Start();
        s.StepFrames(c.frames);
        const auto packets = s.Packets();
        ASSERT_EQ(packets.size(), c.frames * c.k) << c.name;
        const std::uint32_t f = 2 * c.serial * c.parallel;
        for (std::uint32_t frame = 0; frame < c.frames; ++frame) {
            Bytes data;
            for (std::uint32_t j = 0; j < c.k; ++j) {
                // Both channels feed one list in order of arrival, so this index also checks that
                // packets are sent in frame and packet order across the two channels.
                const Received& r = packets[frame * c.k + j];
                // With one packet a frame the channels alternate by frame; otherwise they
                // alternate by packet and each frame begins again on channel 4. For k = 3 that is
                // 4, 5, 4 and then 4, 5, 4 again, not 5, 4, 5.
                const std::uint8_t expected =
                    static_cast<std::uint8_t>(4 + (c.k == 1 ? frame % 2 : j % 2));
                EXPECT_EQ(r.channel, expected) << c.name << " " << frame << "/" << j;
                ASSERT_EQ(r.payload.size(), 4 + c.packet) << c.name;
                EXPECT_EQ(Lead(r.payload), (frame << 16) | j) << c.name;
                data.insert(data.end(), r.payload.begin() + 4, r.payload.end());
            }
            data.resize(f);
            EXPECT_EQ(data, s.ExpectedFrame(frame)) << c.name << " frame " << frame;
        }
    }
}

TEST(EmStream, StopAndReleaseAndAChannelTaken) {
    Stream s(8, 4, 64, false);
    s.side->bus->ClaimChannels(1ull << 4);  // another talker holds the channel
    // With its channel taken the camera answers 0x0B in byte 4, no channels and a packet size of
    // 0.
    EXPECT_EQ(s.SetUpTransfer(),
              (Bytes{0x23, 0x00, 0x06, 0x0B, 0x0B, 0xFF, 0xFF, 0x00, 0x00, 0x00}));
    s.side->bus->ReleaseChannels(1ull << 4);
    // Read while no transfer is set up, as the level that the release at the end must restore
    // exactly.
    const std::uint32_t bandwidth = s.side->bus->BandwidthAvailable();
    s.SetUpTransfer();
    EXPECT_LT(s.side->bus->BandwidthAvailable(), bandwidth);

    // A looping script runs until 0x33 stops it.
    s.Download(s.FullFrames(0));
    s.Start();
    s.StepFrames(3);
    s.side->Exchange({0x3F, 0x00, 0x03, 0x33, 0x00, 0x02});
    EXPECT_EQ(s.side->camera->StateValue(&CameraState::stopCode), 2u);
    // Taken after the stop, because more than three frames may have gone out by then. At F = P =
    // 64 a frame is one packet, which is why packets[frame] below is a whole frame.
    const auto sent = s.Packets().size();
    s.side->bus->StepCycles(200);
    EXPECT_EQ(s.Packets().size(), sent);
    const auto packets = s.Packets();
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        Bytes data(packets[frame].payload.begin() + 4, packets[frame].payload.end());
        EXPECT_EQ(data, s.ExpectedFrame(frame)) << frame;
    }

    // 0x0C stops a running script and releases channel and bandwidth.
    s.Start();
    s.StepFrames(4);
    // Sent while the looping script is still running, so one command has to end the stream as well
    // as give back what the set-up claimed.
    s.side->Exchange({0x23, 0x00, 0x02, 0x0C, 0x00, 0x00});
    EXPECT_FALSE(s.side->camera->Streaming());
    EXPECT_EQ(s.side->bus->ClaimedChannels(), 0u);
    EXPECT_EQ(s.side->bus->BandwidthAvailable(), bandwidth);
}

TEST(EmStream, LostPacketShiftsTheRestAndOtherFaults) {
    Stream s(8, 4, 16, false);  // F = 64: four packets a frame
    s.SetUpTransfer();
    s.SendGeometry(2, 32);
    // The fault names frame 0, packet 1, and is set before the script starts.
    s.side->camera->InjectStreamFault({StreamFault::Kind::LosePacket, 0, 1});
    s.Download(s.FullFrames(2));
    s.Start();
    s.StepFrames(2);
    auto packets = s.Packets();
    // Two frames of four packets less the lost one. The frame with the gap still counts as sent,
    // or StepFrames(2) would have failed.
    ASSERT_EQ(packets.size(), 7u);
    // The second packet received carries index 2: later packets keep their own numbers, so a
    // receiver can see the gap.
    EXPECT_EQ(Lead(packets[1].payload), 2u);  // packet 1 never came
    EXPECT_EQ(s.side->camera->Counters().packetsLost, 1u);

    // Frames longer than the geometry (counted) and a padding that does not
    // match the one announced.
    s.side->camera->SetFrameLengthDelta(16);
    s.side->Exchange({0x3F, 0x00, 0x03, 0x5A, 0x00, 0x00});
    s.Start();
    s.StepFrames(4);
    // F becomes 64 + 16 = 80 bytes, which is five packets of 16, and two frames add ten.
    EXPECT_EQ(s.Packets().size(), 7u + 10u);
    EXPECT_EQ(s.side->camera->Counters().paddingMismatches,
              0u);  // 5 x 16 = 80 = F + 16: no padding
    // Now 56 bytes fill four packets with 8 bytes over, while the padding announced is still 0, so
    // both frames of this run count as mismatches.
    s.side->camera->SetFrameLengthDelta(-8);
    s.Start();
    s.StepFrames(6);
    EXPECT_EQ(s.side->camera->Counters().paddingMismatches, 2u);

    // A geometry the script does not fill: counted, zero-filled to F.
    s.SendGeometry(1, 40);
    s.side->camera->SetFrameLengthDelta(0);
    s.Start();
    s.StepFrames(8);
    EXPECT_EQ(s.side->camera->Counters().pixelCountMismatches, 2u);
}

TEST(EmStream, UnplugInPlaceOfAPacketAndReplug) {
    Stream s(8, 4, 16, false);
    s.SetUpTransfer();
    s.SendGeometry(2, 32);
    // The camera leaves the bus where packet 2 of frame 0 was due, so just packets 0 and 1 arrive.
    s.side->camera->InjectStreamFault({StreamFault::Kind::Unplug, 0, 2});
    s.Download(s.FullFrames(2));
    s.Start();
    // Waits for the node to vanish rather than for a frame, because the frame that was cut off
    // never completes.
    for (int i = 0; i < 1000 && s.side->bus->NodeAt(HostSide::kCamera); ++i)
        s.side->bus->StepCycles(1);
    EXPECT_EQ(s.Packets().size(), 2u);
    EXPECT_FALSE(s.side->bus->NodeAt(HostSide::kCamera));
    EXPECT_EQ(s.side->bus->ClaimedChannels(), 0u);  // the camera's claims went with it
    EXPECT_FALSE(s.side->camera->Streaming());

    ASSERT_TRUE(s.side->camera->Replug());
    // The transfer has to be set up again, as its claims are gone. Geometry and script are not
    // sent again: the camera must have kept them for the next Start to give frames.
    EXPECT_EQ(s.SetUpTransfer()[4], 0);
    s.Start();
    s.StepFrames(2);
}

TEST(EmStream, BusResetInTheStreamGoesOn) {
    Stream s(8, 4, 16, false);
    s.SetUpTransfer();
    s.SendGeometry(1, 32);
    // Compared as a difference, so resets during the set-up don't matter.
    const std::uint32_t generation = s.side->bus->Generation();
    s.side->camera->InjectStreamFault({StreamFault::Kind::BusReset, 0, 1});
    s.Download(s.FullFrames(1));
    s.Start();
    s.StepFrames(1);
    EXPECT_EQ(s.side->bus->Generation(), generation + 1);
    // Unlike a lost packet or an unplug, the reset takes no packet's place: all four of the frame
    // arrive.
    EXPECT_EQ(s.Packets().size(), 4u);
}

TEST(EmStream, RunsOnACyclePump) {
    Stream s(8, 4, 16, false);
    s.SetUpTransfer();
    // The frame count of 1 given here does not limit the script, which sends three frames.
    s.SendGeometry(1, 32);
    s.Download(s.FullFrames(3));
    {
        // The pump steps the bus in place of StepCycles. The braces end it before the packets are
        // looked at.
        fw1394::CyclePump pump(s.side->bus);
        s.Start();
        while (s.side->camera->Counters().framesSent < 3) std::this_thread::yield();
    }
    const auto packets = s.Packets();
    ASSERT_EQ(packets.size(), 12u);
    Bytes frame2;
    // At four packets a frame, frame 2 is packets 8 to 11.
    for (int j = 8; j < 12; ++j)
        frame2.insert(frame2.end(), packets[j].payload.begin() + 4, packets[j].payload.end());
    EXPECT_EQ(frame2, s.ExpectedFrame(2));
}

TEST(EmStream, ReplaySendsTheRecordedPacketsAgainInALoop) {
    Stream s(8, 4, 24, true);  // k = 3 on two channels
    s.SetUpTransfer();
    s.SendGeometry(2, 32);
    EXPECT_FALSE(s.side->camera->StartReplay());  // nothing kept yet
    // Recording has to be asked for before the script runs, as it keeps frames while they are
    // sent.
    s.side->camera->RecordReplay(2);
    s.Download(s.FullFrames(2));
    s.Start();
    s.StepFrames(2);
    EXPECT_EQ(s.side->camera->ReplayFrames(), 2u);
    const auto recorded = s.Packets();
    ASSERT_EQ(recorded.size(), 6u);

    ASSERT_TRUE(s.side->camera->StartReplay());
    // One packet goes out per cycle even on two channels. 15 packets are five frames of three, so
    // the replay stops on a frame boundary halfway through its third round.
    s.side->bus->StepCycles(15);  // two and a half rounds
    s.side->camera->StopReplay();
    s.side->bus->StepCycles(3);  // nothing more: the script has ended
    const auto packets = s.Packets();
    ASSERT_EQ(packets.size(), 6u + 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(packets[6 + i].channel, recorded[i % 6].channel) << i;
        // The lead word is part of the payload, so a replay repeats the recorded frame numbers
        // instead of counting on.
        EXPECT_EQ(packets[6 + i].payload, recorded[i % 6].payload) << i;
    }
    // Replayed frames and packets go into the same counters as those of the script.
    EXPECT_EQ(s.side->camera->Counters().framesSent, 2u + 5u);
    EXPECT_EQ(s.side->camera->Counters().packetsSent, 6u + 15u);
}

}  // namespace
}  // namespace orva::sim::emcam

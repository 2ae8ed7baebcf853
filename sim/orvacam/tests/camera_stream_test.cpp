// A camera streaming on the bus, read back by a small reference reader of the
// packet formats written here from the format description (not the encoder).
#include <map>
#include <vector>

#include "sim/orvacam/tests/camera_fixture.h"

namespace orva::sim::orvacam {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fw1394::LoadBe16;
using fw1394::LoadBe32;

constexpr std::uint8_t kChannel = 3;
// Written to the camera as its packet limit. In versions 1 and 2 a frame start spends 8 + 12 bytes
// on headers and 4 on the trailer, leaving 40 for data; a later packet spends 8 + 4 and leaves 52.
constexpr std::uint32_t kPacketBytes = 64;

// One frame, or one field of an interlaced frame, as read from the wire. Header bytes 0-1 are the
// frame number, 2 the parameter-set number, 3 the colour pattern, 4-7 the time value and 8 the bit
// depth minus one. In version 0, bytes 10-11 give the data bytes per group.
struct Frame {
    Bytes header;  // 12 bytes
    Bytes data;
};

// Versions 1 and 2: frame starts carry the header; data placed by offset.
std::vector<Frame> ReadVersion1(const std::vector<Bytes>& packets) {
    std::vector<Frame> frames;
    for (const Bytes& p : packets) {
        // The mask leaves out bit 0x200, the frame-start flag, so both 0x0001 and 0x0201 pass. A
        // filler of zeros fails here, as does a packet with damaged flags. The size test comes
        // first because the lines below read up to byte 7 and the last four bytes.
        if (p.size() < 12 || (LoadBe16(p.data()) & 0x1FF) != 0x001) continue;
        if (LoadBe32(p.data() + p.size() - 4) != 0xAAAAAAAA) continue;
        const bool start = LoadBe16(p.data()) & 0x200;
        // A 24-bit big-endian byte offset into the frame's data.
        const std::uint32_t offset = (p[5] << 16) | (p[6] << 8) | p[7];
        const std::size_t begin = start ? 20 : 8;
        if (p.size() < begin + 4) continue;  // too short for its own header and trailer
        if (start) frames.push_back({Bytes(p.begin() + 8, p.begin() + 20), {}});
        // Data that arrives before the first frame start has no frame to go to and is dropped.
        if (frames.empty()) continue;
        Bytes& data = frames.back().data;
        const std::size_t n = p.size() - 4 - begin;
        // Grows the frame but does not shrink it, and bytes of a lost packet stay zero. With 48
        // bytes of data, the first packet fills 0 to 39 and the second, at offset 40 with 8 bytes,
        // extends the size to 48.
        if (data.size() < offset + n) data.resize(offset + n);
        std::copy(p.begin() + begin, p.end() - 4, data.begin() + offset);
    }
    return frames;
}

// Version 0: blocks in groups, group starts with a marker, headers in marked groups.
std::vector<Frame> ReadVersion0(const std::vector<Bytes>& packets) {
    std::vector<Frame> frames;
    // Both carry over from packet to packet, since a group may continue in the next one: the data
    // bytes still due in the current group, and the size of a full group as the last frame header
    // gave it.
    std::uint32_t groupLeft = 0, groupBytes = 0;
    for (const Bytes& p : packets) {
        if (p.size() <= 8) continue;
        const std::uint32_t word = LoadBe32(p.data());
        // The first header word holds the number of the packet's first block in bits 0-7, the
        // group exponent in bits 14-15 and the block size in quadlets in bits 16-23, where 0 means
        // 256 quadlets. Exponent 1 and size 4 give groups of two 16-byte blocks.
        const std::uint32_t groupBlocks = 1u << ((word >> 14) & 3);
        const std::uint32_t q = (word >> 16) & 0xFF;
        const std::size_t block = q ? q * 4 : 1024;
        for (std::size_t i = 0; i < (p.size() - 8) / block; ++i) {
            const std::uint8_t* b = p.data() + 8 + i * block;
            std::size_t from = 0;
            // Block numbers run on across packets, so a block starts a group when its own number
            // is a multiple of the group size, wherever it lies in the packet.
            if (((word & 0xFF) + i) % groupBlocks == 0) {
                const std::uint16_t marker = LoadBe16(b);
                if ((marker & 0xFF) != 0x01) {
                    // With nothing left to take, the other blocks of this group add no data
                    // either, until the next group start.
                    groupLeft = 0;
                    continue;
                }
                if (marker & 0x8000) {
                    frames.push_back({Bytes(b + 2, b + 14), {}});
                    // Bytes 12-13 of the block are the last two of the header just copied. Groups
                    // without the top marker bit keep using this size until another frame starts.
                    groupBytes = LoadBe16(b + 12);
                }
                groupLeft = groupBytes;
                // Skips the marker and the 12 header bytes in each group start, whether or not the
                // group begins a frame.
                from = 14;
            }
            // The limit keeps padding out of the data. A group of two 16-byte blocks carries 32 -
            // 14 = 18 bytes: 2 from the first block and 16 from the second.
            const std::size_t n = std::min<std::size_t>(block - from, groupLeft);
            if (!frames.empty()) frames.back().data.insert(frames.back().data.end(), b + from, b + from + n);
            groupLeft -= static_cast<std::uint32_t>(n);
        }
    }
    return frames;
}

struct Settings {
    // The odd, nonzero origin makes a camera that ignores it send visibly different samples. The
    // 24 samples fit in one packet at 8 bits and need two at 12 bits.
    std::uint32_t width = 6, height = 4, x0 = 2, y0 = 1;
    std::uint32_t depthCode = 0;  // 0: 8 bits, 1: the camera's maximum (12)
    // Matters for two-byte samples alone; at 8 bits Expected ignores it.
    bool littleEndian = true;
    std::uint8_t psn = 5;
    // 0: free running, 1: software trigger, 2: external edge.
    std::uint32_t trigger = 0;
};

class Streaming : public testing::CameraFixture {
protected:
    // Left empty because each test builds the camera with the version and sensor it needs. Build
    // or BuildListening must therefore come before the first use of the camera or bus.
    void SetUp() override {}
    static CameraDescription Small(std::uint16_t version) {
        CameraDescription d;
        d.streamingVersion = version;
        d.v0BlockQuadlets = 4;
        d.v0GroupExponent = 1;
        // Versions 1 and 2 send one filler packet per gap cycle, which the tests that index
        // packets rely on.
        d.frameGapCycles = 3;
        return d;
    }
    void Build(std::uint16_t version, SensorKind sensor = SensorKind::Monochrome) {
        CameraDescription d = Small(version);
        d.sensorKind = sensor;
        BuildListening(d);
    }
    void BuildListening(const CameraDescription& d) {
        CameraFixture::Build(d);
        // Tests build several cameras in a loop, so the packets of the previous one are dropped
        // and the listener is registered again for the new one.
        packets.clear();
        sub = bus->Listen(kChannel, [this](const fw1394::IsoPacket& p) {
            packets.emplace_back(p.payload.begin(), p.payload.end());
        });
    }
    // Writes the settings and then commits them. The ASSERT macros leave this helper alone, not
    // the calling test, which goes on with the failure recorded.
    void Apply(const Settings& s) {
        // The parameter-set number goes in the top byte, the depth code from bit 3 and the byte
        // order in bit 2: number 5, code 1, little-endian gives 0x0500000C.
        ASSERT_EQ(WriteQ(Control(control::kFormat), (std::uint32_t{s.psn} << 24) | (s.depthCode << 3) |
                                                        (s.littleEndian ? 4u : 0u)), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kRoiSize), (s.width << 16) | s.height), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kRoiOrigin), (s.x0 << 16) | s.y0), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kGainOffset), 1024u << 20), fw1394::Status::Ok);  // the default gain
        ASSERT_EQ(WriteQ(Control(control::kExposureHigh), 0), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kExposureLow), 10'000'000), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kTrigger), s.trigger), fw1394::Status::Ok);
        ASSERT_EQ(WriteQ(Control(control::kMaxPacketSize), kPacketBytes), fw1394::Status::Ok);
        // Last, because the camera takes the values above into use as one set on this write.
        ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), fw1394::Status::Ok);
    }
    // The channel goes in the top byte and must be the one listened to; bit 0 starts the stream,
    // and writing 0 stops it.
    void StartStream() { ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), (kChannel << 24) | 1), fw1394::Status::Ok); }

    // The scene, computed here from its definition: 8 or 12 bits, 10 ms, default gain.
    static Bytes Expected(const Settings& s, std::uint32_t frame, bool bayer = false) {
        const std::uint32_t depth = s.depthCode ? 12 : 8;
        Bytes out;
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x) {
                // The scene is fixed to the sensor, so a sample depends on its sensor position and
                // not on its place in the ROI.
                const std::uint32_t X = s.x0 + x, Y = s.y0 + y;
                const std::uint32_t c = bayer ? ((Y & 1) << 1) | (X & 1) : 0;
                // The sum wraps at 256 before it is scaled to the depth. At X = 2, Y = 1 in frame
                // 0 it is 6 + 5 = 11, which becomes 11 << 4 = 176 at 12 bits. A Bayer sensor adds
                // 64 for each step of the position c in the 2 x 2 cell.
                const std::uint32_t v = ((3 * X + 5 * Y + 7 * frame + 64 * c) & 0xFF) << (depth - 8);
                if (depth == 8) {
                    out.push_back(static_cast<std::uint8_t>(v));
                } else if (s.littleEndian) {
                    out.push_back(static_cast<std::uint8_t>(v));
                    out.push_back(static_cast<std::uint8_t>(v >> 8));
                } else {
                    out.push_back(static_cast<std::uint8_t>(v >> 8));
                    out.push_back(static_cast<std::uint8_t>(v));
                }
            }
        return out;
    }
    // Samples in reverse order: the version-2 wire order.
    static Bytes Turned(const Bytes& upright, std::size_t sampleBytes) {
        // Whole samples change places while the bytes within each keep their order: with two-byte
        // samples, 1 2 3 4 becomes 3 4 1 2.
        Bytes out(upright.size());
        const std::size_t n = upright.size() / sampleBytes;
        for (std::size_t i = 0; i < n; ++i)
            std::copy_n(upright.begin() + (n - 1 - i) * sampleBytes, sampleBytes, out.begin() + i * sampleBytes);
        return out;
    }

    std::vector<Bytes> packets;
    // Declared after packets, so it is destroyed before the vector its callback fills.
    fw1394::Subscription sub;
};

TEST_F(Streaming, FramesOfTheAppliedSettingsInEachVersion) {
    const struct {
        std::uint16_t version;
        std::uint32_t depthCode;
        bool littleEndian;
    } cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, true}, {1, 1, true}, {1, 1, false}, {2, 0, true}, {2, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " depth code " + std::to_string(c.depthCode));
        Build(c.version);
        Settings s;
        s.depthCode = c.depthCode;
        s.littleEndian = c.littleEndian;
        Apply(s);
        StartStream();
        bus->StepCycles(40);
        const auto frames = c.version == 0 ? ReadVersion0(packets) : ReadVersion1(packets);
        ASSERT_GE(frames.size(), 2u);
        const std::size_t sampleBytes = c.depthCode ? 2 : 1;
        for (std::uint32_t f = 0; f < 2; ++f) {
            const Bytes upright = Expected(s, f);
            // Version 0 delivers multiples of 18 bytes, so a 24-byte frame arrives as 36 and is
            // cut back before the comparison.
            Bytes got = frames[f].data;
            got.resize(upright.size());  // version 0 reads whole groups
            EXPECT_EQ(got, c.version == 2 ? Turned(upright, sampleBytes) : upright) << "frame " << f;
            const Bytes& h = frames[f].header;
            EXPECT_EQ(LoadBe16(h.data()), f);
            EXPECT_EQ(h[2], 5) << "stream tag: the applied parameter-set number";
            EXPECT_EQ(h[3], 0) << "monochrome";
            // The header holds the bit depth minus one.
            EXPECT_EQ(h[8], c.depthCode ? 11 : 7);
            EXPECT_EQ(h[9], 1);
            if (c.version == 0) {
                EXPECT_EQ(LoadBe16(h.data() + 10), 2 * 16 - 14);
            }
        }
        EXPECT_LT(LoadBe32(frames[0].header.data() + 4), LoadBe32(frames[1].header.data() + 4)) << "time value";
        // LastImage is upright in each version, even where the wire order is turned. Frames count
        // from 0, so the latest one is FramesStarted() - 1.
        EXPECT_EQ(camera->LastImage(), Expected(s, camera->FramesStarted() - 1));
        for (const Bytes& p : packets) EXPECT_LE(p.size(), kPacketBytes);
    }
}

// The binning code divides the sensor; an ROI asking for more is cut to the
// binned sensor, whose pixels the scene addresses.
TEST_F(Streaming, BinnedFramesAreCutToTheBinnedSensor) {
    const struct {
        std::uint32_t code;
        bool binning8;
        // Integer division: 16 / 3 gives 5. Code 2 divides by 3, or by 8 on a camera with 8 x 8
        // binning, which gives 2.
        std::uint32_t side;  // of the 16 x 16 sensor, binned
    } cases[] = {{0, false, 16}, {1, false, 8}, {2, false, 5}, {2, true, 2}, {3, false, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("binning code " + std::to_string(c.code) + (c.binning8 ? " (8x8)" : ""));
        CameraDescription d = Small(1);
        d.width = 16;
        d.height = 16;
        d.binning8 = c.binning8;
        BuildListening(d);
        Settings s;
        s.width = 16;
        s.height = 16;
        s.x0 = 0;
        s.y0 = 0;
        // Comes before Apply so that the commit at its end covers the binning too.
        ASSERT_EQ(WriteQ(Control(control::kBinning), c.code), fw1394::Status::Ok);
        Apply(s);
        StartStream();
        bus->StepCycles(40);
        const auto frames = ReadVersion1(packets);
        ASSERT_GE(frames.size(), 1u);
        Settings binned = s;
        binned.width = c.side;
        binned.height = c.side;
        EXPECT_EQ(frames[0].data, Expected(binned, 0));
    }
}

TEST_F(Streaming, BayerColourPatternOfTheFirstPixelTurnedInVersion2) {
    Settings s;
    s.x0 = 1;  // phase 6: odd column, even row
    s.y0 = 0;
    for (std::uint16_t version : {1, 2}) {
        Build(version, SensorKind::Bayer);
        Apply(s);
        StartStream();
        bus->StepCycles(10);
        const auto frames = ReadVersion1(packets);
        ASSERT_FALSE(frames.empty());
        // Version 2 sends the last pixel first. The 6 x 4 ROI at (1, 0) ends at column 6, row 3,
        // an even column and an odd row, which is phase 7.
        EXPECT_EQ(frames[0].header[3], version == 1 ? 6 : 7);
        const Bytes upright = Expected(s, 0, true);
        EXPECT_EQ(frames[0].data, version == 1 ? upright : Turned(upright, 1));
    }
}

TEST_F(Streaming, FillersBetweenFramesAndNewSettingsFromTheNextFrame) {
    Build(1);
    Settings s;
    Apply(s);
    StartStream();
    bus->StepCycles(1);  // the first frame's only packet: 6 x 4 bytes fit in one
    EXPECT_EQ(camera->FramesStarted(), 1u);
    packets.clear();
    // The three cycles of the frame gap; stepping further would bring in frame 1.
    bus->StepCycles(3);
    ASSERT_EQ(packets.size(), 3u);
    for (const Bytes& p : packets) EXPECT_EQ(p, Bytes(12, 0)) << "filler";

    s.psn = 6;
    // Four lines of 10 bytes exactly fill the 40 data bytes of a frame start, so the new frame
    // still goes out in the single cycle stepped below.
    s.width = 10;
    Apply(s);
    bus->StepCycles(1);
    const auto frames = ReadVersion1(packets);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header[2], 6);
    // The commit changes the settings but does not restart the numbering: this is frame 1.
    EXPECT_EQ(frames[0].data, Expected(s, 1));
}

TEST_F(Streaming, InterlacedFramesGoAsTwoFieldsOfOneFrame) {
    for (std::uint16_t version : {0, 1}) {
        SCOPED_TRACE(version);
        CameraDescription d = Small(version);
        d.interlaced = true;
        BuildListening(d);
        Settings s;
        Apply(s);
        StartStream();
        bus->StepCycles(12);
        const auto fields = version == 0 ? ReadVersion0(packets) : ReadVersion1(packets);
        ASSERT_GE(fields.size(), 2u);
        const Bytes image = Expected(s, 0);  // 4 lines of 6 bytes: A B C D
        // The first field takes lines A and C, the second B and D.
        Bytes first(image.begin(), image.begin() + 6);
        first.insert(first.end(), image.begin() + 12, image.begin() + 18);
        Bytes second(image.begin() + 6, image.begin() + 12);
        second.insert(second.end(), image.begin() + 18, image.end());
        Bytes got0 = fields[0].data, got1 = fields[1].data;
        // Each 12-byte field fills one version 0 group of 18 bytes, so the surplus is cut off.
        got0.resize(12);
        got1.resize(12);
        EXPECT_EQ(got0, first);
        EXPECT_EQ(got1, second);
        // Byte 9 is 1 for the first field, as for a frame that is not interlaced, and 0 for the
        // second.
        EXPECT_EQ(fields[0].header[9], 1);
        EXPECT_EQ(fields[1].header[9], 0);
        EXPECT_EQ(LoadBe16(fields[1].header.data()), 0) << "the same frame";
    }
}

TEST_F(Streaming, TriggeredKindsSendAFramePerTrigger) {
    Build(1);
    Settings s;
    s.trigger = 1;  // software
    Apply(s);
    StartStream();
    bus->StepCycles(20);
    EXPECT_EQ(camera->FramesStarted(), 0u);
    ASSERT_EQ(WriteQ(Command(kSoftwareTriggerOffset), 1), fw1394::Status::Ok);
    bus->StepCycles(20);
    EXPECT_EQ(camera->FramesStarted(), 1u);

    s.trigger = 2;  // external edge
    Apply(s);
    // Two edges with no bus cycle between them must both be kept: one software frame and these two
    // make three.
    camera->ExternalTrigger();
    camera->ExternalTrigger();
    bus->StepCycles(20);
    EXPECT_EQ(camera->FramesStarted(), 3u);
}

TEST_F(Streaming, UnplugFaultTakesTheCameraOffTheBusMidFrame) {
    Build(1);
    Settings s;
    // Two bytes per sample make 48 bytes of data, so the frame has a second packet for the fault
    // to hit.
    s.depthCode = 1;
    Apply(s);
    // The callback holds a reference to this vector, so it is declared before the subscription and
    // outlives it.
    std::vector<std::uint32_t> resets;
    fw1394::Subscription onReset = bus->OnReset([&](std::uint32_t g) { resets.push_back(g); });
    camera->InjectFrameFault({FrameFault::Kind::Unplug, 0, 1, 0});
    StartStream();
    bus->StepCycles(5);
    EXPECT_EQ(packets.size(), 1u) << "the first packet, then nothing";
    EXPECT_EQ(bus->PresentMask(), 0u);
    EXPECT_EQ(resets.size(), 1u);
}

TEST_F(Streaming, StopAndUnplugEndTheStream) {
    Build(1);
    Apply(Settings{});
    StartStream();
    bus->StepCycles(5);
    ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), 0), fw1394::Status::Ok);
    packets.clear();
    bus->StepCycles(5);
    EXPECT_TRUE(packets.empty());

    StartStream();
    bus->StepCycles(1);
    EXPECT_EQ(packets.size(), 1u);
    // The stream is still on when the camera leaves the bus, so the last check shows that
    // detaching itself ends it.
    bus->Detach(testing::kCameraNode);
    bus->Attach(testing::kCameraNode, camera, fw1394::Speed::S400);
    bus->StepCycles(5);
    EXPECT_EQ(packets.size(), 1u) << "plugged in again, it waits for a new start";
}

// Each fault shows in the packets of frame 0 (a 6 x 4 x 2-byte frame in
// packets of 64 bytes: 40 and 8 bytes of data in versions 1 and 2), then
// three fillers, then frame 1 from packet 5 on.
TEST_F(Streaming, InjectedFaultsChangeThePacketsOfTheirFrame) {
    using Kind = FrameFault::Kind;
    const struct {
        const char* what;
        std::uint16_t version;
        // The values are the kind, the frame, the packet within that frame and a byte count. The
        // count is the extra data, the bytes added by Oversize or the whole size left by Short;
        // the other kinds here pass 0.
        FrameFault fault;
        std::function<void(const std::vector<Bytes>&)> check;
    } cases[] = {
        {"drop", 1, {Kind::DropPacket, 0, 1, 0},
         [](const std::vector<Bytes>& p) { EXPECT_EQ(p[1], Bytes(12, 0)) << "a filler follows the first packet"; }},
        {"no trailer", 1, {Kind::NoTrailer, 0, 0, 0},
         [](const std::vector<Bytes>& p) {
             EXPECT_EQ(p[0].size(), 60u);
             EXPECT_NE(LoadBe32(p[0].data() + 56), 0xAAAAAAAAu);
         }},
        {"bad flags", 2, {Kind::BadMarker, 0, 1, 0}, [](const std::vector<Bytes>& p) { EXPECT_EQ(p[1][1], 0x02); }},
        {"bad marker", 0, {Kind::BadMarker, 0, 0, 0}, [](const std::vector<Bytes>& p) { EXPECT_EQ(p[0][9], 0x02); }},
        {"stale tag", 1, {Kind::StaleTag, 0, 0, 0}, [](const std::vector<Bytes>& p) { EXPECT_EQ(p[0][10], 4); }},
        {"extra data", 1, {Kind::ExtraData, 0, 0, 6},
         [](const std::vector<Bytes>& p) {
             // The extra data goes out as a further packet in the first gap cycle: an 8-byte
             // header, 6 bytes and the trailer. Its offset, 48, is the size of the whole frame.
             ASSERT_EQ(p[2].size(), 8u + 6 + 4);
             EXPECT_EQ(p[2][7], 48) << "past the frame's end";
             EXPECT_EQ(p[2][8], 0x5A);
         }},
        {"early next frame", 1, {Kind::EarlyNextFrame, 0, 1, 0},
         [](const std::vector<Bytes>& p) {
             EXPECT_EQ(LoadBe16(p[1].data()), 0x0201) << "a frame start";
             EXPECT_EQ(p[1][3], 1) << "of frame 1";
         }},
        {"oversize", 1, {Kind::Oversize, 0, 0, 10}, [](const std::vector<Bytes>& p) { EXPECT_EQ(p[0].size(), 74u); }},
        {"short", 1, {Kind::Short, 0, 1, 7}, [](const std::vector<Bytes>& p) { EXPECT_EQ(p[1].size(), 7u); }},
        {"a later frame only", 1, {Kind::Short, 1, 0, 7},
         [](const std::vector<Bytes>& p) {
             EXPECT_EQ(p[0].size(), 64u);
             EXPECT_EQ(p[5].size(), 7u) << "frame 1 starts after 2 packets and 3 fillers";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.version);
        Settings s;
        s.depthCode = 1;
        Apply(s);
        // Must precede StartStream, since most cases change frame 0.
        camera->InjectFrameFault(c.fault);
        StartStream();
        bus->StepCycles(8);
        // The checks index up to packet 5 without testing the size themselves, so a short list has
        // to stop the test here.
        ASSERT_GE(packets.size(), 7u);
        c.check(packets);
    }
}

}  // namespace
}  // namespace orva::sim::orvacam

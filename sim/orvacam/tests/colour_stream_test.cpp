// The colour scene and the filter wheel as a driver sees them: registers
// written and committed through the bus, frames read back from the packets.
#include <string>
#include <vector>

#include "sim/orvacam/model_presets.h"
#include "sim/orvacam/tests/camera_fixture.h"

namespace orva::sim::orvacam {
namespace {

using fw1394::LoadBe16;

constexpr std::uint8_t kChannel = 5;

// The values Apply writes. The defaults give 4 x 2 = 8 samples at unit gain (1024) and 10 ms,
// where the brightness equals the scene's reflectance.
struct Registers {
    std::uint32_t width = 4, height = 2, x0 = 0, y0 = 0;
    std::uint32_t depthCode = 0;  // 0: 8 bits, 1: the camera's maximum
    std::uint32_t gain = 1024;
    std::uint32_t directGain = 0;
    // The exposure of frames taken without the wheel and of green frames on it; red and blue have
    // their own below.
    std::uint64_t exposureNs = 10'000'000;
    std::uint64_t redNs = 10'000'000;
    std::uint64_t blueNs = 10'000'000;
    std::uint32_t wheel = 0;  // control quadlet 12
};

// Bit 0 turns cycling on and the start colour goes from bit 8: starting at blue, code 3, gives
// 0x301.
constexpr std::uint32_t Wheel(std::uint32_t startColour) { return 1u | (startColour << 8); }

struct Frame {
    std::uint8_t colourPattern = 0;
    // Samples are widened to 16 bits, so 8-bit and deeper frames compare the same way.
    std::vector<std::uint16_t> samples;
};

class ColourStream : public testing::CameraFixture {
protected:
    // Each test builds its own camera, so none exists until Build is called.
    void SetUp() override {}
    // Takes a copy and fixes the gap and the packet format, whatever a preset asks for, because
    // NextFrames can read the version 1 layout alone.
    void Build(CameraDescription d) {
        d.frameGapCycles = 1;
        d.streamingVersion = 1;
        CameraFixture::Build(d);
        packets.clear();
        sub = bus->Listen(kChannel, [this](const fw1394::IsoPacket& p) {
            packets.emplace_back(p.payload.begin(), p.payload.end());
        });
    }
    void Write(std::uint32_t quadlet, std::uint32_t value) {
        ASSERT_EQ(WriteQ(Control(quadlet), value), fw1394::Status::Ok) << "control quadlet " << quadlet;
    }
    void WriteExposure(std::uint32_t high, std::uint32_t low, std::uint64_t ns) {
        // Control version 1 has one quadlet in microseconds, so 20 ms is written as 20000 and the
        // low quadlet is left alone. Later versions take 64-bit nanoseconds in two halves.
        if (camera->Description().control.major == 1) return Write(high, static_cast<std::uint32_t>(ns / 1000));
        Write(high, static_cast<std::uint32_t>(ns >> 32));
        Write(low, static_cast<std::uint32_t>(ns));
    }
    void Apply(const Registers& r) {
        Write(control::kFormat, (r.depthCode << 3) | 4u);  // little-endian samples
        Write(control::kRoiSize, (r.width << 16) | r.height);
        Write(control::kRoiOrigin, (r.x0 << 16) | r.y0);
        Write(control::kGainOffset, r.gain << 20);
        WriteExposure(control::kExposureHigh, control::kExposureLow, r.exposureNs);
        WriteExposure(control::kRedExposureHigh, control::kRedExposureLow, r.redNs);
        WriteExposure(control::kBlueExposureHigh, control::kBlueExposureLow, r.blueNs);
        Write(control::kColourWheel, r.wheel);
        // Written only on cameras whose description has this register.
        if (camera->Description().directGain) Write(control::kDirectGain, r.directGain);
        // Nothing above reaches the stream until this commit, so it stays last.
        ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), fw1394::Status::Ok);
    }
    // A monochrome camera looking at grey 0.25 through the wheel: red exposed
    // 5 ms, green 10 ms, blue 20 ms give 32, 64, 128 at 8 bits.
    void BuildGreyWheel(std::uint32_t startColour) {
        CameraDescription d;
        d.scene = UniformScene({0.25, 0.25, 0.25});
        Build(d);
        // Green keeps the default 10 ms of exposureNs.
        Registers r;
        r.redNs = 5'000'000;
        r.blueNs = 20'000'000;
        r.wheel = Wheel(startColour);
        Apply(r);
    }
    void StartStream() { ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), (kChannel << 24) | 1), fw1394::Status::Ok); }

    // The next n frames; each fits in its frame-start packet.
    std::vector<Frame> NextFrames(std::size_t n, std::uint32_t bytesPerSample = 1) {
        std::vector<Frame> frames;
        // The limit of 100 cycles ends the loop when a camera sends no frames.
        for (int cycle = 0; cycle < 100 && frames.size() < n; ++cycle) {
            // Drops fillers and whatever was received before the call, so a frame returned here
            // started after the latest Apply.
            packets.clear();
            bus->StepCycles(1);
            for (const auto& p : packets) {
                // The smallest frame start has 8 + 12 header bytes and a 4-byte trailer. The test
                // also keeps p.size() - 4 below from going under the start of the data.
                if (p.size() < 24 || LoadBe16(p.data()) != 0x0201) continue;  // frame start
                Frame f;
                f.colourPattern = p[8 + 3];
                // Stops before the trailer; the two-byte samples are little-endian, as Apply sets
                // them.
                for (std::size_t at = 20; at + bytesPerSample <= p.size() - 4; at += bytesPerSample)
                    f.samples.push_back(bytesPerSample == 1 ? p[at] : static_cast<std::uint16_t>(p[at] | p[at + 1] << 8));
                frames.push_back(std::move(f));
            }
        }
        // An ASSERT cannot be used in a function that returns a value, so callers check the size
        // themselves before they index the result.
        EXPECT_EQ(frames.size(), n);
        return frames;
    }

    std::vector<std::vector<std::uint8_t>> packets;
    fw1394::Subscription sub;
};

TEST_F(ColourStream, BayerFramesAreAMosaicOfTheSensorPatternShiftedByTheRoiOrigin) {
    // The 2 x 2 cell of each Bayer phase 5-8, row by row, and its samples for
    // reflectance 0.25, 0.5, 0.75 at 8 bits.
    constexpr const char* kCells[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    const auto value = [](char c) { return c == 'R' ? 64 : c == 'G' ? 128 : 192; };
    for (std::uint8_t sensor = 5; sensor <= 8; ++sensor) {
        CameraDescription d;
        d.sensorKind = SensorKind::Bayer;
        d.bayerPattern = sensor;
        d.scene = UniformScene({0.25, 0.5, 0.75});
        Build(d);
        // Started once for each sensor. The four commits that follow apply from the next frame,
        // and since a frame is a single packet, none is half sent when the settings change.
        StartStream();
        for (std::uint32_t origin = 0; origin < 4; ++origin) {
            SCOPED_TRACE("sensor pattern " + std::to_string(sensor) + " origin " + std::to_string(origin));
            Registers r;
            // The bases 2 and 4 are even, so the parity of the ROI origin comes from the bits of
            // origin alone.
            r.x0 = 2 + (origin & 1);
            r.y0 = 4 + (origin >> 1);
            r.height = 4;
            Apply(r);
            const auto frames = NextFrames(1);
            ASSERT_EQ(frames.size(), 1u);
            // The phase: the sensor's, with columns swapped at an odd x0 and rows at an odd y0.
            const std::uint32_t phase = (sensor - 5u) ^ (origin & 1) ^ (origin & 2);
            // For sensor pattern 6 with both coordinates odd, 1 ^ 1 ^ 2 = 2, so the frame is
            // marked 7 and begins GB, RG.
            EXPECT_EQ(frames[0].colourPattern, 5 + phase);
            ASSERT_EQ(frames[0].samples.size(), 16u);
            for (std::uint32_t y = 0; y < 4; ++y)
                for (std::uint32_t x = 0; x < 4; ++x)
                    EXPECT_EQ(frames[0].samples[4 * y + x], value(kCells[phase][2 * (y & 1) + (x & 1)]))
                        << x << ", " << y;
            EXPECT_EQ(camera->LastStreamSettings().colourPattern, 5 + phase);
        }
    }
}

TEST_F(ColourStream, SeededNoiseVariesPerPixelAndRepeatsWithTheSeed) {
    CameraDescription d;
    d.scene = UniformScene({0.5, 0.5, 0.5});
    d.scene.noise = 0.05;  // +-12.8 counts around 128
    d.scene.noiseSeed = 9;
    std::vector<Frame> runs[2];
    for (auto& run : runs) {
        // A new camera for each run starts the frame numbers at 0 again, so equal frames are
        // compared.
        Build(d);
        Registers r;
        r.width = 8;
        r.height = 4;
        Apply(r);
        StartStream();
        run = NextFrames(2);
        ASSERT_EQ(run.size(), 2u);
    }
    EXPECT_EQ(runs[0][0].samples, runs[1][0].samples) << "the same seed: the same frames";
    EXPECT_EQ(runs[0][1].samples, runs[1][1].samples);
    EXPECT_NE(runs[0][0].samples, runs[0][1].samples) << "another frame, other noise";
    const std::vector<std::uint16_t>& s = runs[0][0].samples;
    ASSERT_EQ(s.size(), 32u);
    // With 8 samples to a row, these ranges are rows 0 and 2; noise that depended on the column
    // alone would make them equal.
    EXPECT_NE(std::vector<std::uint16_t>(s.begin(), s.begin() + 8), std::vector<std::uint16_t>(s.begin() + 16, s.begin() + 24))
        << "rows 0 and 2 differ";
    for (std::uint16_t v : s) {
        EXPECT_GE(v, 128 - 13);
        EXPECT_LE(v, 128 + 13);
    }
}

TEST_F(ColourStream, BrightnessFollowsTheAppliedExposureAndGainRegisters) {
    CameraDescription control1;
    control1.control = {1, 1};  // exposure in microseconds, no lower quadlets
    CameraDescription rb = *FindModelPreset("BrevikRb");  // direct gain register, default 64
    const struct {
        const char* what;
        // The table holds copies, so the loop takes another to set the scene. Its reflectance of
        // 0.25 gives 1024 at 12 bits and 4096 at the 14 bits of the Brevik Rb.
        const CameraDescription description;
        std::uint64_t exposureNs;
        std::uint32_t gain;
        std::uint32_t directGain;
        std::uint16_t expected;
    } cases[] = {
        {"reference", {}, 10'000'000, 1024, 0, 1024},
        {"twice the exposure", {}, 20'000'000, 1024, 0, 2048},
        {"twice the gain", {}, 10'000'000, 2048, 0, 2048},
        {"half the gain", {}, 10'000'000, 512, 0, 512},
        {"clipped", {}, 20'000'000, 2048, 0, 4095},
        {"microsecond exposure register", control1, 20'000'000, 1024, 0, 2048},
        {"direct gain register at its default", rb, 10'000'000, 0, 64, 4096},
        {"direct gain register doubled", rb, 10'000'000, 0, 128, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CameraDescription d = c.description;
        d.scene = UniformScene({0.25, 0.25, 0.25});
        Build(d);
        Registers r;
        r.depthCode = 1;  // the camera's maximum: 12 bits, 14 on the Brevik Rb
        r.exposureNs = c.exposureNs;
        // The direct gain cases write 0 here and still expect full brightness, so on that camera
        // the direct gain register alone sets the gain.
        r.gain = c.gain;
        r.directGain = c.directGain;
        Apply(r);
        StartStream();
        const auto frames = NextFrames(1, 2);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].samples, std::vector<std::uint16_t>(8, c.expected));
        EXPECT_EQ(frames[0].colourPattern, 0) << "monochrome";
    }
}

TEST_F(ColourStream, GreyThroughUnequalFiltersGivesTheSensitivityRatios) {
    CameraDescription d = *FindModelPreset("SabrelB");
    Build(d);
    // Replaces the scene of the camera already built; no rebuild is needed before streaming.
    camera->SetScene(UniformScene({0.625, 0.625, 0.625}, {0.7, 1.0, 0.55}));
    Apply(Registers{});
    StartStream();
    const auto frames = NextFrames(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].colourPattern, 5);
    // The first row is R G R G and the second G B G B: 0.625 x 256 = 160, times 0.7 for red, 1.0
    // for green and 0.55 for blue.
    EXPECT_EQ(frames[0].samples, (std::vector<std::uint16_t>{112, 160, 112, 160, 160, 88, 160, 88}));
}

TEST_F(ColourStream, WheelSendsRedGreenBlueFromTheStartColourWithEachColoursExposure) {
    // The colour codes are 0 red, 1 green and 3 blue; code 2, black, is not sent as a frame.
    const auto valueOf = [](std::uint8_t colour) { return colour == 0 ? 32 : colour == 1 ? 64 : 128; };
    const struct {
        std::uint32_t startColour;
        // Five frames go past one turn of three, so the step from the last colour back to the
        // first is covered.
        std::vector<std::uint8_t> colours;
    } cases[] = {
        {0, {0, 1, 3, 0, 1}},
        {1, {1, 3, 0, 1, 3}},
        {3, {3, 0, 1, 3, 0}},
        {2, {0, 1, 3, 0, 1}},  // black starts at red
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("start colour " + std::to_string(c.startColour));
        BuildGreyWheel(c.startColour);
        StartStream();
        const auto frames = NextFrames(c.colours.size());
        ASSERT_EQ(frames.size(), c.colours.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].colourPattern, c.colours[i]) << "frame " << i;
            EXPECT_EQ(frames[i].samples, std::vector<std::uint16_t>(8, valueOf(c.colours[i]))) << "frame " << i;
        }
        const std::uint8_t last = c.colours.back();
        // NextFrames returns in the cycle that brought the last frame, so the settings read here
        // are that frame's, including the exposure of its own colour.
        EXPECT_EQ(camera->LastStreamSettings().frameExposureNs,
                  last == 0 ? 5'000'000u : last == 1 ? 10'000'000u : 20'000'000u);
    }
}

TEST_F(ColourStream, CommitBeginsANewCycleAndTheWheelTurnsOnlyWhenCycling) {
    CameraDescription d;
    d.scene = UniformScene({0.25, 0.5, 0.75});
    Build(d);
    Registers r;
    r.wheel = Wheel(0);
    Apply(r);
    StartStream();
    auto frames = NextFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].colourPattern, 1);
    // Red and green have been sent and blue would be next; the commit puts the wheel back to its
    // start colour.
    Apply(r);  // mid-cycle: the next frame is red again
    frames = NextFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].colourPattern, 0);
    EXPECT_EQ(frames[0].samples[0], 64);
    EXPECT_EQ(frames[1].colourPattern, 1);
    EXPECT_EQ(frames[1].samples[0], 128);

    // Bit 0 is clear, so the wheel does not turn.
    r.wheel = 1u << 4;  // active but not cycling: monochrome frames of luminance
    Apply(r);
    frames = NextFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    for (const Frame& f : frames) {
        EXPECT_EQ(f.colourPattern, 0);
        EXPECT_EQ(f.samples[0], 116);  // 0.299 x 64 + 0.587 x 128 + 0.114 x 192
    }

    // A Bayer sensor has no wheel: cycling leaves its mosaic alone.
    d.sensorKind = SensorKind::Bayer;
    Build(d);
    // Asks for a start at blue. If the wheel had any effect, the frames would be marked 3 and then
    // 0 instead of the mosaic's 5.
    r.wheel = Wheel(3);
    Apply(r);
    StartStream();
    frames = NextFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].colourPattern, 5);
    EXPECT_EQ(frames[1].colourPattern, 5);
}

TEST_F(ColourStream, WrongColourFaultSendsAnOutOfOrderFrameAndTheCycleGoesOn) {
    BuildGreyWheel(0);
    FrameFault fault;
    fault.kind = FrameFault::Kind::WrongColour;
    fault.frame = 2;  // blue is due
    fault.colour = kPatternRed;
    // Set before the stream starts, so that it is in place when frame 2 comes.
    camera->InjectFrameFault(fault);
    StartStream();
    const auto frames = NextFrames(6);
    ASSERT_EQ(frames.size(), 6u);
    // The wrong frame takes the place of blue and does not delay the cycle: frame 3 is red, as it
    // would have been without the fault, and blue returns in frame 5.
    const std::uint8_t colours[] = {0, 1, 0, 0, 1, 3};
    const std::uint16_t values[] = {32, 64, 32, 32, 64, 128};  // exposed through the filter it names
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(frames[i].colourPattern, colours[i]) << "frame " << i;
        EXPECT_EQ(frames[i].samples[0], values[i]) << "frame " << i;
    }
}

TEST_F(ColourStream, TestPatternOnTheWheelTakesEachColoursExposure) {
    Build(CameraDescription{});  // the default scene
    Registers r;
    r.width = 2;
    r.height = 1;
    // Twice the reference for red and half of it for blue, the reverse of the grey wheel, so
    // mixing up the two shows in the samples.
    r.redNs = 20'000'000;
    r.blueNs = 5'000'000;
    r.wheel = Wheel(0);
    Apply(r);
    StartStream();
    const auto frames = NextFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    // Level 3X + 7 frame at (0, 0) and (1, 0), scaled by exposure / 10 ms.
    EXPECT_EQ(frames[0].samples, (std::vector<std::uint16_t>{0, 6}));
    // Green has the reference exposure, so its levels stay 7 and 3 + 7 = 10. Red in frame 0
    // doubles 0 and 3 to 0 and 6. Blue halves 14 and 17, and 8.5 is cut to 8, not rounded up.
    EXPECT_EQ(frames[1].samples, (std::vector<std::uint16_t>{7, 10}));
    EXPECT_EQ(frames[2].samples, (std::vector<std::uint16_t>{7, 8}));  // 14 / 2, 17 / 2
    EXPECT_EQ(frames[2].colourPattern, 3);
}

}  // namespace
}  // namespace orva::sim::orvacam

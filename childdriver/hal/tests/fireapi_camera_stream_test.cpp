// A simulated camera streaming through the FireAPI transport at HAL level:
// the camera renders its deterministic scene into packets of its streaming
// version, the transport's completion thread feeds them to the assembler,
// and each frame is compared with an independent computation of the scene.
#include <optional>

#include "childdriver/hal/tests/fireapi_test_bus.h"
#include "childdriver/hal/tests/frame_sink.h"
#include "platform/sys/clock.h"

namespace hal::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 22 x 22 8-bit samples are exactly two version-0 groups of 4 blocks of 64
// bytes (4 x 64 - 14 = 242 data bytes each): the assembler copies a group's
// last block whole, so a frame that ended inside a block would overflow.
constexpr std::uint32_t kWidth = 22;
constexpr std::uint32_t kHeight = 22;
constexpr std::uint8_t kPsn = 5;
constexpr std::uint16_t kPayload = 2048;     // room for every packet the camera sends below
constexpr std::uint32_t kPacketBytes = 256;  // the camera's packet size
constexpr std::uint32_t kGainDefault = 1024;

// Control quadlets of the camera (format with PSN, ROI, gain, exposure, packet size).
namespace control = cam::control;
constexpr std::uint32_t kCommitOffset = 4;

struct StreamCase {
    const char* name;
    std::uint16_t version;
    std::uint32_t bitDepth;  // 8 or 12
};

const StreamCase kStreamCases[] = {
    {"Version0EightBit", 0, 8},
    {"Version1EightBit", 1, 8},
    {"Version1TwelveBit", 1, 12},
    {"Version2EightBit", 2, 8},
    {"Version2TwelveBit", 2, 12},
};

// The scene as the camera sees it at exposure 10 ms and the default gain:
// level (3x + 5y + 7 frame) mod 256, shifted to the bit depth, 16-bit samples
// little-endian.
Bytes ExpectedFrame(std::uint32_t frame, std::uint32_t bitDepth) {
    Bytes out;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t level = (3 * x + 5 * y + 7 * frame) % 256;
            const std::uint32_t sample = level << (bitDepth - 8);
            out.push_back(static_cast<std::uint8_t>(sample));
            if (bitDepth > 8) out.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    return out;
}

class FireApiCameraStreamTest : public ::testing::TestWithParam<StreamCase> {
public:
    void SetUp() override {
        space.Use(orva::shm::CamerasInUseTable::kName);
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
                  orva::reg::Status::Ok);
        ASSERT_EQ(key.SetDword("MaxPacketsPerRequest", 4), orva::reg::Status::Ok);

        bus = host->AddAdapter(kAdapter0, fw::Speed::S800);
        cam::CameraDescription d;
        d.width = kWidth;
        d.height = kHeight;
        d.streamingVersion = GetParam().version;
        d.v0BlockQuadlets = 16;
        d.v0GroupExponent = 2;
        d.frameGapCycles = 4;
        camera = cam::AttachCamera(*bus, 0, d);
        ASSERT_NE(camera, nullptr);
        scoped.emplace(host);

        HALCamera* list = nullptr;
        std::uint32_t count = 0;
        ASSERT_EQ(HAL_CameraGetList(&list, kModelAddress, kAltModelAddress, 10, &count), HAL_OK);
        ASSERT_EQ(count, 1u);
        record = list[0];
        HAL_MemoryFree(list);
        ASSERT_EQ(sink.Connect(record), HAL_OK);
        ApplySettings();
        ASSERT_EQ(HAL_CameraReallocateBandwidth(&record, kPayload, 1), HAL_OK);
        streamAddress = camera->AddressOf(cam::Block::Stream) + 4;
    }
    void TearDown() override {
        HAL_CameraStopStreaming(record, streamAddress);
        EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
    }

    void WriteControl(std::uint32_t quadlet, std::uint32_t value) {
        ASSERT_EQ(HAL_CameraWriteData(record, camera->AddressOf(cam::Block::Control) + 4 * quadlet, &value, 1),
                  HAL_OK);
    }
    // ROI of the whole sensor, the case's bit depth, exposure 10 ms, default
    // gain, small packets; then the commit.
    void ApplySettings() {
        const std::uint32_t depthCode = GetParam().bitDepth == 8 ? 0 : 2;
        WriteControl(control::kFormat, (std::uint32_t{kPsn} << 24) | (depthCode << 3) | (1u << 2));
        WriteControl(control::kRoiSize, (kWidth << 16) | kHeight);
        WriteControl(control::kRoiOrigin, 0);
        WriteControl(control::kGainOffset, kGainDefault << 20);
        WriteControl(control::kExposureHigh, 0);
        WriteControl(control::kExposureLow, 10'000'000);
        WriteControl(control::kMaxPacketSize, kPacketBytes);
        const std::uint32_t commit = 1;
        ASSERT_EQ(HAL_CameraWriteData(record, camera->AddressOf(cam::Block::Command) + kCommitOffset, &commit, 1),
                  HAL_OK);
    }
    // Runs the bus until the camera has sent n whole frames and the filler
    // packets after them (which complete the request holding each frame's
    // last packet), then waits for the n frames. The frames below take fewer
    // cycles than the ten requests hold packets, so none is lost while the
    // completion thread catches up.
    bool RunFrames(std::size_t n) {
        for (int cycle = 0; cycle < 400 && camera->FramesStarted() <= n && bus->NodeAt(0); ++cycle) {
            bus->StepCycles(1);
        }
        return sink.WaitForArrivals(n);
    }

    static std::uint32_t FrameBytes() { return kWidth * kHeight * (GetParam().bitDepth > 8 ? 2 : 1); }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    std::shared_ptr<fw::Host> host = std::make_shared<fw::Host>();
    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<cam::Camera> camera;
    std::optional<fsetup::ScopedHost> scoped;
    FrameSink sink{FrameBytes(), kPsn};
    HALCamera record{};
    std::uint32_t streamAddress = 0;
};

TEST_P(FireApiCameraStreamTest, FramesOfTheSceneArriveByteExactAndUpright) {
    ASSERT_EQ(camera->StreamingVersion(), GetParam().version);
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, camera->StreamingVersion(), nullptr), HAL_OK);
    ASSERT_TRUE(RunFrames(3));
    ASSERT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_OK);

    const auto frames = sink.Frames();
    const auto arrived = sink.Arrived();
    ASSERT_GE(arrived.size(), 3u);
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const FrameSink::Frame& f = frames[arrived[n]];
        EXPECT_EQ(f.info.status, 0u);
        EXPECT_EQ(f.info.frameNumber, n);
        EXPECT_EQ(f.info.colourPattern, 0u);
        EXPECT_EQ(f.buffer, ExpectedFrame(f.info.frameNumber, GetParam().bitDepth));
    }
}

TEST_P(FireApiCameraStreamTest, ALostPacketIsFilledWithZerosAndAnUnplugIsReported) {
    cam::FrameFault lost;
    lost.kind = cam::FrameFault::Kind::DropPacket;
    lost.frame = 0;
    lost.packet = 1;
    camera->InjectFrameFault(lost);
    cam::FrameFault unplug;
    unplug.kind = cam::FrameFault::Kind::Unplug;
    unplug.frame = 2;
    unplug.packet = 0;
    camera->InjectFrameFault(unplug);
    ASSERT_EQ(HAL_CameraStartStreaming(record, streamAddress, camera->StreamingVersion(), nullptr), HAL_OK);
    ASSERT_TRUE(RunFrames(2));
    ASSERT_TRUE(sink.WaitForRemovals(1));

    const auto frames = sink.Frames();
    const auto arrived = sink.Arrived();
    const FrameSink::Frame& damaged = frames[arrived[0]];
    EXPECT_EQ(damaged.info.status, 1u);
    EXPECT_EQ(damaged.buffer.size(), FrameBytes());
    const Bytes expected = ExpectedFrame(0, GetParam().bitDepth);
    std::size_t zeros = 0, equal = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        zeros += damaged.buffer[i] == 0 && expected[i] != 0;
        equal += damaged.buffer[i] == expected[i];
    }
    EXPECT_GT(zeros, 0u);
    EXPECT_EQ(zeros + equal, expected.size()) << "lost bytes are zeros, every other byte as sent";
    const FrameSink::Frame& whole = frames[arrived[1]];
    EXPECT_EQ(whole.info.status, 0u);
    EXPECT_EQ(whole.buffer, ExpectedFrame(1, GetParam().bitDepth));

    // The camera has left the bus: it does not hear the stop.
    EXPECT_EQ(HAL_CameraStopStreaming(record, streamAddress), HAL_ERR_TRANSFER);
}

INSTANTIATE_TEST_SUITE_P(FireApi, FireApiCameraStreamTest, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hal::testing

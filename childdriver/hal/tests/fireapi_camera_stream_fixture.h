// A simulated camera streaming through the FireAPI transport at HAL level:
// one camera of the case's streaming version and bit depth on one adapter,
// listed, connected with a FrameSink, its settings committed and the requests
// prepared. The camera renders its deterministic scene; ExpectedFrame is an
// independent computation of what a frame must hold.
//
// Case is the test's parameter; it has the members `version` (the camera's
// streaming version) and `bitDepth` (8 or 12).
#pragma once

#include <optional>
#include <vector>

#include "childdriver/hal/tests/fireapi_test_bus.h"
#include "childdriver/hal/tests/frame_sink.h"

namespace hal::testing {

using Bytes = std::vector<std::uint8_t>;

// 22 x 22 8-bit samples are exactly two version-0 groups of 4 blocks of 64
// bytes (4 x 64 - 14 = 242 data bytes each).
inline constexpr std::uint32_t kStreamWidth = 22;
inline constexpr std::uint32_t kStreamHeight = 22;
inline constexpr std::uint8_t kStreamPsn = 5;

// The scene as the camera sees it at exposure 10 ms and the default gain:
// level (3x + 5y + 7 frame) mod 256, shifted to the bit depth, 16-bit samples
// little-endian.
inline Bytes ExpectedFrame(std::uint32_t frame, std::uint32_t bitDepth) {
    Bytes out;
    for (std::uint32_t y = 0; y < kStreamHeight; ++y) {
        for (std::uint32_t x = 0; x < kStreamWidth; ++x) {
            const std::uint32_t level = (3 * x + 5 * y + 7 * frame) % 256;
            const std::uint32_t sample = level << (bitDepth - 8);
            out.push_back(static_cast<std::uint8_t>(sample));
            if (bitDepth > 8) out.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    return out;
}

template <typename Case>
class FireApiCameraStreamFixture : public ::testing::TestWithParam<Case> {
public:
    using Param = ::testing::TestWithParam<Case>;

    static constexpr std::uint16_t kPayload = 2048;     // room for every packet the camera sends below
    static constexpr std::uint32_t kPacketBytes = 256;  // the camera's packet size
    static constexpr std::uint32_t kGainDefault = 1024;
    static constexpr std::uint32_t kCommitOffset = 4;

    void SetUp() override {
        space.Use(orva::shm::CamerasInUseTable::kName);
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
                  orva::reg::Status::Ok);
        ASSERT_EQ(key.SetDword("MaxPacketsPerRequest", 4), orva::reg::Status::Ok);

        bus = host->AddAdapter(kAdapter0, fw::Speed::S800);
        cam::CameraDescription d;
        d.width = kStreamWidth;
        d.height = kStreamHeight;
        d.streamingVersion = Param::GetParam().version;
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
        namespace control = cam::control;
        const std::uint32_t depthCode = Param::GetParam().bitDepth == 8 ? 0 : 2;
        WriteControl(control::kFormat, (std::uint32_t{kStreamPsn} << 24) | (depthCode << 3) | (1u << 2));
        WriteControl(control::kRoiSize, (kStreamWidth << 16) | kStreamHeight);
        WriteControl(control::kRoiOrigin, 0);
        WriteControl(control::kGainOffset, kGainDefault << 20);
        WriteControl(control::kExposureHigh, 0);
        WriteControl(control::kExposureLow, 10'000'000);
        WriteControl(control::kMaxPacketSize, kPacketBytes);
        const std::uint32_t commit = 1;
        ASSERT_EQ(HAL_CameraWriteData(record, camera->AddressOf(cam::Block::Command) + kCommitOffset, &commit, 1),
                  HAL_OK);
    }
    // Runs the bus until the camera has sent `frames` whole frames and the
    // filler packets after them (which complete the request holding each
    // frame's last packet), then waits until `arrivals` frames have arrived.
    // The frames below take fewer cycles than the ten requests hold packets,
    // so none is lost while the completion thread catches up.
    bool RunFrames(std::size_t frames, std::size_t arrivals) {
        for (int cycle = 0; cycle < 400 && camera->FramesStarted() <= frames && bus->NodeAt(0); ++cycle) {
            bus->StepCycles(1);
        }
        return sink.WaitForArrivals(arrivals);
    }
    bool RunFrames(std::size_t n) { return RunFrames(n, n); }

    static std::uint32_t BitDepth() { return Param::GetParam().bitDepth; }
    static std::uint32_t FrameBytes() { return kStreamWidth * kStreamHeight * (BitDepth() > 8 ? 2 : 1); }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    std::shared_ptr<fw::Host> host = std::make_shared<fw::Host>();
    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<cam::Camera> camera;
    std::optional<fsetup::ScopedHost> scoped;
    FrameSink sink{FrameBytes(), kStreamPsn};
    HALCamera record{};
    std::uint32_t streamAddress = 0;
};

// True when every byte of a damaged frame is either as sent or a zero where
// data was lost; `zeros` counts the bytes that became zero.
inline bool LostBytesAreZeros(const Bytes& got, const Bytes& expected, std::size_t& zeros) {
    if (got.size() != expected.size()) return false;
    zeros = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (got[i] == expected[i]) continue;
        if (got[i] != 0) return false;
        ++zeros;
    }
    return true;
}

}  // namespace hal::testing

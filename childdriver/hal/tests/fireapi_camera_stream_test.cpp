// A simulated camera streaming through the FireAPI transport at HAL level:
// the camera renders its deterministic scene into packets of its streaming
// version, the transport's completion thread feeds them to the assembler,
// and each frame is compared with an independent computation of the scene.
#include "childdriver/hal/tests/fireapi_camera_stream_fixture.h"

namespace hal::testing {
namespace {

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

class FireApiCameraStreamTest : public FireApiCameraStreamFixture<StreamCase> {};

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
    std::size_t zeros = 0;
    EXPECT_TRUE(LostBytesAreZeros(damaged.buffer, ExpectedFrame(0, GetParam().bitDepth), zeros))
        << "lost bytes are zeros, every other byte as sent";
    EXPECT_GT(zeros, 0u);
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

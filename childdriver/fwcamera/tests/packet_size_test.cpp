// Packet sizes, the readout-frequency rules of the connection and the
// bandwidth re-allocation of the FireWire camera against simulated cameras.
#include "childdriver/fwcamera/tests/settings_fixture.h"

namespace CV::testing {
namespace {

using PacketSize = SettingsTest;

// A model whose tag code is 0.
class ZeroTagCamera : public CorvantaFWCamera {
public:
    using CorvantaFWCamera::CorvantaFWCamera;
    std::uint16_t GetTagCode() const override { return 0; }
};

struct SpeedCase {
    const char* bus;
    std::uint16_t largest;
    std::uint16_t speed;
    std::uint16_t eightBits;   // 8 bits at 20 MHz, binning 1
    std::uint16_t twelveBits;  // 12 bits at 10 MHz, binning 1
};

TEST_F(PacketSize, RequiredSizeAtEachBusSpeed) {
    const SpeedCase cases[] = {
        // (1024 - 40) x 20 / 40 + 40; (1024 - 40) x 2 x 10 / 40 + 40.
        {"S100", 1024, 100, 532, 532},
        {"S200", 2048, 200, 1044, 1044},
        {"S400", 4096, 400, 2068, 2068},
        // Factor 70: 8152 x 20 / 70 = 2329 + 40 = 2369, down to 2368.
        {"S800", 8192, 800, 2368, 2368},
        // An S800 connection with a smaller packet sizes against 8192 bytes.
        {"S800, 4096-byte packets", 4096, 800, 4116, 4116},
    };
    auto camera = SetUpCamera();
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.bus);
        transport.largestPacket = c.largest;
        transport.speed = c.speed;
        EXPECT_EQ(camera->CalculateRequiredPacketSize(1, 8, 20.0f), c.eightBits);
        EXPECT_EQ(camera->CalculateRequiredPacketSize(1, 12, 10.0f), c.twelveBits);
    }
}

TEST_F(PacketSize, FormulaCases) {
    struct Case {
        const char* name;
        std::uint16_t binning;
        std::uint16_t depth;
        float mhz;
        std::uint16_t firmware;
        std::uint16_t build;
        std::uint16_t largest;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"old firmware rounds up with 56 bytes", 1, 8, 20.0f, 102, 5, 4096, 2076},
        {"firmware 102 build 6 is new", 1, 8, 20.0f, 102, 6, 4096, 2068},
        {"2.5 MHz is sized as 3 MHz", 1, 8, 2.5f, 103, 6, 4096, 344},
        {"binning 2 halves the data", 2, 8, 20.0f, 103, 6, 4096, 1052},
        {"binning 0 counts as 1", 0, 8, 20.0f, 103, 6, 4096, 2068},
        {"factor 78 from 8193 bytes", 1, 8, 20.0f, 103, 6, 9000, 2336},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam::CameraDescription d;
        d.firmwareVersion = c.firmware;
        d.firmwareBuild = c.build;
        transport.largestPacket = c.largest;
        auto camera = SetUpCamera(d);
        EXPECT_EQ(camera->CalculateRequiredPacketSize(c.binning, c.depth, c.mhz), c.expected);
    }
}

TEST_F(PacketSize, OlderControlBlocksAlwaysGetTheFixedSize) {
    cam::CameraDescription d;
    d.control = {2, 2};
    auto camera = SetUpCamera(d);
    EXPECT_EQ(camera->CalculateRequiredPacketSize(1, 8, 20.0f), 0xFF0);
    EXPECT_EQ(camera->CalculateRequiredPacketSize(false), 0xFF0);
}

TEST_F(PacketSize, CurrentSettingsDivideByTheBinningNotTheTagCode) {
    auto camera = SetUpCamera<ZeroTagCamera>();
    EXPECT_EQ(camera->CalculateRequiredPacketSize(false), 2068);
    ASSERT_EQ(camera->SetSymmetricalBinning(2), kCamSuccess);
    EXPECT_EQ(camera->CalculateRequiredPacketSize(false), 1052);
    // Clamped to the connection's largest packet: 12 bits at 20 MHz on an
    // S800 connection with 1024-byte packets need 8192 bytes.
    transport.largestPacket = 8192;
    ASSERT_EQ(camera->SetSymmetricalBinning(1), kCamSuccess);
    ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
    transport.largestPacket = 1024;
    transport.speed = 800;
    EXPECT_EQ(camera->CalculateRequiredPacketSize(false), 8192);
    EXPECT_EQ(camera->CalculateRequiredPacketSize(true), 1024);
}

TEST_F(PacketSize, AFailedConnectionQueryIsNotUsedAsAPacketSize) {
    auto camera = SetUpCamera();
    transport.limitStatus = HAL_ERR_NO_SPEED;
    // Sized against the fixed 4080-byte packet: (4080 - 40) x 20 / 40 + 40.
    EXPECT_EQ(camera->CalculateRequiredPacketSize(1, 8, 20.0f), 2060);
    // A query that succeeds without a size is treated the same.
    transport.limitStatus = HAL_OK;
    transport.largestPacket = 0;
    EXPECT_EQ(camera->CalculateRequiredPacketSize(1, 8, 20.0f), 2060);
    EXPECT_EQ(camera->CalculateRequiredPacketSize(true), 2060);
}

TEST_F(PacketSize, AFailedConnectionQueryLowersTheFrequencyAsTheFixedPacketSizeWould) {
    transport.largestPacket = 8192;
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
    transport.limitStatus = HAL_ERR_NO_SPEED;
    EXPECT_EQ(camera->SetReadoutFrequency(30.0f), kCamSuccess);
    EXPECT_EQ(camera->GetReadoutFrequency(), 10.0f);
}

struct RuleCase {
    const char* name;
    std::uint16_t largest;
    std::uint32_t depth;
    std::uint32_t binning;
    float request;
    float result;
};

TEST_F(PacketSize, ReadoutRulesLowerTheFrequencyUntilTheConnectionCarriesIt) {
    const RuleCase cases[] = {
        {"5012-byte packets, 12 bits, 30 MHz", 5012, 12, 1, 30.0f, 20.0f},
        {"5012-byte packets, 8 bits, 30 MHz", 5012, 8, 1, 30.0f, 30.0f},
        {"4096-byte packets, 8 bits, 40 MHz", 4096, 8, 1, 40.0f, 20.0f},
        // Lowered to 20 MHz, which 12 bits on this connection need lowered again.
        {"4096-byte packets, 12 bits, 30 MHz", 4096, 12, 1, 30.0f, 10.0f},
        {"4096-byte packets, 12 bits, 20 MHz", 4096, 12, 1, 20.0f, 10.0f},
        {"binning 2 keeps any frequency", 4096, 12, 2, 30.0f, 30.0f},
        {"8192-byte packets keep 40 MHz", 8192, 12, 1, 40.0f, 40.0f},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        transport.largestPacket = 8192;
        auto camera = SetUpCamera();
        ASSERT_EQ(camera->SetBitDepth(c.depth), kCamSuccess);
        ASSERT_EQ(camera->SetSymmetricalBinning(c.binning), kCamSuccess);
        transport.largestPacket = c.largest;
        EXPECT_EQ(camera->SetReadoutFrequency(c.request), kCamSuccess);
        EXPECT_EQ(camera->GetReadoutFrequency(), c.result);
    }
}

TEST_F(PacketSize, AFrequencyWithoutACodeIsRefusedBeforeTheRulesLowerIt) {
    transport.largestPacket = 4096;
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->SetReadoutFrequency(10.0f), kCamSuccess);
    const std::uint32_t k1 = Sim().PendingControl(1);
    // On this connection the rules would turn 33 MHz into 20 and write that.
    for (const float mhz : {33.0f, 1000.0f, 7.0f}) {
        EXPECT_EQ(camera->SetReadoutFrequency(mhz), kCamOutOfRange) << mhz;
    }
    EXPECT_EQ(Sim().PendingControl(1), k1);
    EXPECT_EQ(camera->GetReadoutFrequency(), 10.0f);
}

TEST_F(PacketSize, ADeeperBitDepthLowersTheFrequencyTheConnectionCannotCarry) {
    transport.largestPacket = 4096;
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->GetReadoutFrequency(), 20.0f);
    ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
    EXPECT_EQ(camera->GetReadoutFrequency(), 10.0f);
    EXPECT_EQ(camera->GetBitDepth(), 12u);
}

TEST_F(PacketSize, ReallocationWritesTheSizeAppliesItAndAsksTheBus) {
    auto camera = SetUpCamera();
    const std::uint32_t commits = Sim().Commits();
    ASSERT_EQ(camera->ReallocateBandwidth(2068), kCamSuccess);
    EXPECT_EQ(Sim().AppliedControl(20), 2068u);
    EXPECT_EQ(Sim().Commits(), commits + 1);
    ASSERT_EQ(transport.reallocations.size(), 1u);
    EXPECT_EQ(transport.reallocations[0].bytes, 2068);
    EXPECT_EQ(transport.reallocations[0].tag, 1);
    EXPECT_EQ(camera->GetMaxPacketSize(), 2068u);

    transport.reallocStatus = HAL_ERR_NO_SPEED;
    EXPECT_EQ(camera->ReallocateBandwidth(1024), kCamBandwidth);
}

TEST_F(PacketSize, OlderControlBlocksStillReallocateWithoutTheRegister) {
    cam::CameraDescription d;
    d.control = {2, 2};
    auto camera = SetUpCamera(d);
    const std::uint32_t commits = Sim().Commits();
    const int writes = transport.writes;
    ASSERT_EQ(camera->ReallocateBandwidth(0xFF0), kCamSuccess);
    EXPECT_EQ(transport.writes, writes);
    EXPECT_EQ(Sim().Commits(), commits);
    EXPECT_EQ(transport.reallocations.size(), 1u);
}

}  // namespace
}  // namespace CV::testing

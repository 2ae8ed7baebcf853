/*
 * Checks how copies of a camera's register blocks become a CameraInfo, and how the helper
 * functions derive serial text, image sizes, gains and temperatures from it. Root and NewestConfig
 * build the quadlets, Picture keeps them as editable copies, and Raw packs them with their
 * versions for DecodeCameraInfo. Most decoding tests change a quadlet or shorten a copy before
 * calling Raw, then look at the affected fields. The versions decide which fields exist, so
 * changing quadlet 0 alone can switch a field to its fallback.
 */
#include "childdriver/fwcamera/camera_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "childdriver/fwcamera/tests/block_builder.h"

namespace CV::regmap {
namespace {

using testblocks::Block;
using testblocks::V;

// The five addresses differ so that a block decoded from the wrong directory entry is noticed.
constexpr std::uint32_t kConfigAddr = 0xD0001000u;
constexpr std::uint32_t kControlAddr = 0xD0002000u;
constexpr std::uint32_t kCommandAddr = 0xD0003000u;
constexpr std::uint32_t kStatusAddr = 0xD0004000u;
constexpr std::uint32_t kStreamAddr = 0xD0005000u;

// The directory of version 1.1 is 11 quadlets long and holds the block addresses at even indexes 2
// to 10.
std::vector<std::uint32_t> Root() {
    return Block(V(1, 1), 11,
                 {{2, kConfigAddr},
                  {4, kControlAddr},
                  {6, kCommandAddr},
                  {8, kStatusAddr},
                  {10, kStreamAddr}});
}

// A fully featured camera: configuration 2.11.
std::vector<std::uint32_t> NewestConfig() {
    // Many quadlets pack two values. Quadlet 2 has the default gain 2000 in bits 20-31 and the
    // default offset 100 in bits 4-15. The limit quadlets 30, 31 and 34 use the same split with
    // the minimum in the upper field, so quadlet 30 means 10 to 4000.
    return Block(V(2, 11), 210,
                 {
                     {2, (2000u << 20) | (100u << 4)},
                     {3, 0x1},
                     {39, 0x5},
                     {26, 0x2},
                     {40, 0x7},
                     {4, (1392u << 16) | 1040u},
                     {5, (696u << 16) | 520u},
                     {6, (174u << 16) | 130u},
                     {7, (348u << 16) | 260u},
                     {8, 13},
                     {9, 0xCAFEu},
                     {10, 0x80000000u},
                     {12, 0x00112233u},
                     {13, 0x44556677u},
                     {14, 13u << 16},
                     {15, 0x77},
                     {16, (321u << 16) | 12u},
                     {17, (46u << 16) | (1u << 8)},
                     {29, 0x5},
                     {30, (10u << 20) | (4000u << 4)},
                     {31, (20u << 20) | (3000u << 4)},
                     {32, 7u << 16},
                     {34, (50u << 20) | (3900u << 4)},
                     {35, 500},
                     {36, 1000},
                     {37, 10},
                     {38, 5},
                     {41, 2},
                     {42, 1},
                     {66, 7542236},
                     {69, 1500},
                     {167, (3000u << 16) | 1000u},
                     {169, (1u << 6) | (1u << 4) | (1u << 11)},
                     {176, 30},
                     {177, 11},
                     {192, 1},
                     {193, 100},
                     {194, 0x42},
                     {196, 3},
                     {197, 40},
                     {198, 20},
                     {199, 80},
                     {200, 1000000},
                     {201, 2},
                     {202, 0x202},
                     {203, 0x203},
                     {204, 0x204},
                     {205, 0x205},
                     {206, 0x206},
                     {207, 0x207},
                     {208, 0x208},
                 });
}

// The quadlets stay editable until Raw is called, so a test changes just what it is about and
// inherits a valid newest camera for the rest.
struct Picture {
    std::vector<std::uint32_t> root = Root();
    std::vector<std::uint32_t> config = NewestConfig();
    // The value 3 in quadlet 1 of a version 1.3 status block is what makes the cooling read as
    // locked.
    std::vector<std::uint32_t> status = Block(V(1, 3), 4, {{1, 3}});
    RegisterPicture Raw() const {
        RegisterPicture p;
        // The version travels apart from the copy. Shortening a copy therefore keeps its version,
        // while an empty copy gets version 0, which also avoids reading a missing first quadlet.
        p.rootVersion = root.empty() ? 0 : root[0];
        p.root = root;
        p.configurationVersion = config.empty() ? 0 : config[0];
        p.configuration = config;
        // The stream, command and control blocks have a version but no copy here; their lengths
        // come from the version alone.
        p.streamVersion = V(1, 2);
        p.commandVersion = V(1, 2);
        p.controlVersion = V(2, 8);
        p.statusVersion = status.empty() ? 0 : status[0];
        p.status = status;
        return p;
    }
};

TEST(CameraInfo, DecodesTheBlocksOfTheRootDirectory) {
    const CameraInfo info = DecodeCameraInfo(Picture{}.Raw());
    EXPECT_TRUE(info.root.complete);
    EXPECT_EQ(info.root.block.address, kRegistersAddress);
    // Block lengths follow from the versions, not from the copies: 11 for root 1.1, 210 for
    // configuration 2.11 and 43 for control 2.8.
    EXPECT_EQ(info.root.block.length, 11u);
    EXPECT_EQ(info.configuration.address, kConfigAddr);
    EXPECT_EQ(info.configuration.length, 210u);
    EXPECT_EQ(info.configuration.version, (BlockVersion{2, 11}));
    EXPECT_EQ(info.control.address, kControlAddr);
    EXPECT_EQ(info.control.length, 43u);
    EXPECT_EQ(info.control.version, (BlockVersion{2, 8}));
    EXPECT_EQ(info.command.address, kCommandAddr);
    EXPECT_EQ(info.command.length, 4u);
    EXPECT_EQ(info.status.address, kStatusAddr);
    EXPECT_EQ(info.status.length, 4u);
    EXPECT_EQ(info.stream.address, kStreamAddr);
    EXPECT_EQ(info.stream.length, 4u);
    EXPECT_TRUE(info.coolingLocked);
}

TEST(CameraInfo, DecodesEveryConfigurationFieldOfANewestCamera) {
    const CameraInfo info = DecodeCameraInfo(Picture{}.Raw());
    EXPECT_EQ(info.model, 13u);
    // Quadlet 12 is the upper half of the identifier and quadlet 13 the lower half.
    EXPECT_EQ(info.uniqueId, 0x0011223344556677ull);
    EXPECT_EQ(info.hardwareProfile, 2u);
    EXPECT_EQ(info.hardwareVersion, 2u);  // the profile from 2.9 on
    EXPECT_EQ(info.firmwareVersion, 12u);
    EXPECT_EQ(info.firmwareBuildNumber, 321u);
    EXPECT_EQ(info.sensorModel, 46u);
    EXPECT_EQ(info.sensorKind, SensorKind::Bayer);
    EXPECT_EQ(info.sensorWidth, 1392u);
    EXPECT_EQ(info.sensorHeight, 1040u);
    EXPECT_EQ(info.maxRoiBin2.width, 696u);
    EXPECT_EQ(info.maxRoiBin2.height, 520u);
    // The factor-3 entry is smaller than the factor-4 one because factor 8 shares it: 1392 / 8 =
    // 174 and 1040 / 8 = 130.
    EXPECT_EQ(info.maxRoiBin3.width, 174u);
    EXPECT_EQ(info.maxRoiBin4.height, 260u);
    // The register stores the depth minus one, so 13 decodes to 14.
    EXPECT_EQ(info.maxBitDepth, 14u);
    EXPECT_TRUE(info.eightByEightBinning);
    // From major version 2 on, an exposure limit is 64 bits wide: quadlet 3 is the upper half and
    // quadlet 39 the lower, so 1 and 5 give 4294967301 ns.
    EXPECT_EQ(info.minExposureNs, (1ull << 32) | 5u);
    EXPECT_EQ(info.maxExposureNs, (2ull << 32) | 7u);
    EXPECT_EQ(info.exposureResolution, 500u);
    EXPECT_EQ(info.triggerDelayMax, 1000u);
    EXPECT_EQ(info.triggerDelayMin, 10u);
    EXPECT_EQ(info.triggerDelayResolution, 5u);
    EXPECT_EQ(info.gainDefault, 2000u);
    EXPECT_EQ(info.gainOffsetDefault, 100u);
    EXPECT_EQ(info.gainMax, 4000u);
    EXPECT_EQ(info.gainMin, 10u);
    EXPECT_EQ(info.offsetMax, 3000u);
    EXPECT_EQ(info.offsetMin, 20u);
    // Quadlet 29 holds 0x5: bit 2 is this flag and bit 0 is double-shot support, checked further
    // down.
    EXPECT_TRUE(info.gainModelFlag);
    EXPECT_TRUE(info.hasGainDynamicRange);
    EXPECT_EQ(info.gainDynamicRange, 7542236u);
    EXPECT_EQ(info.intensifierModel, 7u);
    EXPECT_EQ(info.intensifierGainMax, 3900u);
    EXPECT_EQ(info.intensifierGainMin, 50u);
    EXPECT_EQ(info.streamingVersion, 2u);
    EXPECT_EQ(info.rgbFilterDefaultDelays, 0xCAFEu);
    EXPECT_TRUE(info.coolerPresent);
    EXPECT_TRUE(info.doubleShotSupported);
    // Quadlet 169 has bits 4, 6 and 11 set, for regulated cooling, EM gain and vertical clock
    // control. The fan and dual-channel bits 3 and 12 are clear, which shows that the flags are
    // not mixed up.
    EXPECT_TRUE(info.capabilities.emGain);
    EXPECT_TRUE(info.capabilities.regulatedCooling);
    EXPECT_TRUE(info.capabilities.vClockControl);
    EXPECT_FALSE(info.capabilities.fanControl);
    EXPECT_FALSE(info.capabilities.dualChannel);
    // Quadlet 167 keeps the low set-point in its lower 16 bits and the high one in its upper 16.
    EXPECT_EQ(info.regulatedCoolingLowRaw, 1000u);
    EXPECT_EQ(info.regulatedCoolingHighRaw, 3000u);
    EXPECT_EQ(info.emGainDefault, 30u);
    EXPECT_EQ(info.emGainMin, 1u);
    EXPECT_EQ(info.emGainMax, 100u);
    EXPECT_EQ(info.shutterCloseDelayDefaultRaw, 11u);
    EXPECT_EQ(info.chan1CalibrationGainDefault, 0x42u);
    // Both defaults share quadlet 196, dither in bit 0 and high gain in bit 1, so the value 3
    // turns both on.
    EXPECT_TRUE(info.ditherModeDefault);
    EXPECT_TRUE(info.highGainModeDefault);
    EXPECT_EQ(info.vClockPeriodDefaultRaw, 40u);
    EXPECT_EQ(info.vClockPeriodMinRaw, 20u);
    EXPECT_EQ(info.vClockPeriodMaxRaw, 80u);
    EXPECT_EQ(info.vClockFrequencyResolution, 1000000u);
    EXPECT_TRUE(info.tweakRegistersSupported);
    EXPECT_EQ(info.subDefault, 1500u);
    EXPECT_EQ(info.subCpDefault, 0x202u);
    EXPECT_EQ(info.resetVhDefault, 0x203u);
    EXPECT_EQ(info.v1VmDefault, 0x204u);
    EXPECT_EQ(info.v2VmDefault, 0x205u);
    EXPECT_EQ(info.v3VmDefault, 0x206u);
    EXPECT_EQ(info.v4VmDefault, 0x207u);
    EXPECT_EQ(info.miscCtrlDefault, 0x208u);
}

TEST(CameraInfo, OldestCameraGetsTheFallbacks) {
    Picture p;
    // The same quadlets under version 1.1: 29 quadlets, microsecond exposures.
    p.config = NewestConfig();
    // All 210 quadlets remain in the copy. What hides the newer ones is the version, which limits
    // the block to 29.
    p.config[0] = V(1, 1);
    // Before major version 2 this quadlet is the whole limit in microseconds, so 10 becomes 10000
    // ns and the 20 in quadlet 26 becomes 20000 ns.
    p.config[3] = 10;
    p.config[26] = 20;
    const CameraInfo info = DecodeCameraInfo(p.Raw());
    EXPECT_EQ(info.configuration.length, 29u);
    EXPECT_EQ(info.minExposureNs, 10000u);
    EXPECT_EQ(info.maxExposureNs, 20000u);
    EXPECT_EQ(info.hardwareVersion, 0x77u);
    EXPECT_EQ(info.hardwareProfile, 0u);
    // Limits missing from the block fall back to the full range 0 to 4095, not to zero, which
    // would leave no usable gain.
    EXPECT_EQ(info.gainMax, 4095u);
    EXPECT_EQ(info.gainMin, 0u);
    EXPECT_EQ(info.offsetMax, 4095u);
    EXPECT_EQ(info.offsetMin, 0u);
    EXPECT_EQ(info.exposureResolution, 1000u);
    EXPECT_EQ(info.streamingVersion, 0u);
    // The double-shot and gain-model bits are in quadlet 29, the first one past a 29-quadlet
    // block, so both read false although the copy has them set.
    EXPECT_FALSE(info.doubleShotSupported);
    EXPECT_FALSE(info.gainModelFlag);
    EXPECT_FALSE(info.hasGainDynamicRange);
    EXPECT_FALSE(info.eightByEightBinning);
    EXPECT_FALSE(info.capabilities.emGain);
    EXPECT_FALSE(info.capabilities.regulatedCooling);
    EXPECT_FALSE(info.tweakRegistersSupported);
    EXPECT_EQ(info.emGainMax, 0u);
    EXPECT_EQ(info.miscCtrlDefault, 0u);
    // Fields every version has still decode.
    EXPECT_EQ(info.model, 13u);
    EXPECT_EQ(info.sensorWidth, 1392u);
}

TEST(CameraInfo, HardwareVersionSwitchesToTheProfileAt29) {
    struct Case {
        std::uint32_t version;
        std::uint32_t expected;
    };
    for (const Case& c :
         {Case{V(2, 7), 0x77}, Case{V(2, 8), 0x77}, Case{V(2, 9), 2}, Case{V(2, 10), 2}}) {
        Picture p;
        // Quadlet 15 holds 0x77 and quadlet 201 holds 2 in every case, so the version alone
        // decides which of them is answered.
        p.config[0] = c.version;
        EXPECT_EQ(DecodeCameraInfo(p.Raw()).hardwareVersion, c.expected) << std::hex << c.version;
    }
}

TEST(CameraInfo, SensorKindCodes) {
    struct Case {
        std::uint32_t code;
        SensorKind kind;
    };
    for (const Case& c : {Case{0, SensorKind::Monochrome}, Case{1, SensorKind::Bayer},
                          Case{2, SensorKind::None}, Case{15, SensorKind::None}}) {
        Picture p;
        // The kind sits above bit 8 beside the sensor model 46, which stays the same so that only
        // the code varies.
        p.config[17] = (46u << 16) | (c.code << 8);
        EXPECT_EQ(DecodeCameraInfo(p.Raw()).sensorKind, c.kind) << c.code;
    }
}

TEST(CameraInfo, BogusVersionsAndShortCopiesReadNothingPastTheirData) {
    Picture p;
    p.config[0] = V(7, 7);                   // unknown configuration version
    p.status = Block(V(1, 9), 4, {{1, 3}});  // unknown status version
    CameraInfo info = DecodeCameraInfo(p.Raw());
    EXPECT_EQ(info.configuration.length, 0u);
    EXPECT_EQ(info.model, 0u);
    EXPECT_EQ(info.sensorWidth, 0u);
    // An unknown version has length 0, so every field takes its fallback, and for this one that is
    // 4095.
    EXPECT_EQ(info.gainMax, 4095u);
    EXPECT_EQ(info.uniqueId, 0u);
    // The status quadlet still holds the 3 that reads as locked under version 1.3; the unknown
    // version 1.9 keeps it from being used.
    EXPECT_FALSE(info.coolingLocked);

    // A configuration copy that ends before the fields its version promises.
    Picture shortCopy;
    // Quadlets 0 to 14 remain. The model in quadlet 14 is the last field that can be read, and
    // firmware in 16 and sensor model in 17 are gone.
    shortCopy.config.resize(15);
    info = DecodeCameraInfo(shortCopy.Raw());
    // The length reported is the one the version promises, not the 15 quadlets present, so it must
    // not be used as a bound for reading the copy.
    EXPECT_EQ(info.configuration.length, 210u);
    EXPECT_EQ(info.model, 13u);
    EXPECT_EQ(info.sensorModel, 0u);
    EXPECT_EQ(info.firmwareVersion, 0u);
    EXPECT_EQ(info.exposureResolution, 1000u);
    EXPECT_FALSE(info.capabilities.emGain);
}

TEST(CameraInfo, IncompleteRootDirectoryGivesNoBlockAddresses) {
    Picture unknown;
    // An unknown directory version makes every address 0, even though the address quadlets are
    // still in the copy.
    unknown.root[0] = V(2, 1);
    CameraInfo info = DecodeCameraInfo(unknown.Raw());
    EXPECT_FALSE(info.root.complete);
    EXPECT_EQ(info.root.block.length, 0u);
    EXPECT_EQ(info.configuration.address, 0u);
    EXPECT_EQ(info.stream.address, 0u);

    Picture truncated;
    // Quadlets 0 to 6 remain, which covers the configuration, control and command addresses but
    // not status at 8 or stream at 10. Addresses that are present are still decoded, so a caller
    // has to check the complete flag as well.
    truncated.root.resize(7);
    info = DecodeCameraInfo(truncated.Raw());
    EXPECT_FALSE(info.root.complete);
    EXPECT_EQ(info.configuration.address, kConfigAddr);
    EXPECT_EQ(info.command.address, kCommandAddr);
    EXPECT_EQ(info.status.address, 0u);
    EXPECT_EQ(info.stream.address, 0u);

    Picture empty;
    empty.root.clear();
    EXPECT_FALSE(DecodeCameraInfo(empty.Raw()).root.complete);
}

TEST(CameraInfo, ConfigurationReadAgainReplacesTheDecodedFields) {
    Picture p;
    CameraInfo info = DecodeCameraInfo(p.Raw());
    auto reread = NewestConfig();
    reread[208] = 0x999;
    // Decoding the configuration alone works on an already filled CameraInfo. The address came
    // from the root directory, which is not read here, so it must be left as it was.
    DecodeConfiguration(ConfigurationBlock(reread[0], reread), info);
    EXPECT_EQ(info.miscCtrlDefault, 0x999u);
    EXPECT_EQ(info.configuration.address, kConfigAddr);  // the address stays
}

TEST(SerialNumber, TwentyEightCharactersWholeWithTerminatingZero) {
    const char text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";  // 28 characters
    // The array size counts the terminating zero, so 28 characters make 29 bytes and fill the
    // serial quadlets exactly.
    static_assert(sizeof(text) == kSerialNumberBytes + 1);
    Picture p;
    for (std::uint32_t i = 0; i < kSerialNumberQuadlets; ++i) {
        // Quadlets as the bus delivers the text: first character most significant.
        const auto* c = reinterpret_cast<const unsigned char*>(text + 4 * i);
        // "ABCD" becomes 0x41424344. Characters are read as unsigned bytes so that none could be
        // sign-extended into the others.
        p.config[kSerialNumberFirstQuadlet + i] = (std::uint32_t{c[0]} << 24) |
                                                  (std::uint32_t{c[1]} << 16) |
                                                  (std::uint32_t{c[2]} << 8) | c[3];
    }
    const CameraInfo info = DecodeCameraInfo(p.Raw());

    const auto little = SerialNumberText(info, false);
    EXPECT_EQ(std::string(little.data()), text);
    EXPECT_EQ(little[kSerialNumberBytes], '\0');

    // With true the four characters inside each quadlet come out reversed, while the quadlets keep
    // their order.
    const auto big = SerialNumberText(info, true);
    EXPECT_EQ(std::string(big.data(), 8), "DCBAHGFE");
    EXPECT_EQ(big[kSerialNumberBytes], '\0');
}

TEST(MaxRoi, ByBinningFactor) {
    const CameraInfo info = DecodeCameraInfo(Picture{}.Raw());
    struct Case {
        std::uint32_t binning;
        std::uint32_t width, height;
    };
    // Factors 3 and 8 answer the same entry, as the camera has one size for both.
    for (const Case& c : {Case{1, 1392, 1040}, Case{2, 696, 520}, Case{3, 174, 130},
                          Case{8, 174, 130}, Case{4, 348, 260}}) {
        const auto roi = MaxRoiForBinning(info, c.binning);
        ASSERT_TRUE(roi.has_value()) << c.binning;
        EXPECT_EQ(roi->width, c.width) << c.binning;
        EXPECT_EQ(roi->height, c.height) << c.binning;
    }
    // Factors without an entry give no size at all, so a caller cannot mistake a zero size for a
    // real one.
    for (std::uint32_t other : {0u, 5u, 6u, 16u}) {
        EXPECT_FALSE(MaxRoiForBinning(info, other).has_value()) << other;
    }
}

TEST(EMGainDefault, FlippedAgainstTheMaximum) {
    CameraInfo info;
    info.emGainDefault = 30;
    info.emGainMax = 100;
    // The capability is checked first: the stored default and maximum are ignored while it is off.
    EXPECT_EQ(EMGainDefaultWithFlip(info), 0u);  // no EM gain
    info.capabilities.emGain = true;
    // The answer is the maximum minus the stored default, 100 - 30 = 70.
    EXPECT_EQ(EMGainDefaultWithFlip(info), 70u);
    info.emGainDefault = 101;  // a default above the maximum does not wrap
    // Unsigned 100 - 101 would wrap to 4294967295, so the result is held at 0.
    EXPECT_EQ(EMGainDefaultWithFlip(info), 0u);
}

TEST(GainDynamicRange, FromTheBlockOrByBoardType) {
    CameraInfo info;
    info.hasGainDynamicRange = true;
    info.gainDynamicRange = 7542236;
    // The block value gives about 30.892999, very close to the 30.8929 of board type 1 below. The
    // exact comparison is what tells the two sources apart.
    EXPECT_DOUBLE_EQ(NormalizedGaindBDR(info, 1), 4096.0 * 7542236 / 1e9);
    // The value itself stays set, which shows that the flag decides and not whether the value is
    // zero.
    info.hasGainDynamicRange = false;
    EXPECT_DOUBLE_EQ(NormalizedGaindBDR(info, 1), 30.8929);
    EXPECT_DOUBLE_EQ(NormalizedGaindBDR(info, 2), 34.1516);
    EXPECT_DOUBLE_EQ(NormalizedGaindBDR(info, 3), 34.1516);
}

// The scale is 105 degrees over 4096 raw steps, starting at -55. Raw 2145 gives 54.9866 - 55 =
// -0.0134, which becomes 0 where rounding down would give -1. The last case shows that large
// values are not clamped.
TEST(CoolingTemperature, RawValuesTruncateTowardZero) {
    struct Case {
        std::uint32_t raw;
        std::int32_t degrees;
    };
    const Case cases[] = {
        {2146, 0},                 // 0.0122 degrees
        {2145, 0},                 // -0.0134 degrees: toward zero, not down
        {0, -55},       {1, -54},  // -54.974
        {4096, 50},                // exactly 50
        {3900, 44},                // 44.975
        {0xFFFF, 1624},
    };
    for (const Case& c : cases) EXPECT_EQ(CoolingRawToCelsius(c.raw), c.degrees) << c.raw;
}

}  // namespace
}  // namespace CV::regmap

// Every model class against the simulated camera of its own preset: the
// factory builds the class of the camera's model code, and the class answers
// its texts, lists and overrides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <typeinfo>
#include <vector>

#include "childdriver/fwcamera/aldren_intensified.h"
#include "childdriver/fwcamera/aldren_kf.h"
#include "childdriver/fwcamera/aldren_models.h"
#include "childdriver/fwcamera/brevik_rb.h"
#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/table_models.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"
#include "childdriver/fwcamera/unknown_model.h"
#include "childdriver/fwcamera/vantrel.h"
#include "platform/debug_output/debug_output.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

using Modes = std::vector<std::uint32_t>;

// The simulated cameras on a connection of one speed.
class ConnectionTransport : public SimCameraTransport {
public:
    HALStatus FastestPacketSizeSupported(const HALCamera&, std::uint16_t& bytes) override {
        bytes = largestPacket;
        return HAL_OK;
    }
    HALStatus ConnectionSpeed(const HALCamera&, std::uint16_t& megabits) override {
        megabits = speed;
        return HAL_OK;
    }
    // The largest packet of each bus speed: S100 1024 bytes up to S800 8192.
    void Use(std::uint16_t megabits) {
        speed = megabits;
        largestPacket = static_cast<std::uint16_t>(megabits / 100 * 1024);
    }

    std::uint16_t speed = 800;
    std::uint16_t largestPacket = 8192;
};

// A camera of one preset, listed through the driver's own model table.
class ModelClassFixture : public ::testing::Test {
protected:
    std::shared_ptr<CorvantaFWCamera> List(std::string_view preset) {
        const cam::CameraDescription* d = cam::FindModelPreset(preset);
        if (d == nullptr) return nullptr;
        return List(*d);
    }
    std::shared_ptr<CorvantaFWCamera> List(const cam::CameraDescription& d) {
        transport.entries.clear();
        list.clear();
        transport.Add(d);
        if (ListFireWireCameras(list, DefaultModelTable()) != kCamSuccess || list.size() != 1) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<CorvantaFWCamera>(list[0]);
    }

    ConnectionTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
    CameraList list;
};

struct ModelRow {
    const char* preset;
    // A pointer: GCC 12 drops the rows after the first of an array of
    // aggregates with a reference member.
    const std::type_info* type;
    std::uint32_t code;
    const char* text;
    Modes binning;
    std::int32_t boardType;
    std::vector<float> readout;
    Modes triggers;  // RGB filter cycling off
    std::uint16_t tagCode;
    bool rgbFilter;
    // Packet bytes (clamped) at the model's default readout frequency, 8 bits,
    // binning 1, on S100, S200, S400 and S800 (largest packet 1024 to 8192).
    std::array<std::uint16_t, 4> packets;
};

constexpr std::uint16_t kBusSpeeds[] = {100, 200, 400, 800};

const std::vector<float> kBaseReadout{2.5f, 5, 10, 20};
const std::vector<float> kR1{10, 20, 30};
const std::vector<float> kR2{40, 10, 20};
const std::vector<float> kR3{5, 10, 20};
const std::vector<float> kR4{10, 20};
const Modes kBaseTriggers{0, 1, 2, 3, 4, 5};
const Modes kT{0, 1, 2, 3, 4, 5, 6, 7};

// The facts that decide each row are in the preset: AldrenKb firmware 5 with
// binning 8; SabrelB, AldrenKd firmware 99; BrevikRa firmware 101; BrevikRb
// a hardware profile; AldrenOEM1 binning 8, AldrenOEM2 without, both firmware 102.
// Firmware below 102 build 6 packs with 56 bytes of overhead and rounds packet
// sizes up ((1024 - 56) x 20 / 40 + 56 = 540 on S100), later firmware with 40
// and rounds down (532); at 30 MHz (984 x 30 / 40 + 40 = 778, down to 776).
// S800 sizes against 8192 bytes with factor 70. The Brevik Rb has its own
// formula: (F - 40) x 40 / 40 + 40 is the largest packet F up to S400, and
// (8192 - 40) x 40 / 70 + 40 raised to 4700 on S800.
const ModelRow kRows[] = {
    {"AldrenKa", &typeid(AldrenKa), 5, "Aldren Ka", {1, 2, 3, 4}, 2,
     kBaseReadout, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
    {"AldrenKb", &typeid(AldrenKb), 6, "Aldren Kb", {1, 2, 4, 8}, 1,
     kBaseReadout, kBaseTriggers, 1, true, {540, 1052, 2076, 2380}},
    {"SabrelB", &typeid(SabrelB), 7, "Sabrel B", {1, 2, 3, 4}, 1,
     kBaseReadout, kBaseTriggers, 1, false, {540, 1052, 2076, 2380}},
    {"Vantrel", &typeid(Vantrel), 8, "Vantrel", {}, 1,
     kBaseReadout, {0, 5}, 1, false, {540, 1052, 2076, 2380}},
    {"AldrenIntensified", &typeid(AldrenIntensified), 9, "Aldren Intensified", {1, 2, 4, 8}, 2,
     kBaseReadout, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
    {"SabrelIR", &typeid(SabrelIR), 10, "Sabrel IR", {1, 2}, 2,
     kBaseReadout, kBaseTriggers, 1, false, {532, 1044, 2068, 2368}},
    {"AldrenKd", &typeid(AldrenKd), 12, "Aldren Kd", {1, 2, 4, 8}, 1,
     kR4, kBaseTriggers, 1, true, {540, 1052, 2076, 2380}},
    {"AldrenKc", &typeid(AldrenKc), 13, "Aldren Kc", {1, 2, 4, 8}, 2,
     kR4, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
    {"BrevikRa", &typeid(BrevikRa), 14, "BrevikRa", {1, 2}, 2,
     kBaseReadout, kBaseTriggers, 1, false, {540, 1052, 2076, 2380}},
    {"AldrenKf", &typeid(AldrenKf), 15, "Aldren Kf", {1, 2, 4, 8}, 2,
     kR3, kT, 1, true, {532, 1044, 2068, 2368}},
    {"AldrenKe", &typeid(AldrenKe), 16, "OEM Camera 3", {1, 2, 4, 8}, 2,
     kBaseReadout, kT, 1, true, {532, 1044, 2068, 2368}},
    {"AldrenKdv", &typeid(AldrenKdv), 18, "Aldren Kdv", {1, 2, 4, 8}, 2,
     kR3, kT, 1, true, {532, 1044, 2068, 2368}},
    {"AldrenKcv", &typeid(AldrenKcv), 19, "Aldren Kcv", {1, 2, 4, 8}, 2,
     kR3, kT, 1, true, {532, 1044, 2068, 2368}},
    {"BrevikRb", &typeid(BrevikRb), 25, "Brevik Rb", {1, 2, 4, 8}, 3,
     kR2, kT, 0, true, {1024, 2048, 4096, 4700}},
    {"AldrenKgl", &typeid(AldrenKgl), 26, "Reserved 2", {1, 2, 4, 8}, 2,
     kR1, kBaseTriggers, 0, true, {776, 1544, 3080, 3532}},
    {"BrevikRal", &typeid(BrevikRal), 27, "Reserved 4", {1, 2, 4, 8}, 2,
     kR1, kBaseTriggers, 0, true, {776, 1544, 3080, 3532}},
    {"AldrenKfl", &typeid(AldrenKfl), 28, "Reserved 3", {1, 2, 4, 8}, 2,
     kR1, kBaseTriggers, 0, true, {776, 1544, 3080, 3532}},
    {"AldrenOEM1", &typeid(AldrenOEM1), 1001, "QUILLAN", {1, 2, 4, 8}, 1,
     kBaseReadout, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
    {"AldrenOEM2", &typeid(AldrenOEM2), 1002, "Hollin", {1, 2, 4, 3}, 2,
     kBaseReadout, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
    {"Unknown", &typeid(Unknown), 11, "Unknown", {1, 2, 4, 3}, 2,
     kBaseReadout, kBaseTriggers, 1, true, {532, 1044, 2068, 2368}},
};

TEST_F(ModelClassFixture, EveryModelClassAnswersItsRowOnItsOwnCamera) {
    // Every preset has its row, and every row its preset.
    ASSERT_EQ(std::size(kRows), cam::ModelPresets().size());
    for (const ModelRow& row : kRows) {
        SCOPED_TRACE(row.preset);
        const auto camera = List(row.preset);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(typeid(*camera), *row.type);
        EXPECT_EQ(camera->GetModel(), row.code);
        EXPECT_STREQ(camera->GetCameraModelString(), row.text);
        Modes binning{99};
        std::int32_t board = 0;
        {
            const orva::dbgout::ScopedCapture quiet;  // Unknown says it is unknown
            camera->GetSymmetricalBinningModes(binning);
            board = camera->GetAnalogBoardType();
        }
        Modes expected{99};
        expected.insert(expected.end(), row.binning.begin(), row.binning.end());
        // List F empties the caller's vector; the others append to it.
        if (row.binning.empty()) expected.clear();
        EXPECT_EQ(binning, expected);
        EXPECT_EQ(board, row.boardType);
        std::vector<float> readout;
        camera->GetReadoutFrequencyModes(readout);
        EXPECT_EQ(readout, row.readout);
        Modes triggers;
        camera->GetTriggerModes(triggers);
        EXPECT_EQ(triggers, row.triggers);
        EXPECT_EQ(camera->GetTagCode(), row.tagCode);
        EXPECT_EQ(camera->IsRGBFilterSupported(), row.rgbFilter);
        // Set up on S800, where no lowering rule touches the default frequency.
        EXPECT_EQ(camera->GetReadoutFrequency(), camera->GetReadoutFrequencyDefault());
        EXPECT_EQ(camera->GetBitDepth(), 8u);
        for (std::size_t i = 0; i < std::size(kBusSpeeds); ++i) {
            transport.Use(kBusSpeeds[i]);
            EXPECT_EQ(camera->CalculateRequiredPacketSize(true), row.packets[i])
                << "S" << kBusSpeeds[i];
        }
        transport.Use(800);
    }
}

TEST_F(ModelClassFixture, CodesWithoutAClassBuildUnknownWhichSaysSoOnTheConsole) {
    for (std::uint16_t code : {11, 17, 20, 24, 29, 1000, 1003, 0}) {
        SCOPED_TRACE(code);
        cam::CameraDescription d = *cam::FindModelPreset("Unknown");
        d.model = code;
        const auto camera = List(d);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(typeid(*camera), typeid(Unknown));
        orva::dbgout::ScopedCapture output;
        Modes modes;
        camera->GetSymmetricalBinningModes(modes);
        EXPECT_THAT(
            output.Messages(),
            ::testing::ElementsAre("GetSymmetricalBinningModes() - unkown camera type being used"));
        output.Clear();
        EXPECT_EQ(camera->GetAnalogBoardType(), 2);
        EXPECT_THAT(output.Messages(),
                    ::testing::ElementsAre("GetAnalogBoardType() - unkown camera type being used"));
    }
}

TEST_F(ModelClassFixture, AldrenKaWithATwoMegapixelSensorIsListedAsAldrenKc) {
    const struct {
        std::uint16_t ccdModel;
        const std::type_info* type;
    } cases[] = {{46, &typeid(AldrenKc)}, {53, &typeid(AldrenKc)}, {4, &typeid(AldrenKa)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ccdModel);
        cam::CameraDescription d = *cam::FindModelPreset("AldrenKa");
        d.ccdModel = c.ccdModel;
        const auto camera = List(d);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(typeid(*camera), *c.type);
        EXPECT_EQ(camera->GetModel(), 5u);  // the camera keeps its own code
    }
}

TEST_F(ModelClassFixture, BinningListsFollowFirmwareAndTheBinningEightFlag) {
    const struct {
        const char* preset;
        std::uint16_t firmware;
        cam::BlockVersion config;
        bool binning8;
        Modes modes;
    } cases[] = {
        // List B: the tail only from firmware 102 on.
        {"BrevikRa", 101, {2, 11}, true, {1, 2}},
        {"BrevikRa", 102, {2, 11}, false, {1, 2, 4, 3}},
        {"BrevikRa", 102, {2, 11}, true, {1, 2, 4, 8}},
        // The flag counts only from configuration 2.2 on.
        {"BrevikRa", 102, {2, 1}, true, {1, 2, 4, 3}},
        // List C.
        {"AldrenKa", 50, {2, 11}, false, {1, 2, 3, 4}},
        {"AldrenKa", 50, {2, 11}, true, {1, 2, 4, 8}},
        // List D.
        {"AldrenIntensified", 103, {2, 11}, false, {1, 2}},
        // List A and E do not depend on either.
        {"AldrenKd", 1, {2, 1}, false, {1, 2, 4, 8}},
        {"SabrelIR", 200, {2, 11}, true, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " firmware " + std::to_string(c.firmware));
        cam::CameraDescription d = *cam::FindModelPreset(c.preset);
        d.firmwareVersion = c.firmware;
        d.config = c.config;
        d.binning8 = c.binning8;
        const auto camera = List(d);
        ASSERT_NE(camera, nullptr);
        Modes modes;
        camera->GetSymmetricalBinningModes(modes);
        EXPECT_EQ(modes, c.modes);
    }
}

TEST_F(ModelClassFixture, BoardTypeFollowsFirmwareAndTheBrevikRbHardwareProfile) {
    const struct {
        const char* preset;
        std::uint16_t firmware;
        std::uint16_t profile;
        std::int32_t board;
    } cases[] = {
        {"AldrenKb", 5, 0, 1},   {"AldrenKb", 6, 0, 2},     {"AldrenKa", 99, 0, 1},
        {"AldrenKa", 100, 0, 2}, {"BrevikRb", 99, 1, 3},    {"BrevikRb", 99, 0, 1},
        {"BrevikRb", 100, 0, 2}, {"AldrenOEM1", 500, 0, 1}, {"AldrenKf", 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " firmware " + std::to_string(c.firmware));
        cam::CameraDescription d = *cam::FindModelPreset(c.preset);
        d.firmwareVersion = c.firmware;
        d.hardwareProfile = c.profile;
        const auto camera = List(d);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetAnalogBoardType(), c.board);
    }
}

}  // namespace
}  // namespace CV::testing

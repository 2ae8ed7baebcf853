/*
 * Follows a simulator setup from text to a running system: ParseConfig turns sections into a
 * SimConfig, and BuildSystem turns that into a host with adapters, buses, cameras and foreign
 * nodes. Both return false and fill an error string on failure, so the tests print it when a step
 * fails unexpectedly. Parsing reports mistakes by line, while building reports conflicts between
 * otherwise well-formed entries. DefaultConfig and ConfigFromEnvironment supply a SimConfig
 * without text given by the caller.
 */
#include "sim/orvacam/config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/testing/temp_dir.h"
#include "sim/orvacam/model_presets.h"

namespace orva::sim::orvacam {
namespace {

// A camera's adapter key is the index of an [adapter] section in file order, not its id. The last
// camera sets only its place on the bus, so everything else in it comes from defaults.
constexpr const char* kTwoAdapters = R"(
# two adapters, three cameras and a foreign node
[adapter]
id = 0xA1
speed = S400

[adapter]
id = 0xA2

[camera]
adapter = 0
node = 0
model = 25
serial = RB-1
layout = alternative
config_version = 2.7
config.69 = 0x1234   # raw quadlet

[camera]
adapter = 1
node = 4
model = 13
speed = S800
sensor = bayer
binning8 = yes

[camera]
adapter = 1
node = 5

[foreign]
adapter = 0
node = 1
)";

TEST(SimSetup, ParsedFileBuildsEveryAdapterCameraAndNode) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseConfig(kTwoAdapters, config, error)) << error;
    SimSystem system;
    ASSERT_TRUE(BuildSystem(config, system, error)) << error;

    const auto adapters = system.host->Adapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].id, 0xA1u);
    EXPECT_EQ(adapters[0].bus->MaxSpeed(), fw1394::Speed::S400);
    // One bit per node number: camera 0 and foreign node 1 give 0b11. On the second adapter nodes
    // 4 and 5 give 0b110000.
    EXPECT_EQ(adapters[0].bus->PresentMask(), 0b11u);
    EXPECT_EQ(adapters[1].bus->PresentMask(), 0b110000u);

    ASSERT_EQ(system.cameras.size(), 3u);
    const CameraDescription& rb = system.cameras[0]->Description();
    EXPECT_EQ(rb.model, 25);
    EXPECT_EQ(rb.layout, Layout::Alternative);
    EXPECT_EQ(rb.config, (BlockVersion{2, 7}));
    // The raw config.69 key shows up in the configuration block the camera serves, beside the
    // values made from named keys.
    EXPECT_EQ(system.cameras[0]->ConfigQuadlet(69), 0x1234u);
    EXPECT_EQ(system.cameras[1]->Description().sensorKind, SensorKind::Bayer);
    EXPECT_TRUE(system.cameras[1]->Description().binning8);
    // This adapter section names no speed, and the camera's own S800 comes through unreduced.
    EXPECT_EQ(adapters[1].bus->SpeedTo(4), fw1394::Speed::S800);
    // Cameras without a guid of their own get distinct ones.
    EXPECT_NE(system.cameras[1]->Rom().Guid(), system.cameras[2]->Rom().Guid());
    EXPECT_NE(adapters[0].bus->NodeAt(1)->Rom().CompanyId(), kMakerCompanyId);
}

// Line numbers start at 1 and count blank lines, as the [cameras] row shows. Colour values take
// one number or three, so two or four are refused. A fault needs a frame number after its kind and
// takes at most three numbers. A preset after another key is refused, even if its name is known.
TEST(SimSetup, FileErrorsNameTheLineAndTheProblem) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[camera]\nnode = 63\n", "line 2: bad value \"63\" for node"},
        {"[camera]\nwidth = 70000\n", "line 2: bad value \"70000\" for width"},
        {"[camera]\nspeed = S1600\n", "line 2: bad value \"S1600\" for speed"},
        {"[camera]\nconfig_version = 2\n", "line 2: bad value \"2\" for config_version"},
        {"[camera]\ncolour = red\n", "line 2: unknown key colour"},
        {"[camera]\nconfig.x = 1\n", "line 2: bad raw configuration quadlet config.x = 1"},
        {"[camera]\nserial = 12345678901234567890123456789\n", "line 2: bad value"},
        {"node = 1\n", "line 1: key outside a section"},
        {"\n[cameras]\n", "line 2: unknown section [cameras]"},
        {"[adapter]\nid\n", "line 2: expected key = value"},
        {"[adapter]\nid = -1\n", "line 2: bad value \"-1\" for id"},
        {"[camera]\npreset = AldrenKz\n", "line 2: unknown preset \"AldrenKz\""},
        {"[camera]\nnode = 2\npreset = Vantrel\n",
         "line 3: preset must be the first key of its [camera] section"},
        {"[camera]\nbayer_pattern = 4\n", "line 2: bad value \"4\" for bayer_pattern"},
        {"[camera]\nscene = stripes\n", "line 2: bad value \"stripes\" for scene"},
        {"[camera]\nreflectance = 0.5, 0.5\n", "line 2: bad value \"0.5, 0.5\" for reflectance"},
        {"[camera]\nsensitivity = 1, 1, 1, 1\n", "line 2: bad value"},
        {"[camera]\nsensitivity = 1, x, 1\n", "line 2: bad value"},
        {"[camera]\nnoise = -0.1\n", "line 2: bad value \"-0.1\" for noise"},
        {"[camera]\nscene_offset = nan\n", "line 2: bad value \"nan\" for scene_offset"},
        {"[camera]\nfault = melt 3\n", "line 2: bad fault \"melt 3\""},
        {"[camera]\nfault = unplug\n", "line 2: bad fault \"unplug\""},
        {"[camera]\nfault = short 1 2 3 4\n", "line 2: bad fault \"short 1 2 3 4\""},
    };
    for (const auto& c : cases) {
        SimConfig config;
        std::string error;
        EXPECT_FALSE(ParseConfig(c.text, config, error)) << c.text;
        // rfind with position 0 matches only at the start, so a row may give just the beginning of
        // the message, as the serial row does.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

// Each fault line adds an entry, in file order. The numbers are frame, packet and bytes; a packet
// left out, as in "unplug 4", becomes 0.
TEST(SimSetup, FaultKeysListTheCamerasStreamFaults) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseConfig("[camera]\nfault = unplug 4\nfault = short 2 7 100\n", config, error))
        << error;
    ASSERT_EQ(config.cameras.size(), 1u);
    const auto& faults = config.cameras[0].faults;
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].kind, FrameFault::Kind::Unplug);
    EXPECT_EQ(faults[0].frame, 4u);
    EXPECT_EQ(faults[0].packet, 0u);
    EXPECT_EQ(faults[1].kind, FrameFault::Kind::Short);
    EXPECT_EQ(faults[1].frame, 2u);
    EXPECT_EQ(faults[1].packet, 7u);
    EXPECT_EQ(faults[1].bytes, 100u);
}

// The preset fills the whole description and later keys replace single fields: firmware becomes 99
// while the hardware profile remains the preset's. The second section shows that nothing carries
// over from the first.
TEST(SimSetup, PresetStartsACameraThatLaterKeysChange) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseConfig("[camera]\npreset = BrevikRb\nnode = 3\nfirmware = 99\n"
                            "[camera]\npreset = Vantrel\n",
                            config, error))
        << error;
    ASSERT_EQ(config.cameras.size(), 2u);
    const CameraDescription& rb = config.cameras[0].description;
    EXPECT_EQ(rb.model, 25);
    EXPECT_EQ(rb.hardwareProfile, FindModelPreset("BrevikRb")->hardwareProfile);
    EXPECT_EQ(rb.firmwareVersion, 99);
    EXPECT_EQ(config.cameras[0].node, 3);
    EXPECT_EQ(config.cameras[1].description.model, 8);
}

TEST(SimSetup, SceneAndColourKeysSetTheCamerasScene) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseConfig("[camera]\npreset = SabrelB\nbayer_pattern = 7\nscene = uniform\n"
                            "reflectance = 0.625\nsensitivity = 0.7, 1.0,0.55\nscene_offset = 0.01\n"
                            "noise = 0.002\nnoise_seed = 42\n"
                            "[camera]\nnode = 1\nscene = bars\nmono_sensitivity = 0.5\ndirect_gain = yes\n"
                            "[camera]\nnode = 2\nscene = gradient\n",
                            config, error))
        << error;
    ASSERT_EQ(config.cameras.size(), 3u);
    const CameraDescription& sb = config.cameras[0].description;
    EXPECT_EQ(sb.bayerPattern, 7);
    EXPECT_EQ(sb.scene.kind, SceneKind::Uniform);
    // A single number applies to all three channels. The list on the next key is split at commas,
    // with or without spaces after them.
    EXPECT_EQ(sb.scene.reflectance, (Rgb{0.625, 0.625, 0.625}));
    EXPECT_EQ(sb.scene.sensitivity, (Rgb{0.7, 1.0, 0.55}));
    // Exact comparison works here because the text and the literal give the same double.
    EXPECT_EQ(sb.scene.offset, 0.01);
    EXPECT_EQ(sb.scene.noise, 0.002);
    EXPECT_EQ(sb.scene.noiseSeed, 42u);
    const CameraDescription& bars = config.cameras[1].description;
    EXPECT_EQ(bars.scene.kind, SceneKind::ColourBars);
    EXPECT_EQ(bars.scene.monoSensitivity, 0.5);
    EXPECT_TRUE(bars.directGain);
    EXPECT_EQ(config.cameras[2].description.scene.kind, SceneKind::Gradient);

    SimSystem system;
    ASSERT_TRUE(BuildSystem(config, system, error)) << error;
    // Scene() is asked of the built camera, so this covers the step from description to camera and
    // not only the parser.
    EXPECT_EQ(system.cameras[0]->Scene().sensitivity, sb.scene.sensitivity) << "the camera starts with it";
    // Without scene keys a camera keeps the test pattern.
    EXPECT_EQ(DefaultConfig().cameras[0].description.scene.kind, SceneKind::TestPattern);
}

TEST(SimSetup, EveryPresetBuildsItsOwnCameraOnOneBus) {
    SimConfig config;
    // An empty initializer gives an adapter with default settings; the cameras below refer to it
    // by index 0.
    config.adapters.push_back({});
    fw1394::NodeNumber node = 0;
    for (const ModelPreset& preset : ModelPresets()) {
        // Nodes are numbered from 0 in preset order, since two cameras cannot share a node on one
        // bus.
        config.cameras.push_back({0, node++, preset.description});
    }
    SimSystem system;
    std::string error;
    ASSERT_TRUE(BuildSystem(config, system, error)) << error;
    ASSERT_EQ(system.cameras.size(), ModelPresets().size());
    for (std::size_t i = 0; i < system.cameras.size(); ++i) {
        const CameraDescription& d = ModelPresets()[i].description;
        SCOPED_TRACE(std::string(ModelPresets()[i].name));
        // Every preset has its own identity and a model quadlet where the driver reads it.
        EXPECT_EQ(system.cameras[i]->ConfigQuadlet(kModelQuadlet), d.ModelQuadlet());
        // Compares addresses: the lookup has to return the entry inside the preset table, not a
        // copy of it.
        EXPECT_EQ(FindModelPreset(ModelPresets()[i].name), &d);
        // Comparing only with earlier presets covers each pair once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ModelPresets()[j].description.Guid(), d.Guid());
    }
    EXPECT_EQ(FindModelPreset("Aldren"), nullptr);
}

TEST(SimSetup, BuildRefusesWhatTheBusCannotHold) {
    std::string error;
    SimSystem system;
    SimConfig eleven;
    // The ids 1 to 11 are all different, so the number of adapters is what gets refused, not a
    // repeated id.
    for (std::uint64_t i = 0; i < 11; ++i) eleven.adapters.push_back({i + 1, fw1394::Speed::S400});
    EXPECT_FALSE(BuildSystem(eleven, system, error));

    SimConfig twice = DefaultConfig();
    // The copy has the same adapter and node as the original, and the error has to name the node
    // they both claim.
    twice.cameras.push_back(twice.cameras.front());
    EXPECT_FALSE(BuildSystem(twice, system, error));
    EXPECT_NE(error.find("node 0"), std::string::npos) << error;

    SimConfig noAdapter = DefaultConfig();
    // The default setup has one adapter, so 0 is the only valid index.
    noAdapter.cameras.front().adapter = 3;
    EXPECT_FALSE(BuildSystem(noAdapter, system, error));
    EXPECT_NE(error.find("no adapter 3"), std::string::npos) << error;
}

TEST(SimSetup, DefaultIsOneCommonCameraBesideTheHostNodeAndAnEmCamera) {
    SimSystem system;
    std::string error;
    ASSERT_TRUE(BuildSystem(DefaultConfig(), system, error)) << error;
    ASSERT_EQ(system.host->AdapterCount(), 1u);
    const auto bus = system.host->BusAt(0);
    // Node 0 is the camera, 1 the host and 2 the EM camera. Both cameras carry the same company
    // id, so that id alone cannot tell them apart; the kernel driver mask, with only bit 2 set,
    // does.
    EXPECT_EQ(bus->PresentMask(), 0b111u);
    EXPECT_EQ(bus->HostNode(), fw1394::NodeNumber{1});
    EXPECT_EQ(bus->KernelDriverMask(), 0b100u);  // the EM camera: not FireAPI's
    ASSERT_EQ(system.emCameras.size(), 1u);
    EXPECT_EQ(bus->NodeAt(2)->Rom().CompanyId(), kMakerCompanyId);
    ASSERT_EQ(system.cameras.size(), 1u);
    EXPECT_EQ(system.cameras[0]->Description().model, 13);
    EXPECT_EQ(bus->NodeAt(0)->Rom().CompanyId(), kMakerCompanyId);
    EXPECT_EQ(bus->NodeAt(1)->Rom().CompanyId(), kForeignCompanyId);
}

TEST(SimSetup, EmCameraSectionsDescribeEmCameras) {
    SimConfig config;
    std::string error;
    // There is no [adapter] section, yet the nodes land on bus 0, because a default adapter is
    // supplied. The key host = yes makes the foreign node the bus's host node.
    ASSERT_TRUE(ParseConfig(
        "[foreign]\nnode = 0\nhost = yes\n"
        "[emcamera]\nnode = 3\nchip_id = 0x42\nserial_size = 16\nparallel_size = 8\n"
        "unit_dependent_directory = no\npacket_size = 512\ndual_channel = yes\nchannel = 6\n",
        config, error))
        << error;
    ASSERT_EQ(config.emCameras.size(), 1u);
    const emcam::EmCameraDescription& d = config.emCameras[0].description;
    EXPECT_EQ(config.emCameras[0].node, 3);
    EXPECT_EQ(d.chipId, 0x42u);
    EXPECT_EQ(d.serialSize, 16);
    EXPECT_FALSE(d.unitDependentDirectory);
    EXPECT_TRUE(d.dualChannel);
    EXPECT_EQ(d.firstChannel, 6);
    SimSystem system;
    ASSERT_TRUE(BuildSystem(config, system, error)) << error;
    // With unit_dependent_directory = no, the camera is expected at the default command base.
    EXPECT_EQ(system.emCameras.at(0)->CommandBase(), emcam::kDefaultCommandBase);
    EXPECT_EQ(system.host->BusAt(0)->HostNode(), fw1394::NodeNumber{0});

    // d refers into config, which is passed to ParseConfig again from here on, so checks on d
    // belong above this line.
    EXPECT_FALSE(ParseConfig("[emcamera]\nnode = 70\n", config, error));
    // width is a key of [camera] sections; each section kind accepts only its own keys.
    EXPECT_FALSE(ParseConfig("[emcamera]\nwidth = 7\n", config, error));
    EXPECT_NE(error.find("unknown key width"), std::string::npos) << error;
}

// The variable belongs to the whole process, so the test clears it before the default case and
// again at the end to keep it from reaching later tests.
TEST(SimSetup, EnvironmentNamesTheFileOrLeavesTheDefault) {
    testing::TempDir dir;
    const std::string path = dir.File("sim.conf");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "[camera]\nmodel = 27\n";

    ::unsetenv("ORVA_SIM_CONFIG");
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ConfigFromEnvironment(config, error));
    EXPECT_EQ(config.cameras.front().description.model, 13);

    ::setenv("ORVA_SIM_CONFIG", path.c_str(), 1);
    ASSERT_TRUE(ConfigFromEnvironment(config, error)) << error;
    // config still held the default camera from the call above; finding model 27 in front shows
    // that the file replaces it instead of adding to it.
    EXPECT_EQ(config.cameras.front().description.model, 27);
    EXPECT_EQ(config.adapters.size(), 1u);  // a default adapter carries it

    ::setenv("ORVA_SIM_CONFIG", dir.File("missing.conf").c_str(), 1);
    // A named file that cannot be read is an error and does not fall back to the default setup.
    EXPECT_FALSE(ConfigFromEnvironment(config, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
    ::unsetenv("ORVA_SIM_CONFIG");
}

}  // namespace
}  // namespace orva::sim::orvacam

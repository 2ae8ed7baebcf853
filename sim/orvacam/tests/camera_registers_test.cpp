/*
 * Checks the simulated camera's register map over the simulated bus. A test fills in a
 * CameraDescription, Build puts a camera made from it on the bus, and Q reads of single quadlets
 * are compared with values packed by hand from the same fields. ReadQ, WriteQ and direct bus calls
 * return a Status, so they serve where a refusal is the expected result. Tests that do not call
 * Build use the camera the fixture has ready. A second Build within a test replaces the camera, so
 * addresses and expectations after it belong to the newer description.
 */
#include <string>

#include "sim/orvacam/tests/camera_fixture.h"

namespace orva::sim::orvacam {
namespace {

using fw1394::Status;
using Registers = testing::CameraFixture;

TEST_F(Registers, RootDirectoryPointsToTheBlocksOfEitherLayout) {
    for (Layout layout : {Layout::Primary, Layout::Alternative}) {
        CameraDescription d;
        d.layout = layout;
        Build(d);
        const BlockAddresses a = AddressesFor(layout);
        EXPECT_EQ(Q(kRootAddress), 0x00010001u);
        EXPECT_EQ(Q(kRootAddress + 4 * kRootConfigEntry), a.config);
        EXPECT_EQ(Q(kRootAddress + 4 * kRootControlEntry), a.control);
        EXPECT_EQ(Q(kRootAddress + 4 * kRootCommandEntry), a.command);
        EXPECT_EQ(Q(kRootAddress + 4 * kRootStatusEntry), a.status);
        EXPECT_EQ(Q(kRootAddress + 4 * kRootStreamEntry), a.stream);
        EXPECT_EQ(Q(d.ModelAddress()), 13u << 16);
    }
    // The alternative layout has nothing at the primary model address.
    std::uint32_t v;
    // The loop ends with the alternative layout, so that is the camera still on the bus; with the
    // layouts in the other order this read would succeed.
    EXPECT_EQ(ReadQ(kModelAddressPrimary, v), Status::AddressError);
}

TEST_F(Registers, ConfigurationQuadletsCarryTheDescription) {
    CameraDescription d;
    d.model = 25;
    d.modelLow = 0x0102;
    d.width = 2048;
    d.height = 1536;
    d.maxBitDepth = 14;
    d.sensorKind = SensorKind::Bayer;
    d.ccdModel = 46;
    d.firmwareVersion = 102;
    d.firmwareBuild = 7;
    // Split over quadlets 12 and 13: the upper half is 0x0C7A7100 and the lower 0x00ABCDEF.
    d.guid = 0x0C7A710000ABCDEFull;
    d.gainDefault = 0x123;
    d.offsetDefault = 0x045;
    d.gainMin = 1;
    d.gainMax = 0xABC;
    d.streamingVersion = 2;
    // Makes quadlet 6 the size at 8 x 8 binning: 2048 / 8 = 256 by 1536 / 8 = 192. Quadlets 5 and
    // 7 hold the sizes divided by 2 and by 4.
    d.binning8 = true;
    d.configQuadlets = {{69, 0xDEADBEEF}};
    Build(d);
    const struct {
        std::uint32_t quadlet;
        std::uint32_t expected;
    } cases[] = {
        {0, 0x0002000B},
        {2, (0x123u << 20) | (0x045u << 4)},
        {4, (2048u << 16) | 1536},
        {5, (1024u << 16) | 768},
        {6, (256u << 16) | 192},  // binning 8
        {7, (512u << 16) | 384},
        {8, 13},
        {12, 0x0C7A7100},
        {13, 0x00ABCDEF},
        {14, (25u << 16) | 0x0102},
        {16, (7u << 16) | 102},
        {17, (46u << 16) | (1u << 8)},
        {30, (1u << 20) | (0xABCu << 4)},
        {41, 2},
        {42, 1},
        {69, 0xDEADBEEF},
    };
    for (const auto& c : cases) EXPECT_EQ(Q(Config(c.quadlet)), c.expected) << "quadlet " << c.quadlet;
}

TEST_F(Registers, SerialTextReadsInOrderOnTheBus) {
    CameraDescription d;
    d.serial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01";  // the full 28 characters
    Build(d);
    // The 28 characters fill seven quadlets, 18 to 24. Reading them as one block checks the byte
    // order too: text stored with swapped quadlets would begin DCBA.
    std::array<std::uint8_t, 28> text{};
    ASSERT_EQ(bus->Read(testing::kCameraNode, Offset(Config(18)), text).status, Status::Ok);
    EXPECT_EQ(std::string(text.begin(), text.end()), d.serial);
}

TEST_F(Registers, ExposureLimitsFollowTheConfigurationMajorVersion) {
    CameraDescription d;
    d.minExposureNs = 10'000;
    // Longer than 32 bits on purpose. In nanoseconds it splits into 1 and 0x23456789, while in
    // microseconds, 4886718, it still fits one quadlet.
    d.maxExposureNs = 0x123456789ull;
    d.config = {1, 2};
    Build(d);
    EXPECT_EQ(Q(Config(3)), 10u);  // microseconds
    EXPECT_EQ(Q(Config(26)), 0x123456789ull / 1000);
    std::uint32_t v;
    EXPECT_EQ(ReadQ(Config(30), v), Status::AddressError);  // 1.2 has 30 quadlets

    d.config = {2, 4};
    Build(d);
    EXPECT_EQ(Q(Config(3)), 0u);  // upper half of the nanoseconds
    EXPECT_EQ(Q(Config(39)), 10'000u);
    EXPECT_EQ(Q(Config(26)), 1u);
    EXPECT_EQ(Q(Config(40)), 0x23456789u);
}

TEST_F(Registers, AccessRulesPerBlock) {
    // TypeError is expected for a forbidden write or a misaligned address or length, AddressError
    // for a range that leaves a block. The 8-byte write at control quadlet 42 starts on the last
    // quadlet and ends beyond it, so the whole range must be checked, not just its start.
    const struct {
        const char* what;
        std::uint64_t offset;
        std::size_t bytes;
        fw1394::Op op;
        Status expected;
    } cases[] = {
        {"root directory is read-only", Offset(kRootAddress + 8), 4, fw1394::Op::Write, Status::TypeError},
        {"status block is read-only", Offset(StatusAt(1)), 4, fw1394::Op::Write, Status::TypeError},
        {"control version is read-only", Offset(Control(0)), 4, fw1394::Op::Write, Status::TypeError},
        {"control quadlet", Offset(Control(5)), 4, fw1394::Op::Write, Status::Ok},
        {"configuration (factory access)", Offset(Config(9)), 4, fw1394::Op::Write, Status::Ok},
        {"unaligned", Offset(Control(5) + 2), 4, fw1394::Op::Read, Status::TypeError},
        {"odd length", Offset(Control(5)), 6, fw1394::Op::Read, Status::TypeError},
        {"past the control block", Offset(Control(42)), 8, fw1394::Op::Write, Status::AddressError},
        {"between blocks", Offset(camera->Addresses().config + 4 * 210), 4, fw1394::Op::Read, Status::AddressError},
        {"not the register space", 0xFFFE00000000ull | kRootAddress, 4, fw1394::Op::Read, Status::AddressError},
    };
    for (const auto& c : cases) {
        // The buffer is zero-filled, so the two permitted writes store 0.
        std::vector<std::uint8_t> buffer(c.bytes);
        const Status s = c.op == fw1394::Op::Read ? bus->Read(testing::kCameraNode, c.offset, buffer).status
                                                   : bus->Write(testing::kCameraNode, c.offset, buffer);
        EXPECT_EQ(s, c.expected) << c.what;
    }
}

TEST_F(Registers, WritableQuadletsReadBackWhatWasWritten) {
    const struct {
        const char* what;
        std::uint32_t address;
        std::uint32_t readBack;  // for 0x5A5A0000 | index written
    } cases[] = {
        {"configuration", Config(9), 0x5A5A0000},
        {"last configuration quadlet (2.11)", Config(209), 0x5A5A0001},
        {"control", Control(5), 0x5A5A0002},
        {"last control quadlet (2.8)", Control(42), 0x5A5A0003},
        {"stream block", Stream(8), 0x5A5A0004},
        {"command block, 1.2 extra quadlet: reads as 0", Command(12), 0},
    };
    // The index in the low bits gives each case its own value, so a value left by an earlier case
    // cannot pass for the one just written.
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(WriteQ(cases[i].address, 0x5A5A0000 | i), Status::Ok) << cases[i].what;
        EXPECT_EQ(Q(cases[i].address), cases[i].readBack) << cases[i].what;
    }
}

TEST_F(Registers, ConfigurationRomNamesTheMakerAndTheGuid) {
    std::array<std::uint8_t, 4> q{};
    ASSERT_EQ(bus->Read(testing::kCameraNode, fw1394::kRootDirectoryFirstEntry, q).status, Status::Ok);
    // A directory entry has its key in the top byte; the mask keeps the 24-bit company number,
    // which is also the top 24 bits of the 64-bit GUID.
    EXPECT_EQ(fw1394::LoadBe32(q.data()) & 0xFFFFFF, kMakerCompanyId);
    EXPECT_EQ(camera->Rom().Guid(), camera->Description().Guid());
    EXPECT_EQ(camera->Rom().Guid() >> 40, kMakerCompanyId);
}

}  // namespace
}  // namespace orva::sim::orvacam

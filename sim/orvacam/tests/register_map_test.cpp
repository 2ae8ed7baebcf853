/*
 * Reads the simulated camera's register blocks over the bus and compares their extent with the
 * length tables. For each table entry a camera is built with that version, then read whole, one
 * quadlet too far, and at its last and next addresses. The layout test needs no camera and works
 * on the address constants alone.
 */
#include <vector>

#include "sim/orvacam/register_map.h"
#include "sim/orvacam/tests/camera_fixture.h"

namespace orva::sim::orvacam {
namespace {

using fw1394::Status;

// Every version of every block: the camera serves exactly the table's number
// of quadlets, as one block read, and nothing past it.
class BlockLengths : public testing::CameraFixture {
protected:
    // Keeps the fixture's own SetUp from running; each test calls Build with its own description
    // before it uses camera or bus.
    void SetUp() override {}
};

TEST_F(BlockLengths, EachVersionServesItsTableLengthAndFailsPastTheEnd) {
    const Block blocks[] = {Block::Root, Block::Config, Block::Control, Block::Command, Block::Status, Block::Stream};
    for (Block block : blocks) {
        for (const VersionLength& entry : LengthTable(block)) {
            CameraDescription d;
            // Only the block under test gets the table's version; the others keep the
            // description's defaults.
            switch (block) {
                case Block::Root: d.root = entry.version; break;
                case Block::Config: d.config = entry.version; break;
                case Block::Control: d.control = entry.version; break;
                case Block::Command: d.command = entry.version; break;
                case Block::Status: d.status = entry.version; break;
                case Block::Stream: d.stream = entry.version; break;
            }
            Build(d);
            const std::uint32_t base = camera->AddressOf(block);
            const std::uint32_t bytes = 4u * entry.quadlets;
            SCOPED_TRACE(std::string(BlockName(block)) + " " + std::to_string(entry.version.major) + "." +
                         std::to_string(entry.version.minor));
            EXPECT_EQ(Q(base), entry.version.Quadlet());
            std::vector<std::uint8_t> whole(bytes);
            EXPECT_EQ(bus->Read(testing::kCameraNode, Offset(base), whole).status, Status::Ok);
            std::vector<std::uint8_t> tooLong(bytes + 4);
            // A block read that runs one quadlet over fails as a whole instead of returning the
            // part that exists.
            EXPECT_EQ(bus->Read(testing::kCameraNode, Offset(base), tooLong).status, Status::AddressError);
            std::uint32_t v;
            EXPECT_EQ(ReadQ(base + bytes - 4, v), Status::Ok);
            EXPECT_EQ(ReadQ(base + bytes, v), Status::AddressError);
        }
    }
}

TEST_F(BlockLengths, VersionWithoutTableEntryServesOnlyItsVersionQuadlet) {
    CameraDescription d;
    d.config = {3, 0};
    Build(d);
    std::uint32_t v;
    // The major version sits in the upper 16 bits: {3, 0} reads as 0x00030000. It stays readable
    // although the table length is 0.
    EXPECT_EQ(Q(camera->Addresses().config), 0x00030000u);
    EXPECT_EQ(ReadQ(camera->Addresses().config + 4, v), Status::AddressError);
    EXPECT_EQ(BlockLength(Block::Config, {3, 0}), 0u);
}

TEST(RegisterMap, LayoutsPutQuadlet14OfTheConfigurationOnTheModelAddresses) {
    EXPECT_EQ(AddressesFor(Layout::Primary).config + 4 * kModelQuadlet, kModelAddressPrimary);
    EXPECT_EQ(AddressesFor(Layout::Alternative).config + 4 * kModelQuadlet, kModelAddressAlternative);
    // Blocks of the longest versions do not overlap in either layout.
    for (Layout layout : {Layout::Primary, Layout::Alternative}) {
        const BlockAddresses a = AddressesFor(layout);
        // Lengths are quadlets, addresses bytes: 210 quadlets take 840 bytes. The counts are
        // written out here, so a longer table entry needs its number raised by hand.
        EXPECT_LE(a.config + 4 * 210, a.control);
        EXPECT_LE(a.control + 4 * 43, a.command);
        EXPECT_LE(a.command + 4 * 4, a.status);
        EXPECT_LE(a.status + 4 * 4, a.stream);
    }
}

}  // namespace
}  // namespace orva::sim::orvacam

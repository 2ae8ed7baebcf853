/*
 * Exercises asynchronous reads and writes through a Bus against a MemoryNode, together with the
 * trace and the topology queries. The fixture attaches the node as number 3 before each of its
 * tests; a request is then refused by the bus, answered by it from the configuration ROM, or
 * passed on to the node's registers. The topology tests build their own bus, because they need
 * other speeds and node numbers.
 */
#include <gtest/gtest.h>

#include <array>

#include "sim/fw1394/bus.h"
#include "sim/fw1394/tests/memory_node.h"

namespace orva::sim::fw1394 {
namespace {

using testing::MemoryNode;

constexpr std::uint64_t kBase = 0xFFFF00001000ull;

class BusAsync : public ::testing::Test {
protected:
    void SetUp() override {
        bus = Bus::Create(Speed::S400);
        node = std::make_shared<MemoryNode>(0x1111, kBase, 16);
        // Attached at S800 to an S400 bus, so that the bus is the slower side; the 2052-byte case
        // below depends on it.
        ASSERT_EQ(bus->Attach(3, node, Speed::S800), Status::Ok);
    }
    std::shared_ptr<Bus> bus;
    std::shared_ptr<MemoryNode> node;
};

TEST_F(BusAsync, BlockWriteThenReadRoundTripsInBusOrder) {
    const std::array<std::uint8_t, 8> data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(bus->Write(3, kBase + 8, data), Status::Ok);
    // Registers are four bytes wide, so offset 8 is register 2. The first byte on the bus is the
    // most significant one: DE AD BE EF reads as 0xDEADBEEF.
    EXPECT_EQ(node->At(2), 0xDEADBEEFu);
    EXPECT_EQ(node->At(3), 0x01020304u);

    std::array<std::uint8_t, 8> back{};
    const ReadResult r = bus->Read(3, kBase + 8, back);
    EXPECT_EQ(r.status, Status::Ok);
    EXPECT_EQ(r.bytes, 8u);
    EXPECT_EQ(back, data);
}

TEST_F(BusAsync, RequestsThatCannotCompleteGetTheirStatus) {
    struct Case {
        const char* what;
        NodeNumber node;
        std::uint64_t offset;
        std::size_t length;
        Op op;
        Status expected;
    };
    // The sixteen registers cover kBase to kBase + 63: offset 64 is the first one outside, and 8
    // bytes from offset 60 start inside but would end at 67.
    const Case cases[] = {
        {"absent node", 4, kBase, 4, Op::Read, Status::NoNode},
        {"broadcast number", kBroadcastNode, kBase, 4, Op::Read, Status::BadRequest},
        {"zero length", 3, kBase, 0, Op::Read, Status::BadRequest},
        {"beyond 48 bits", 3, 1ull << 48, 4, Op::Read, Status::BadRequest},
        // Bus at S400: 2048 bytes at most, even though the node does S800.
        {"longer than the speed allows", 3, kBase, 2052, Op::Read, Status::BadRequest},
        {"nothing at the address", 3, kBase + 64, 4, Op::Read, Status::AddressError},
        {"runs past the registers", 3, kBase + 60, 8, Op::Write, Status::AddressError},
        {"configuration ROM is read-only", 3, kConfigRomBase, 4, Op::Write, Status::TypeError},
        {"past the end of the ROM", 3, kConfigRomBase + 0x3FC, 4, Op::Read, Status::AddressError},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(c.length);
        const Status status =
            c.op == Op::Read ? bus->Read(c.node, c.offset, buffer).status : bus->Write(c.node, c.offset, buffer);
        EXPECT_EQ(status, c.expected) << c.what << ": " << StatusName(status);
    }
}

TEST_F(BusAsync, ConfigurationRomIsServedByTheBus) {
    std::array<std::uint8_t, 8> guid{};
    ASSERT_EQ(bus->Read(3, kGuidOffset, guid).status, Status::Ok);
    // The GUID 0x1111 goes out as a 64-bit number, most significant byte first, so only the last
    // two bytes are set.
    EXPECT_EQ(guid, (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0x11, 0x11}));
}

TEST_F(BusAsync, TraceRecordsEveryTransactionWithItsSizeAndResult) {
    bus->StartTrace();
    std::array<std::uint8_t, 4> q{};
    std::array<std::uint8_t, 12> block{};
    bus->Read(3, kBase, q);
    bus->Write(3, kBase + 4, block);
    bus->Read(5, kBase, q);
    bus->StopTrace();
    // Comes after StopTrace and so must not appear in the expected list, while the failed read of
    // absent node 5 must.
    bus->Read(3, kBase, q);
    const std::vector<TraceEntry> expected = {
        {3, kBase, 4, Op::Read, Size::Quadlet, Status::Ok},
        {3, kBase + 4, 12, Op::Write, Size::Block, Status::Ok},
        {5, kBase, 4, Op::Read, Size::Quadlet, Status::NoNode},
    };
    EXPECT_EQ(bus->TakeTrace(), expected);
    // TakeTrace hands the entries over, so a second call finds none.
    EXPECT_TRUE(bus->TakeTrace().empty());
}

TEST(BusTopology, SpeedIsTheSlowerOfBusAndNode) {
    auto bus = Bus::Create(Speed::S400);
    bus->Attach(0, std::make_shared<MemoryNode>(1, kBase, 1), Speed::S800);
    bus->Attach(1, std::make_shared<MemoryNode>(2, kBase, 1), Speed::S200);
    EXPECT_EQ(bus->SpeedTo(0), Speed::S400);
    EXPECT_EQ(bus->SpeedTo(1), Speed::S200);
    EXPECT_EQ(bus->SpeedTo(2), std::nullopt);
    // Bit n stands for node n.
    EXPECT_EQ(bus->PresentMask(), 0b11u);
    EXPECT_EQ(bus->FindByGuid(2), NodeNumber{1});
    EXPECT_EQ(bus->FindByGuid(9), std::nullopt);
}

TEST(BusTopology, AttachRefusesTakenAndInvalidNumbers) {
    auto bus = Bus::Create();
    auto node = std::make_shared<MemoryNode>(1, kBase, 1);
    EXPECT_EQ(bus->Attach(62, node, Speed::S400), Status::Ok);
    EXPECT_EQ(bus->Attach(62, node, Speed::S400), Status::ConflictError);
    // 62 is the highest number a node can have; IEEE 1394 reserves 63 for broadcast.
    EXPECT_EQ(bus->Attach(63, node, Speed::S400), Status::BadRequest);
    EXPECT_EQ(bus->Attach(1, nullptr, Speed::S400), Status::BadRequest);
    EXPECT_EQ(bus->PresentMask(), 1ull << 62);
}

}  // namespace
}  // namespace orva::sim::fw1394

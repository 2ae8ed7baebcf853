// Lock transactions, requester numbers, the host's own node and nodes that a
// kernel driver serves.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/fw1394/bus.h"
#include "sim/fw1394/host_node.h"
#include "sim/fw1394/tests/memory_node.h"

namespace orva::sim::fw1394 {
namespace {

using testing::MemoryNode;

constexpr std::uint64_t kBase = 0xFFFF00001000ull;

// Gives each test node 3 with sixteen registers. They start at zero, which the octlet and fault
// tests rely on for their first compare to match.
class BusLock : public ::testing::Test {
protected:
    void SetUp() override {
        bus = Bus::Create(Speed::S400);
        node = std::make_shared<MemoryNode>(0x1111, kBase, 16);
        ASSERT_EQ(bus->Attach(3, node, Speed::S400), Status::Ok);
    }
    std::shared_ptr<Bus> bus;
    std::shared_ptr<MemoryNode> node;
};

TEST_F(BusLock, CompareAndSwapReturnsTheOldValueAndSwapsOnlyOnAMatch) {
    const std::array<std::uint8_t, 4> ones = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<std::uint8_t, 4> mine = {0x01, 0x02, 0x03, 0x04};
    // Makes the register all ones, the value the first lock compares with; on a fresh register
    // that compare would fail.
    ASSERT_EQ(bus->Write(3, kBase, ones), Status::Ok);

    std::array<std::uint8_t, 4> old{};
    EXPECT_EQ(bus->Lock(3, kBase, ones, mine, old), Status::Ok);
    EXPECT_EQ(old, ones);
    EXPECT_EQ(node->At(0), 0x01020304u);

    // A second claimant compares all ones again: no swap, the owner comes back.
    const std::array<std::uint8_t, 4> theirs = {9, 9, 9, 9};
    // The status is Ok although nothing was swapped. A claimant learns whether it won only from
    // old: all ones means it did, anything else is the present owner's value.
    EXPECT_EQ(bus->Lock(3, kBase, ones, theirs, old), Status::Ok);
    EXPECT_EQ(old, mine);
    EXPECT_EQ(node->At(0), 0x01020304u);
}

TEST_F(BusLock, OctletLockCoversBothQuadlets) {
    const std::array<std::uint8_t, 8> zero{};
    const std::array<std::uint8_t, 8> value = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<std::uint8_t, 8> old{};
    // Offset 8 is register 2, so the eight bytes span registers 2 and 3, with the first four bytes
    // in the lower one.
    EXPECT_EQ(bus->Lock(3, kBase + 8, zero, value, old), Status::Ok);
    EXPECT_EQ(old, zero);
    EXPECT_EQ(node->At(2), 0x01020304u);
    EXPECT_EQ(node->At(3), 0x05060708u);
}

TEST_F(BusLock, MalformedAndUnservedLocksGetTheirStatus) {
    struct Case {
        const char* name;
        NodeNumber node;
        std::uint64_t offset;
        std::size_t argBytes, dataBytes, oldBytes;
        Status expected;
    };
    // A lock needs an argument of 4 or 8 bytes, data of the same length, room for the old value
    // and an aligned offset; the first five cases each break one of these. The last three are well
    // formed and fail because of where they go: no node, the read-only ROM, or an address 0x1000
    // above kBase, where the registers end after 64 bytes.
    const Case cases[] = {
        {"size 2", 3, kBase, 2, 2, 2, Status::BadRequest},
        {"size 12", 3, kBase, 12, 12, 12, Status::BadRequest},
        {"argument and data differ", 3, kBase, 4, 8, 8, Status::BadRequest},
        {"result too small", 3, kBase, 4, 4, 2, Status::BadRequest},
        {"unaligned", 3, kBase + 2, 4, 4, 4, Status::BadRequest},
        {"absent node", 5, kBase, 4, 4, 4, Status::NoNode},
        {"configuration ROM", 3, 0xFFFFF0000400ull, 4, 4, 4, Status::TypeError},
        {"outside the node's registers", 3, 0xFFFF00002000ull, 4, 4, 4, Status::AddressError},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> arg(c.argBytes), data(c.dataBytes), old(c.oldBytes);
        EXPECT_EQ(bus->Lock(c.node, c.offset, arg, data, old), c.expected) << c.name;
    }
}

TEST_F(BusLock, NodeWithoutLockSupportAnswersAddressError) {
    // RomOnlyNode overrides nothing but Rom(), so the lock ends in Node's default implementation,
    // which answers AddressError.
    auto plain = std::make_shared<RomOnlyNode>(ConfigRom::Make(0x123456, 7, Speed::S400));
    ASSERT_EQ(bus->Attach(4, plain, Speed::S400), Status::Ok);
    std::array<std::uint8_t, 4> arg{}, data{}, old{};
    EXPECT_EQ(bus->Lock(4, kBase, arg, data, old), Status::AddressError);
}

TEST_F(BusLock, FaultRulesAndTheTraceCoverLocks) {
    FaultRule onlyLocks;
    onlyLocks.node = 3;
    onlyLocks.access = FaultRule::Access::Lock;
    // Only the first matching lock fails; later ones pass through to the node.
    onlyLocks.failures = 1;
    onlyLocks.status = Status::Busy;
    const FaultId id = bus->AddFault(onlyLocks);
    bus->StartTrace();

    std::array<std::uint8_t, 4> arg{}, data = {0, 0, 0, 2}, old{};
    std::array<std::uint8_t, 4> read{};
    EXPECT_EQ(bus->Read(3, kBase, read).status, Status::Ok);  // not a lock: passes, not counted
    EXPECT_EQ(bus->Lock(3, kBase, arg, data, old), Status::Busy);
    // The lock that met the fault must not have touched the register. It is still zero, so the
    // same compare value matches on the second try.
    EXPECT_EQ(node->At(0), 0u);
    EXPECT_EQ(bus->Lock(3, kBase, arg, data, old), Status::Ok);
    EXPECT_EQ(node->At(0), 2u);
    // Matches are counted even after the rule has used up its failures: two locks matched, one of
    // them failed.
    EXPECT_EQ(bus->FaultMatches(id), 2u);

    const std::vector<TraceEntry> trace = bus->TakeTrace();
    ASSERT_EQ(trace.size(), 3u);
    // Entry 0 is the read, so the two locks are entries 1 and 2. The lock that a fault answered is
    // traced like one that reached the node.
    EXPECT_EQ(trace[1], (TraceEntry{3, kBase, 4, Op::Lock, Size::Quadlet, Status::Busy}));
    EXPECT_EQ(trace[2], (TraceEntry{3, kBase, 4, Op::Lock, Size::Quadlet, Status::Ok}));
}

TEST_F(BusLock, EveryTransactionCarriesItsRequester) {
    // Without a host node the host's transactions come from an unknown node.
    std::array<std::uint8_t, 4> q{};
    bus->Read(3, kBase, q);
    // From here on a call that names no requester carries number 1, the host node's.
    auto host = AttachHostNode(*bus, 1, ConfigRom::Make(0x00E0A1, 0xA1, Speed::S400), Speed::S400);
    ASSERT_TRUE(host);
    EXPECT_EQ(bus->HostNode(), NodeNumber{1});
    bus->StartTrace();
    bus->Write(3, kBase, q);
    // The first argument is the requester and the second the target. Nodes 7 and 9 are not
    // attached: a requester number needs no node behind it.
    bus->WriteFrom(7, 3, kBase, q);
    std::array<std::uint8_t, 4> old{};
    bus->LockFrom(9, 3, kBase, q, q, old);
    // Four requesters but three trace entries, because the first read came before StartTrace.
    EXPECT_EQ(node->Requesters(), (std::vector<NodeNumber>{kBroadcastNode, 1, 7, 9}));
    const auto trace = bus->TakeTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].requester, 1);
    EXPECT_EQ(trace[1].requester, 7);
    EXPECT_EQ(trace[2].requester, 9);

    bus->Detach(1);
    // Detaching the host's node also leaves the bus without a host node.
    EXPECT_FALSE(bus->HostNode());
}

// Records what reaches the host node.
class RecordingHost : public HostRequestHandler {
public:
    Status HostRead(NodeNumber requester, std::uint64_t offset,
                    std::span<std::uint8_t> out) override {
        seen.push_back({requester, offset, Op::Read});
        // A recognizable fill: finding 0x5A in the caller's buffer proves that the answer came
        // from this handler.
        std::fill(out.begin(), out.end(), 0x5A);
        return Status::Ok;
    }
    Status HostWrite(NodeNumber requester, std::uint64_t offset,
                     std::span<const std::uint8_t>) override {
        seen.push_back({requester, offset, Op::Write});
        return Status::Ok;
    }
    Status HostLock(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t>,
                    std::span<const std::uint8_t>, std::span<std::uint8_t> old) override {
        seen.push_back({requester, offset, Op::Lock});
        std::fill(old.begin(), old.end(), 0);
        return Status::Ok;
    }
    // The defaulted comparison lets a test compare the whole list at once, order included.
    struct Seen {
        NodeNumber requester;
        std::uint64_t offset;
        Op op;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
};

TEST(HostNode, ServesOtherNodesThroughItsHandlerOnly) {
    auto bus = Bus::Create();
    auto host = AttachHostNode(*bus, 0, ConfigRom::Make(0x00E0A1, 0xA1, Speed::S400), Speed::S400);
    ASSERT_TRUE(host);
    // Lies outside the configuration ROM's area, so the bus passes accesses on to the node.
    constexpr std::uint64_t kRange = 0xFFFFF000E000ull;
    std::array<std::uint8_t, 4> q{}, old{};

    // No handler: an address error, as on a host without address ranges.
    EXPECT_EQ(bus->WriteFrom(2, 0, kRange, q), Status::AddressError);

    auto handler = std::make_shared<RecordingHost>();
    // The node keeps a weak reference, so this local pointer is what keeps the handler alive;
    // resetting it below is enough to make the node answer as if it had none.
    host->SetHandler(handler);
    EXPECT_EQ(bus->WriteFrom(2, 0, kRange, q), Status::Ok);
    EXPECT_EQ(bus->ReadFrom(2, 0, kRange, q).status, Status::Ok);
    EXPECT_EQ(q[0], 0x5A);
    EXPECT_EQ(bus->LockFrom(2, 0, kRange, q, q, old), Status::Ok);
    // The ROM stays the bus's to serve.
    EXPECT_EQ(bus->ReadFrom(2, 0, kGuidOffset, q).status, Status::Ok);
    // Four accesses succeeded but three are listed: the ROM read never reached the handler.
    EXPECT_EQ(handler->seen,
              (std::vector<RecordingHost::Seen>{
                  {2, kRange, Op::Write}, {2, kRange, Op::Read}, {2, kRange, Op::Lock}}));

    // A handler that is gone answers like none.
    handler.reset();
    EXPECT_EQ(bus->WriteFrom(2, 0, kRange, q), Status::AddressError);
}

TEST(KernelDriverNodes, MaskNamesThePresentNodesAKernelDriverServes) {
    auto bus = Bus::Create();
    auto plain = std::make_shared<MemoryNode>(1, kBase, 1);
    auto served = std::make_shared<MemoryNode>(2, kBase, 1);
    // Set before attaching, so that the node is already marked when it joins the bus.
    served->kernelDriver = true;
    bus->Attach(0, plain, Speed::S400);
    bus->Attach(5, served, Speed::S400);
    EXPECT_EQ(bus->KernelDriverMask(), 1ull << 5);
    bus->Detach(5);
    // The node still carries its mark, but the mask covers only nodes that are present.
    EXPECT_EQ(bus->KernelDriverMask(), 0u);
}

}  // namespace
}  // namespace orva::sim::fw1394

/*
 * Checks that fault rules select the right transactions and that a selected status takes effect on
 * a bus. The FaultTable tests call Check directly: each attempt passes through the table, which
 * counts it against the rules it matches and returns a status or nothing. The BusFaults tests
 * install rules on a real Bus with a MemoryNode attached, then look at both the status the
 * requester gets and the memory behind it. Rules carry attempt counts, so the order of calls
 * within a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <array>

#include "sim/fw1394/bus.h"
#include "sim/fw1394/fault.h"
#include "sim/fw1394/tests/memory_node.h"

namespace orva::sim::fw1394 {
namespace {

struct Attempt {
    NodeNumber node;
    std::uint64_t offset;
    std::size_t length;
    Op op;
};

// Each case: one rule and a series of attempts with the expected outcome of each.
struct Case {
    const char* what;
    FaultRule rule;
    std::vector<Attempt> attempts;
    std::vector<std::optional<Status>> expected;
};

// Starts from a default FaultRule and changes just the fields a case is about, so the other fields
// keep their defaults. The cases below rely on that default matching node 1 and failing with Busy.
FaultRule Rule(std::function<void(FaultRule&)> edit) {
    FaultRule r;
    edit(r);
    return r;
}

// The overlap case covers bytes 0x104 to 0x107: a 4-byte read at 0x100 ends at 0x103 and passes,
// while an 8-byte read from there reaches 0x107 and fails. In the block case a 4-byte write at
// 0x102 counts as a block because its offset is not quadlet-aligned.
TEST(FaultTable, RulesMatchByNodeRangeAccessSizeAndAttempt) {
    const Attempt q0{1, 0x100, 4, Op::Read};
    const std::optional<Status> pass;
    const std::optional<Status> busy = Status::Busy;
    const Case cases[] = {
        {"always on one node", FaultRule::Always(1, Status::Busy),
         {q0, {2, 0x100, 4, Op::Read}, q0}, {busy, pass, busy}},
        {"second and third attempt only", Rule([](FaultRule& r) { r.startAttempt = 2; r.failures = 2; }),
         {q0, q0, q0, q0}, {pass, busy, busy, pass}},
        {"address range overlap", FaultRule::AtAddress(1, 0x104, 4, Status::Busy),
         {q0, {1, 0x100, 8, Op::Read}, {1, 0x104, 4, Op::Write}, {1, 0x108, 4, Op::Read}},
         {pass, busy, busy, pass}},
        {"block writes only", Rule([](FaultRule& r) { r.kind = FaultRule::Kind::Block; r.access = FaultRule::Access::Write; }),
         {{1, 0x100, 8, Op::Write}, {1, 0x100, 4, Op::Write}, {1, 0x100, 8, Op::Read}, {1, 0x102, 4, Op::Write}},
         {busy, pass, pass, busy}},
        {"quadlet reads only", Rule([](FaultRule& r) { r.kind = FaultRule::Kind::Quadlet; r.access = FaultRule::Access::Read; }),
         {q0, {1, 0x100, 4, Op::Write}, {1, 0x100, 8, Op::Read}}, {busy, pass, pass}},
    };
    for (const Case& c : cases) {
        // A new table per case starts the attempt count at zero.
        FaultTable table;
        table.Add(c.rule);
        // Stops the test before a missing outcome would make expected[i] read past its end.
        ASSERT_EQ(c.attempts.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            const Attempt& a = c.attempts[i];
            EXPECT_EQ(table.Check(a.node, a.offset, a.length, a.op), c.expected[i]) << c.what << " attempt " << i;
        }
    }
}

TEST(FaultTable, FirstFailingRuleDecidesAndEveryMatchingRuleCounts) {
    FaultTable table;
    const FaultId late = table.Add(Rule([](FaultRule& r) { r.startAttempt = 2; r.status = Status::Timeout; }));
    const FaultId early = table.Add(Rule([](FaultRule& r) { r.failures = 1; r.status = Status::DataError; }));
    // Both rules count this attempt. The first added is still waiting for attempt 2, so the second
    // one decides. On the next call the first rule decides, yet the second still counts, which
    // gives two matches each.
    EXPECT_EQ(table.Check(0, 0, 4, Op::Read), Status::DataError);
    EXPECT_EQ(table.Check(0, 0, 4, Op::Read), Status::Timeout);
    EXPECT_EQ(table.Matches(late), 2u);
    EXPECT_EQ(table.Matches(early), 2u);
    EXPECT_TRUE(table.Remove(late));
    EXPECT_FALSE(table.Remove(late));
    // The remaining rule had one failure to give and spent it on attempt 1, so attempt 3 passes.
    EXPECT_EQ(table.Check(0, 0, 4, Op::Read), std::nullopt);
}

TEST(BusFaults, InjectedStatusesReachTheRequesterAndLeaveTheNodeUntouched) {
    constexpr std::uint64_t kBase = 0xFFFF00000000ull;
    auto bus = Bus::Create();
    auto node = std::make_shared<testing::MemoryNode>(1, kBase, 4);
    bus->Attach(0, node, Speed::S400);
    const FaultId id = bus->AddFault(FaultRule::AtAddress(0, kBase, 4, Status::Busy));

    std::array<std::uint8_t, 4> q = {0, 0, 0, 7};
    EXPECT_EQ(bus->Write(0, kBase, q), Status::Busy);
    EXPECT_EQ(node->At(0), 0u);
    // Starts right after the rule's four bytes, so it goes through and leaves the match count at
    // 1.
    EXPECT_EQ(bus->Write(0, kBase + 4, q), Status::Ok);
    EXPECT_EQ(bus->FaultMatches(id), 1u);

    bus->ClearFaults();
    EXPECT_EQ(bus->Write(0, kBase, q), Status::Ok);
    EXPECT_EQ(node->At(0), 7u);
}

TEST(BusFaults, ShortReplyDeliversOneQuadletLess) {
    constexpr std::uint64_t kBase = 0xFFFF00000000ull;
    auto bus = Bus::Create();
    bus->Attach(0, std::make_shared<testing::MemoryNode>(1, kBase, 4), Speed::S400);
    bus->AddFault(FaultRule::Always(0, Status::ShortReply));
    std::array<std::uint8_t, 16> block{};
    const ReadResult r = bus->Read(0, kBase, block);
    EXPECT_EQ(r.status, Status::ShortReply);
    EXPECT_EQ(r.bytes, 12u);
    std::array<std::uint8_t, 4> q{};
    // One quadlet less than a 4-byte read leaves nothing: 4 - 4 = 0, as 16 - 4 = 12 above.
    EXPECT_EQ(bus->Read(0, kBase, q).bytes, 0u);
    // A write cannot be answered short: it fails as a data error.
    EXPECT_EQ(bus->Write(0, kBase, q), Status::DataError);
}

}  // namespace
}  // namespace orva::sim::fw1394

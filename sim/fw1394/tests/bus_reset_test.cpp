/*
 * Checks what changes when the bus is reset or a node comes or goes. Attach, Detach and Reset each
 * raise the generation by one, then nodes and OnReset subscribers are told the new number. Node
 * state and subscriptions have lifetimes of their own: registers survive unplugging, and a
 * subscription may outlast its bus.
 */
#include <gtest/gtest.h>

#include <array>

#include "sim/fw1394/bus.h"
#include "sim/fw1394/tests/memory_node.h"

namespace orva::sim::fw1394 {
namespace {

using testing::MemoryNode;

TEST(BusReset, EveryResetRaisesTheGenerationAndTellsNodesAndListeners) {
    auto bus = Bus::Create();
    std::vector<std::uint32_t> seen;
    // The callback writes to seen by reference, so seen is declared first and is destroyed after
    // the subscription.
    Subscription sub = bus->OnReset([&](std::uint32_t g) { seen.push_back(g); });

    auto a = std::make_shared<MemoryNode>(1, 0, 1);
    auto b = std::make_shared<MemoryNode>(2, 0, 1);
    EXPECT_EQ(bus->Generation(), 0u);
    bus->Attach(0, a, Speed::S400);  // 1
    bus->Attach(1, b, Speed::S400);  // 2
    bus->Reset();                    // 3
    EXPECT_EQ(bus->Detach(0), a);    // 4
    EXPECT_EQ(bus->Detach(0), nullptr);  // nothing there: no reset

    EXPECT_EQ(bus->Generation(), 4u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    // A node hears of the reset that its own attach causes, but not of the one its detach causes.
    // Node 0 therefore misses 4, and node 1, attached second, starts at 2.
    EXPECT_EQ(a->resets, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(b->resets, (std::vector<std::uint32_t>{2, 3, 4}));
    EXPECT_TRUE(a->detached);
    EXPECT_FALSE(b->detached);
}

TEST(BusReset, UnsubscribedListenerIsNotCalledAndMayOutliveTheBus) {
    auto bus = Bus::Create();
    int calls = 0;
    Subscription sub = bus->OnReset([&](std::uint32_t) { ++calls; });
    bus->Reset();
    sub.Reset();
    bus->Reset();
    EXPECT_EQ(calls, 1);

    Subscription late = bus->OnReset([&](std::uint32_t) { ++calls; });
    bus.reset();  // the subscription now points at nothing
    // Cancelling must be harmless once the bus is gone.
    late.Reset();
    EXPECT_EQ(calls, 1);
}

TEST(BusHotPlug, UnpluggedNodeStopsAnsweringAndReturnsWhenPluggedAgain) {
    constexpr std::uint64_t kBase = 0xFFFF00000000ull;
    auto bus = Bus::Create();
    auto node = std::make_shared<MemoryNode>(7, kBase, 1);
    bus->Attach(5, node, Speed::S400);
    std::array<std::uint8_t, 4> q = {0, 0, 0, 9};
    ASSERT_EQ(bus->Write(5, kBase, q), Status::Ok);

    bus->Detach(5);
    EXPECT_EQ(bus->Read(5, kBase, q).status, Status::NoNode);
    EXPECT_EQ(bus->PresentMask(), 0u);

    // Plugged in at another number: its registers kept their contents.
    bus->Attach(9, node, Speed::S400);
    ASSERT_EQ(bus->Read(9, kBase, q).status, Status::Ok);
    EXPECT_EQ(LoadBe32(q.data()), 9u);
    // The GUID lookup follows the node to its new number.
    EXPECT_EQ(bus->FindByGuid(7), NodeNumber{9});
}

}  // namespace
}  // namespace orva::sim::fw1394

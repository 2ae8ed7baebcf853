/*
 * Checks isochronous traffic and the bus-wide resources it needs. Talker nodes try to send from
 * OnCycle, StepCycles runs cycles on demand, and callbacks registered with Listen collect the
 * packets of one channel. Further tests cover claiming channels, allocating bandwidth, and a
 * CyclePump that runs the cycles as a virtual clock advances.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sys/clock.h"
#include "sim/fw1394/bus.h"
#include "sim/fw1394/cycle_pump.h"
#include "sim/fw1394/tests/memory_node.h"

namespace orva::sim::fw1394 {
namespace {

// Sends two packets per cycle on its channel (the second must be refused)
// and counts its cycles.
class Talker : public testing::MemoryNode {
public:
    Talker(std::uint64_t guid, std::uint8_t channel) : MemoryNode(guid, 0, 1), channel_(channel) {}
    void OnCycle(CycleContext& context) override {
        // The GUID's low byte leads the payload, so a listener can tell which talker sent it.
        const std::uint8_t payload[3] = {static_cast<std::uint8_t>(Rom().Guid()), 0, 0};
        accepted += context.Send(channel_, 1, 2, payload);
        refused += !context.Send(channel_, 1, 2, payload);
        ++cycles;
    }
    // Atomic because the CyclePump test polls it while the pump is running cycles; the two plain
    // counters are read only in the StepCycles test.
    std::atomic<int> cycles{0};
    int accepted = 0;
    int refused = 0;

private:
    std::uint8_t channel_;
};

// Holds copies of a packet's fields, since IsoPacket's payload is only a view of memory owned
// elsewhere.
struct Received {
    std::uint8_t first;
    NodeNumber source;
    std::uint32_t cycle;
    std::uint32_t header;
};

TEST(BusIso, OnePacketPerNodeAndCycleInRisingNodeOrderToTheChannelsListeners) {
    auto bus = Bus::Create();
    auto a = std::make_shared<Talker>(0xA, 5);
    auto b = std::make_shared<Talker>(0xB, 5);
    auto c = std::make_shared<Talker>(0xC, 6);
    // Node 4 is attached before node 2, so the expected order cannot come from the order of
    // attaching.
    bus->Attach(4, b, Speed::S400);
    bus->Attach(2, a, Speed::S400);
    bus->Attach(7, c, Speed::S400);

    std::vector<Received> on5;
    int on6 = 0;
    Subscription s5 = bus->Listen(5, [&](const IsoPacket& p) {
        on5.push_back({p.payload[0], p.source, p.cycle, p.HeaderQuadlet()});
    });
    Subscription s6 = bus->Listen(6, [&](const IsoPacket&) { ++on6; });

    bus->StepCycles(2);
    // Two talkers on channel 5 for two cycles give four packets: nodes 2 and 4 in cycle 0, then
    // both again in cycle 1, which makes index 2 the first of cycle 1.
    ASSERT_EQ(on5.size(), 4u);
    EXPECT_EQ(on5[0].source, 2);
    EXPECT_EQ(on5[1].source, 4);
    EXPECT_EQ(on5[2].cycle, 1u);
    EXPECT_EQ(on5[0].first, 0xA);
    // length 3, tag 1, channel 5, tcode 0xA, sy 2
    EXPECT_EQ(on5[0].header, (3u << 16) | (1u << 14) | (5u << 8) | 0xA0u | 2u);
    EXPECT_EQ(on6, 2);
    EXPECT_EQ(a->accepted, 2);
    EXPECT_EQ(a->refused, 2);
    EXPECT_EQ(bus->CycleCount(), 2u);

    s5.Reset();
    bus->StepCycles(1);
    EXPECT_EQ(on5.size(), 4u);
}

TEST(BusIso, ChannelClaimsAreAllOrNothing) {
    auto bus = Bus::Create();
    EXPECT_EQ(bus->ClaimChannels(1ull << 0), Status::Ok);
    EXPECT_EQ(bus->ClaimChannels((1ull << 0) | (1ull << 1)), Status::ConflictError);
    // The refused claim asked for channels 0 and 1; channel 1 must stay free although only channel
    // 0 was taken.
    EXPECT_EQ(bus->ClaimedChannels(), 1u);
    EXPECT_EQ(bus->ClaimChannels(1ull << 1), Status::Ok);
    bus->Reset();  // claims survive resets
    EXPECT_EQ(bus->ClaimedChannels(), 3u);
    bus->ReleaseChannels(1);
    EXPECT_EQ(bus->ClaimedChannels(), 2u);
}

TEST(BusIso, BandwidthIsAllocatedWithinTheTotal) {
    auto bus = Bus::Create();
    EXPECT_EQ(bus->AllocateBandwidth(4000), Status::Ok);
    // 4000 + 915 = 4915 is the whole total, so 916 is one unit too many.
    EXPECT_EQ(bus->AllocateBandwidth(916), Status::ConflictError);
    EXPECT_EQ(bus->AllocateBandwidth(915), Status::Ok);
    EXPECT_EQ(bus->BandwidthAvailable(), 0u);
    bus->ReleaseBandwidth(100000);  // never above the total
    EXPECT_EQ(bus->BandwidthAvailable(), Bus::kTotalBandwidth);
}

TEST(CyclePump, RunsCyclesAsTheVirtualClockAdvances) {
    sys::VirtualClock clock;
    sys::ScopedClock scoped(clock);
    auto bus = Bus::Create();
    auto talker = std::make_shared<Talker>(1, 0);
    bus->Attach(0, talker, Speed::S400);
    {
        CyclePump pump(bus, 8);
        // Each millisecond of virtual time lets at least one more batch run.
        for (int i = 0; i < 5; ++i) {
            // Taken before the clock advances; a later snapshot could already include the new
            // batch, and the wait might then never end.
            const int before = talker->cycles.load();
            clock.Advance(1000);
            while (talker->cycles.load() < before + 8) std::this_thread::yield();
        }
    }
    // Five rounds of at least eight cycles; the pump may have run more.
    EXPECT_GE(talker->cycles.load(), 40);
}

}  // namespace
}  // namespace orva::sim::fw1394

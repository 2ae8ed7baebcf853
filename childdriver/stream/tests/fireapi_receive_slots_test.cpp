// Walking a completed receive request: which packets reach the assembler,
// with which lengths, whatever the bus claims.
#include "childdriver/stream/fireapi_receive_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "childdriver/stream/tests/golden_packets.h"
#include "childdriver/stream/tests/stream_test_camera.h"

namespace orva::stream::testing {
namespace {

constexpr uint32_t kSlotBytes = 32;  // header quadlet and up to 28 payload bytes

// A request buffer of exactly `slots` slots, each holding the given header
// quadlet (big-endian: data length, tag and channel, tcode and sy) and a
// payload of 0x5A bytes.
std::unique_ptr<uint8_t[]> RequestBuffer(const std::vector<Bytes>& headers, uint32_t slots) {
    auto buffer = std::make_unique<uint8_t[]>(size_t{slots} * kSlotBytes);
    std::fill(buffer.get(), buffer.get() + size_t{slots} * kSlotBytes, 0x5A);
    for (size_t i = 0; i < headers.size(); ++i) {
        std::copy(headers[i].begin(), headers[i].end(), buffer.get() + i * kSlotBytes);
    }
    return buffer;
}

using Handed = std::vector<std::pair<uint32_t, uint32_t>>;  // slot index, length

Handed Walk(uint8_t* buffer, uint32_t slotBytes, uint32_t packetsPerRequest, uint32_t packetsReceived) {
    Handed handed;
    const uint32_t count = ForEachReceivedPacket(
        buffer, slotBytes, packetsPerRequest, packetsReceived, [&](uint8_t* payload, uint32_t length) {
            handed.emplace_back(static_cast<uint32_t>((payload - buffer) / slotBytes), length);
            EXPECT_EQ((payload - buffer) % slotBytes, 4) << "payload follows the header quadlet";
        });
    EXPECT_EQ(count, handed.size());
    return handed;
}

TEST(FireApiReceiveSlots, PacketLengthsAreCheckedAndLimitedToTheSlot) {
    const std::vector<Bytes> headers = {
        {0x00, 0x08, 0x40, 0xA0},  // 8 bytes: no data
        {0x00, 0x09, 0x40, 0xA0},  // 9 bytes
        {0x00, 0x1C, 0x40, 0xA0},  // 28 bytes: the whole slot
        {0x00, 0x1D, 0x40, 0xA0},  // 29 bytes: one more than the slot holds
        {0x23, 0xF0, 0x40, 0xA0},  // 9200 bytes: the longest packet, cut to the slot
        {0x23, 0xF1, 0x40, 0xA0},  // 9201 bytes: longer than any packet
    };
    auto buffer = RequestBuffer(headers, 6);
    EXPECT_EQ(Walk(buffer.get(), kSlotBytes, 6, 6), (Handed{{1, 9}, {2, 28}, {3, 28}, {4, 28}}));
}

TEST(FireApiReceiveSlots, PacketCountIsBoundedByPacketsPerRequest) {
    const std::vector<Bytes> headers(3, Bytes{0x00, 0x10, 0x40, 0xA0});
    auto buffer = RequestBuffer(headers, 3);
    EXPECT_EQ(Walk(buffer.get(), kSlotBytes, 3, 1000), (Handed{{0, 16}, {1, 16}, {2, 16}}));
}

TEST(FireApiReceiveSlots, SlotWithoutRoomForPayloadHandsNothing) {
    auto buffer = RequestBuffer({{0x00, 0x10, 0x40, 0xA0}}, 1);
    EXPECT_TRUE(Walk(buffer.get(), 4, 1, 1).empty());
    EXPECT_TRUE(Walk(nullptr, kSlotBytes, 1, 1).empty());
}

TEST(FireApiReceiveSlots, RequestFeedsItsPacketsToTheAssembler) {
    // Slot 0: a version 1 frame start of 28 bytes; slot 1: the frame's other
    // 4 bytes in a packet of 16.
    const Bytes slots = Cat({{0x00, 0x1C, 0x40, 0xA0}, kV1Start, {0x00, 0x10, 0x40, 0xA0}, kV1Rest, Fill(12, 0x5A)});
    ASSERT_EQ(slots.size(), 2 * kSlotBytes);
    auto buffer = std::make_unique<uint8_t[]>(slots.size());
    std::copy(slots.begin(), slots.end(), buffer.get());

    StreamAssembler assembler;
    StreamTestCamera camera(Progressive(8));
    camera.Attach(assembler);
    assembler.Start(1);
    EXPECT_EQ(FeedFireApiRequest(assembler, buffer.get(), kSlotBytes, 2, 2), 2u);

    ASSERT_EQ(camera.Frames().size(), 1u);
    EXPECT_EQ(camera.Frames()[0]->arrivals, 1);
    EXPECT_EQ(camera.Frames()[0]->info.status, kStFrameComplete);
    EXPECT_EQ(camera.Frames()[0]->buffer, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace orva::stream::testing

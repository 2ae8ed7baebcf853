/*
 * Tests the isochronous receive path: open a channel, claim bus channels, queue requests, let
 * packets fill them, then collect the completed ones. In most tests the bus moves only when
 * StepCycles is called, so each packet can be traced to a slot by its number. Packets come from a
 * plain test node or from the simulated camera, and the queued requests can also end by a cancel
 * or by removal of the device. Requests and buffers belong to the test and are used in place, so
 * they must outlive the time they are queued. The last two tests use real threads together with a
 * virtual clock.
 */
#include <cstring>
#include <vector>

#include "platform/fireapi/tests/fireapi_fixture.h"
#include "platform/sys/clock.h"
#include "sim/orvacam/register_map.h"

namespace orva::fireapi {
namespace {

using testing::kLocal;
namespace fw = orva::sim::fw1394;

// Sends one packet per cycle on a channel: payload byte 0 counts the
// packets, the length is set by the test.
class Talker : public fw::Node {
public:
    explicit Talker(std::uint8_t channel) : rom_(fw::ConfigRom::Make(0x123456, 0x77, fw::Speed::S400)), channel_(channel) {}
    const fw::ConfigRom& Rom() const override { return rom_; }
    void OnCycle(fw::CycleContext& context) override {
        std::vector<std::uint8_t> payload(length, 0xEE);
        // The counter advances with every cycle, whether or not a request is waiting, so a gap in
        // the received numbers shows which packets were dropped. The length must be at least 1 for
        // this byte to exist.
        payload[0] = sent++;
        context.Send(channel_, 1, 0, payload);
    }
    // Read anew in each cycle, so a test can change it between two StepCycles calls.
    std::size_t length = 16;
    std::uint8_t sent = 0;

private:
    fw::ConfigRom rom_;
    std::uint8_t channel_;
};

constexpr std::uint32_t kPackets = 4;
constexpr std::uint16_t kSlotQuadlets = 8;  // 32 payload bytes per slot
// Each slot has one quadlet for the packet header ahead of its payload: 8 * 4 + 4 = 36 bytes,
// which makes a request buffer 4 * 36 = 144 bytes.
constexpr std::size_t kSlotBytes = kSlotQuadlets * 4 + 4;

// A receive request of kPackets slots on channel ch, over buffer.
C1394IsochRequest Request(std::uint8_t ch, std::vector<std::uint8_t>& buffer) {
    // The request keeps a raw pointer into this vector, so the vector must not be resized or
    // destroyed while the request is queued. Zeroing it makes unwritten slots recognisable.
    buffer.assign(kPackets * kSlotBytes, 0);
    C1394IsochRequest r{};
    r.signature = C1394_REQUEST_SIGNATURE;
    r.kind = C1394_REQUEST_KIND_RECEIVE;
    r.mode = C1394_REQUEST_MODE;
    r.cycleLimit = C1394_REQUEST_CYCLE_LIMIT;
    r.bufferSignature = C1394_REQUEST_BUFFER_SIGNATURE;
    r.headerFormat = C1394_REQUEST_HEADER_FORMAT;
    r.buffer = buffer.data();
    r.bufferLength = static_cast<std::uint32_t>(buffer.size());
    r.slotQuadlets = kSlotQuadlets;
    r.channel = ch;
    return r;
}

class FireApiIsoch : public testing::FireApiFixture {
protected:
    void SetUp() override {
        FireApiFixture::SetUp();
        // The channel is opened with room for kPackets packets per request but without any claim;
        // each test makes the claims it needs.
        descriptor = {C1394_CHANNEL_SIGNATURE, C1394_CHANNEL_KIND_RECEIVE, C1394_CHANNEL_FLAGS, kPackets, {}};
        ASSERT_EQ(C1394OpenAdapterChannel(adapterA, &channel, &event, 0, &descriptor), C1394_SUCCESS);
        // The pointer difference gives the index of r, 0 or 1, so each request gets a buffer of
        // its own.
        for (auto& r : requests) r = MakeRequest(5, buffers[&r - requests.data()]);
    }
    C1394IsochRequest MakeRequest(std::uint8_t ch, std::vector<std::uint8_t>& buffer) { return Request(ch, buffer); }
    C1394Status Claim(std::uint64_t mask) {
        // The claim names the channel by handle inside the structure, while the call itself is
        // made on the adapter.
        const C1394ChannelClaim claim{channel, 0, mask};
        return C1394SetInformation(adapterA, C1394_INFO_CLAIM_CHANNEL, &claim, sizeof claim);
    }
    C1394Status QueueAll() {
        // Only this list is temporary. The requests are members of the fixture, so the pointers
        // held by the channel stay valid after the return and can be compared on completion.
        C1394IsochRequest* list[] = {&requests[0], &requests[1]};
        return C1394IsochQueue(adapterA, channel, list, 2);
    }
    // Opens camera A0 as the channel's device and claims channel 5.
    void OpenCameraDeviceAndClaim() {
        // Opening the device through the same adapter handle makes the channel watch for its
        // removal. The handle is dropped without a close, so the device stays open during the
        // test.
        const auto guid = GuidBytes(camA0->Rom().Guid());
        C1394Handle device = 0;
        ASSERT_EQ(C1394OpenDevice(adapterA, guid.data(), &device), C1394_SUCCESS);
        ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    }
    // Camera A0 streams 16 x 8 pixels, PSN 9, on channel ch.
    void StartCamera(std::uint8_t ch) {
        namespace cam = orva::sim::orvacam;
        // The lambda returns nothing so that ASSERT can be used in it. A failed ASSERT leaves the
        // lambda only, not StartCamera.
        auto write = [&](std::uint32_t address, std::uint32_t value) {
            std::array<std::uint8_t, 4> q{};
            fw::StoreBe32(q.data(), value);
            ASSERT_EQ(C1394WriteNode(adapterA, kLocal | 0, address, 0xFFFF, 4, q.data(), nullptr, nullptr), C1394_SUCCESS);
        };
        // Control registers are quadlets numbered from this base, hence the factor 4 in each
        // address below.
        const std::uint32_t control = camA0->Addresses().control;
        // Width goes in the upper half and height in the lower one: 16 x 8 is written as
        // 0x00100008.
        write(control + 4 * cam::control::kRoiSize, (16u << 16) | 8);
        write(control + 4 * cam::control::kFormat, 9u << 24);
        write(control + 4 * cam::control::kMaxPacketSize, 28);
        // The commit comes after the controls it is to apply, and the stream is switched on last,
        // so the first frame already has these settings.
        write(camA0->Addresses().command + cam::kCommitOffset, 1);
        // The channel goes in the top byte and bit 0 starts the stream: channel 5 gives
        // 0x05000001.
        write(camA0->Addresses().stream + cam::kStreamControlOffset, (std::uint32_t{ch} << 24) | 1);
    }
    std::shared_ptr<Talker> AttachTalker(std::uint8_t ch) {
        auto talker = std::make_shared<Talker>(ch);
        // Node 10 is free on bus A, where the fixture uses 0, 1 and 3. EXPECT is used because a
        // function that returns a value cannot contain ASSERT.
        EXPECT_EQ(busA->Attach(10, talker, fw::Speed::S400), fw::Status::Ok);
        return talker;
    }

    C1394ChannelDescriptor descriptor{};
    C1394Handle channel = 0, event = 0;
    std::array<std::vector<std::uint8_t>, 2> buffers;
    std::array<C1394IsochRequest, 2> requests{};
};

TEST_F(FireApiIsoch, ChannelDescriptorWordsAreChecked) {
    // Each row changes one word of a descriptor that is otherwise valid. Wrong fixed words count
    // as a bad signature, while a packet count outside 1 to C1394_MAX_PACKETS_PER_REQUEST is a bad
    // parameter.
    const struct {
        const char* what;
        std::function<void(C1394ChannelDescriptor&)> edit;
        C1394Status status;
    } cases[] = {
        {"signature", [](C1394ChannelDescriptor& d) { d.signature = 0x18021973; }, C1394_ERROR_BAD_SIGNATURE},
        {"kind", [](C1394ChannelDescriptor& d) { d.kind = 0; }, C1394_ERROR_BAD_SIGNATURE},
        {"flags", [](C1394ChannelDescriptor& d) { d.flags = 0; }, C1394_ERROR_BAD_SIGNATURE},
        {"no packets", [](C1394ChannelDescriptor& d) { d.packetsPerRequest = 0; }, C1394_ERROR_INVALID_PARAMETER},
        {"too many packets", [](C1394ChannelDescriptor& d) { d.packetsPerRequest = C1394_MAX_PACKETS_PER_REQUEST + 1; },
         C1394_ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one row's edit out of the next.
        C1394ChannelDescriptor d = descriptor;
        c.edit(d);
        C1394Handle ch = 0, ev = 0;
        EXPECT_EQ(C1394OpenAdapterChannel(adapterA, &ch, &ev, 0, &d), c.status) << c.what;
    }
}

TEST_F(FireApiIsoch, ClaimsTakeTheFirstFreeChannelAndAreReleasedAtClose) {
    busA->ClaimChannels(1);  // channel 0 is someone else's
    // A taken channel is refused and not replaced by another one; it is the caller who moves on to
    // channel 1.
    EXPECT_EQ(Claim(1ull << 0), C1394_ERROR_CHANNEL_TAKEN);
    EXPECT_EQ(Claim(1ull << 1), C1394_SUCCESS);
    // Bit 0 is the claim made directly on the bus and bit 1 the one made through the API.
    EXPECT_EQ(busA->ClaimedChannels(), 0b11u);
    EXPECT_EQ(Claim(0), C1394_ERROR_INVALID_PARAMETER);
    // An adapter handle stands where the channel handle belongs. With an unknown information class
    // the same structure gives a parameter error instead, so the class is judged before the
    // handle.
    const C1394ChannelClaim wrongHandle{adapterA, 0, 1ull << 2};
    EXPECT_EQ(C1394SetInformation(adapterA, C1394_INFO_CLAIM_CHANNEL, &wrongHandle, 16), C1394_ERROR_INVALID_HANDLE);
    EXPECT_EQ(C1394SetInformation(adapterA, 0x70002, &wrongHandle, 16), C1394_ERROR_INVALID_PARAMETER);

    ASSERT_EQ(C1394CloseAdapterChannel(adapterA, channel), C1394_SUCCESS);
    // Closing gives back only the channel's own claim: bit 1 is cleared, and bit 0, held by
    // someone else, stays.
    EXPECT_EQ(busA->ClaimedChannels(), 0b1u);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_ERROR_INVALID_HANDLE) << "the event went with the channel";
}

TEST_F(FireApiIsoch, AllThirtyTwoLowChannelsTaken) {
    // Covers channels 0 to 31 in one mask, so every single-bit claim in the loop has to be
    // refused.
    busA->ClaimChannels(0xFFFFFFFFull);
    for (unsigned k = 0; k < 32; ++k) EXPECT_EQ(Claim(1ull << k), C1394_ERROR_CHANNEL_TAKEN) << k;
}

TEST_F(FireApiIsoch, RequestsAreCheckedAndQueuedAllOrNone) {
    ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    // The spoiled request gets a buffer of its own, which leaves the buffer of requests[0] alone.
    std::vector<std::uint8_t> spare;
    // Each row spoils one field of a valid request. The short buffer has 35 bytes, one less than
    // the 36 that a single slot takes.
    const struct {
        const char* what;
        std::function<void(C1394IsochRequest&)> edit;
        C1394Status status;
    } cases[] = {
        {"signature", [](C1394IsochRequest& r) { r.signature = 0; }, C1394_ERROR_BAD_SIGNATURE},
        {"kind", [](C1394IsochRequest& r) { r.kind = 0x5556; }, C1394_ERROR_BAD_SIGNATURE},
        {"mode word", [](C1394IsochRequest& r) { r.mode = 0x10; }, C1394_ERROR_BAD_SIGNATURE},
        {"cycle limit", [](C1394IsochRequest& r) { r.cycleLimit = 1999; }, C1394_ERROR_BAD_SIGNATURE},
        {"buffer signature", [](C1394IsochRequest& r) { r.bufferSignature = 0; }, C1394_ERROR_BAD_SIGNATURE},
        {"header format", [](C1394IsochRequest& r) { r.headerFormat = 4; }, C1394_ERROR_BAD_SIGNATURE},
        {"no buffer", [](C1394IsochRequest& r) { r.buffer = nullptr; }, C1394_ERROR_INVALID_PARAMETER},
        {"buffer below one slot", [](C1394IsochRequest& r) { r.bufferLength = kSlotBytes - 1; }, C1394_ERROR_INVALID_PARAMETER},
        {"empty slots", [](C1394IsochRequest& r) { r.slotQuadlets = 0; }, C1394_ERROR_INVALID_PARAMETER},
        {"unclaimed channel", [](C1394IsochRequest& r) { r.channel = 6; }, C1394_ERROR_CHANNEL_NOT_CLAIMED},
    };
    for (const auto& c : cases) {
        C1394IsochRequest bad = MakeRequest(5, spare);
        c.edit(bad);
        // The valid request comes first on purpose. If requests were queued while being checked,
        // requests[0] would remain in the queue after the refusal, and the cancel at the end would
        // bring it out.
        C1394IsochRequest* list[] = {&requests[0], &bad};
        EXPECT_EQ(C1394IsochQueue(adapterA, channel, list, 2), c.status) << c.what;
    }
    // Listing the same request twice is refused, since one buffer cannot serve two places in the
    // queue. The next call passes the same list with a count of 0, which is refused too.
    C1394IsochRequest* twice[] = {&requests[0], &requests[0]};
    EXPECT_EQ(C1394IsochQueue(adapterA, channel, twice, 2), C1394_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(C1394IsochQueue(adapterA, channel, twice, 0), C1394_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(C1394IsochQueue(adapterB, channel, twice, 1), C1394_ERROR_INVALID_HANDLE) << "another adapter's channel";

    // Nothing was queued by the refused calls: a cancel completes none.
    ASSERT_EQ(C1394IsochCancel(adapterA, channel, C1394_CANCEL_ALL, 0), C1394_SUCCESS);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);
}

TEST_F(FireApiIsoch, PacketsFillSlotsInOrderAndCompleteFullRequests) {
    ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    auto talker = AttachTalker(5);
    busA->StepCycles(2);  // nothing queued yet: dropped
    EXPECT_EQ(setup::DroppedPackets(channel), 2u);

    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    EXPECT_EQ(requests[0].status, C1394_STATUS_PENDING);
    // Packets 2, 3 and 4 fill three of the four slots. A request that is partly filled neither
    // completes nor signals the event.
    busA->StepCycles(kPackets - 1);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_WAIT_TIMEOUT);
    talker->length = 40;  // longer than a slot: cut to the slot, the header keeps 40
    // Six more cycles send packets 5 to 10. Packet 5 fills the last slot of the first request, 6
    // to 9 fill the second, and 10 finds the queue empty.
    busA->StepCycles(kPackets + 2);

    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_SUCCESS);
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[1]);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);
    EXPECT_EQ(requests[0].status, C1394_SUCCESS);
    EXPECT_EQ(requests[0].packetsReceived, kPackets);

    const std::uint8_t* slot0 = buffers[0].data();
    // The header has the length in the upper half, then the tag at bit 14, the channel at bit 8
    // and the transaction code 0xA at bit 4. With 16 bytes, tag 1 and channel 5 it is 0x001045A0.
    EXPECT_EQ(fw::LoadBe32(slot0), (16u << 16) | (1u << 14) | (5u << 8) | 0xA0u);
    EXPECT_EQ(slot0[4], 2);  // the third packet sent: the first two were dropped
    EXPECT_EQ(slot0[4 + 15], 0xEE);
    // The fourth slot starts at byte 3 * 36 = 108.
    const std::uint8_t* lastOfFirst = buffers[0].data() + 3 * kSlotBytes;
    EXPECT_EQ(fw::LoadBe32(lastOfFirst) >> 16, 40u);
    EXPECT_EQ(lastOfFirst[4], 5);
    EXPECT_EQ(buffers[1][4], 6);
    EXPECT_EQ(setup::DroppedPackets(channel), 3u);  // the last one found no request
}

// Packet images placed in bulk fill the queued requests in slot order but
// complete only when asked, with one signal; a bulk that does not fit places
// nothing, and a live packet after the staged ones waits with them.
TEST_F(FireApiIsoch, StagedPacketsFillRequestsAndCompleteTogether) {
    ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    // The lookup goes from bus channel to channel handle, with 0 when nobody claims it.
    EXPECT_EQ(setup::ChannelClaiming(5), channel);
    EXPECT_EQ(setup::ChannelClaiming(6), 0u);
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);

    constexpr std::uint32_t kImageBytes = 4 + 40;  // longer than a slot: cut to it
    // Nine images, one more than the 2 * 4 = 8 slots that are queued.
    std::vector<std::uint8_t> images((kPackets * 2 + 1) * kImageBytes, 0xEE);
    for (std::uint32_t i = 0; i < kPackets * 2 + 1; ++i) {
        // The header gives a length of 16 although 40 payload bytes follow. It is stored in the
        // slot as it stands, which the comparison with buffers[0] further down confirms.
        fw::StoreBe32(&images[i * kImageBytes], (16u << 16) | 0xA0u);
        images[i * kImageBytes + 4] = static_cast<std::uint8_t>(i);
    }
    // Nine images do not fit in eight slots, and the whole call is refused instead of placing the
    // first eight.
    EXPECT_FALSE(setup::StagePackets(channel, images.data(), kImageBytes, kPackets * 2 + 1));
    EXPECT_EQ(requests[0].packetsReceived, 0u);
    // Five images fill the first request and one slot of the second. Nothing can be collected yet
    // and the event stays silent, even though a request is full.
    ASSERT_TRUE(setup::StagePackets(channel, images.data(), kImageBytes, kPackets + 1));
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_WAIT_TIMEOUT);

    auto talker = AttachTalker(5);
    // Three live packets take the remaining slots of the second request. It has to wait although a
    // live packet filled it, because completing it now would overtake the older staged request.
    busA->StepCycles(kPackets - 1);  // the second request is full now, behind the staged one
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);
    EXPECT_EQ(setup::CompleteStagedRequests(channel), 2u);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_SUCCESS);
    // Two requests completed on a single signal, so a caller woken by the event must collect until
    // it gets null instead of taking one request per signal.
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_WAIT_TIMEOUT);  // one signal
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[1]);
    EXPECT_EQ(requests[1].status, C1394_SUCCESS);
    EXPECT_EQ(fw::LoadBe32(buffers[0].data()), (16u << 16) | 0xA0u);
    EXPECT_EQ(buffers[0][kSlotBytes * 3 + 4], 3);
    // The last byte of the fourth slot is payload: the 40 bytes were cut to 32, which fills the
    // slot to its end.
    EXPECT_EQ(buffers[0][kSlotBytes * 3 + kSlotBytes - 1], 0xEE);
    // Image 4 is the fifth and last one staged, and it opens the second request.
    EXPECT_EQ(buffers[1][4], kPackets);  // the last staged image
    EXPECT_EQ(buffers[1][kSlotBytes + 4], 0);  // then the talker's first packet
    EXPECT_EQ(setup::CompleteStagedRequests(channel), 0u);
}

TEST_F(FireApiIsoch, CancelCompletesEveryQueuedRequest) {
    ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    // An unsupported cancel code is refused and leaves the queue as it was: the valid cancel that
    // follows still completes both requests.
    EXPECT_EQ(C1394IsochCancel(adapterA, channel, 0x22000000, 0), C1394_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(C1394IsochCancel(adapterA, channel, C1394_CANCEL_ALL, 0), C1394_SUCCESS);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_SUCCESS);
    for (auto& r : requests) {
        // Cancelled requests come back oldest first, in the same order as filled ones.
        EXPECT_EQ(C1394GetNextCompleteRequest(channel), &r);
        EXPECT_EQ(r.status, C1394_STATUS_CANCELLED);
    }
}

TEST_F(FireApiIsoch, UnpluggedDeviceCompletesTheQueuedRequestsOnce) {
    OpenCameraDeviceAndClaim();
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);

    busA->Reset();  // a reset alone changes nothing
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);

    busA->Detach(0);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_SUCCESS);
    // Both requests come back although no packet arrived; a removal completes everything that is
    // queued.
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), &requests[1]);
    EXPECT_EQ(requests[1].status, C1394_STATUS_DEVICE_REMOVED);

    // Queued again while the device stays away: they wait.
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    // The removal was reported once already. Another reset with the device still absent must not
    // count as a new departure.
    busA->Reset();
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), nullptr);

    // Back and gone again: reported again.
    busA->Attach(0, camA0, fw::Speed::S400);
    busA->Detach(0);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
}

TEST_F(FireApiIsoch, RemovalWithNothingQueuedIsReportedOnTheNextQueue) {
    OpenCameraDeviceAndClaim();
    busA->Detach(0);
    // The device left while the queue was empty, so the removal is remembered. Queueing still
    // returns success, but the requests complete at once with the removal status and the caller
    // learns of it there.
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
    EXPECT_EQ(requests[0].status, C1394_STATUS_DEVICE_REMOVED);
}

TEST_F(FireApiIsoch, ClosingTheAdapterClosesItsChannelsAndDevices) {
    ASSERT_EQ(Claim(1ull << 7), C1394_SUCCESS);
    ASSERT_EQ(C1394CloseAdapter(adapterA), C1394_SUCCESS);
    // Closing the adapter released the claim on channel 7 without a separate close of the channel,
    // and the handles are dead afterwards.
    EXPECT_EQ(busA->ClaimedChannels(), 0u);
    EXPECT_EQ(C1394IsochCancel(adapterA, channel, C1394_CANCEL_ALL, 0), C1394_ERROR_INVALID_HANDLE);
}

TEST_F(FireApiIsoch, ACamerasStreamArrivesInTheRequestsThroughTheStandIn) {
    ASSERT_EQ(Claim(1ull << 5), C1394_SUCCESS);
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    StartCamera(5);

    // Eight cycles are enough for the camera to fill the four slots of the first request, the only
    // one examined here.
    busA->StepCycles(2 * kPackets);
    ASSERT_EQ(C1394GetNextCompleteRequest(channel), &requests[0]);
    // The camera's smallest packet is 64 bytes: longer than a 32-byte slot.
    // The slot keeps 32 bytes; the header keeps the true length.
    const std::uint8_t* slot0 = buffers[0].data();
    EXPECT_EQ(fw::LoadBe32(slot0) >> 16, 64u);
    EXPECT_EQ(fw::LoadBe16(slot0 + 4), 0x0201) << "a frame start";
    // The offset skips the 4-byte slot header and then 10 bytes of the camera's own packet header.
    // The 9 is the value StartCamera wrote to the top byte of the format control.
    EXPECT_EQ(slot0[4 + 8 + 2], 9) << "stream tag";
    EXPECT_EQ(camA0->FramesStarted(), 1u);
}

TEST_F(FireApiIsoch, ACameraUnpluggedWhileStreamingCompletesTheRequestsAsRemoved) {
    OpenCameraDeviceAndClaim();
    ASSERT_EQ(QueueAll(), C1394_SUCCESS);
    // The fault is set before the stream starts, so that it is in place when the first frame goes
    // out.
    camA0->InjectFrameFault({orva::sim::orvacam::FrameFault::Kind::Unplug, 0, 2, 0});
    StartCamera(5);

    busA->StepCycles(10);
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_SUCCESS);
    for (auto& r : requests) {
        ASSERT_EQ(C1394GetNextCompleteRequest(channel), &r);
        EXPECT_EQ(r.status, C1394_STATUS_DEVICE_REMOVED);
    }
    // Two of four slots were filled. Completion by removal keeps the count, so the caller can
    // still tell which slots hold data.
    EXPECT_EQ(requests[0].packetsReceived, 2u) << "what arrived before the unplug";
}

TEST_F(FireApiIsoch, EventWaitsOnTheProcessClock) {
    sys::VirtualClock clock;
    sys::ScopedClock scoped(clock);
    // A marker that the waiter has not returned yet; it must differ from every status the wait can
    // give.
    constexpr C1394Status kWaiting = 0xFFFFFFFF;
    std::atomic<C1394Status> result{kWaiting};
    std::thread waiter([&] { result = C1394WaitForEvent(event, 5000); });
    std::uint64_t advanced = 0;
    // The time-out runs on the virtual clock, which only this loop advances, by 100 ms a step. The
    // short real sleep lets the waiter run. The limit of 1000 steps covers 100 s of virtual time,
    // well beyond the 5 s needed.
    for (int i = 0; i < 1000 && result.load() == kWaiting; ++i) {
        clock.Advance(100'000);
        advanced += 100'000;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    EXPECT_EQ(result.load(), C1394_WAIT_TIMEOUT);
    // 5000 ms are 5,000,000 µs, or 50 steps. More are allowed, since the waiter thread may begin
    // its wait after the clock has already moved.
    EXPECT_GE(advanced, 5'000'000u) << "the wait ends only when the clock passes its time-out";

    // A signal given before the wait is kept for it, and consumed by it.
    ASSERT_EQ(C1394SignalEvent(event), C1394_SUCCESS);
    // Nobody advances the clock now, so this wait can return only because the earlier signal was
    // kept.
    std::thread signalled([&] { result = C1394WaitForEvent(event, 5000); });
    signalled.join();
    EXPECT_EQ(result.load(), C1394_SUCCESS);
    // The signal was used up by the thread above, so an immediate second wait finds nothing.
    EXPECT_EQ(C1394WaitForEvent(event, 0), C1394_WAIT_TIMEOUT);
}

// The cycles run on the stand-in's own thread, paced by a virtual clock,
// while the test thread uses the calls: the threaded set-up end to end.
TEST(FireApiThreaded, PumpedCyclesFillTheRequestsWhileTheCallerWaits) {
    namespace cam = orva::sim::orvacam;
    // The clock is declared first so that it is destroyed last, after the host whose threads are
    // paced by it.
    sys::VirtualClock clock;
    sys::ScopedClock scopedClock(clock);
    auto host = std::make_shared<fw::Host>();
    auto bus = host->AddAdapter(testing::kAdapterA);
    auto camera = cam::AttachCamera(*bus, 0, cam::CameraDescription{});
    setup::ScopedHost installed(host, setup::Cycles::Threaded);  // stops its threads before the clock goes

    ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
    const C1394AdapterId id = testing::IdOf(testing::kAdapterA);
    C1394Handle adapter = 0, channel = 0, event = 0;
    ASSERT_EQ(C1394OpenAdapter(&id, 0, &adapter), C1394_SUCCESS);
    const C1394ChannelDescriptor d{C1394_CHANNEL_SIGNATURE, C1394_CHANNEL_KIND_RECEIVE, C1394_CHANNEL_FLAGS, kPackets, {}};
    ASSERT_EQ(C1394OpenAdapterChannel(adapter, &channel, &event, 0, &d), C1394_SUCCESS);
    const C1394ChannelClaim claim{channel, 0, 1ull << 2};
    ASSERT_EQ(C1394SetInformation(adapter, C1394_INFO_CLAIM_CHANNEL, &claim, sizeof claim), C1394_SUCCESS);
    std::vector<std::uint8_t> buffer;
    // The request and its buffer are locals filled from another thread, so they must stay in place
    // until the request has completed.
    C1394IsochRequest request = Request(2, buffer);
    C1394IsochRequest* list[] = {&request};
    ASSERT_EQ(C1394IsochQueue(adapter, channel, list, 1), C1394_SUCCESS);

    // Returns the status instead of asserting, so that a failed write ends the test at the ASSERT
    // of the caller.
    auto write = [&](std::uint32_t address, std::uint32_t value) {
        std::array<std::uint8_t, 4> q{};
        fw::StoreBe32(q.data(), value);
        return C1394WriteNode(adapter, kLocal | 0, address, 0xFFFF, 4, q.data(), nullptr, nullptr);
    };
    ASSERT_EQ(write(camera->Addresses().control + 4 * cam::control::kRoiSize, (64u << 16) | 64), C1394_SUCCESS);
    ASSERT_EQ(write(camera->Addresses().command + cam::kCommitOffset, 1), C1394_SUCCESS);
    ASSERT_EQ(write(camera->Addresses().stream + cam::kStreamControlOffset, (2u << 24) | 1), C1394_SUCCESS);

    C1394Status waited = C1394_WAIT_TIMEOUT;
    // Each pass moves the clock by 1 ms and polls without blocking. A wait with a time-out would
    // depend on the same clock that only this thread advances. The limit of 1000 passes makes a
    // stalled stream fail the test instead of hanging it.
    for (int i = 0; i < 1000 && waited != C1394_SUCCESS; ++i) {
        clock.Advance(1000);
        waited = C1394WaitForEvent(event, 0);
        if (waited != C1394_SUCCESS) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(waited, C1394_SUCCESS);
    EXPECT_EQ(C1394GetNextCompleteRequest(channel), &request);
    EXPECT_EQ(request.packetsReceived, kPackets);
    // Closed before the request and buffer go out of scope, so the channel no longer refers to
    // them.
    EXPECT_EQ(C1394CloseAdapter(adapter), C1394_SUCCESS);
}

}  // namespace
}  // namespace orva::fireapi

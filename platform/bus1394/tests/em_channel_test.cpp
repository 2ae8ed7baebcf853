// The EM camera's command channel at register level through the 1394 bus:
// the host ranges registered by the test driver's PDO, the three address
// writes, a command and command ready, the reply in the reply range and the
// status lock reaching the range's callback at DISPATCH_LEVEL.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bus1394/tests/em_fixture.h"
#include "platform/sys/checked_mutex.h"
#include "platform/wdm/irql.h"

namespace orva::bus1394::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the status range's callback saw.
struct StatusSeen {
    sys::CheckedMutex mutex;
    sys::CheckedCondition changed;
    std::vector<std::pair<ULONG, std::uint32_t>> calls GUARDED_BY(mutex);  // kind, status quadlet
    // One entry for each call, added together with the one in calls. Send clears calls but not
    // this list, so it covers all commands of a test.
    std::vector<KIRQL> irqls GUARDED_BY(mutex);
};

// The bus calls this after an access to the status quadlet, at DISPATCH_LEVEL. It takes a copy of
// the value at once, since the quadlet may have changed by the time the test looks.
void StatusCallback(PNOTIFICATION_INFO info) {
    auto* seen = static_cast<StatusSeen*>(info->Context);
    // The camera may lock the quadlet again meanwhile: read it in one atomic
    // access, as the bus makes its own.
    auto* word = reinterpret_cast<std::uint32_t*>(
        static_cast<std::uint8_t*>(info->Mdl->MappedSystemVa) + info->ulOffset);
    const std::uint32_t raw = __atomic_load_n(word, __ATOMIC_SEQ_CST);
    std::uint8_t bytes[4];
    // The quadlet lies in memory in bus order. Copying the raw word back to bytes keeps that
    // order, and LoadBe32 then gives the number: 00 00 00 11 reads as 17 on a host of either byte
    // order.
    std::memcpy(bytes, &raw, 4);
    const std::uint32_t value = fw::LoadBe32(bytes);
    {
        sys::CheckedLock hold(seen->mutex);
        seen->calls.emplace_back(info->fulNotificationOptions, value);
        seen->irqls.push_back(KeGetCurrentIrql());
    }
    // Outside the lock's scope, so the woken thread can take the mutex straight away.
    seen->changed.NotifyAll();
}

class Channel : public ::testing::TestWithParam<bool> {
protected:
    // Sets up the channel in the order the camera needs it: the host ranges first, then their
    // addresses written to its registers, so that it is never told of a range that doesn't exist
    // yet.
    void SetUp() override {
        Settings s;
        s.inlineCompletion = GetParam();
        em = std::make_unique<EmBus>(sim::emcam::EmCameraDescription{}, s);
        Allocate(status, 0xF000D000, 4,
                 ACCESS_FLAGS_TYPE_READ | ACCESS_FLAGS_TYPE_WRITE | ACCESS_FLAGS_TYPE_LOCK,
                 NOTIFY_FLAGS_AFTER_WRITE | NOTIFY_FLAGS_AFTER_LOCK, StatusCallback, statusHandle);
        // 4100 bytes are a 4-byte length and up to 4096 bytes of reply. There is no callback,
        // because Send learns from the status range when a command is done.
        Allocate(reply, 0xF000E000, 4100, ACCESS_FLAGS_TYPE_READ | ACCESS_FLAGS_TYPE_WRITE,
                 NOTIFY_FLAGS_AFTER_WRITE, nullptr, replyHandle);
        const std::uint64_t base = em->camera->RegisterAddress(0);
        // A 48-bit address goes out as two quadlets, the upper 16 bits first: 0xFFFFF000D000
        // becomes 0x0000FFFF and 0xF000D000. The reply range's address below is written the same
        // way.
        ASSERT_EQ(em->WriteQuadlets(base + 16, {0x0000FFFF, 0xF000D000}), STATUS_SUCCESS);
        ASSERT_EQ(em->WriteQuadlets(base + 28, {4100}), STATUS_SUCCESS);
        ASSERT_EQ(em->WriteQuadlets(base + 36, {0x0000FFFF, 0xF000E000}), STATUS_SUCCESS);
    }
    // Runs before the members are destroyed, so the ranges go while their buffers, MDLs and the
    // callback's context still exist.
    void TearDown() override {
        Free(statusHandle);
        Free(replyHandle);
        EXPECT_EQ(em->Bus().AddressRanges(), 0u);
    }

    void Allocate(Buffer& buffer, ULONG low, ULONG length, ULONG access, ULONG notify,
                  PADDRESS_RANGE_NOTIFICATION callback, HANDLE_1394& handle) {
        IRB irb;
        irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
        auto& r = irb.u.AllocateAddressRange;
        r.Mdl = buffer.Mdl();
        r.nLength = length;
        r.fulAccessType = access;
        r.fulNotificationOptions = notify;
        r.Callback = callback;
        r.Context = &seen;
        r.Required1394Offset = {0xFFFF, low};
        // Local, like the IRB: both are read below as soon as SendIrb returns, when the results
        // are in place.
        ADDRESS_RANGE range;
        r.p1394AddressRange = &range;
        ASSERT_EQ(SendIrb(em->Top(), irb), STATUS_SUCCESS);
        handle = r.hAddressRange;
        // The address must be exactly the one asked for, as SetUp writes the same constants to the
        // camera.
        EXPECT_EQ(range.AR_Off_Low, low);
    }
    void Free(HANDLE_1394& handle) {
        IRB irb;
        irb.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
        irb.u.FreeAddressRange.nAddressesToFree = 1;
        irb.u.FreeAddressRange.pAddressRange = &handle;
        EXPECT_EQ(SendIrb(em->Top(), irb), STATUS_SUCCESS);
    }

    // Writes a command and rings command ready; waits for the status lock.
    void Send(const Bytes& command) {
        {
            // Calls of an earlier command would otherwise satisfy the wait at the end at once.
            sys::CheckedLock hold(seen.mutex);
            seen.calls.clear();
        }
        // Removes the status the previous command left, such as 2. The store is atomic because the
        // camera's side reaches this quadlet through the bus.
        __atomic_store_n(reinterpret_cast<std::uint32_t*>(status.Data()), 0u, __ATOMIC_SEQ_CST);
        // The length quadlet plus the command rounded up to whole quadlets: 7 bytes need 4 + 8 =
        // 12. The padding is zero since a Buffer starts out zeroed, and the length stored is the
        // unpadded 7.
        Buffer area(4 + (command.size() + 3) / 4 * 4);
        fw::StoreBe32(area.Data(), static_cast<std::uint32_t>(command.size()));
        std::copy(command.begin(), command.end(), area.Data() + 4);
        ASSERT_EQ(em->Write(em->camera->RegisterAddress(64), area,
                            static_cast<ULONG>(area.Bytes().size())),
                  STATUS_SUCCESS);
        IRB irb;
        std::array<std::uint8_t, 8> old{};
        // Compare 0, swap 2, both as big-endian bytes.
        ASSERT_EQ(em->Lock(em->camera->RegisterAddress(48), 4, {0, 0}, {0x02000000, 0}, irb, old),
                  STATUS_SUCCESS);
        // An old value of 0 means the compare matched and the swap was made, so the camera has
        // seen the command.
        EXPECT_EQ(fw::LoadBe32(old.data()), 0u);
        sys::CheckedLock hold(seen.mutex);
        // Waits for a lock as the latest call, not for just any call: an unknown opcode first
        // brings a plain write, and returning on that would be too early for the reply.
        seen.changed.Wait(hold, [&] {
            // Tells the thread-safety analysis that the predicate runs with the mutex held; it
            // can't see this from inside the lambda.
            seen.mutex.AssertHeld();
            return !seen.calls.empty() && seen.calls.back().first == NOTIFY_FLAGS_AFTER_LOCK;
        });
    }
    Bytes Reply() {
        const std::uint32_t n = fw::LoadBe32(reply.Data());
        // The length comes from the camera, so it is capped at the 4096 bytes that follow it in
        // the buffer.
        return Bytes(reply.Data() + 4, reply.Data() + 4 + std::min<std::uint32_t>(n, 4096));
    }

    std::unique_ptr<EmBus> em;  // destroyed last: the buffers' MDLs go before the system
    Buffer status{4};
    Buffer reply{4100};
    HANDLE_1394 statusHandle = nullptr, replyHandle = nullptr;
    // Destroyed before em, so the callback must be gone by then; TearDown sees to that by freeing
    // the ranges.
    StatusSeen seen;
};

TEST_P(Channel, InformationCommandRepliesInTheRangeAndLocksTheStatus) {
    Send({0x3F, 0x00, 0x00, 0x26, 0x04, 0x08, 0x09, 0x0A, 0x13, 0x14, 0x03, 0x17,
          0x18, 0x0D, 0x0C, 0x0F, 0x0E, 0x19, 0x24, 0x38, 0x05, 0x28, 0x00, 0x2A});
    const Bytes expected = {0x3F, 0x00, 0x00, 0x00, 0xB4, 0x01, 0x00, 0x02, 0x00, 0x00, 0x04,
                            0xD2, 0x00, 0x09, 0xC4, 0xE0, 0xC0, 0x00, 0x10, 0x00, 0x10, 0x00,
                            0x10, 0x00, 0x10, 0x03, 0x08, 0x03, 'E',  'M',  'X',  '-',  '6',
                            '4',  0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(Reply(), expected);
    sys::CheckedLock hold(seen.mutex);
    // Exactly one call: a command that is understood brings the lock and no separate status write.
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.calls[0], (std::pair<ULONG, std::uint32_t>{NOTIFY_FLAGS_AFTER_LOCK, 2}));
    for (KIRQL irql : seen.irqls) EXPECT_EQ(irql, DISPATCH_LEVEL);
}

TEST_P(Channel, UnknownOpcodeWritesSeventeenThenTheReply) {
    Send({0x3F, 0x00, 0x00, 0x26, 0x99, 0x28, 0x00, 0x02});
    EXPECT_EQ(Reply(), (Bytes{0x3F, 0x00, 0x00}));
    sys::CheckedLock hold(seen.mutex);
    // Order matters here: the write of 17 comes first and the lock ends the command. For the lock
    // only the kind is checked, not its value.
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0], (std::pair<ULONG, std::uint32_t>{NOTIFY_FLAGS_AFTER_WRITE, 17}));
    EXPECT_EQ(seen.calls[1].first, static_cast<ULONG>(NOTIFY_FLAGS_AFTER_LOCK));
}

// The commands share one command area and one reply range, so each reply has to be read before the
// next Send overwrites it.
TEST_P(Channel, DriverBridgeCommandsAndATablePacket) {
    Send({0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00});
    EXPECT_EQ(Reply(), (Bytes{0x23, 0x00, 0x02, 0x0D, 0x00, 0x00}));
    Send({0x23, 0x00, 0x02, 0x1A, 0x00, 0x00});
    EXPECT_EQ(Reply(), (Bytes{0x23, 0x00, 0x06, 0x1A, 0x00, 0x00, 0xFF, 0x0F, 0xF8, 0x00}));
    Send({0x23, 0x00, 0x0B, 0x19, 0x00, 0, 0, 0, 4, 0, 0, 0x06, 0x00, 1});
    EXPECT_EQ(Reply(), (Bytes{0x23, 0x00, 0x02, 0x19, 0x00}));
    Send({0x23, 0x00, 0x02, 0x0C, 0x00, 0x00});
    EXPECT_EQ(Reply(), (Bytes{0x23, 0x00, 0x02, 0x0C, 0x00, 0x00}));
    Send({0x23, 0x00, 0x03, 0x02, 0x00, 0x05});
    EXPECT_EQ(Reply(), (Bytes{0x23, 0x00, 0x07, 0x02, 0x00, 0x05, 1, 2, 3, 4}));
}

TEST_P(Channel, OnlyTheRangesOwnerNodeReachesThem) {
    // Another node writing the reply range gets an address error.
    std::array<std::uint8_t, 4> q{};
    EXPECT_EQ(em->bus->WriteFrom(5, kHostNode, 0xFFFFF000E000ull, q), fw::Status::AddressError);
    // Even the owner is refused outside its ranges: the reply range ends before 0xF000E000 + 4100
    // = 0xF000F004, and 0xF000F100 lies beyond it.
    EXPECT_EQ(em->bus->WriteFrom(kCameraNode, kHostNode, 0xFFFFF000F100ull, q),
              fw::Status::AddressError);
    // The status range's owner may read it back.
    EXPECT_EQ(em->bus->ReadFrom(kCameraNode, kHostNode, 0xFFFFF000D000ull, q).status,
              fw::Status::Ok);
}

INSTANTIATE_TEST_SUITE_P(PendedAndInline, Channel, ::testing::Bool());

}  // namespace
}  // namespace orva::bus1394::testing

// The EM camera at register level: ROM, owner, command channel, console,
// faults and log, through the simulated bus.
#include "sim/emcam/camera.h"

#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "sim/emcam/tests/host_side.h"

namespace orva::sim::emcam {
namespace {

using testing::HostSide;
using testing::StatusEvent;
using Bytes = std::vector<std::uint8_t>;

// A failed read is recorded with its address but does not end the test, since a function with a
// return value cannot use ASSERT. The caller still gets a value back, so one bad read can bring
// further failures after it.
std::uint32_t ReadQuadlet(fw1394::Bus& bus, std::uint64_t address) {
    std::array<std::uint8_t, 4> q{};
    EXPECT_EQ(bus.Read(HostSide::kCamera, address, q).status, fw1394::Status::Ok)
        << std::hex << address;
    return fw1394::LoadBe32(q.data());
}

// The command base as a driver finds it: root directory, unit directory
// (0xD1), unit-dependent directory (0xD4), key 0x40; 0xF000 when missing.
std::uint32_t FindCommandBase(fw1394::Bus& bus) {
    // The root directory starts 20 bytes into the configuration ROM at 0xFFFFF0000400, after the
    // header quadlet and the four quadlets of the bus information block.
    std::uint64_t offset = 0xFFFFF0000414ull;
    for (std::uint8_t key : {std::uint8_t{0xD1}, std::uint8_t{0xD4}, std::uint8_t{0x40}}) {
        // A directory's first quadlet holds the number of its entries in the upper 16 bits.
        const std::uint32_t count = ReadQuadlet(bus, offset) >> 16;
        bool found = false;
        for (std::uint32_t i = 0; i < count && !found; ++i) {
            // Stepping before the read skips the directory header, and on a match leaves offset at
            // the entry itself, which the jump below relies on.
            offset += 4;
            const std::uint32_t entry = ReadQuadlet(bus, offset);
            if ((entry >> 24) == key) {
                // This entry carries its value directly in the low 24 bits, so the walk ends here
                // instead of following another offset.
                if (key == 0x40) return entry & 0xFFFFFF;
                // A directory entry gives its distance in quadlets from its own address:
                // 0xD1000003 read at 0x41C leads to 0x41C + 12 = 0x428.
                offset += 4 * (entry & 0xFFFFFF);
                found = true;
            }
        }
        if (!found) return kDefaultCommandBase;
    }
    return kDefaultCommandBase;
}

TEST(EmCameraRom, VendorChipAndCommandBase) {
    struct Case {
        const char* name;
        bool dependent, key;
        std::uint32_t base;
    };
    const Case cases[] = {
        {"with the command base", true, true, 0xF100},
        {"no unit-dependent directory", false, true, 0xF000},
        {"no key 0x40", true, false, 0xF000},
    };
    // Each case builds a new camera, then compares the base found by walking the ROM with the one
    // the camera reports. The two must also agree when the ROM lacks the entry and the default
    // applies.
    for (const Case& c : cases) {
        EmCameraDescription d;
        d.chipId = 0xAB00000042ull;
        d.unitDependentDirectory = c.dependent;
        d.commandBaseEntry = c.key;
        HostSide side(d);
        // The quadlet has the 24-bit company number on top and the highest byte of the 40-bit chip
        // number below it, here 0xAB of 0xAB00000042.
        EXPECT_EQ(ReadQuadlet(*side.bus, 0xFFFFF000040Cull), (kMakerCompanyId << 8) | 0xAB)
            << c.name;
        EXPECT_EQ(FindCommandBase(*side.bus), c.base) << c.name;
        EXPECT_EQ(side.camera->CommandBase(), c.base) << c.name;
        // The registers answer at that base: the owner reads all ones.
        EXPECT_EQ(ReadQuadlet(*side.bus, (0xFFFFull << 32) | c.base), 0xFFFFFFFFu) << c.name;
    }
}

TEST(EmCameraRom, AnotherVendorAndTheKernelDriverMark) {
    EmCameraDescription d;
    d.companyId = 0x00E0A1;
    HostSide side(d);
    EXPECT_EQ(ReadQuadlet(*side.bus, 0xFFFFF000040Cull) >> 8, 0x00E0A1u);
    // The mask has one bit per node number, so a camera at node 2 gives 4 and no other node may be
    // marked.
    EXPECT_EQ(side.bus->KernelDriverMask(), 1ull << HostSide::kCamera);
}

TEST(EmCameraOwner, CompareAndSwapClaimsAFreeCameraOnly) {
    HostSide side;
    const std::array<std::uint8_t, 8> free = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // This is the host's 64-bit number 0x0011223344556677 with the bytes of each quadlet reversed:
    // 00 11 22 33 is stored as 33 22 11 00.
    const std::array<std::uint8_t, 8> mine = {0x33, 0x22, 0x11, 0x00, 0x77, 0x66, 0x55, 0x44};
    std::array<std::uint8_t, 8> old{};
    ASSERT_EQ(side.bus->Lock(HostSide::kCamera, side.Reg(kOwnerOffset), free, mine, old),
              fw1394::Status::Ok);
    EXPECT_EQ(old, free);
    EXPECT_EQ(side.camera->Owner(), Bytes(mine.begin(), mine.end()));

    // With another owner in place the same swap must change nothing. The lock still completes with
    // Ok, so only the returned old value tells the host that its claim failed.
    side.camera->SetOwner(0x0102030405060708ull);
    ASSERT_EQ(side.bus->Lock(HostSide::kCamera, side.Reg(kOwnerOffset), free, mine, old),
              fw1394::Status::Ok);
    EXPECT_EQ(old, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(side.camera->Owner(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(EmCameraChannel, ReplyLandsInTheReplyRangeThenTheStatusLock) {
    HostSide side;
    side.SetUpRanges();
    const Bytes command = {0x3F, 0x00, 0x05, 0x26, 0x07, 0x28, 0x00, 0x02};
    // The old value 0 shows that command ready was idle, so the swap to 2 took effect.
    EXPECT_EQ(side.Send(command), 0u);
    side.camera->WaitAnswered(1);
    // The last three command bytes ask for 2 bytes (0x28, then 0x0002), and the reply puts the
    // class byte 0x3F in front, which makes 3.
    EXPECT_EQ(side.ranges->ReplyLength(), 3u);
    EXPECT_EQ(side.ranges->Reply(3), (Bytes{0x3F, 0xE8, 0x90}));
    EXPECT_EQ(side.ranges->Events(), (std::vector<StatusEvent>{{true, 2}}));
    // The camera took the command and cleared command ready.
    EXPECT_EQ(ReadQuadlet(*side.bus, side.Reg(kCommandReadyOffset)), 0u);
    // Replies come from the camera's node.
    for (fw1394::NodeNumber writer : side.ranges->Writers()) EXPECT_EQ(writer, HostSide::kCamera);
    // Must stop the test on a mismatch, because the next lines index the first entry.
    ASSERT_EQ(side.camera->Log().size(), 1u);
    EXPECT_EQ(side.camera->Log()[0].bytes, command);
    EXPECT_FALSE(side.camera->Log()[0].bridge);
}

TEST(EmCameraChannel, RepliesGoToTheNodeThatWroteTheReplyAddress) {
    HostSide side;
    side.SetUpRanges();
    // Another node (no handler there) writes the reply address: the reply
    // goes there and fails, so the host range stays empty.
    const std::array<std::uint8_t, 8> address = {0, 0, 0xFF, 0xFF, 0xF0, 0x00, 0xE0, 0x00};
    auto other = std::make_shared<fw1394::RomOnlyNode>(
        fw1394::ConfigRom::Make(0x00E0A1, 9, fw1394::Speed::S400));
    side.bus->Attach(5, other, fw1394::Speed::S400);
    // The address is the same one SetUpRanges wrote; only the requester differs, so the result
    // depends on the node number alone.
    ASSERT_EQ(side.bus->WriteFrom(5, HostSide::kCamera, side.Reg(kReplyAddressOffset), address),
              fw1394::Status::Ok);
    side.Send({0x3F, 0x00, 0x05, 0x26, 0x07, 0x28, 0x00, 0x02});
    side.camera->WaitAnswered(1);
    // The reply range starts zeroed and Send clears only the status, so a length of 0 means that
    // nothing was written here.
    EXPECT_EQ(side.ranges->ReplyLength(), 0u);
}

TEST(EmCameraChannel, UnknownOpcodeWritesSeventeenThenAnswers) {
    HostSide side;
    side.SetUpRanges();
    // The reply keeps the requested size even though the opcode is unknown: the class byte, then
    // two zero bytes.
    EXPECT_EQ(side.Exchange({0x3F, 0x00, 0x05, 0x26, 0x99, 0x28, 0x00, 0x02}),
              (Bytes{0x3F, 0x00, 0x00}));
    EXPECT_EQ(side.ranges->Events(), (std::vector<StatusEvent>{{false, 17}, {true, 17}}));
    // The lock from 0 to 2 found 17: the driver's handler zeroes it first;
    // this host does not, so the lock leaves 17 there.
}

TEST(EmCameraChannel, ReplyAboveOneBlockIsWrittenInBlocksOfTheSpeed) {
    HostSide side;
    side.SetUpRanges();
    side.bus->StartTrace();
    // The debug text with a reply request of 4000 bytes.
    const Bytes reply =
        side.Exchange({0x3F, 0x00, 0x00, 0x26, 0x34, 0x00, 0x01, 'x', 0x28, 0x0F, 0xA0});
    // One class byte plus the 4000 requested. The check must stop the test here, as the next line
    // takes the first six bytes.
    ASSERT_EQ(reply.size(), 4001u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x3F, 'd', 'b', 'g', ':', 'x'}));
    std::vector<std::uint32_t> replyWrites;
    for (const auto& t : side.bus->TakeTrace())
        if (t.node == HostSide::kHost && t.op == fw1394::Op::Write &&
            t.offset >= testing::kReplyRange)
            replyWrites.push_back(t.length);
    // The length word travels with the reply, so 4 + 4001 = 4005 bytes go out as 2048, the largest
    // S400 block, and then 1957 without padding.
    EXPECT_EQ(replyWrites, (std::vector<std::uint32_t>{2048, 4005 - 2048}));
}

TEST(EmCameraChannel, RegistersSurviveABusReset) {
    HostSide side;
    side.SetUpRanges();
    // The ranges are not set up again, so an answer proves that the camera kept the addresses and
    // the node to reply to.
    side.bus->Reset();
    EXPECT_EQ(side.Exchange({0x3F, 0x00, 0x05, 0x26, 0x1A, 0x28, 0x00, 0x01}), (Bytes{0x3F, 0x02}));
}

TEST(EmCameraFaults, RepliesDroppedFailedOrWithAnotherLength) {
    HostSide side;
    side.SetUpRanges();
    const Bytes portCount = {0x3F, 0x00, 0x05, 0x26, 0x1A, 0x28, 0x00, 0x01};

    side.camera->DropReplies(1);
    side.Send(portCount);
    // A dropped reply still counts as answered; otherwise this wait would never return.
    side.camera->WaitAnswered(1);
    EXPECT_TRUE(side.ranges->Events().empty());  // no reply, no lock

    // The reply bytes still arrive; the failure shows only in the status, where 17 is written and
    // the closing lock then finds it.
    side.camera->FailCommands(1);
    EXPECT_EQ(side.Exchange(portCount), (Bytes{0x3F, 0x02}));
    EXPECT_EQ(side.ranges->Events(), (std::vector<StatusEvent>{{false, 17}, {true, 17}}));

    side.camera->SetReplyLengthWord(5000);
    // The returned bytes are ignored because the announced 5000 exceeds the range; Reply cuts the
    // copy to 4096.
    side.Exchange(portCount);
    EXPECT_EQ(side.ranges->ReplyLength(), 5000u);
    side.camera->SetReplyLengthWord(std::nullopt);
    EXPECT_EQ(side.Exchange(portCount), (Bytes{0x3F, 0x02}));
}

TEST(EmCameraFaults, DelayedReplyWaitsOnTheProcessClock) {
    // Installed before the camera exists and, being declared first, removed only after the camera
    // is destroyed.
    sys::VirtualClock clock;
    sys::ScopedClock installed(clock);
    HostSide side;
    side.SetUpRanges();
    side.camera->DelayReplies(5000, 1);
    side.Send({0x3F, 0x00, 0x05, 0x26, 0x1A, 0x28, 0x00, 0x01});
    // The reply is due 5000 microseconds after the command was taken.
    side.camera->WaitTaken(1);
    // Time may move only once the command is taken, or the delay would be counted from the later
    // time. 4999 stops one microsecond short.
    clock.Advance(4999);
    EXPECT_EQ(side.camera->CommandsAnswered(), 0u);
    clock.Advance(1);
    side.camera->WaitAnswered(1);
    EXPECT_EQ(side.ranges->Events(), (std::vector<StatusEvent>{{true, 2}}));
}

TEST(EmCameraFaults, HeldCommandReadyIsNeitherClearedNorAnswered) {
    HostSide side;
    side.SetUpRanges();
    side.camera->HoldCommandReady(true);
    side.Send({0x3F, 0x00, 0x05, 0x26, 0x1A, 0x28, 0x00, 0x01});
    // A second ring finds the command still waiting.
    std::array<std::uint8_t, 4> idle{}, ready = {0, 0, 0, 2}, old{};
    // The compare with 0 fails against the waiting 2, so the register keeps its value and the old
    // value reports it.
    side.bus->Lock(HostSide::kCamera, side.Reg(kCommandReadyOffset), idle, ready, old);
    EXPECT_EQ(fw1394::LoadBe32(old.data()), 2u);
    EXPECT_EQ(side.camera->CommandsAnswered(), 0u);
    // Releasing the hold is enough for the waiting command to be served; the host does not ring
    // again.
    side.camera->HoldCommandReady(false);
    side.camera->WaitAnswered(1);
}

TEST(EmCameraFaults, CommandReadyInAnyByteOrder) {
    HostSide side;
    side.SetUpRanges();
    side.ranges->ClearStatus();
    // The port count command by hand: length 8, then its bytes packed big-endian into two
    // quadlets. Command ready must come last, as it starts the camera on the area.
    side.WriteQuadlets(side.Reg(kCommandAreaOffset), {8, 0x3F000526});
    side.WriteQuadlets(side.Reg(kCommandAreaOffset) + 8, {0x1A280001});
    side.WriteQuadlets(side.Reg(kCommandReadyOffset), {0x02000000});  // little-endian 2
    side.camera->WaitAnswered(1);
    EXPECT_EQ(side.ranges->Reply(2), (Bytes{0x3F, 0x02}));
}

TEST(EmCameraConsole, RegistersServeTheConsoleText) {
    EmCameraDescription d;
    d.consoleText = "hello";
    d.consoleSize = 64;  // larger than the text: zeros past it
    HostSide side(d);
    EXPECT_EQ(ReadQuadlet(*side.bus, 0xFFFF0001F000ull), 64u);
    std::array<std::uint8_t, 8> text{};
    ASSERT_EQ(side.bus->Read(HostSide::kCamera, 0xFFFF0001F040ull, text).status,
              fw1394::Status::Ok);
    EXPECT_EQ(text, (std::array<std::uint8_t, 8>{'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    std::array<std::uint8_t, 8> past{};
    // The first offset past the 64-byte buffer; the limit is the console size, not the length of
    // the text.
    EXPECT_EQ(side.bus->Read(HostSide::kCamera, 0xFFFF0001F040ull + 64, past).status,
              fw1394::Status::AddressError);
    EXPECT_EQ(side.WriteQuadlets(0xFFFF0001F030ull, {'a'}), fw1394::Status::Ok);
    EXPECT_EQ(ReadQuadlet(*side.bus, 0xFFFF0001F010ull), 1u);
    // The size register exists but refuses writes, hence a type error and not an address error.
    EXPECT_EQ(side.WriteQuadlets(0xFFFF0001F000ull, {1}), fw1394::Status::TypeError);
}

TEST(EmCameraFaults, OutsideTheRegistersIsAnAddressError) {
    HostSide side;
    std::array<std::uint8_t, 4> q{};
    EXPECT_EQ(side.bus->Read(HostSide::kCamera, 0xFFFF00000000ull, q).status,
              fw1394::Status::AddressError);
    // The block's size used as an offset is the first address after its last register.
    EXPECT_EQ(side.bus->Read(HostSide::kCamera, side.Reg(kRegisterBlockBytes), q).status,
              fw1394::Status::AddressError);
    std::array<std::uint8_t, 4> arg{}, data{}, old{};
    // Locks must refuse an unserved address with the same status as reads.
    EXPECT_EQ(side.bus->Lock(HostSide::kCamera, 0xFFFF00000000ull, arg, data, old),
              fw1394::Status::AddressError);
}

}  // namespace
}  // namespace orva::sim::emcam

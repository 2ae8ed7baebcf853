/*
 * Checks what the camera does when its registers are written over the bus. Control writes are held
 * as pending until a 1 in the commit register applies them together, while the stream register
 * takes effect at once. The tests write through the fixture's bus helpers and then compare bus
 * reads with the camera's own accessors. That comparison is what separates pending values from
 * applied ones.
 */
#include <vector>

#include "platform/sys/clock.h"
#include "sim/orvacam/tests/camera_fixture.h"

namespace orva::sim::orvacam {
namespace {

using fw1394::Status;
using Commit = testing::CameraFixture;

TEST_F(Commit, ControlWritesStayPendingUntilTheCommit) {
    ASSERT_EQ(WriteQ(Control(control::kRoiSize), (640u << 16) | 480), Status::Ok);
    // The top byte is PSN 5, which shows up in AppliedPsn() only after the commit.
    ASSERT_EQ(WriteQ(Control(control::kFormat), 0x05000008), Status::Ok);
    EXPECT_EQ(Q(Control(control::kRoiSize)), (640u << 16) | 480);  // reads answer the pending value
    EXPECT_EQ(camera->AppliedControl(control::kRoiSize), 0u);
    EXPECT_EQ(camera->AppliedPsn(), 0);

    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    EXPECT_EQ(camera->Commits(), 1u);
    EXPECT_EQ(camera->AppliedControl(control::kRoiSize), (640u << 16) | 480);
    EXPECT_EQ(camera->AppliedPsn(), 5);
    EXPECT_EQ(Q(Command(kCommitOffset)), 0u);  // the command register reads as 0

    // A later write is pending again; the applied value stays.
    ASSERT_EQ(WriteQ(Control(control::kRoiSize), (320u << 16) | 240), Status::Ok);
    EXPECT_EQ(camera->AppliedControl(control::kRoiSize), (640u << 16) | 480);
}

// The expected counts are running totals over the whole table, so the order of the steps matters.
// The gain written first stays pending through the other commands and is applied by the last step.
TEST_F(Commit, OnlyTheValueOneActsOnTheCommandRegisters) {
    ASSERT_EQ(WriteQ(Control(control::kGainOffset), 7), Status::Ok);
    const struct {
        std::uint32_t offset;
        std::uint32_t value;
        std::uint32_t commits;
        std::uint32_t triggers;
    } steps[] = {
        {kCommitOffset, 0, 0, 0},
        {kCommitOffset, 2, 0, 0},
        {kSoftwareTriggerOffset, 0, 0, 0},
        {kSoftwareTriggerOffset, 1, 0, 1},
        {kSoftwareTriggerOffset, 1, 0, 2},
        {kCommitOffset, 1, 1, 2},
    };
    for (const auto& s : steps) {
        ASSERT_EQ(WriteQ(Command(s.offset), s.value), Status::Ok);
        EXPECT_EQ(camera->Commits(), s.commits) << s.offset << "=" << s.value;
        EXPECT_EQ(camera->SoftwareTriggers(), s.triggers) << s.offset << "=" << s.value;
    }
    EXPECT_EQ(camera->AppliedControl(control::kGainOffset), 7u);
    // Offset 0 of the command block takes no writes; commit and software trigger sit at 4 and 8.
    EXPECT_EQ(WriteQ(Command(0), 1), Status::TypeError);
}

// Twelve bytes starting at quadlet 3 cover quadlets 3, 4 and 5, each stored big-endian as on the
// bus. A single commit must apply all three.
TEST_F(Commit, BlockWriteOfSeveralControlQuadletsIsAppliedTogether) {
    std::vector<std::uint8_t> block(12);
    fw1394::StoreBe32(block.data(), 0x11);
    fw1394::StoreBe32(block.data() + 4, 0x22);
    fw1394::StoreBe32(block.data() + 8, 0x33);
    ASSERT_EQ(bus->Write(testing::kCameraNode, Offset(Control(3)), block), Status::Ok);
    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    EXPECT_EQ(camera->AppliedControl(3), 0x11u);
    EXPECT_EQ(camera->AppliedControl(4), 0x22u);
    EXPECT_EQ(camera->AppliedControl(5), 0x33u);
}

TEST_F(Commit, StreamControlRegisterStartsAndStopsSendingOnAChannel) {
    EXPECT_EQ(camera->StreamChannel(), std::nullopt);
    // The channel sits from bit 24 up and bit 0 switches sending on, so channel 5 is written as
    // 0x05000001.
    ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), (5u << 24) | 1), Status::Ok);
    EXPECT_EQ(camera->StreamChannel(), 5);
    EXPECT_EQ(Q(Stream(kStreamControlOffset)), (5u << 24) | 1);
    ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), 0), Status::Ok);
    EXPECT_EQ(camera->StreamChannel(), std::nullopt);

    // Streaming is started again first; after the stop above, the channel would be empty even if
    // detaching did nothing.
    ASSERT_EQ(WriteQ(Stream(kStreamControlOffset), (9u << 24) | 1), Status::Ok);
    bus->Detach(testing::kCameraNode);  // unplugged: it stops sending
    EXPECT_EQ(camera->StreamChannel(), std::nullopt);
}

TEST_F(Commit, CoolingLocksAfterTheSettleTimeWithTheCoolerOn) {
    sys::VirtualClock clock(1'000'000);
    // The virtual clock is installed before Build so that the new camera runs on it from the
    // start. It counts microseconds: 499,000 plus 1,000 make up the 500 ms settle time.
    sys::ScopedClock scoped(clock);
    CameraDescription d;
    d.coolingSettleMillis = 500;
    Build(d);
    auto locked = [&] { return Q(StatusAt(kStatusCoolingQuadlet)) == kStatusCoolingLocked; };

    ASSERT_EQ(WriteQ(Control(control::kCooling), (1000u << 16) | 1), Status::Ok);
    // Twice the settle time passes with the set-point only pending, which shows that settling
    // counts from the commit and not from the write.
    clock.Advance(1'000'000);
    EXPECT_FALSE(locked()) << "pending only";
    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    clock.Advance(499'000);
    EXPECT_FALSE(locked());
    clock.Advance(1'000);
    EXPECT_TRUE(locked());

    // A new set-point starts the settling again; a commit without a change does not.
    ASSERT_EQ(WriteQ(Control(control::kCooling), (1100u << 16) | 1), Status::Ok);
    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    EXPECT_FALSE(locked());
    clock.Advance(500'000);
    // The full 500 ms have passed since the changed set-point was committed. If this unchanged
    // commit restarted the settling, the lock would be missing on the next line.
    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    EXPECT_TRUE(locked());

    // The set-point stays at 1100 and only bit 0 is cleared, so the lost lock is due to the cooler
    // alone.
    ASSERT_EQ(WriteQ(Control(control::kCooling), 1100u << 16), Status::Ok);  // cooler off
    ASSERT_EQ(WriteQ(Command(kCommitOffset), 1), Status::Ok);
    EXPECT_FALSE(locked());

    // A forced lock wins even with the cooler off; nullopt hands the answer back to the simulated
    // cooling.
    camera->ForceCoolingLock(true);
    EXPECT_TRUE(locked());
    camera->ForceCoolingLock(std::nullopt);
    EXPECT_FALSE(locked());
}

}  // namespace
}  // namespace orva::sim::orvacam

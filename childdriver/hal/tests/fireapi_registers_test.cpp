// Connecting, register reads and writes and speed queries of the FireAPI
// transport at HAL level, end to end on the simulated buses.
#include <algorithm>

#include "childdriver/hal/hal_state.h"
#include "childdriver/hal/tests/fireapi_test_bus.h"

namespace hal::testing {
namespace {

using Call = fsetup::Call;
using Rule = fw::FaultRule;
// Upper 16 bits of the 48-bit node offset. The HAL takes 32-bit register addresses, so address
// 0xFFFFFFFC shows up on the bus as offset 0xFFFFFFFFFFFC.
constexpr std::uint64_t kRegisterSpace = 0xFFFF00000000ull;

// ---- Connecting ---------------------------------------------------------------

class FireApiConnectTest : public FireApiBusTest {};

// The mask has one bit per channel, bit n for channel n. 0x7FFFFFFF takes channels 0 to 30 and
// leaves 31 as the lowest free one. 0xFFFFFFFF takes 0 to 31, and the connection fails although
// channels 32 to 63 are free: the search covers the lower 32 only.
TEST_F(FireApiConnectTest, ClaimsTheLowestFreeBusChannel) {
    const struct {
        std::uint64_t takenBefore;
        HALStatus status;
        std::uint32_t channel;
    } cases[] = {
        {0, HAL_OK, 0},
        {0x1, HAL_OK, 1},
        {0x7FFFFFFF, HAL_OK, 31},
        {0xFFFFFFFF, HAL_ERR_CONNECT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takenBefore);
        HALCamera record = Listed(0, 0);  // the listing itself needs a free channel
        if (c.takenBefore != 0) {
            ASSERT_EQ(bus0->ClaimChannels(c.takenBefore), fw::Status::Ok);
        }
        EXPECT_EQ(Connect(record), c.status);
        if (c.status == HAL_OK) {
            EXPECT_EQ(Connection(record).claimedChannel, c.channel);
            EXPECT_TRUE(table.InUse(0, 0));
        } else {
            // A connection that finds no channel must not keep the camera claimed in the table, or
            // no process could connect to it afterwards.
            EXPECT_FALSE(table.InUse(0, 0));
        }
        // Runs for the refused row as well: disconnecting a record whose connection failed is
        // expected to succeed.
        EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
        // Frees the channels the test itself claimed, so that the next row starts, and its listing
        // runs, on a bus with no channel taken.
        bus0->ReleaseChannels(~0ull);
    }
}

// Each row makes one FireAPI call give a chosen result during the connection. A count of 1 from
// GetAdapters leaves only adapter index 0, so a record of adapter 1 no longer finds its adapter.
// An adapter that is already open is the one result here that does not stop the connection.
TEST_F(FireApiConnectTest, AFailedConnectionHoldsNothing) {
    const struct {
        const char* name;
        std::uint32_t adapterIndex, node;
        Call call;
        C1394Status result;
        HALStatus status;
    } cases[] = {
        {"no adapters", 0, 3, Call::GetAdapters, 0, HAL_ERR_CONNECT},
        {"its adapter no longer listed", 1, 2, Call::GetAdapters, 1, HAL_ERR_CONNECT},
        {"adapter refused", 0, 3, Call::OpenAdapter, C1394_ERROR_ADAPTER_NOT_FOUND, HAL_ERR_CONNECT},
        {"adapter open already", 0, 3, Call::OpenAdapter, C1394_ADAPTER_ALREADY_OPEN, HAL_OK},
        {"device refused", 0, 3, Call::OpenDevice, C1394_ERROR_DEVICE_NOT_FOUND, HAL_ERR_CONNECT},
        {"channel refused", 0, 3, Call::OpenAdapterChannel, C1394_ERROR_INVALID_PARAMETER, HAL_ERR_CONNECT},
        // Not a taken channel: the search ends without a channel.
        {"channel claim fails", 0, 3, Call::SetInformation, C1394_ERROR_INVALID_HANDLE, HAL_ERR_CONNECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HALCamera record = Listed(c.adapterIndex, c.node);
        // Injected after the record has been listed, because the listing makes some of the same
        // calls and would run into the result meant for the connection.
        fsetup::InjectCallResult(c.call, c.result);
        EXPECT_EQ(Connect(record), c.status);
        EXPECT_EQ(table.InUse(c.adapterIndex, c.node), c.status == HAL_OK);
        EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
        // Nothing stays held: the next connection gets the camera and channel 0.
        fsetup::ClearCallResults();
        ASSERT_EQ(Connect(record), HAL_OK);
        EXPECT_EQ(Connection(record).claimedChannel, 0u);
        EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
        // Combines the channel masks of both buses, as the rows use cameras on either one; any bit
        // left set would be a channel that was not given back.
        EXPECT_EQ(bus0->ClaimedChannels() | bus1->ClaimedChannels(), 0u);
    }
}

TEST_F(FireApiConnectTest, ASecondProcessIsRefusedTheCameraAndListsItAsHeld) {
    HALCamera record = Listed(1, 2);
    ASSERT_EQ(Connect(record), HAL_OK);
    // The child reports through its exit code, since a failed expectation in a forked process
    // would not reach the parent's test result. The codes 1 to 5 name the step that failed, and 0
    // means all of them held.
    const pid_t child = orva::testing::ForkChild([this] {
        std::vector<HALCamera> records;
        if (List(records) != HAL_OK || records.size() != 4) return 1;
        // Third in listing order, after the two cameras of adapter 0: adapter 1, node 2, the
        // camera the parent holds.
        HALCamera theirs = records[2];
        if (Connection(theirs).NodeNumber() != 2 || theirs.inUseElsewhere != 1) return 2;
        if (Connect(theirs) != HAL_ERR_IN_USE) return 3;
        // Disconnecting the refused record gives back nothing of the first process.
        if (HAL_CameraDisconnect(&theirs) != HAL_OK) return 4;
        return table.InUse(1, 2) ? 0 : 5;
    });
    EXPECT_EQ(orva::testing::WaitChild(child), 0);
    EXPECT_TRUE(table.InUse(1, 2));
    // The same record connected twice in one process is refused the same way.
    EXPECT_EQ(Connect(record), HAL_ERR_IN_USE);
    EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
    EXPECT_FALSE(table.InUse(1, 2));
}

// The flag depends on the table that processes share, not on this process's own connections. It
// stays clear while the second camera is connected and is set when that one goes. In the last
// block another process holds a camera, so disconnecting the only camera of this process leaves it
// clear.
TEST_F(FireApiConnectTest, DisconnectSetsTheLastCameraFlagWhenNoCameraIsHeld) {
    HALCamera first = Listed(0, 0);
    HALCamera second = Listed(1, 2);
    ASSERT_EQ(Connect(first), HAL_OK);
    ASSERT_EQ(Connect(second), HAL_OK);
    EXPECT_EQ(HAL_CameraDisconnect(&first), HAL_OK);
    EXPECT_FALSE(LastCameraFlag());
    EXPECT_EQ(HAL_CameraDisconnect(&second), HAL_OK);
    EXPECT_TRUE(LastCameraFlag());
    {
        HeldByAnotherProcess held(1, 5);
        ASSERT_TRUE(held.Holding());
        ASSERT_EQ(Connect(first), HAL_OK);
        EXPECT_EQ(HAL_CameraDisconnect(&first), HAL_OK);
        EXPECT_FALSE(LastCameraFlag());
    }
}

TEST_F(FireApiConnectTest, ARecordTheTransportDidNotMakeIsRefused) {
    HALCamera listed = Listed(0, 0);
    int notAConnection = 0;
    // Null and the address of a plain int are both refused, so the transport has to recognise the
    // states it handed out; a null check alone would let the second one through and treat an int
    // as a connection.
    for (void* state : {static_cast<void*>(nullptr), static_cast<void*>(&notAConnection)}) {
        HALCamera record = listed;
        record.transportState = state;
        std::uint32_t quadlet = 0;
        EXPECT_EQ(HAL_CameraReadData(record, 0xD0000000, &quadlet, 1), HAL_ERR_CONNECT);
        EXPECT_EQ(Connect(record), HAL_ERR_CONNECT);
    }
}

// ---- Register reads and writes ----------------------------------------------------

class FireApiRegistersTest : public FireApiBusTest {
public:
    // Each test of this fixture starts with camera 0 of adapter 0 connected, and the teardown
    // requires the disconnection to succeed. A test that disconnects or replaces the record itself
    // has to leave one that can still be disconnected.
    void SetUp() override {
        FireApiBusTest::SetUp();
        record = Listed(0, 0);
        ASSERT_EQ(Connect(record), HAL_OK);
    }
    void TearDown() override { EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK); }

    // Registers are addressed in bytes and counted in quadlets of four: control quadlet 2 lies 8
    // bytes past the start of the block.
    std::uint32_t ControlAddress(std::uint32_t quadlet) const {
        return cam0->AddressOf(cam::Block::Control) + 4 * quadlet;
    }
    // Transactions of one kind the bus saw since the trace started.
    std::size_t Traced(const std::vector<fw::TraceEntry>& trace, fw::Op op, fw::Size size) const {
        // Operation and size are both compared, which lets a test tell the one block attempt from
        // the single quadlets that follow it.
        return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const fw::TraceEntry& e) {
            return e.op == op && e.size == size;
        }));
    }

    HALCamera record{};
};

TEST_F(FireApiRegistersTest, QuadletsRoundTripInHostOrder) {
    // The four bytes of 0x11223344 all differ, so a missing or doubled byte swap between the
    // big-endian bus and the host would change the value. The camera's own view is checked before
    // the read back, because two wrong swaps would cancel out in a round trip.
    const std::uint32_t written[] = {0x11223344, 0x00020003, 0x80000001};
    ASSERT_EQ(HAL_CameraWriteData(record, ControlAddress(2), written, 3), HAL_OK);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cam0->PendingControl(2 + i), written[i]);
    std::uint32_t read[3] = {};
    ASSERT_EQ(HAL_CameraReadData(record, ControlAddress(2), read, 3), HAL_OK);
    EXPECT_TRUE(std::equal(std::begin(read), std::end(read), std::begin(written)));

    std::uint32_t config[16] = {};
    ASSERT_EQ(HAL_CameraReadData(record, cam0->AddressOf(cam::Block::Config), config, 16), HAL_OK);
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(config[i], cam0->ConfigQuadlet(i)) << i;
    // A count of zero is a successful transfer of nothing, not an error.
    EXPECT_EQ(HAL_CameraReadData(record, ControlAddress(2), read, 0), HAL_OK);
}

TEST_F(FireApiRegistersTest, ACountBeyondWhatATransferCarriesIsRefused) {
    // 4 x count would wrap the 32-bit byte count of the node calls.
    std::uint32_t quadlets[2] = {5, 6};
    // In 32 bits, 4 x 0x40000000 becomes 0 and 4 x 0x40000001 becomes 4, which would pass for a
    // valid transfer of one quadlet. The count therefore has to be checked before it is
    // multiplied.
    for (std::uint32_t count : {0x40000000u, 0x40000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(HAL_CameraReadData(record, ControlAddress(2), quadlets, count), HAL_ERR_TRANSFER);
        EXPECT_EQ(HAL_CameraWriteData(record, ControlAddress(2), quadlets, count), HAL_ERR_TRANSFER);
    }
    // The buffer has room for two quadlets only; unchanged values show that the refused reads did
    // not start to fill it.
    EXPECT_EQ(quadlets[0], 5u);
    EXPECT_EQ(quadlets[1], 6u);
}

// A transfer of four quadlets at control quadlet 2 with injected failures.
struct TransferCase {
    const char* name;
    fw::Op op;
    // The index is only a placeholder for an address, because the control block's address is known
    // once the camera exists; the test body converts it.
    std::vector<Rule> rules;       // relative to the transfer: first = quadlet index
    HALStatus status;
    std::uint32_t quadletsDone;    // quadlets that reached the caller or the camera
    // Counts attempts, so a quadlet that is retried adds one for each try. The refused block
    // transaction is not included.
    std::size_t quadletTransactions;
};

// Makes block transactions of one direction fail on node 0 while single quadlets still get
// through, which forces the transport onto its fallback.
Rule BlockRefused(fw::Op op) {
    Rule r;
    r.node = 0;
    r.access = op == fw::Op::Read ? Rule::Access::Read : Rule::Access::Write;
    r.kind = Rule::Kind::Block;
    r.status = fw::Status::TypeError;
    return r;
}
// Takes node and direction from the block rule and narrows it to one quadlet, which answers busy
// for the given number of attempts and normally after that.
Rule QuadletFails(fw::Op op, std::uint32_t index, std::uint32_t failures) {
    Rule r = BlockRefused(op);
    r.kind = Rule::Kind::Quadlet;
    r.first = r.last = index;  // made absolute by the test
    r.failures = failures;
    r.status = fw::Status::Busy;
    return r;
}

// Reads and writes differ in their retries. A single quadlet read is tried once: quadlets 0 and 1
// arrive, 2 fails, which makes 3 transactions. A single quadlet write is tried up to ten times:
// nine failures on quadlet 1 give 1 + 10 + 1 + 1 = 13 transactions and success, while ten failures
// give 1 + 10 = 11 and end the transfer with only quadlet 0 written.
const TransferCase kTransferCases[] = {
    {"BlockReadRefusedQuadletsAnswer", fw::Op::Read, {BlockRefused(fw::Op::Read)}, HAL_OK, 4, 4},
    {"QuadletReadFailsOnce", fw::Op::Read, {BlockRefused(fw::Op::Read), QuadletFails(fw::Op::Read, 2, 1)},
     HAL_ERR_TRANSFER, 2, 3},
    {"BlockWriteRefusedQuadletsWritten", fw::Op::Write, {BlockRefused(fw::Op::Write)}, HAL_OK, 4, 4},
    {"QuadletWriteAnswersAtTheTenthAttempt", fw::Op::Write,
     {BlockRefused(fw::Op::Write), QuadletFails(fw::Op::Write, 1, 9)}, HAL_OK, 4, 13},
    {"QuadletWriteFailsTenTimes", fw::Op::Write,
     {BlockRefused(fw::Op::Write), QuadletFails(fw::Op::Write, 1, 10)}, HAL_ERR_TRANSFER, 1, 11},
};

class FireApiTransferTest : public FireApiRegistersTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(FireApiTransferTest, FallsBackToSingleQuadlets) {
    const TransferCase& c = GetParam();
    const std::uint32_t at = ControlAddress(2);
    for (Rule rule : c.rules) {
        // Turns the quadlet index into the full bus offset: index 2 becomes the transfer's address
        // plus 8, below the upper 16 bits. The loop works on a copy of the rule, so the shared
        // case table keeps its indices.
        if (rule.kind == Rule::Kind::Quadlet) rule.first = rule.last = kRegisterSpace | (at + 4 * rule.first);
        bus0->AddFault(rule);
    }
    const std::uint32_t values[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    bus0->StartTrace();
    std::uint32_t read[4] = {7, 7, 7, 7};
    if (c.op == fw::Op::Read) {
        // Puts known values into the camera first. The rules of a read case match reads only, so
        // this write goes through as usual, and its trace entries are dropped before the read is
        // measured.
        ASSERT_EQ(HAL_CameraWriteData(record, at, values, 4), HAL_OK);
        bus0->TakeTrace();
        EXPECT_EQ(HAL_CameraReadData(record, at, read, 4), c.status);
    } else {
        EXPECT_EQ(HAL_CameraWriteData(record, at, values, 4), c.status);
    }
    const auto trace = bus0->TakeTrace();
    // The block transaction is tried exactly once; the retries belong to the single quadlets.
    EXPECT_EQ(Traced(trace, c.op, fw::Size::Block), 1u);
    EXPECT_EQ(Traced(trace, c.op, fw::Size::Quadlet), c.quadletTransactions);
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const bool done = i < c.quadletsDone;
        if (c.op == fw::Op::Read) {
            // The quadlet that failed holds whatever the attempt left; later ones are untouched.
            if (i != c.quadletsDone) {
                EXPECT_EQ(read[i], done ? values[i] : 7u);
            }
        } else {
            // Zero for the quadlets not done shows two things: the refused block left nothing
            // behind, and the transfer stopped at the quadlet that failed rather than going on to
            // the later ones.
            EXPECT_EQ(cam0->PendingControl(2 + i), done ? values[i] : 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FireApi, FireApiTransferTest, ::testing::ValuesIn(kTransferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A maker's node that answers every register read with zeros.
class AnswersEverywhere : public fw::Node {
public:
    // The maker's company id in the ROM is what gets this node listed as a camera, so that the
    // test can obtain a record for it and connect.
    AnswersEverywhere() : rom_(fw::ConfigRom::Make(cam::kMakerCompanyId, 0x0C7A710000000099ull, fw::Speed::S400)) {}
    const fw::ConfigRom& Rom() const override { return rom_; }
    // The offset is ignored, so reads at the very top of the address space and at offset 0 both
    // succeed, where an ordinary camera need not have registers.
    fw::Status Read(std::uint64_t, std::span<std::uint8_t> out, fw::Size) override {
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        return fw::Status::Ok;
    }

private:
    fw::ConfigRom rom_;
};

// The block read is refused, so the two quadlets are read singly. The second address is
// 0xFFFFFFFFFFFC + 4, which passes the end of the 48-bit space and becomes 0. Adding to the lower
// 32 bits alone would give 0xFFFF00000000 instead.
TEST_F(FireApiConnectTest, SingleQuadletOffsetsCarryIntoTheUpperSixteenBits) {
    ASSERT_EQ(bus1->Attach(9, std::make_shared<AnswersEverywhere>(), fw::Speed::S400), fw::Status::Ok);
    HALCamera record = Listed(1, 9);
    ASSERT_EQ(Connect(record), HAL_OK);
    Rule blockRefused = BlockRefused(fw::Op::Read);
    // The helper aims its rule at node 0; this node sits at number 9 on the other bus.
    blockRefused.node = 9;
    bus1->AddFault(blockRefused);
    bus1->StartTrace();
    std::uint32_t read[2] = {1, 1};
    EXPECT_EQ(HAL_CameraReadData(record, 0xFFFFFFFC, read, 2), HAL_OK);
    const auto trace = bus1->TakeTrace();
    // One refused block read and two single reads; entry 0 is the block, so the offsets of
    // interest are in entries 1 and 2.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[1].offset, 0xFFFFFFFFFFFCull);
    EXPECT_EQ(trace[2].offset, 0x000000000000ull);
    EXPECT_EQ(HAL_CameraDisconnect(&record), HAL_OK);
}

// ---- Speeds ----------------------------------------------------------------------------

TEST_F(FireApiRegistersTest, PacketSizeAndSpeedFollowTheBusSpeed) {
    // Preset in both outputs before each row, so a value that comes back unchanged shows that the
    // call did not write it. At S200 and S100 the packet size query returns HAL_OK and leaves the
    // output alone, so callers cannot take the status as proof of a size. The speed query writes 0
    // whenever it reports no speed.
    constexpr std::uint16_t kUntouched = 0xBEEF;
    const struct {
        std::uint32_t speedCode;
        HALStatus sizeStatus;
        std::uint16_t bytes;
        HALStatus speedStatus;
        std::uint16_t megabits;
    } cases[] = {
        {C1394_SPEED_S800, HAL_OK, 9044, HAL_OK, 800},
        {C1394_SPEED_S400, HAL_OK, 5000, HAL_OK, 400},
        {C1394_SPEED_S200, HAL_OK, kUntouched, HAL_ERR_NO_SPEED, 0},
        {C1394_SPEED_S100, HAL_OK, kUntouched, HAL_ERR_NO_SPEED, 0},
        {C1394_SPEED_NONE, HAL_ERR_NO_SPEED, 0, HAL_ERR_NO_SPEED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedCode);
        std::uint16_t bytes = kUntouched, megabits = kUntouched;
        fsetup::InjectCallResult(Call::GetMaxSpeedToNode, c.speedCode);
        EXPECT_EQ(HAL_CameraFastestPacketSizeSupported(record, &bytes), c.sizeStatus);
        EXPECT_EQ(bytes, c.bytes);
        // Injected a second time because one injection serves one query; the unaffected query
        // after the loop relies on nothing being left over.
        fsetup::InjectCallResult(Call::GetMaxSpeedToNode, c.speedCode);
        EXPECT_EQ(HAL_CameraConnectionSpeed(record, &megabits), c.speedStatus);
        EXPECT_EQ(megabits, c.megabits);
    }
    // Without injection: camera 0 runs at S400 on an S800 bus.
    std::uint16_t megabits = 0;
    // The slower of the two ends decides the result, so the S800 bus does not raise the camera's
    // speed.
    EXPECT_EQ(HAL_CameraConnectionSpeed(record, &megabits), HAL_OK);
    EXPECT_EQ(megabits, 400);
}

}  // namespace
}  // namespace hal::testing

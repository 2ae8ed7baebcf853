// HAL_CameraGetList over the FireAPI transport, end to end on the simulated buses.
#include <set>

#include "childdriver/hal/hal_state.h"
#include "childdriver/hal/tests/fireapi_test_bus.h"

namespace hal::testing {
namespace {

using Call = fsetup::Call;

// Puts the most significant byte first, the order in which the connection holds its unique id:
// 0x0C7A710000000099 becomes 0C 7A 71 00 00 00 00 99. The shift runs from 56 for byte 0 down to 0
// for byte 7.
std::array<std::uint8_t, 8> GuidBytes(std::uint64_t guid) {
    std::array<std::uint8_t, 8> b{};
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(guid >> (56 - 8 * i));
    return b;
}

class FireApiListingTest : public FireApiBusTest {};

// The expected table is also the order of the listing: adapters ascending, then nodes ascending
// within an adapter. Other tests rely on that order when they pick a camera by its position in the
// list.
TEST_F(FireApiListingTest, ListsTheMakersCamerasOfEveryAdapterAndMarksTheOneHeldElsewhere) {
    HeldByAnotherProcess held(1, 5);
    ASSERT_TRUE(held.Holding());
    std::vector<HALCamera> records;
    ASSERT_EQ(List(records), HAL_OK);

    struct Expected {
        std::uint32_t adapterIndex;
        std::uint32_t node;
        std::shared_ptr<cam::Camera> camera;
        std::uint32_t inUseElsewhere;
        std::uint32_t modelWord;
    };
    const Expected expected[] = {
        {0, 0, cam0, 0, 0x000D0101},
        {0, 3, cam3, 0, 0x00190103},  // answered at the alternative address
        {1, 2, cam2, 0, 0x001E0102},
        {1, 5, cam5, 1, 0},           // another process has it: no model read
    };
    ASSERT_EQ(records.size(), std::size(expected));
    std::set<void*> states;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const HALCamera& r = records[i];
        const Expected& e = expected[i];
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.transport, std::uint32_t{HAL_TRANSPORT_FIREAPI});
        EXPECT_EQ(r.inUseElsewhere, e.inUseElsewhere);
        EXPECT_EQ(r.modelWord, e.modelWord);
        const fireapi::FireApiConnection& c = Connection(r);
        EXPECT_EQ(c.adapterIndex, e.adapterIndex);
        // A node address carries the local bus id in its upper ten bits and the node number in the
        // lower six, so node 3 is expected as 0xFFC3.
        EXPECT_EQ(c.nodeAddress, 0xFFC0 | e.node);
        EXPECT_EQ(c.uniqueId, GuidBytes(e.camera->Rom().Guid()));
        EXPECT_FALSE(c.connected);
        states.insert(r.transportState);
    }
    // The set drops duplicates, so equal sizes prove that no two records share a connection.
    EXPECT_EQ(states.size(), records.size());
    // The listing gave back every pair it took; the other process keeps its own.
    EXPECT_EQ(table.CountInUse(), 1u);
    EXPECT_TRUE(table.InUse(1, 5));
    // Cameras were reached: FireAPI stays in use until the HAL is closed.
    EXPECT_EQ(fsetup::CallCount(Call::Terminate), 0u);
    C1394AdapterId ids[10];
    // The adapter count serves as a probe for FireAPI's state: 2 while it is in use, 0 once the
    // transport has terminated it.
    EXPECT_EQ(C1394GetAdapters(ids, 10), 2u);
    TheFireApiTransport().Terminate();
    EXPECT_EQ(C1394GetAdapters(ids, 10), 0u);

    // Each listing makes records of its own.
    std::vector<HALCamera> again;
    // This listing comes after the Terminate above, so it also shows that a listing can bring
    // FireAPI back into use.
    ASSERT_EQ(List(again), HAL_OK);
    ASSERT_EQ(again.size(), records.size());
    EXPECT_NE(again[0].transportState, records[0].transportState);
}

// The limit cuts the list short without an error, and a limit of 0 is a valid request for an empty
// list.
TEST_F(FireApiListingTest, StopsAtTheMaximumCount) {
    for (std::uint32_t maxCount : {0u, 1u, 3u}) {
        SCOPED_TRACE(maxCount);
        std::vector<HALCamera> records;
        ASSERT_EQ(List(records, maxCount), HAL_OK);
        ASSERT_EQ(records.size(), maxCount);
        // The limit counts across adapters, not per adapter: the first two records are nodes 0 and
        // 3 of adapter 0, so the third has to come from adapter 1.
        if (maxCount == 3) {
            EXPECT_EQ(Connection(records[2]).adapterIndex, 1u);
        }
    }
}

// A model address of 0 switches the model read off. The cameras are still listed, with a model
// word of 0, the same value a camera held elsewhere gets.
TEST_F(FireApiListingTest, WithoutAModelAddressNoModelIsRead) {
    std::vector<HALCamera> records;
    ASSERT_EQ(List(records, 10, 0), HAL_OK);
    ASSERT_EQ(records.size(), 4u);
    for (const HALCamera& r : records) EXPECT_EQ(r.modelWord, 0u);
}

// With no adapter there is nothing to keep FireAPI in use for, so the listing ends its use itself.
// This is the opposite of a listing that reached cameras, where the count of Terminate calls stays
// 0.
TEST(FireApiListingWithoutAdapters, GivesNoCameraAndEndsFireApiUse) {
    orva::shm::test_support::PrivateNamespace space;
    fsetup::ScopedHost scoped(std::make_shared<fw::Host>());
    ASSERT_EQ(TransportFor(HAL_TRANSPORT_FIREAPI), &TheFireApiTransport());
    HALCamera* list = nullptr;
    // The count starts at a value the listing would not give here, so the 0 checked below must
    // have been written by the call.
    std::uint32_t count = 7;
    ASSERT_EQ(HAL_CameraGetList(&list, kModelAddress, kAltModelAddress, 10, &count), HAL_OK);
    EXPECT_EQ(count, 0u);
    HAL_MemoryFree(list);
    EXPECT_EQ(fsetup::CallCount(fsetup::Call::Terminate), 1u);
}

// Adapters a host holds at most, and ids FireAPI's adapter list has room for.
constexpr std::uint32_t kMostAdapters = 10;

TEST(FireApiListingOfTenAdapters, AnAdapterCountBeyondTheListIsBounded) {
    orva::shm::test_support::PrivateNamespace space;
    auto host = std::make_shared<fw::Host>();
    for (std::uint64_t i = 0; i < kMostAdapters; ++i) ASSERT_NE(host->AddAdapter(kAdapter0 + i), nullptr);
    // The simulated host refuses an eleventh adapter, so a count beyond the list cannot be built
    // from real adapters and is injected below instead.
    ASSERT_EQ(host->AddAdapter(kAdapter0 + kMostAdapters), nullptr) << "a host has ten adapters at most";
    fsetup::ScopedHost scoped(host);
    // FireAPI says there are more adapters than its list holds: the listing
    // looks at the ten ids it has and no further.
    fsetup::InjectCallResult(Call::GetAdapters, 1000);
    HALCamera* list = nullptr;
    std::uint32_t count = 7;
    ASSERT_EQ(HAL_CameraGetList(&list, kModelAddress, kAltModelAddress, 10, &count), HAL_OK);
    EXPECT_EQ(count, 0u);
    HAL_MemoryFree(list);
    // The adapters have no cameras, so the camera count would be 0 however far the loop ran. The
    // number of open calls is what shows that it stopped at ten.
    EXPECT_EQ(fsetup::CallCount(Call::OpenAdapter), kMostAdapters);
}

// Failures along the listing, injected into FireAPI calls or bus transactions.
struct ListingFault {
    const char* name;
    // Gets the fixture so that a case can put a fault on one node of bus0 or bus1; the cases that
    // fail a FireAPI call ignore it.
    std::function<void(FireApiBusTest&)> inject;
    HALStatus status;
    std::uint32_t listed;  // cameras listed when the status is HAL_OK
};

// Builds a fault for reads of the single quadlet at the offset. The start attempt says which
// matching read is the first to fail: with 2, the first read of the quadlet still succeeds, which
// lets a case fail a later step that reads the same address again.
fw::FaultRule ReadFault(fw::NodeNumber node, std::uint64_t offset, std::uint32_t startAttempt = 1) {
    fw::FaultRule rule = fw::FaultRule::AtAddress(node, offset, 4, fw::Status::AddressError);
    rule.access = fw::FaultRule::Access::Read;
    rule.startAttempt = startAttempt;
    return rule;
}

// Upper 16 bits of the 48-bit node offset, to be combined with a 32-bit address: 0xF000040C
// becomes 0xFFFFF000040C. The model register addresses below are extended with it too.
constexpr std::uint64_t kRom = 0xFFFF00000000ull;

// One case alone lets the listing go on: a node whose unique id cannot be read is skipped, which
// leaves three of the four cameras. The other failures end the whole listing, even when they
// strike on the second bus after cameras of the first were already visited.
const ListingFault kListingFaults[] = {
    {"FireApiDoesNotStart", [](FireApiBusTest&) { fsetup::InjectCallResult(Call::Initialize, C1394_ERROR_NO_HARDWARE); },
     HAL_ERR_CONNECT, 0},
    {"AdapterDoesNotOpen", [](FireApiBusTest&) { fsetup::InjectCallResult(Call::OpenAdapter, C1394_ERROR_ADAPTER_NOT_FOUND); },
     HAL_ERR_CONNECT, 0},
    {"NodeQueryFails", [](FireApiBusTest&) { fsetup::InjectCallResult(Call::QueryInformation, C1394_ERROR_INVALID_PARAMETER); },
     HAL_ERR_CONNECT, 0},
    {"UniqueIdUnreadableSkipsTheNode",
     [](FireApiBusTest& t) { t.bus0->AddFault(ReadFault(0, kRom | 0xF000040C)); }, HAL_OK, 3},
    {"RootEntryUnreadableTheSecondTime",
     [](FireApiBusTest& t) { t.bus1->AddFault(ReadFault(2, kRom | 0xF0000418, 2)); }, HAL_ERR_CONNECT, 0},
    {"ModelAtNeitherAddress",
     [](FireApiBusTest& t) {
         // Both addresses have to fail. With a fault on the first alone, the listing would go on
         // to the alternative address, as it does for camera 3 in the first test.
         t.bus1->AddFault(ReadFault(2, kRom | kModelAddress));
         t.bus1->AddFault(ReadFault(2, kRom | kAltModelAddress));
     },
     HAL_ERR_CONNECT, 0},
    {"DeviceDoesNotOpen", [](FireApiBusTest&) { fsetup::InjectCallResult(Call::OpenDevice, C1394_ERROR_DEVICE_NOT_FOUND); },
     HAL_ERR_CONNECT, 0},
};

class ListingFaults : public FireApiBusTest, public ::testing::WithParamInterface<ListingFault> {};

TEST_P(ListingFaults, EndTheListingOrSkipTheNode) {
    GetParam().inject(*this);
    HALCamera* list = nullptr;
    // A value no case expects, so that a failed listing that wrote the count would be noticed.
    std::uint32_t count = 99;
    const HALStatus status = HAL_CameraGetList(&list, kModelAddress, kAltModelAddress, 10, &count);
    EXPECT_EQ(status, GetParam().status);
    if (status == HAL_OK) {
        EXPECT_EQ(count, GetParam().listed);
        HAL_MemoryFree(list);
    } else {
        EXPECT_EQ(count, 99u) << "the count is not set on failure";
    }
    // Nothing stays claimed, whatever went wrong.
    EXPECT_EQ(table.CountInUse(), 0u);
}

// The case names become part of the test names, where googletest accepts only letters, digits and
// underscores. A new case must keep to that and have a name of its own.
INSTANTIATE_TEST_SUITE_P(FireApi, ListingFaults, ::testing::ValuesIn(kListingFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hal::testing

/*
 * Drives the general C1394 calls (adapter listing, opening, bus information, node reads and
 * writes, devices, injected results) against simulated buses. Most tests start from the shared
 * fixture, which has already initialised the API and opened both adapters, and then compare what a
 * call returns with the state of the simulated camera behind it. Failures are tested in tables or
 * loops that spoil one argument at a time, so the expected status can come from that argument
 * alone. The tests at the end work without the fixture: they clear the installed host, so that
 * C1394Initialize builds its own set-up from the environment or the built-in default.
 */
#include <cstdlib>
#include <cstring>

#include "common/testing/temp_dir.h"
#include "platform/devinst/devinst.h"
#include "platform/fireapi/tests/fireapi_fixture.h"
#include "sim/devtree/device_tree.h"
#include "sim/fw1394/fault.h"
#include "sim/orvacam/register_map.h"

namespace orva::fireapi {
namespace {

using testing::FireApiFixture;
using testing::IdOf;
using testing::kLocal;
namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;

using FireApiStart = FireApiFixture;

// The order checked is the one in which the fixture adds its adapters, A before B.
TEST_F(FireApiStart, AdaptersAreListedInOrderUpToTheCapacity) {
    std::array<C1394AdapterId, 10> ids{};
    ASSERT_EQ(C1394GetAdapters(ids.data(), 10), 2u);
    EXPECT_EQ(std::memcmp(ids[0].bytes, IdOf(testing::kAdapterA).bytes, 8), 0);
    EXPECT_EQ(std::memcmp(ids[1].bytes, IdOf(testing::kAdapterB).bytes, 8), 0);
    // With two adapters present and room for one the result is 1: the return value counts the
    // entries written, not the adapters that exist.
    EXPECT_EQ(C1394GetAdapters(ids.data(), 1), 1u);
    // A null array gives 0 whatever capacity is passed with it.
    EXPECT_EQ(C1394GetAdapters(nullptr, 10), 0u);
}

TEST_F(FireApiStart, TerminateStopsNewUseButKeepsOpenHandles) {
    // The fixture has initialised the API once, and this single Terminate is enough to make later
    // opens fail.
    ASSERT_EQ(C1394Terminate(), C1394_SUCCESS);
    const C1394AdapterId a = IdOf(testing::kAdapterA);
    C1394Handle h = 0;
    EXPECT_EQ(C1394OpenAdapter(&a, 0, &h), C1394_ERROR_NOT_INITIALIZED);
    std::array<C1394AdapterId, 10> ids{};
    EXPECT_EQ(C1394GetAdapters(ids.data(), 10), 0u);
    std::uint32_t q = 0;
    // adapterA was opened before Terminate, so it still carries transactions, although no adapter
    // can be listed or opened at this point.
    EXPECT_EQ(C1394ReadNode(adapterA, kLocal | 0, 0xF0000418, 0xFFFF, 4, &q, nullptr, nullptr), C1394_SUCCESS);
    ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
    EXPECT_EQ(C1394OpenAdapter(&a, 0, &h), C1394_SUCCESS);
    EXPECT_EQ(setup::CallCount(setup::Call::Terminate), 1u);
}

TEST_F(FireApiStart, OpenAdapterRefusesUnknownIdsAndMissingArguments) {
    const C1394AdapterId unknown = IdOf(0x1234);
    const C1394AdapterId a = IdOf(testing::kAdapterA);
    C1394Handle h = 0;
    // A well-formed id that matches no adapter has a status of its own; a null id or a null result
    // pointer counts as a bad parameter instead.
    EXPECT_EQ(C1394OpenAdapter(&unknown, 0, &h), C1394_ERROR_ADAPTER_NOT_FOUND);
    EXPECT_EQ(C1394OpenAdapter(nullptr, 0, &h), C1394_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(C1394OpenAdapter(&a, 0, nullptr), C1394_ERROR_INVALID_PARAMETER);
    // Each open gives a handle of its own.
    ASSERT_EQ(C1394OpenAdapter(&a, 0, &h), C1394_SUCCESS);
    // The fixture already holds adapter A open, so this is a second open of the same adapter: it
    // succeeds and shares no handle with the first.
    EXPECT_NE(h, adapterA);
}

TEST_F(FireApiStart, PresentNodeMaskOfTheLocalBus) {
    // The buffer works in both directions: the call reads the bus id from it and overwrites it
    // with the node mask. It must therefore be loaded again before each query.
    std::uint64_t buffer = C1394_LOCAL_BUS;
    std::uint32_t returned = 0;
    ASSERT_EQ(C1394QueryInformation(adapterA, C1394_INFO_PRESENT_NODES, &buffer, 8, &returned, 0), C1394_SUCCESS);
    // Bit n stands for node n: the cameras at nodes 0 and 3 and the foreign node at 1 give 1 + 2 +
    // 8 = 0b1011.
    EXPECT_EQ(buffer, 0b1011u);
    EXPECT_EQ(returned, 8u);
    buffer = C1394_LOCAL_BUS;
    // The pointer for the returned size is optional, as this call passes null and succeeds.
    ASSERT_EQ(C1394QueryInformation(adapterB, C1394_INFO_PRESENT_NODES, &buffer, 8, nullptr, 0), C1394_SUCCESS);
    EXPECT_EQ(buffer, 0b100u);

    // Each row spoils one argument of the valid query: the information class, the bus id in the
    // buffer, then the buffer size, 4 bytes where the mask needs 8.
    const struct {
        std::uint32_t infoClass;
        std::uint16_t busId;
        std::uint32_t bytes;
    } bad[] = {{0xA0001, C1394_LOCAL_BUS, 8}, {C1394_INFO_PRESENT_NODES, 0x3FE, 8}, {C1394_INFO_PRESENT_NODES, C1394_LOCAL_BUS, 4}};
    for (const auto& b : bad) {
        std::uint64_t buf = b.busId;
        EXPECT_EQ(C1394QueryInformation(adapterA, b.infoClass, &buf, b.bytes, nullptr, 0), C1394_ERROR_INVALID_PARAMETER);
    }
}

using FireApiTransactions = FireApiFixture;

TEST_F(FireApiTransactions, ReadsAndWritesReachTheCameraInBusOrder) {
    // Unique id and company id from the configuration ROM.
    std::array<std::uint8_t, 8> guid{};
    // The node address is the bus number with the node number in its low six bits, here 0xFFC3.
    // The eight bytes arrive most significant first, so they compare directly with the output of
    // GuidBytes.
    ASSERT_EQ(C1394ReadNode(adapterA, kLocal | 3, 0xF000040C, 0xFFFF, 8, guid.data(), nullptr, nullptr), C1394_SUCCESS);
    EXPECT_EQ(guid, GuidBytes(camA3->Rom().Guid()));
    std::array<std::uint8_t, 4> q{};
    ASSERT_EQ(C1394ReadNode(adapterA, kLocal | 3, 0xF0000418, 0xFFFF, 4, q.data(), nullptr, nullptr), C1394_SUCCESS);
    // A configuration ROM directory entry keeps its key in the top byte and the value in the low
    // 24 bits, so the key is masked off before the comparison.
    EXPECT_EQ(fw::LoadBe32(q.data()) & 0xFFFFFF, cam::kMakerCompanyId);

    // A control quadlet written as one block with its neighbour, read back.
    const std::uint32_t control = camA0->Addresses().control;
    // Both quadlets are stored big-endian because the write call sends the buffer's bytes as they
    // stand. A host-order store on a little-endian machine would reach the camera byte-swapped.
    std::array<std::uint8_t, 8> block{};
    fw::StoreBe32(block.data(), 0x01020304);
    fw::StoreBe32(block.data() + 4, 0xA0B0C0D0);
    std::uint8_t ack = 0, rcode = 0;
    ASSERT_EQ(C1394WriteNode(adapterA, kLocal | 0, control + 12, 0xFFFF, 8, block.data(), &ack, &rcode), C1394_SUCCESS);
    EXPECT_EQ(ack, C1394_ACK_PENDING);
    EXPECT_EQ(rcode, C1394_RCODE_COMPLETE);
    // Byte offset 12 is control quadlet 12 / 4 = 3, so the first half of the block lands in
    // control 3 and its neighbour 0xA0B0C0D0 in the next.
    EXPECT_EQ(camA0->PendingControl(3), 0x01020304u);
    std::array<std::uint8_t, 8> back{};
    ASSERT_EQ(C1394ReadNode(adapterA, kLocal | 0, control + 12, 0xFFFF, 8, back.data(), nullptr, nullptr), C1394_SUCCESS);
    EXPECT_EQ(back, block);
}

TEST_F(FireApiTransactions, FailuresGiveTheirResultAndCodes) {
    // Fault rules take the full 48-bit address, while the calls split it: 0xFFFF is the high part
    // and the register address the low 32 bits. The two rules cover adjacent quadlets, so
    // kRootAddress answers busy, kRootAddress + 4 gives a short reply, and kRootAddress + 8 is
    // left without a fault for the last write below.
    busA->AddFault(fw::FaultRule::AtAddress(0, 0xFFFF00000000ull | cam::kRootAddress, 4, fw::Status::Busy));
    busA->AddFault(fw::FaultRule::AtAddress(0, 0xFFFF00000000ull | (cam::kRootAddress + 4), 4, fw::Status::ShortReply));
    // Each row is one read with its expected status, ack and rcode. Where the request is refused
    // for its address or zero length, both codes are expected to read 0, the value they start
    // with. The length row uses 2052 because it is the first whole quadlet above the 2048-byte
    // limit.
    const struct {
        const char* what;
        std::uint16_t nodeAddress;
        std::uint32_t offsetLow;
        std::uint16_t offsetHigh;
        std::uint32_t bytes;
        C1394Status status;
        std::uint8_t ack;
        std::uint8_t rcode;
    } cases[] = {
        {"absent node", kLocal | 5, cam::kRootAddress, 0xFFFF, 4, C1394_ERROR_NO_ACK, C1394_ACK_NONE, C1394_RCODE_NONE},
        {"nothing there", kLocal | 0, 0xC0000000, 0xFFFF, 4, C1394_ERROR_ADDRESS, C1394_ACK_PENDING, C1394_RCODE_ADDRESS},
        {"model address of the other layout", kLocal | 3, cam::kModelAddressPrimary, 0xFFFF, 4, C1394_ERROR_ADDRESS,
         C1394_ACK_PENDING, C1394_RCODE_ADDRESS},
        {"busy", kLocal | 0, cam::kRootAddress, 0xFFFF, 4, C1394_ERROR_BUSY, C1394_ACK_BUSY, C1394_RCODE_NONE},
        {"short reply", kLocal | 0, cam::kRootAddress + 4, 0xFFFF, 4, C1394_ERROR_SHORT_REPLY, C1394_ACK_PENDING,
         C1394_RCODE_COMPLETE},
        {"another bus", 0xFF80 | 0, cam::kRootAddress, 0xFFFF, 4, C1394_ERROR_INVALID_PARAMETER, 0, 0},
        {"broadcast", kLocal | 63, cam::kRootAddress, 0xFFFF, 4, C1394_ERROR_INVALID_PARAMETER, 0, 0},
        {"no bytes", kLocal | 0, cam::kRootAddress, 0xFFFF, 0, C1394_ERROR_INVALID_PARAMETER, 0, 0},
        // The camera runs at S400: 2048 bytes at most in one transaction.
        {"too long for the speed", kLocal | 0, cam::kRootAddress, 0xFFFF, 2052, C1394_ERROR_INVALID_PARAMETER,
         C1394_ACK_NONE, C1394_RCODE_NONE},
    };
    for (const auto& c : cases) {
        // The four spare bytes keep the vector non-empty in the row that asks for 0 bytes. Without
        // them data() could be null there, and the refusal might be due to the pointer instead of
        // the length.
        std::vector<std::uint8_t> buffer(c.bytes + 4);
        std::uint8_t ack = 0, rcode = 0;
        EXPECT_EQ(C1394ReadNode(adapterA, c.nodeAddress, c.offsetLow, c.offsetHigh, c.bytes, buffer.data(), &ack, &rcode),
                  c.status)
            << c.what;
        EXPECT_EQ(ack, c.ack) << c.what;
        EXPECT_EQ(rcode, c.rcode) << c.what;
    }
    // The busy rule is tied to an address and not to a direction, so it stops writes as well. The
    // second write goes to a quadlet without a fault and shows the refusal that the register
    // itself gives to writing.
    EXPECT_EQ(C1394WriteNode(adapterA, kLocal | 0, cam::kRootAddress, 0xFFFF, 4, "abcd", nullptr, nullptr),
              C1394_ERROR_BUSY);
    EXPECT_EQ(C1394WriteNode(adapterA, kLocal | 0, cam::kRootAddress + 8, 0xFFFF, 4, "abcd", nullptr, nullptr),
              C1394_ERROR_TYPE);
}

// Node 0 runs at S400 below an S800 adapter, and node 3 matches its adapter at S800. Camera B2 is
// an S800 device, so on adapter B the adapter is the slower side. A node that is absent or on
// another bus gives C1394_SPEED_NONE.
TEST_F(FireApiTransactions, SpeedToANodeIsTheSlowerOfAdapterAndNode) {
    EXPECT_EQ(C1394GetMaxSpeedToNode(adapterA, kLocal | 0), C1394_SPEED_S400);
    EXPECT_EQ(C1394GetMaxSpeedToNode(adapterA, kLocal | 3), C1394_SPEED_S800);
    EXPECT_EQ(C1394GetMaxSpeedToNode(adapterB, kLocal | 2), C1394_SPEED_S400);  // S400 adapter
    EXPECT_EQ(C1394GetMaxSpeedToNode(adapterA, kLocal | 4), C1394_SPEED_NONE);
    EXPECT_EQ(C1394GetMaxSpeedToNode(adapterA, 0xFF80), C1394_SPEED_NONE);
}

TEST_F(FireApiTransactions, DevicesOpenByUniqueIdOnTheirOwnAdapter) {
    C1394Handle device = 0;
    const auto a0 = GuidBytes(camA0->Rom().Guid());
    const auto b2 = GuidBytes(camB2->Rom().Guid());
    EXPECT_EQ(C1394OpenDevice(adapterA, a0.data(), &device), C1394_SUCCESS);
    EXPECT_EQ(C1394CloseDevice(device), C1394_SUCCESS);
    // A successful close ends the handle at once, so closing it a second time is reported as an
    // invalid handle.
    EXPECT_EQ(C1394CloseDevice(device), C1394_ERROR_INVALID_HANDLE);
    // Camera B2 exists in the same host but hangs on adapter B. The search covers the bus of the
    // given adapter only.
    EXPECT_EQ(C1394OpenDevice(adapterA, b2.data(), &device), C1394_ERROR_DEVICE_NOT_FOUND);
    EXPECT_EQ(C1394OpenDevice(adapterA, nullptr, &device), C1394_ERROR_INVALID_PARAMETER);
}

TEST_F(FireApiTransactions, StaleAndMadeUpHandlesAreRefused) {
    C1394Handle closed = 0;
    const C1394AdapterId a = IdOf(testing::kAdapterA);
    ASSERT_EQ(C1394OpenAdapter(&a, 0, &closed), C1394_SUCCESS);
    ASSERT_EQ(C1394CloseAdapter(closed), C1394_SUCCESS);
    std::uint32_t q = 0;
    std::uint64_t mask = C1394_LOCAL_BUS;
    const auto guid = GuidBytes(camA0->Rom().Guid());
    C1394Handle out = 0, event = 0;
    // The descriptor is valid, which leaves the bad handle as the only reason for
    // OpenAdapterChannel to refuse it.
    C1394ChannelDescriptor d{C1394_CHANNEL_SIGNATURE, C1394_CHANNEL_KIND_RECEIVE, C1394_CHANNEL_FLAGS, 10, {}};
    // Covers three kinds of bad handle: zero, one that was valid until it was closed, and a value
    // made up here.
    for (C1394Handle h : {C1394Handle{0}, closed, C1394Handle{0xDEAD}}) {
        EXPECT_EQ(C1394ReadNode(h, kLocal, cam::kRootAddress, 0xFFFF, 4, &q, nullptr, nullptr), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394WriteNode(h, kLocal, cam::kRootAddress, 0xFFFF, 4, &q, nullptr, nullptr), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394QueryInformation(h, C1394_INFO_PRESENT_NODES, &mask, 8, nullptr, 0), C1394_ERROR_INVALID_HANDLE);
        // This call returns a speed instead of a status, so a bad handle can only show as
        // C1394_SPEED_NONE. In the same way GetNextCompleteRequest below shows it as null.
        EXPECT_EQ(C1394GetMaxSpeedToNode(h, kLocal), C1394_SPEED_NONE);
        EXPECT_EQ(C1394OpenDevice(h, guid.data(), &out), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394CloseDevice(h), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394CloseAdapter(h), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394OpenAdapterChannel(h, &out, &event, 0, &d), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394CloseAdapterChannel(adapterA, h), C1394_ERROR_INVALID_HANDLE);
        // The list is null and the count 0, yet the handle error is the one reported: handles are
        // looked up before the other arguments are judged.
        EXPECT_EQ(C1394IsochQueue(adapterA, h, nullptr, 0), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394IsochCancel(adapterA, h, C1394_CANCEL_ALL, 0), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394GetNextCompleteRequest(h), nullptr);
        EXPECT_EQ(C1394WaitForEvent(h, 0), C1394_ERROR_INVALID_HANDLE);
        EXPECT_EQ(C1394SignalEvent(h), C1394_ERROR_INVALID_HANDLE);
    }
    // A handle of one kind is no handle of another.
    EXPECT_EQ(C1394CloseDevice(adapterA), C1394_ERROR_INVALID_HANDLE);
    EXPECT_EQ(C1394WaitForEvent(adapterA, 0), C1394_ERROR_INVALID_HANDLE);
}

using FireApiInjection = FireApiFixture;

TEST_F(FireApiInjection, InjectedResultsReplaceCallsAfterTheSkippedOnes) {
    const C1394AdapterId a = IdOf(testing::kAdapterA);
    C1394Handle h = 0;
    // This injected status does not suppress the open itself: h receives a handle, and the read
    // that follows goes through it.
    setup::InjectCallResult(setup::Call::OpenAdapter, C1394_ADAPTER_ALREADY_OPEN);
    EXPECT_EQ(C1394OpenAdapter(&a, 0, &h), C1394_ADAPTER_ALREADY_OPEN);
    std::uint32_t q = 0;
    EXPECT_EQ(C1394ReadNode(h, kLocal, cam::kRootAddress, 0xFFFF, 4, &q, nullptr, nullptr), C1394_SUCCESS)
        << "the handle is usable";

    // The last two arguments are how often to inject and how many calls to let through first. With
    // 2 and 1 the four reads give success, time-out, time-out, success.
    setup::InjectCallResult(setup::Call::ReadNode, C1394_ERROR_TIMEOUT, 2, 1);
    const C1394Status expected[] = {C1394_SUCCESS, C1394_ERROR_TIMEOUT, C1394_ERROR_TIMEOUT, C1394_SUCCESS};
    for (C1394Status e : expected)
        EXPECT_EQ(C1394ReadNode(adapterA, kLocal, cam::kRootAddress, 0xFFFF, 4, &q, nullptr, nullptr), e);

    // GetAdapters returns a count, so the injected value is taken as a count too. With no repeat
    // given it applies to one call, and the next one lists both adapters again.
    setup::InjectCallResult(setup::Call::GetAdapters, 0);
    std::array<C1394AdapterId, 10> ids{};
    EXPECT_EQ(C1394GetAdapters(ids.data(), 10), 0u);
    EXPECT_EQ(C1394GetAdapters(ids.data(), 10), 2u);

    setup::InjectCallResult(setup::Call::Initialize, C1394_ERROR_NO_HARDWARE);
    EXPECT_EQ(C1394Initialize(), C1394_ERROR_NO_HARDWARE);
    // One read through h and four in the loop make five: calls whose result was replaced are
    // counted as well.
    EXPECT_EQ(setup::CallCount(setup::Call::ReadNode), 5u);
    setup::InjectCallResult(setup::Call::CloseDevice, C1394_ERROR_DATA);
    setup::ClearCallResults();
    // The injected result was cleared before any call could use it, so the real check answers. No
    // device was opened in this test, so 1 cannot be a device handle.
    EXPECT_EQ(C1394CloseDevice(1), C1394_ERROR_INVALID_HANDLE);
}

TEST(FireApiDefault, WithoutAnInstalledHostTheBuiltInCameraAnswers) {
    ::unsetenv("ORVA_SIM_CONFIG");
    { setup::ScopedHost reset(nullptr); }  // nothing installed: the default attaches
    ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
    std::array<C1394AdapterId, 10> ids{};
    ASSERT_EQ(C1394GetAdapters(ids.data(), 10), 1u);
    C1394Handle adapter = 0;
    ASSERT_EQ(C1394OpenAdapter(&ids[0], 0, &adapter), C1394_SUCCESS);
    std::uint64_t mask = C1394_LOCAL_BUS;
    ASSERT_EQ(C1394QueryInformation(adapter, C1394_INFO_PRESENT_NODES, &mask, 8, nullptr, 0), C1394_SUCCESS);
    // Two nodes are present on the built-in bus; the read below shows that the one at node 0 is a
    // camera.
    EXPECT_EQ(mask, 0b11u);
    std::array<std::uint8_t, 4> model{};
    ASSERT_EQ(C1394ReadNode(adapter, kLocal | 0, cam::kModelAddressPrimary, 0xFFFF, 4, model.data(), nullptr, nullptr),
              C1394_SUCCESS);
    // The model number is in the upper 16 bits of the register, so the lower half is shifted away
    // before comparing.
    EXPECT_EQ(fw::LoadBe32(model.data()) >> 16, 13u);
    C1394CloseAdapter(adapter);
    C1394Terminate();
}

TEST(FireApiDefault, AnInvalidSetupFileMakesInitializeFail) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("bad.conf");
    FILE* f = std::fopen(path.c_str(), "w");
    // Node numbers on the bus have six bits, so 99 is out of range. The bad entry is the second
    // line of the file, the line that the error text has to name.
    std::fputs("[camera]\nnode = 99\n", f);
    std::fclose(f);
    ::setenv("ORVA_SIM_CONFIG", path.c_str(), 1);
    {
        // Start from "nothing installed" so the environment is read.
        setup::ScopedHost reset(nullptr);
    }
    // The file is read when the API is initialised, so its error surfaces here, and SetupError
    // holds the details afterwards.
    EXPECT_EQ(C1394Initialize(), C1394_ERROR_NO_HARDWARE);
    EXPECT_NE(setup::SetupError().find("line 2"), std::string::npos) << setup::SetupError();
    ::unsetenv("ORVA_SIM_CONFIG");
}

// An adapter linked to a host controller is seen only while that controller
// runs the FireAPI driver; an adapter without a link always is.
TEST(FireApiDefault, AnAdapterLinkedToAHostIsSeenOnlyOnTheFireApiDriver) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("linked.conf");
    FILE* f = std::fopen(path.c_str(), "w");
    // The doubled backslashes are C++ escapes; the file holds single ones. The host value must
    // equal the id passed to AddHost below, since that string is what links the adapter to its
    // controller.
    std::fputs(
        "[adapter]\nid = 0xA1\nhost = PCI\\VEN_104C&DEV_8023\\4&1\n[adapter]\nid = 0xA2\n"
        "[camera]\nadapter = 0\nnode = 0\n",
        f);
    std::fclose(f);
    ::setenv("ORVA_SIM_CONFIG", path.c_str(), 1);
    { setup::ScopedHost reset(nullptr); }
    orva::sim::devtree::DeviceTree tree;
    orva::devinst::ScopedDeviceTree useTree(tree);
    // The controller starts on 1394.inf, with ub1394.inf listed as another driver for it, so the
    // linked adapter is hidden at first.
    tree.AddHost("PCI\\VEN_104C&DEV_8023\\4&1", {"ub1394.inf", "1394.inf"}, "1394.inf");
    ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
    std::array<C1394AdapterId, 10> ids{};
    ASSERT_EQ(C1394GetAdapters(ids.data(), 10), 1u);  // only the unlinked adapter
    EXPECT_EQ(ids[0].bytes[7], 0xA2);
    C1394AdapterId linked{};
    // Ids are big-endian, so the small number 0xA1 from the file sits in the last of the eight
    // bytes.
    linked.bytes[7] = 0xA1;
    C1394Handle adapter = 0;
    // Hiding applies to opening as well as listing: knowing the id does not help while the other
    // driver is in place.
    EXPECT_EQ(C1394OpenAdapter(&linked, 0, &adapter), C1394_ERROR_ADAPTER_NOT_FOUND);

    const std::string inf = dir.File("ub1394.inf");
    // An empty file is enough for the install here; it only has to exist under the name in the
    // controller's driver list.
    std::fclose(std::fopen(inf.c_str(), "w"));
    ASSERT_EQ(tree.PackageInstall(inf, 0x14), 0u);
    // There is no new C1394Initialize between the install and this call: the driver is looked up
    // again when adapters are listed, so the change shows at once.
    EXPECT_EQ(C1394GetAdapters(ids.data(), 10), 2u);
    ASSERT_EQ(C1394OpenAdapter(&linked, 0, &adapter), C1394_SUCCESS);
    std::uint64_t mask = C1394_LOCAL_BUS;
    ASSERT_EQ(C1394QueryInformation(adapter, C1394_INFO_PRESENT_NODES, &mask, 8, nullptr, 0),
              C1394_SUCCESS);
    EXPECT_EQ(mask & 1u, 1u);  // the camera at node 0
    C1394CloseAdapter(adapter);
    C1394Terminate();
    ::unsetenv("ORVA_SIM_CONFIG");
    { setup::ScopedHost reset(nullptr); }
}

}  // namespace
}  // namespace orva::fireapi

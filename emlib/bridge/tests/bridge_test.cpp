// Bridge packets end to end: the request bytes the simulated camera's bridge
// receives, and how its replies (good, with a status, malformed) end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/eventually.h"
#include "emlib/core/tests/core_host.h"
#include "emlib/ddi/ddi_internal.h"

namespace orva::emlib::testing {
namespace {

const auto& kSpace = TestNamespace();
using Malformed = sim::emcam::CommandFaults::Malformed;

// Opens one simulated camera per test and keeps two handles to it: h_ is the one pl_cam_open
// returns, device_ the device layer's, which pv_bridge_command passes on to the pass-through.
class Bridge : public ::testing::Test {
protected:
    // The order matters: core::Entry is looked up with the handle that the open call has just
    // filled in. A failed ASSERT here makes gtest skip the test body, so no test runs with the
    // handles still at -1.
    void SetUp() override {
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "CvEMFWCam00";
        ASSERT_EQ(pl_cam_open(name, &h_, 0), 1) << pl_error_code();
        device_ = static_cast<i16>(core::Entry(h_).devHandle);
    }
    // The bridge packets the camera received, oldest first.
    std::vector<Bytes> Packets() {
        std::vector<Bytes> out;
        for (const auto& e : host_.Camera().Log())
            if (e.bridge) out.push_back(e.bytes);
        return out;
    }

    CoreHost host_;
    i16 h_ = -1;
    i16 device_ = -1;
};

// One exchange: bridgeStatus and malformed set how the simulated camera answers, type to replyLen
// form the call, and the remaining fields are what must come out of it.
struct ExchangeCase {
    std::string name;
    u8 type, address;
    Bytes data;
    u16 replyLen;
    u8 bridgeStatus;
    Malformed malformed;
    Bytes request;  // the packet the camera receives
    rs_bool result;
    // 7000 plus the bridge status, so status 4 gives 7004 and a malformed reply, status 16, gives
    // 7016. Compared only when result is 0.
    u16 code;     // error code on failure
    Bytes reply;  // the caller's reply buffer afterwards (pre-filled with 0xEE)
};

TEST_F(Bridge, Exchanges) {
    constexpr u8 kFill = 0xEE;
    // The request's length word counts the data plus three: three data bytes give 6 in a packet of
    // 9 bytes. A status 1 reply of type 9 is accepted and copied, yet the call still returns 0
    // with 7001, because only status 0 counts as success. In "unknown entry" no fault is set, so
    // the 5 in 7005 is the simulated camera's own answer.
    const ExchangeCase cases[] = {
        {"write three bytes",
         2,
         5,
         {7, 8, 9},
         3,
         0,
         Malformed::None,
         {0x23, 0x00, 0x06, 0x02, 0x00, 0x05, 7, 8, 9},
         1,
         0,
         {7, 8, 9}},
        {"no data still six bytes",
         9,
         1,
         {},
         2,
         0,
         Malformed::None,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         1,
         0,
         {0x10, 0x20}},
        {"other type with status 0",
         9,
         1,
         {},
         2,
         0,
         Malformed::OtherType,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         0,
         7016,
         {kFill, kFill}},
        {"other address",
         9,
         1,
         {},
         2,
         0,
         Malformed::OtherAddress,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         0,
         7016,
         {kFill, kFill}},
        {"wrong length field",
         9,
         1,
         {},
         2,
         0,
         Malformed::WrongLength,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         0,
         7016,
         {kFill, kFill}},
        // The driver hands on a reply without '#' from its second byte, so
        // the status byte read is the echoed address, 1.
        {"no hash",
         9,
         1,
         {},
         2,
         0,
         Malformed::NoHash,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         0,
         7001,
         {kFill, kFill}},
        {"type 9 status 1 delivers its data",
         9,
         1,
         {},
         2,
         1,
         Malformed::None,
         {0x23, 0x00, 0x03, 0x09, 0x00, 0x01},
         0,
         7001,
         {0x10, 0x20}},
        {"type 2 status 1 delivers nothing",
         2,
         5,
         {},
         4,
         1,
         Malformed::None,
         {0x23, 0x00, 0x03, 0x02, 0x00, 0x05},
         0,
         7001,
         {kFill, kFill, kFill, kFill}},
        {"status 4 error reply",
         3,
         7,
         {},
         2,
         4,
         Malformed::None,
         {0x23, 0x00, 0x03, 0x03, 0x00, 0x07},
         0,
         7004,
         {kFill, kFill}},
        {"unknown entry",
         3,
         7,
         {1},
         0,
         0,
         Malformed::None,
         {0x23, 0x00, 0x04, 0x03, 0x00, 0x07, 1},
         0,
         7005,
         {}},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set for every case, so a fault from the case before cannot carry over.
        host_.Camera().WithCommandFaults([&](sim::emcam::CommandFaults& f) {
            f.bridgeStatus = c.bridgeStatus;
            f.bridgeMalformed = c.malformed;
        });
        // The camera's log keeps growing over the cases, so each one is measured against the count
        // before its call.
        const std::size_t before = Packets().size();
        Bytes reply(c.replyLen, kFill);
        // Several cases in a row expect 7016; without the reset, a code left by the previous case
        // could pass for this one's.
        pv_set_error_code(0);
        EXPECT_EQ(pv_bridge_command(device_, c.address, c.type, static_cast<u16>(c.data.size()),
                                    c.data.data(), c.replyLen, reply.data()),
                  c.result);
        if (c.result == 0) EXPECT_EQ(pl_error_code(), c.code);
        // Exactly one packet per command, also when the reply is refused, so a retry would show up
        // here. It has to be an ASSERT because back() needs a non-empty vector.
        ASSERT_EQ(Packets().size(), before + 1);
        EXPECT_EQ(Packets().back(), c.request);
        // Bytes still at the fill value show that a refused reply never reached the caller's
        // buffer.
        EXPECT_EQ(reply, c.reply);
    }
}

TEST_F(Bridge, ExchangeOnARemovedCameraIsAnUnknownError) {
    host_.Camera().Unplug();
    // The command must not run before the device layer has noticed the unplugging. After that the
    // pass-through fails, the status keeps its initial 16 and the reply buffer is never written.
    ASSERT_TRUE(orva::testing::Eventually([&] { return IsRemoved(device_); }));
    Bytes reply(2, 0xEE);
    EXPECT_EQ(pv_bridge_command(device_, 1, 9, 0, nullptr, 2, reply.data()), 0);
    EXPECT_EQ(pl_error_code(), 7016);
    EXPECT_EQ(reply, Bytes(2, 0xEE));
}

TEST_F(Bridge, PacketsTheDriverCannotCarryAreRefused) {
    // Larger than the pass-through takes: nothing reaches the camera.
    const Bytes data(5000, 1);
    // 5000 data bytes make a packet of 5006, which still fits the 16-bit length, so
    // pv_bridge_command passes it on and the refusal comes from the device layer. The null data
    // further down is caught earlier, before the pass-through is called.
    const std::size_t before = Packets().size();
    EXPECT_EQ(
        pv_bridge_command(device_, 5, 2, static_cast<u16>(data.size()), data.data(), 0, nullptr),
        0);
    EXPECT_EQ(pl_error_code(), 7016);
    // Data announced but not given.
    EXPECT_EQ(pv_bridge_command(device_, 5, 2, 3, nullptr, 0, nullptr), 0);
    EXPECT_EQ(pl_error_code(), 7016);
    EXPECT_EQ(Packets().size(), before);
}

// Calls pv_bridge_response_ok directly, without a camera. The function takes no packet size and
// reads bytes 0 to 5, so every reply here has at least those six.
TEST(BridgeReplyTest, AcceptsOnlyWellFormedReplies) {
    struct Case {
        std::string name;
        Bytes reply;
        u16 expected;
        u8 type, address;
        rs_bool ok;
        u8 status;
    };
    // A length of 3 is accepted in place of the expected one only with a non-zero status, and
    // status 1 only for types 4, 9 and 10. In the last case the length bytes 1 and 5 make 261,
    // which a check of the low byte alone would take for 5.
    const Case cases[] = {
        {"good", {0x23, 0, 5, 9, 0, 1}, 5, 9, 1, 1, 0},
        {"error reply without data", {0x23, 0, 3, 9, 1, 1}, 5, 9, 1, 1, 1},
        {"length 3 with status 0", {0x23, 0, 3, 9, 0, 1}, 5, 9, 1, 0, 0},
        {"status 1 of type 4", {0x23, 0, 5, 4, 1, 1}, 5, 4, 1, 1, 1},
        {"status 1 of type 10", {0x23, 0, 5, 10, 1, 1}, 5, 10, 1, 1, 1},
        {"status 1 of type 3", {0x23, 0, 5, 3, 1, 1}, 5, 3, 1, 0, 1},
        {"status 2 of type 9", {0x23, 0, 5, 9, 2, 1}, 5, 9, 1, 0, 2},
        {"length high byte", {0x23, 1, 5, 9, 0, 1}, 5, 9, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects 0xFF, so the comparison below also proves that the status is written
        // when the reply is refused.
        u8 status = 0xFF;
        EXPECT_EQ(pv_bridge_response_ok(c.reply.data(), c.expected, c.type, c.address, &status),
                  c.ok)
            << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

}  // namespace
}  // namespace orva::emlib::testing

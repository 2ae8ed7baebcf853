// The readout speed table, the I/O ports and the exposure services against
// simulated cameras.
#include <cstring>

#include "emlib/core/core_internal.h"
#include "emlib/core/records.h"
#include "emlib/params/tests/params_host.h"

namespace orva::emlib::testing {
namespace {

// Pixel-time announcements: the driver prepares the camera's transfer.
std::size_t Announcements(ParamCamera& cam) {
    std::size_t n = 0;
    // The size is tested first so that byte 3 exists. The count covers the whole log and not just
    // the part since the mark, so callers compare two counts.
    for (const auto& entry : cam.Camera().Log())
        if (entry.bridge && entry.bytes.size() > 3 && entry.bytes[3] == 0x1A) ++n;
    return n;
}

TEST(EmSpeedTable, SelectingAnEntry) {
    EmCameraDescription d;
    // An entry gives port, pixel time, bits and highest gain, in that order. The last one differs
    // from the others in all four, so a getter that looks at the wrong entry is noticed.
    d.speeds = {SpeedEntry{0, 100, 16, 3}, SpeedEntry{0, 200, 14, 2}, SpeedEntry{1, 1000, 12, 1}};
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    i16 entries = 0;
    ASSERT_EQ(pl_spdtab_get_entries(cam.h, &entries), 1);
    ASSERT_EQ(entries, 3);
    for (i16 bad : {i16{3}, i16{-1}, i16{200}}) {
        cam.Mark();
        EXPECT_EQ(pl_set_param(cam.h, PRM_SPDTAB_INDEX, &bad), 0) << bad;
        EXPECT_EQ(pl_error_code(), C2_SPEED_OUT_OF_RANGE) << bad;
        EXPECT_TRUE(cam.Sent().empty()) << bad;
    }
    // Known values are planted so that the selection has to change them visibly: pixelTime goes
    // from 100 to 1000, the old 100 moves to previousPixelTime, and scriptValid drops from 1 to 0.
    core::RwsOf(cam.h).pixelTime = 100;
    core::Entry(cam.h).scriptValid = 1;
    const std::size_t announced = Announcements(cam);
    cam.Mark();
    i16 last = 2;
    ASSERT_EQ(pl_set_param(cam.h, PRM_SPDTAB_INDEX, &last), 1) << pl_error_code();
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x2B, 0x02, 0x26, 0x29, 0x02, 0x28, 0x00, 0x03}}));
    EXPECT_EQ(core::RwsOf(cam.h).pixelTime, 1000);
    EXPECT_EQ(core::RwsOf(cam.h).previousPixelTime, 100);
    EXPECT_EQ(core::Entry(cam.h).scriptValid, 0);
    EXPECT_EQ(Announcements(cam), announced + 1);
    // The selected entry's facts.
    i16 num = -1, bits = 0, port = -1, maxGain = 0;
    u16 time = 0;
    EXPECT_EQ(pl_spdtab_get_num(cam.h, &num), 1);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(pl_spdtab_get_bits(cam.h, &bits), 1);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(pl_spdtab_get_port(cam.h, &port), 1);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(pl_spdtab_get_max_gain(cam.h, &maxGain), 1);
    EXPECT_EQ(maxGain, 1);
    EXPECT_EQ(pl_spdtab_get_time(cam.h, &time), 1);
    EXPECT_EQ(time, 1000);
    // Reading has a side effect: only getters have run since the selection, yet previousPixelTime
    // has gone from 100 to 1000. The check for 100 therefore has to stay ahead of them.
    EXPECT_EQ(core::RwsOf(cam.h).previousPixelTime, 1000);
}

TEST(EmSpeedTable, GainTheCameraDoesNotTakeGives2003) {
    EmCameraDescription d;
    d.speeds = {SpeedEntry{0, 100, 16, 2}};
    d.gainIndex = 2;
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    // Gain 3 is above the entry's highest gain of 2, yet the host does not stop it: the command
    // goes out and the failure shows only afterwards. A bad speed index, by contrast, sends
    // nothing.
    EXPECT_EQ(pl_spdtab_set_gain(cam.h, 3), 0);
    EXPECT_EQ(pl_error_code(), C2_FAILED_TO_SET_VALUE);
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x2C, 0x03, 0x26, 0x1B, 0x28, 0x00, 0x01}}));
    EXPECT_EQ(pl_spdtab_set_gain(cam.h, 1), 1);
    i16 gain = 0;
    EXPECT_EQ(pl_spdtab_get_gain(cam.h, &gain), 1);
    EXPECT_EQ(gain, 1);
}

TEST(EmSpeedTable, PortTotalOfZeroIsOne) {
    for (const auto& [reported, total] : {std::pair<std::uint8_t, i16>{0, 1}, {1, 1}, {4, 4}}) {
        EmCameraDescription d;
        d.readoutPorts = reported;
        ParamCamera cam(d);
        ASSERT_TRUE(cam.opened);
        i16 ports = -1;
        EXPECT_EQ(pl_spdtab_get_port_total(cam.h, &ports), 1);
        EXPECT_EQ(ports, total);
    }
}

TEST(EmSpeedTable, NoEntriesGive2012) {
    EmCameraDescription d;
    d.speeds = {};
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    i16 v = 0;
    u16 time = 0;
    // The calls run while this table is being built, in the order written, so the error code
    // checked after the loop is the one standing after the last call, pl_spdtab_set_gain.
    struct Case {
        const char* what;
        rs_bool ok;
    } cases[] = {
        {"bits", pl_spdtab_get_bits(cam.h, &v)},    {"num", pl_spdtab_get_num(cam.h, &v)},
        {"time", pl_spdtab_get_time(cam.h, &time)}, {"set num", pl_spdtab_set_num(cam.h, 0)},
        {"set gain", pl_spdtab_set_gain(cam.h, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.ok, 0) << c.what;
    EXPECT_EQ(pl_error_code(), C2_SPEED_INVALID);
    // Without entries the facts of a selected entry are an error, but the number of entries can
    // still be asked for and is 0.
    EXPECT_EQ(pl_spdtab_get_entries(cam.h, &v), 1);
    EXPECT_EQ(v, 0);
}

// A camera with I/O: a TTL port at 0 and a DAC port at 0x0102, both inputs
// and outputs.
EmCameraDescription IoCamera() {
    EmCameraDescription d = WithCapabilities(kCapAdcOffset | kCapIo, 0);
    // The limits are raw 16-bit numbers. The DAC port counts in thousandths, so 250 and 5000 are
    // read as 0.25 and 5.0, while the TTL port's 0xFFFF is read unscaled as 65535.
    d.ports = {IoPort{0, 16, 1, 2, 0, 0, 0xFFFF, 0xFFFF},
               IoPort{0x0102, 12, 1, 2, 1, 250, 5000, 7}};
    return d;
}

TEST(EmIo, PortDescriptionsAndStates) {
    ParamCamera cam(IoCamera());
    ASSERT_TRUE(cam.opened);
    f64 state = -1;
    EXPECT_EQ(pv_io_get_max_state(cam.h, 0x0102, &state), 1);
    EXPECT_DOUBLE_EQ(state, 5.0);
    EXPECT_EQ(pv_io_get_min_state(cam.h, 0x0102, &state), 1);
    EXPECT_DOUBLE_EQ(state, 0.25);
    EXPECT_EQ(cam.Sent().back(),
              (Bytes{0x26, 0x46, 0x01, 0x02, 0x43, 0x01, 0x02, 0x28, 0x00, 0x04}));
    EXPECT_EQ(pv_io_get_current_state(cam.h, 0x0102, &state), 0);
    EXPECT_EQ(pl_error_code(), C2_IO_TYPE_INVALID);
    EXPECT_EQ(pv_io_get_current_state(cam.h, 0, &state), 1);
    EXPECT_DOUBLE_EQ(state, 65535.0);
    EXPECT_EQ(pv_io_get_max_state(cam.h, 0, &state), 1);
    EXPECT_DOUBLE_EQ(state, 65535.0);
    u32 type = 9, direction = 9;
    u16 depth = 0, attribute = 9;
    EXPECT_EQ(pv_io_get_type(cam.h, 0x0102, &type), 1);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(pv_io_get_direction(cam.h, 0x0102, &direction), 1);
    EXPECT_EQ(direction, 2u);
    EXPECT_EQ(pv_io_get_bitdepth(cam.h, 0x0102, &depth), 1);
    EXPECT_EQ(depth, 12);
    EXPECT_EQ(pv_io_get_dir_attr(cam.h, 0x0102, &attribute), 1);
    EXPECT_EQ(attribute, 1);
    void* block = nullptr;
    EXPECT_EQ(pv_io_get_headers(cam.h, &block), 1);
    EXPECT_EQ(block, core::RwsOf(cam.h).scriptControl);
}

TEST(EmIo, WritingAPortState) {
    // The state goes out as a 16-bit number, high byte first. For the DAC port 2.5 becomes 2500,
    // which is 0x09C4; for the TTL port 2.5 loses its fraction and becomes 2. The limit is what
    // fits in 16 bits: 70.0 would be 70000 and is refused, whereas 65.535 is sent although the
    // port describes a maximum of 5.0.
    struct Case {
        const char* what;
        u16 address;
        f64 state;
        i16 error;  // 0: sent
        Bytes value;
    } cases[] = {
        {"DAC 2.5", 0x0102, 2.5, 0, {0x09, 0xC4}},
        {"DAC 65.535", 0x0102, 65.535, 0, {0xFF, 0xFF}},
        {"TTL 2.5", 0x0000, 2.5, 0, {0x00, 0x02}},
        {"TTL 65535", 0x0000, 65535.0, 0, {0xFF, 0xFF}},
        {"DAC 70.0 does not fit", 0x0102, 70.0, C3_IO_STATE_OUT_OF_RANGE, {}},
        {"TTL 65536 does not fit", 0x0000, 65536.0, C3_IO_STATE_OUT_OF_RANGE, {}},
        {"negative", 0x0000, -1.0, C3_IO_STATE_OUT_OF_RANGE, {}},
    };
    for (const Case& c : cases) {
        ParamCamera cam(IoCamera());
        ASSERT_TRUE(cam.opened);
        // Written straight into the record, since PRM_IO_ADDR refuses anything from 2 upwards with
        // these two ports and so cannot bring in 0x0102.
        core::RwsOf(cam.h).ioAddress = c.address;
        cam.Mark();
        f64 state = c.state;
        const rs_bool ok = pl_set_param(cam.h, PRM_IO_STATE, &state);
        const auto sent = cam.Sent();
        if (c.error != 0) {
            EXPECT_EQ(ok, 0) << c.what;
            EXPECT_EQ(pl_error_code(), c.error) << c.what;
            // Other commands may still precede the refusal; only the write itself, which begins
            // with 0x48, must not go out.
            for (const Bytes& b : sent) EXPECT_NE(b.at(0), 0x48) << c.what;
            continue;
        }
        EXPECT_EQ(ok, 1) << c.what << " " << pl_error_code();
        ASSERT_FALSE(sent.empty()) << c.what;
        Bytes expected = {0x48, static_cast<u8>(c.address >> 8), static_cast<u8>(c.address)};
        expected.insert(expected.end(), c.value.begin(), c.value.end());
        expected.insert(expected.end(), {0x28, 0x00, 0x04});
        EXPECT_EQ(sent.back(), expected) << c.what;
    }
}

TEST(EmIo, DirectionWritableOnlyWhereThePortAllows) {
    EmCameraDescription d = IoCamera();
    d.ports[0].directionAttribute = 0;  // read-only direction
    ParamCamera cam(d);
    ASSERT_TRUE(cam.opened);
    u32 direction = 1;
    cam.Mark();
    // No port has been chosen yet, so this write meets port 0, whose direction was made read-only
    // above.
    EXPECT_EQ(pl_set_param(cam.h, PRM_IO_DIRECTION, &direction), 0);
    EXPECT_EQ(pl_error_code(), C2_CANT_SET_PARAMETER);
    for (const Bytes& b : cam.Sent()) EXPECT_NE(b.at(0), 0x4A);
    u16 address = 1;
    ASSERT_EQ(pl_set_param(cam.h, PRM_IO_ADDR, &address), 1);
    core::RwsOf(cam.h).ioAddress = 0x0102;
    cam.Mark();
    EXPECT_EQ(pl_set_param(cam.h, PRM_IO_DIRECTION, &direction), 1) << pl_error_code();
    EXPECT_EQ(cam.Sent().back(),
              (Bytes{0x4A, 0x01, 0x02, 0x00, 0x01, 0x26, 0x45, 0x01, 0x02, 0x28, 0x00, 0x02}));
    u32 now = 0;
    EXPECT_EQ(pv_io_get_direction(cam.h, 0x0102, &now), 1);
    EXPECT_EQ(now, 1u);
}

TEST(EmIo, AddressRange) {
    u16 address = 2;
    {
        ParamCamera cam(IoCamera());
        ASSERT_TRUE(cam.opened);
        // The range follows the number of ports, not their addresses: with two ports 2 is refused
        // and 1 accepted, although neither port has the address 1.
        EXPECT_EQ(pl_set_param(cam.h, PRM_IO_ADDR, &address), 0);
        EXPECT_EQ(pl_error_code(), C2_ADDR_OUT_OF_RANGE);
        address = 1;
        EXPECT_EQ(pl_set_param(cam.h, PRM_IO_ADDR, &address), 1);
        u16 read = 0;
        EXPECT_EQ(pl_get_param(cam.h, PRM_IO_ADDR, PA_CURRENT, &read), 1);
        EXPECT_EQ(read, 1);
    }
    // Without I/O ports: not available.
    ParamCamera plain(WithCapabilities(kCapAdcOffset, 0));
    ASSERT_TRUE(plain.opened);
    // The address holds 1 by now, which the camera with ports accepted, so the missing I/O
    // capability alone causes this refusal.
    EXPECT_EQ(pl_set_param(plain.h, PRM_IO_ADDR, &address), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
}

TEST(EmExposure, SequenceTimeAndResolutions) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    EXPECT_EQ(pl_exp_set_time_seq(cam.h, 300), 1);
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x39, 0x01, 0x2C, 0x26, 0x3A, 0x28, 0x00, 0x02}}));
    u16 time = 0;
    EXPECT_EQ(pl_exp_get_time_seq(cam.h, &time), 1);
    EXPECT_EQ(time, 300);
    // One echo is made to differ from what was sent, so the setter fails although 301 is as valid
    // as 300 was. The code is C3_FAILED_TO_SET_VALUE here, while the gain of the speed table fails
    // with C2_FAILED_TO_SET_VALUE.
    cam.Camera().WithCommandFaults([](auto& f) { f.echoMismatches = 1; });
    EXPECT_EQ(pl_exp_set_time_seq(cam.h, 301), 0);
    EXPECT_EQ(pl_error_code(), C3_FAILED_TO_SET_VALUE);
    // From the cache while it holds the index; else from the camera.
    cam.Mark();
    u32 resolution = 0;
    EXPECT_EQ(pv_exp_get_res(cam.h, 1, &resolution), 1);
    EXPECT_EQ(resolution, 1000u);
    EXPECT_TRUE(cam.Sent().empty());
    // The cache does not hold index 5, so the camera is asked, with the index as 0x00, 0x05. The
    // test checks the success and the command, not the resolution returned.
    EXPECT_EQ(pv_exp_get_res(cam.h, 5, &resolution), 1);
    EXPECT_EQ(cam.Sent(), (std::vector<Bytes>{{0x26, 0x40, 0x00, 0x05, 0x28, 0x00, 0x02}}));
}

TEST(EmExposure, InterruptMaskAndCounters) {
    ParamCamera cam;
    ASSERT_TRUE(cam.opened);
    EXPECT_EQ(pv_exp_enable_ints(cam.h, 2), 1);
    EXPECT_EQ(core::Entry(cam.h).interruptMask, 2);
    i16 seven = 7;
    // This write reports success but changes nothing: the mask stays at the 2 that
    // pv_exp_enable_ints set, and reading the parameter gives 2 as well.
    EXPECT_EQ(pl_set_param(cam.h, PRM_IRQ_MASK, &seven), 1);
    EXPECT_EQ(core::Entry(cam.h).interruptMask, 2);
    u32 mask = 9;
    EXPECT_EQ(pl_get_param(cam.h, PRM_IRQ_MASK, PA_CURRENT, &mask), 1);
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(pv_exp_clear_ints(cam.h), 1);
    u32 counts = 99;
    EXPECT_EQ(pv_exp_get_ints(cam.h, &counts), 1);
    EXPECT_EQ(counts, 0u);
    u16 flag = 1;
    EXPECT_EQ(pl_set_param(cam.h, PRM_INT_CLEAR, &flag), 1);
    EXPECT_EQ(pv_exp_set_no_readout_timeout(cam.h), 1);
    EXPECT_EQ(pv_exp_reset_no_readout_timeout(cam.h), 1);
    EXPECT_EQ(pv_exp_enable_ints(9, 1), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

}  // namespace
}  // namespace orva::emlib::testing

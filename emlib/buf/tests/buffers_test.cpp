// Image buffers: the handle tables, the storage tree, exposure ids and the
// decoding of one exposure of a pixel stream.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "emlib/core/tests/core_host.h"
#include "emlib/exp/exp_state.h"

namespace orva::emlib::testing {
namespace {

// Drives the buffer calls directly and checks each refusal twice: the return value 0, then the
// error code, read before another call can change it. Tests on the Buffers fixture mostly work
// through handles from Alloc, and its TearDown frees what is left, because the handle table
// outlives a single test. The storage and exposure id tests hold raw ImageBuffer pointers instead
// and must free those themselves. The decoding tests add an open camera and the exposure state,
// and point that state at a script group owned by the fixture.
const auto& kSpace = TestNamespace();

// Frees every buffer handle a test left allocated.
class Buffers : public ::testing::Test {
protected:
    // Walks the whole handle range, so a test that stops halfway leaves nothing behind for the
    // next one. The validity check skips handles the test has already freed.
    void TearDown() override {
        for (i16 h = 1; h <= 128; ++h)
            if (pv_is_hbuf_valid(h) == 1) pl_buf_free(h);
    }
    // Uses EXPECT, since ASSERT works only in functions returning void. A failed allocation
    // therefore does not stop the test, which goes on with whatever h holds, 0 unless the call
    // wrote to it.
    static i16 Alloc(i16 exposures, i16 bits, std::vector<rgn_type> regions) {
        i16 h = 0;
        EXPECT_EQ(
            pl_buf_alloc(&h, exposures, bits, static_cast<i16>(regions.size()), regions.data()), 1)
            << core::ErrorCode();
        return h;
    }
};

// Ends are inclusive: columns 0 to 9 and rows 0 to 9 with binning 1 make 10 x 10 = 100 pixels.
const rgn_type kSmall{0, 9, 1, 0, 9, 1};

TEST_F(Buffers, HandlesAreLowestFreeFirstAndStaleOnesAreRefused) {
    std::vector<i16> handles;
    // Takes every handle there is; the front and back checks then show that they were handed out
    // upwards from 1 to 128.
    for (int i = 0; i < 128; ++i) handles.push_back(Alloc(1, 2, {kSmall}));
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 128);
    i16 h = 0;
    rgn_type region = kSmall;
    // With all 128 handles taken, the next allocation has to fail instead of reusing one.
    EXPECT_EQ(pl_buf_alloc(&h, 1, 2, 1, &region), 0);
    EXPECT_EQ(core::ErrorCode(), C04_NO_FREE_HBUF);

    i16 himg = 0;
    // The image handle is taken while the first buffer 5 is alive, so that it is stale once that
    // buffer is freed.
    ASSERT_EQ(pl_buf_get_img_handle(5, 0, 0, &himg), 1);
    ASSERT_EQ(pl_buf_free(5), 1);
    // Handle 5 is the only free one at this point, so the allocation has to return it.
    EXPECT_EQ(Alloc(1, 2, {kSmall}), 5);
    // The new buffer under handle 5 does not inherit the old image handles.
    void* pixels = nullptr;
    EXPECT_EQ(pl_buf_get_img_ptr(himg, &pixels), 0);
    EXPECT_EQ(core::ErrorCode(), C04_INVALID_HIMG);
}

TEST_F(Buffers, MadeUpHandlesGiveTheirCodes) {
    // Two exposures of one image: exposure 2 and image 1 are the first indexes past the end. In an
    // otherwise empty table h + 1 is in range but unused, which separates the invalid code from
    // the out-of-range code.
    const i16 h = Alloc(2, 2, {kSmall});
    void* pixels = nullptr;
    i16 a = 0, b = 0;
    struct Case {
        const char* name;
        // The call is stored and run later in the loop, so that its error code is read right after
        // it.
        std::function<rs_bool()> call;
        i16 code;
    } cases[] = {
        {"buffer 0", [] { return pl_buf_free(0); }, C04_HBUF_OUT_OF_RANGE},
        {"buffer 129", [&] { return pl_buf_get_exp_total(129, &a); }, C04_HBUF_OUT_OF_RANGE},
        {"negative buffer", [&] { return pl_buf_get_bits(-3, &a); }, C04_HBUF_OUT_OF_RANGE},
        {"unused buffer", [&] { return pl_buf_get_img_total(static_cast<i16>(h + 1), &a); },
         C04_INVALID_HBUF},
        {"image 0", [&] { return pl_buf_get_img_ptr(0, &pixels); }, C04_HIMG_OUT_OF_RANGE},
        {"image 257", [&] { return pl_buf_get_img_size(257, &a, &b); }, C04_HIMG_OUT_OF_RANGE},
        {"unused image", [&] { return pl_buf_get_img_bin(200, &a, &b); }, C04_INVALID_HIMG},
        {"cleared buffer entry", [] { return pv_clear_hbuf_entry(100); }, C04_HBUF_ALREADY_CLEARED},
        {"cleared image entry", [] { return pv_clear_himg_entry(200); }, C04_HIMG_ALREADY_CLEARED},
        {"exposure 2 of 2", [&] { return pl_buf_get_img_handle(h, 2, 0, &a); },
         C04_INVALID_EXP_NUM},
        {"image 1 of 1", [&] { return pl_buf_get_img_handle(h, 0, 1, &a); }, C04_INVALID_IMG_NUM},
        {"null output", [&] { return pl_buf_get_bits(h, nullptr); }, C0_NULL_POINTER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(core::ErrorCode(), c.code) << c.name;
    }
    // The field readers answer 0 outside the table.
    EXPECT_EQ(pv_get_himg_usecnt(-1), 0);
    // The image table ends at 256, so 300 lies past it, as -1 lies before it.
    EXPECT_EQ(pv_get_himg_bufhandle(300), 0);
}

TEST_F(Buffers, OneImageSharesOneHandleWithAUseCount) {
    const i16 h = Alloc(1, 2, {kSmall});
    i16 first = 0, second = 0;
    ASSERT_EQ(pl_buf_get_img_handle(h, 0, 0, &first), 1);
    ASSERT_EQ(pl_buf_get_img_handle(h, 0, 0, &second), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(pv_get_himg_usecnt(first), 2);
    // Each clear gives back one use. The count drops from 2 to 1 here and the handle stays valid;
    // the second clear takes it to 0 and the entry goes.
    ASSERT_EQ(pv_clear_himg_entry(first), 1);
    EXPECT_EQ(pv_is_himg_valid(first), 1);
    ASSERT_EQ(pv_clear_himg_entry(first), 1);
    EXPECT_EQ(pv_is_himg_valid(first), 0);
    EXPECT_EQ(core::ErrorCode(), C04_INVALID_HIMG);
}

TEST_F(Buffers, ImageGeometryFromTheRegions) {
    // Columns 3 to 13 are 11 pixels, and 11 / 2 gives 5 with the remainder dropped; rows 4 to 14
    // give 5 the same way. The offsets stay unbinned, at 3 and 4.
    const i16 h = Alloc(3, 2, {{3, 13, 2, 4, 14, 2}, kSmall});
    i16 himg = 0, a = 0, b = 0;
    ASSERT_EQ(pl_buf_get_img_handle(h, 2, 0, &himg), 1);
    ASSERT_EQ(pl_buf_get_img_size(himg, &a, &b), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    ASSERT_EQ(pl_buf_get_img_bin(himg, &a, &b), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    ASSERT_EQ(pl_buf_get_img_ofs(himg, &a, &b), 1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    i32 size = 0;
    ASSERT_EQ(pl_buf_get_size(h, &size), 1);
    // Pixel bytes only: 25 + 100 pixels, times 3 exposures, times 2 bytes, is 750. The storage
    // size checked in ReallocationKeepsTheFirstExposures counts more than pixels.
    EXPECT_EQ(size, (25 + 100) * 3 * 2);
    i16 bits = 0;
    ASSERT_EQ(pl_buf_get_bits(h, &bits), 1);
    EXPECT_EQ(bits, 2);
}

// The limits are tried just past their edge: columns 0 to 8192 are 8193 columns, one too many, and
// an offset of 8193 fails although the region has only 8 columns. Binning 20 over 10 columns
// leaves 10 / 20 = 0 columns, which is refused as a zero size.
TEST_F(Buffers, AllocationRefusals) {
    struct Case {
        const char* name;
        i16 exposures, bits;
        rgn_type region;
        i16 code;
    } cases[] = {
        {"bit depth 6", 1, 6, kSmall, C04_INVALID_BIT_DEPTH},
        {"bit depth -1", 1, -1, kSmall, C04_INVALID_BIT_DEPTH},
        {"serial binning 0", 1, 2, {0, 9, 0, 0, 9, 1}, C04_ZERO_BINNING},
        {"parallel binning 0", 1, 2, {0, 9, 1, 0, 9, 0}, C04_ZERO_BINNING},
        {"no exposures", 0, 2, kSmall, C29_NO_EXPOSURES},
        {"columns above 8192", 1, 2, {0, 8192, 1, 0, 9, 1}, C29_MAP_VALUE_TOO_LARGE},
        {"offset above 8192", 1, 2, {8193, 8200, 1, 0, 9, 1}, C29_MAP_VALUE_TOO_LARGE},
        {"binning wider than the region", 1, 2, {0, 9, 20, 0, 9, 1}, C29_ZERO_SIZE},
    };
    for (Case& c : cases) {
        i16 h = 0;
        EXPECT_EQ(pl_buf_alloc(&h, c.exposures, c.bits, 1, &c.region), 0) << c.name;
        EXPECT_EQ(core::ErrorCode(), c.code) << c.name;
    }
}

TEST_F(Buffers, EveryMapFieldAbove8192IsRefused) {
    for (int field = 0; field < 6; ++field) {
        ImageMapEntry map{10, 10, 1, 1, 0, 0};
        // The entry is six u16 fields in a row, so indexing it as an array puts the bad value into
        // one field per round while the others keep valid values.
        reinterpret_cast<u16*>(&map)[field] = 8193;
        ImageBuffer* buffer = nullptr;
        EXPECT_EQ(pv_buf_alloc(&buffer, 1, 2, 1, &map), 0) << field;
        EXPECT_EQ(core::ErrorCode(), C29_MAP_VALUE_TOO_LARGE) << field;
        EXPECT_EQ(buffer, nullptr);
    }
    // A bad bit depth is met at the first pixel block; what was built is
    // released once (the sanitizers see a double release or a leak).
    ImageMapEntry map{10, 10, 1, 1, 0, 0};
    ImageBuffer* buffer = nullptr;
    // Depth 9 goes straight to the storage code, which answers with its own C29 code; pl_buf_alloc
    // refuses a bad depth with C04_INVALID_BIT_DEPTH.
    EXPECT_EQ(pv_buf_alloc(&buffer, 3, 9, 1, &map), 0);
    EXPECT_EQ(core::ErrorCode(), C29_BAD_BIT_DEPTH);
}

TEST_F(Buffers, ExposureDates) {
    const i16 h = Alloc(2, 2, {kSmall});
    struct Case {
        const char* name;
        u8 month, day, hour, minute, second;
        u16 ms;
        bool ok;
    } cases[] = {
        {"ordinary", 12, 31, 23, 59, 59, 999, true},
        {"month 0", 0, 1, 0, 0, 0, 0, false},
        {"month 13", 13, 1, 0, 0, 0, 0, false},
        {"day 0", 1, 0, 0, 0, 0, 0, false},
        {"day 32", 1, 32, 0, 0, 0, 0, false},
        {"hour 24", 1, 1, 24, 0, 0, 0, false},
        {"minute 60", 1, 1, 0, 60, 0, 0, false},
        {"second 60", 1, 1, 0, 0, 60, 0, false},
        {"millisecond 1000", 1, 1, 0, 0, 0, 1000, false},
    };
    // The one accepted date comes first. The refused ones each have a single field out of range,
    // and all of them go to the same exposure 1.
    for (const Case& c : cases) {
        EXPECT_EQ(pl_buf_set_exp_date(h, 1, -5, c.month, c.day, c.hour, c.minute, c.second, c.ms),
                  c.ok ? 1 : 0)
            << c.name;
        if (!c.ok) EXPECT_EQ(core::ErrorCode(), C04_TIME_OUT_OF_RANGE) << c.name;
    }
    i16 year = 0;
    u8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    u16 ms = 0;
    // Reads the first case back after eight refusals, which shows that a refused date leaves the
    // stored one unchanged. Year -5 shows that the year is signed and not range checked like the
    // other fields.
    ASSERT_EQ(pl_buf_get_exp_date(h, 1, &year, &month, &day, &hour, &minute, &second, &ms), 1);
    EXPECT_EQ(year, -5);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(ms, 999);
    EXPECT_EQ(pl_buf_get_exp_date(h, 2, &year, &month, &day, &hour, &minute, &second, &ms), 0);
    EXPECT_EQ(core::ErrorCode(), C04_INVALID_EXP_NUM);
    // Starts at 7 so that the 0 below can only have been written by the call.
    u32 time = 7;
    ASSERT_EQ(pl_buf_get_exp_time(h, 0, &time), 1);
    EXPECT_EQ(time, 0u);
}

TEST(ExposureId, CheckValues) {
    const u8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(pv_calc_crt(abc, 3), 0x9DD6);
    // With no bytes to read, the check value is 0.
    EXPECT_EQ(pv_calc_crt(abc, 0), 0);

    // One 10 x 10 entry with code 2: the check value of a 128-byte block.
    const ImageMapEntry map{10, 10, 1, 1, 0, 0};
    // The expected input is built by hand: the bit depth code in bytes 0 and 1, the map entry
    // straight after it, and zero bytes up to 128.
    u8 block[128] = {};
    const i16 code = 2;
    std::memcpy(block, &code, 2);
    std::memcpy(block + 2, &map, sizeof map);
    i16 id = 0;
    ASSERT_EQ(pv_buf_gen_exp_id(2, 1, &map, &id), 1);
    // The id is a signed i16, so it is cast before comparing; a check value above 0x7FFF would
    // otherwise be negative.
    EXPECT_EQ(static_cast<u16>(id), pv_calc_crt(block, 128));

    ImageBuffer* one = nullptr;
    ImageBuffer* three = nullptr;
    ASSERT_EQ(pv_buf_alloc(&one, 1, 2, 1, &map), 1);
    ASSERT_EQ(pv_buf_alloc(&three, 3, 2, 1, &map), 1);
    // Buffers of one and of three exposures get the same id, so the exposure count does not enter
    // it.
    EXPECT_EQ(one->expId, id);
    EXPECT_EQ(three->expId, id);
    pv_buf_free(one);
    pv_buf_free(three);
    for (int field = 0; field < 6; ++field) {
        ImageMapEntry other = map;
        // The value 3 differs from every field of the map (10, 10, 1, 1, 0, 0), so each round
        // really changes one field.
        reinterpret_cast<u16*>(&other)[field] = 3;
        i16 changed = 0;
        ASSERT_EQ(pv_buf_gen_exp_id(2, 1, &other, &changed), 1);
        EXPECT_NE(changed, id) << field;
    }
}

TEST(BufferStorage, ReallocationKeepsTheFirstExposures) {
    const ImageMapEntry map{4, 4, 1, 1, 0, 0};
    ImageBuffer* buffer = nullptr;
    ASSERT_EQ(pv_buf_alloc(&buffer, 3, 2, 1, &map), 1);
    // Keeps the address as well as a marked year, to tell a record that stayed in place from a
    // copy of it.
    ExposureRecord* first = buffer->exposures[0];
    first->year = 2026;
    // Shrinking to one exposure must leave record 0 where it is. Growing back to three then adds
    // records with zeroed dates instead of bringing the dropped ones back.
    ASSERT_EQ(pv_buf_realloc(buffer, 1), 1);
    EXPECT_EQ(buffer->expTotal, 1);
    EXPECT_EQ(buffer->exposures[0], first);
    ASSERT_EQ(pv_buf_realloc(buffer, 3), 1);
    EXPECT_EQ(buffer->expTotal, 3);
    EXPECT_EQ(buffer->exposures[0]->year, 2026);
    EXPECT_EQ(buffer->exposures[2]->year, 0);
    EXPECT_EQ(buffer->exposures[2]->month, 0);
    // Refused without harm to the buffer: the size below is still that of three exposures.
    EXPECT_EQ(pv_buf_realloc(buffer, 0), 0);
    EXPECT_EQ(core::ErrorCode(), C29_NO_EXPOSURES);
    u32 size = 0;
    ASSERT_EQ(pv_buf_get_size(buffer, &size), 1);
    // The part in brackets is repeated per exposure and ends with the pixels, 4 x 4 x 2 = 32
    // bytes. The sum is 16 + 12 + 12 + 3 x 60 = 220.
    EXPECT_EQ(size, 16u + 12 + 4 * 3 + 3 * (20 + 8 + 32));
    EXPECT_EQ(pv_buf_free(buffer), 1);
}

// Each refused pair breaks one rule. Buffer a has exposures 0 and 1, b only exposure 0, bytes
// differs in depth alone, and other has 20 pixels per image where a has 16.
TEST(BufferStorage, CopyChecks) {
    const ImageMapEntry map{4, 4, 1, 1, 0, 0};
    const ImageMapEntry wider{4, 5, 1, 1, 0, 0};
    ImageBuffer *a = nullptr, *b = nullptr, *bytes = nullptr, *other = nullptr;
    ASSERT_EQ(pv_buf_alloc(&a, 2, 2, 1, &map), 1);
    ASSERT_EQ(pv_buf_alloc(&b, 1, 2, 1, &map), 1);
    ASSERT_EQ(pv_buf_alloc(&bytes, 1, 0, 1, &map), 1);
    ASSERT_EQ(pv_buf_alloc(&other, 1, 2, 1, &wider), 1);
    a->exposures[1]->exposureTime = 42;
    // The upper half of the flags is set so that the copy can be seen to drop it: 0xABCD1234
    // arrives as 0x1234.
    a->exposures[1]->slots[0].flags = 0xABCD1234;
    // Index 15 is the last of the 16 pixels, so finding it in the copy shows that the copy reaches
    // the end of the block.
    static_cast<u16*>(a->exposures[1]->slots[0].pixels)[15] = 777;
    struct Case {
        const char* name;
        ImageBuffer* dst;
        i16 dstExp;
        ImageBuffer* src;
        i16 srcExp;
        i16 code;
    } cases[] = {
        {"bit depths differ", bytes, 0, a, 0, C29_BIT_DEPTHS_DIFFER},
        {"image sizes differ", other, 0, a, 0, C29_IMAGE_SIZES_DIFFER},
        {"source exposure beyond", b, 0, a, 2, C04_INVALID_EXP_NUM},
        {"destination exposure beyond", b, 1, a, 0, C04_INVALID_EXP_NUM},
        {"negative exposure", b, -1, a, 0, C04_INVALID_EXP_NUM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pv_buf_copy_exp(c.dst, c.dstExp, c.src, c.srcExp), 0) << c.name;
        EXPECT_EQ(core::ErrorCode(), c.code) << c.name;
    }
    ASSERT_EQ(pv_buf_copy_exp(b, 0, a, 1), 1);
    EXPECT_EQ(b->exposures[0]->exposureTime, 42u);
    EXPECT_EQ(b->exposures[0]->slots[0].flags, 0x1234u);
    EXPECT_EQ(static_cast<u16*>(b->exposures[0]->slots[0].pixels)[15], 777);
    for (ImageBuffer* buffer : {a, b, bytes, other}) pv_buf_free(buffer);
}

// Decoding needs an open camera and the exposure state.
class Decoding : public Buffers {
protected:
    // The order matters: pl_cam_open refuses until the library is initialised, and UseGroup needs
    // the exposure state of the opened camera.
    void SetUp() override {
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "CvEMFWCam00";
        ASSERT_EQ(pl_cam_open(name, &h_, 0), 1);
        ASSERT_EQ(pl_exp_init_seq(), 1);
    }
    // The groups pointer leads into this fixture, so it is cleared before the exposure state is
    // taken down, which then never sees memory it does not own.
    void TearDown() override {
        exp::StateOf(h_)->groups = nullptr;
        pl_exp_uninit_seq();
        Buffers::TearDown();
    }
    // One group of the given repeat and entries as the camera's decode groups.
    void UseGroup(u16 repeat, std::vector<ScriptGroupEntry> entries) {
        // The entries move into the member first, because the group keeps a bare pointer to them
        // and the parameter is gone when this returns.
        entries_ = std::move(entries);
        group_ = ScriptGroup{repeat, static_cast<u16>(entries_.size()), entries_.data(), nullptr};
        exp::StateOf(h_)->groups = &group_;
    }
    // Copies n pixels of exposure 0 as u16. The caller must use a two-byte buffer and keep n
    // within the image, as nothing here checks it.
    std::vector<u16> Pixels(i16 hbuf, i16 image, std::size_t n) {
        i16 himg = 0;
        void* p = nullptr;
        EXPECT_EQ(pl_buf_get_img_handle(hbuf, 0, image, &himg), 1);
        EXPECT_EQ(pl_buf_get_img_ptr(himg, &p), 1);
        const u16* px = static_cast<const u16*>(p);
        return std::vector<u16>(px, px + n);
    }

    CoreHost host_;
    i16 h_ = -1;
    ScriptGroup group_{};
    std::vector<ScriptGroupEntry> entries_;
};

// Each of the 3 repeats takes 4 pixels for image 0 and then 2 for image 1, so 3 x 6 = 18 pixels
// are used. With values counting up from 100, the second repeat gives 106 to 109 to image 0 and
// 110, 111 to image 1.
TEST_F(Decoding, GroupRowsAlternateBetweenItsRegions) {
    UseGroup(3, {{0, 4}, {1, 2}});
    const i16 hbuf = Alloc(1, 2, {{0, 3, 1, 0, 2, 1}, {10, 11, 1, 0, 2, 1}});
    std::vector<u16> stream(18);
    std::iota(stream.begin(), stream.end(), 100);
    ASSERT_EQ(pv_decode_pixel_stream(h_, stream.data(), hbuf, 0), 1) << core::ErrorCode();
    EXPECT_EQ(Pixels(hbuf, 0, 12),
              (std::vector<u16>{100, 101, 102, 103, 106, 107, 108, 109, 112, 113, 114, 115}));
    EXPECT_EQ(Pixels(hbuf, 1, 6), (std::vector<u16>{104, 105, 110, 111, 116, 117}));
    // The exposure is stamped with the time of decoding.
    i16 year = 0;
    u8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
    u16 ms = 0;
    ASSERT_EQ(pl_buf_get_exp_date(hbuf, 0, &year, &month, &day, &hour, &minute, &second, &ms), 1);
    // A new record has month 0, so a month of at least 1 shows that the date was written.
    EXPECT_GE(month, 1);
}

TEST_F(Decoding, BuffersThatDoNotMatchTheScriptAreRefusedBeforeAnyPixel) {
    UseGroup(3, {{0, 4}, {1, 2}});
    struct Case {
        const char* name;
        i16 bits;
        std::vector<rgn_type> regions;
        i16 code;
    } cases[] = {
        {"fewer images", 2, {{0, 3, 1, 0, 2, 1}}, C04_INVALID_IMG_NUM},
        {"one-byte pixels", 0, {{0, 3, 1, 0, 2, 1}, {10, 11, 1, 0, 2, 1}}, C29_BIT_DEPTHS_DIFFER},
        {"four-byte pixels", 4, {{0, 3, 1, 0, 2, 1}, {10, 11, 1, 0, 2, 1}}, C29_BIT_DEPTHS_DIFFER},
        {"narrower image", 2, {{0, 2, 1, 0, 2, 1}, {10, 11, 1, 0, 2, 1}}, C29_IMAGE_SIZES_DIFFER},
        {"fewer rows", 2, {{0, 3, 1, 0, 1, 1}, {10, 11, 1, 0, 2, 1}}, C29_IMAGE_SIZES_DIFFER},
    };
    // A recognisable fill: if any pixel had been written before the refusal, the first byte of
    // image 0 would read 0x55. Looking at one byte works for each pixel depth in the table.
    std::vector<u16> stream(18, 0x5555);
    for (const Case& c : cases) {
        const i16 hbuf = Alloc(1, c.bits, c.regions);
        EXPECT_EQ(pv_decode_pixel_stream(h_, stream.data(), hbuf, 0), 0) << c.name;
        EXPECT_EQ(core::ErrorCode(), c.code) << c.name;
        i16 himg = 0;
        void* p = nullptr;
        ASSERT_EQ(pl_buf_get_img_handle(hbuf, 0, 0, &himg), 1);
        ASSERT_EQ(pl_buf_get_img_ptr(himg, &p), 1);
        EXPECT_NE(static_cast<u8*>(p)[0], 0x55) << c.name;
        pl_buf_free(hbuf);
    }
}

TEST_F(Decoding, WithoutTheExposureStateNothingIsDecoded) {
    UseGroup(1, {{0, 4}});
    exp::StateOf(h_)->groups = nullptr;
    pl_exp_uninit_seq();
    std::vector<u16> stream(4);
    u16* images[1] = {stream.data()};
    EXPECT_EQ(pm_decode_pixel_stream(h_, stream.data(), images), 0);
    EXPECT_EQ(core::ErrorCode(), C32_NO_EXPOSURE_STATE);
    // One row of 4 pixels fits the group set above, so only the absent exposure state can be the
    // reason for the refusal.
    const i16 hbuf = Alloc(1, 2, {{0, 3, 1, 0, 0, 1}});
    EXPECT_EQ(pv_decode_pixel_stream(h_, stream.data(), hbuf, 0), 0);
    EXPECT_EQ(core::ErrorCode(), C32_NO_EXPOSURE_STATE);
    // TearDown writes through the exposure state, so it has to exist again before the test ends.
    ASSERT_EQ(pl_exp_init_seq(), 1);
}

}  // namespace
}  // namespace orva::emlib::testing

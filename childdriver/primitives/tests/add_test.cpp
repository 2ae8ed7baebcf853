/*
 * Checks the in-place scaled add, which replaces each destination sample with (source +
 * destination) * 2^-k, in 8-bit and 16-bit forms and for every dispatch column the support header
 * offers. Correctness is judged in two ways: against literal results and the arithmetic model in
 * Expected, and against column 0, whose output serves as the reference for the other columns over
 * many layouts. Because the add overwrites its destination, the comparisons rebuild that image
 * from the same seed before each column runs. The last tests cover the contract around the
 * arithmetic: steps, argument checks and factors that empty the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "childdriver/primitives/prim_dispatch.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::Describe;
using prim_test::ForEachLayout;
using prim_test::Image;
using prim_test::Layout;
using prim_test::CheckedColumns;
using prim_test::ColumnName;
using prim_test::RunnableColumns;

namespace {

// Every column's implementation, by dispatch column.
const auto& kAdd8u = prim_dispatch_table.add_scaled_8u_c1_inplace;
const auto& kAdd16u = prim_dispatch_table.add_scaled_16u_c1_inplace;

// sum * 2^-k: exact quotient rounded to nearest, ties to even, for k > 0;
// doubled with saturation for k <= 0.
std::uint32_t Expected(std::uint32_t sum, int k, int bits) {
    const std::uint32_t max = (1U << bits) - 1;
    // From this factor on even the largest sum is below half a unit: 510 / 1024 for 8 bits and
    // 131070 / 262144 for 16 bits. One factor lower can still give 1, as 510 / 512 does. Returning
    // here also keeps the shift below under the width of the type for large k.
    if (k >= (bits == 8 ? 10 : 18)) return 0;
    if (k > 0) {
        const std::uint32_t d = 1U << k;
        std::uint32_t q = sum / d;
        const std::uint32_t rem = sum % d;
        // Comparing twice the remainder with the divisor keeps the tie test in integers. With k =
        // 2, a sum of 6 gives q = 1 and rem = 2, a tie on an odd quotient, so it becomes 2; a sum
        // of 10 gives q = 2 with the same tie and stays 2.
        if (2 * rem > d || (2 * rem == d && q % 2 == 1)) ++q;
        return q;
    }
    std::uint64_t v = sum;
    // Doubling stops once the value has passed the maximum, so a factor like -100 cannot overflow:
    // a sum of 1 leaves the loop at 256 in the 8-bit case. A sum of 0 runs all -k turns and stays
    // 0.
    for (int i = 0; i < -k && v <= max; ++i) v *= 2;
    return v < max ? static_cast<std::uint32_t>(v) : max;
}

// Picks the entry point by sample depth so that a test can loop over both. Steps are passed in
// bytes at either depth, while w counts samples.
PrimStatus Add(int level, int bits, Image& src, Image& dst, std::int32_t w, std::int32_t h, int k) {
    return bits == 8 ? kAdd8u[level](src.data(), src.step(), dst.data(), dst.step(), w, h, k)
                     : kAdd16u[level](src.data16(), src.step(), dst.data16(), dst.step(), w, h, k);
}

}  // namespace

TEST(AddScaled, RoundingTable) {
    struct Case {
        int bits;
        int k;
        std::uint32_t a, b, out;
    };
    // The rows sit on the boundaries of the rule. For 8 bits and k = 9, 256 / 512 is a tie that
    // goes to the even 0, while 257 / 512 rounds to 1. The 16-bit pair 65535 + 65535 with k = 1
    // must give 65535, which needs the 17-bit sum kept whole before halving.
    const Case cases[] = {
        {8, 0, 200, 100, 255}, {8, 0, 254, 1, 255}, {8, 0, 0, 0, 0},
        {8, 1, 1, 0, 0},       {8, 1, 3, 0, 2},     {8, 1, 5, 0, 2},     {8, 1, 7, 0, 4},
        {8, 2, 2, 0, 0},       {8, 2, 6, 0, 2},     {8, 2, 7, 0, 2},     {8, 2, 10, 0, 2},
        {8, 2, 14, 0, 4},      {8, 9, 128, 128, 0}, {8, 9, 128, 129, 1}, {8, 9, 255, 255, 1},
        {8, 10, 255, 255, 0},  {8, -1, 127, 0, 254}, {8, -1, 128, 0, 255}, {8, -8, 1, 0, 255},
        {8, -8, 0, 0, 0},      {8, -100, 0, 1, 255}, {8, -7, 1, 0, 128},  {8, -7, 2, 0, 255},
        {16, 0, 40000, 30000, 65535}, {16, 17, 65535, 1, 0}, {16, 17, 65535, 2, 1},
        {16, 18, 65535, 65535, 0},    {16, -16, 1, 0, 65535}, {16, -15, 1, 1, 65535},
        {16, -15, 1, 0, 32768},       {16, 1, 65535, 65535, 65535}, {16, -1, 32767, 0, 65534},
    };
    for (int level : RunnableColumns()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(ColumnName(level) + " bits " + std::to_string(c.bits) + " k " +
                         std::to_string(c.k) + " " + std::to_string(c.a) + "+" + std::to_string(c.b));
            // 41 samples so the value passes through vector blocks and the tail.
            constexpr int kW = 41;
            // The rows are 82 bytes, enough for 41 samples at 16 bits; the 8-bit cases use only
            // the first 41 bytes. With 16-byte blocks that is two blocks and 9 single samples for
            // 8 bits, or five blocks and one sample for 16 bits.
            Image src(2 * kW, 1, 2 * kW, 0, 1);
            Image dst(2 * kW, 1, 2 * kW, 0, 2);
            for (int x = 0; x < kW; ++x) {
                if (c.bits == 8) {
                    src.data()[x] = static_cast<std::uint8_t>(c.a);
                    dst.data()[x] = static_cast<std::uint8_t>(c.b);
                } else {
                    src.SetSample16(0, x, static_cast<std::uint16_t>(c.a));
                    dst.SetSample16(0, x, static_cast<std::uint16_t>(c.b));
                }
            }
            ASSERT_EQ(Add(level, c.bits, src, dst, kW, 1, c.k), PRIM_OK);
            // Each position holds the same pair, so a wrong value at only some x points to the
            // block or tail code that handled that position.
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(c.bits == 8 ? dst.data()[x] : dst.Sample16(0, x), c.out) << x;
            }
        }
    }
}

TEST(AddScaled, EverySumAndFactorAtEveryLevel) {
    // 8-bit: all 65536 pairs; 16-bit: pairs around every power of two and random ones.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs16;
    // For p = 4 this pairs a of 3, 4, 5 and 65535 with b of 3, 4 and 5, so sums fall just below,
    // on and above powers of two, and carry out of 16 bits when a is 65535. At p = 65536 only the
    // pair of two maxima passes the range check.
    for (std::uint32_t p = 1; p <= 65536; p *= 2) {
        for (std::uint32_t d : {0u, 1u, 2u}) {
            for (std::uint32_t a : {p - 1, p, p + 1, 65535u}) {
                if (a <= 65535 && p - 1 + d <= 65535) pairs16.push_back({a, std::min(65535u, p - 1 + d)});
            }
        }
    }
    // The fixed seed gives the same pairs on every run, so a failure can be reproduced.
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) pairs16.push_back({rng() & 0xFFFF, rng() & 0xFFFF});
    const int n16 = static_cast<int>(pairs16.size());

    for (int level : RunnableColumns()) {
        // The range runs past both ends at either depth: 10 and 18 are the first factors that give
        // 0 for every sum, and from -8 and -16 downwards every nonzero sum saturates.
        for (int k = -20; k <= 20; ++k) {
            SCOPED_TRACE(ColumnName(level) + " k " + std::to_string(k));
            Image src(256, 256, 256, 0, 0);
            Image dst(256, 256, 256, 0, 0);
            for (int a = 0; a < 256; ++a) {
                for (int b = 0; b < 256; ++b) {
                    // The source row number is one operand and the destination column the other,
                    // so the 256 by 256 image holds each pair exactly once.
                    src.row(a)[b] = static_cast<std::uint8_t>(a);
                    dst.row(a)[b] = static_cast<std::uint8_t>(b);
                }
            }
            ASSERT_EQ(kAdd8u[level](src.data(), 256, dst.data(), 256, 256, 256, k), PRIM_OK);
            for (int a = 0; a < 256; ++a) {
                for (int b = 0; b < 256; ++b) ASSERT_EQ(dst.row(a)[b], Expected(a + b, k, 8)) << a << "+" << b;
            }

            Image src16(2 * n16, 1, 2 * n16, 1, 0);
            Image dst16(2 * n16, 1, 2 * n16, 3, 0);
            for (int i = 0; i < n16; ++i) {
                src16.SetSample16(0, i, static_cast<std::uint16_t>(pairs16[i].first));
                dst16.SetSample16(0, i, static_cast<std::uint16_t>(pairs16[i].second));
            }
            // With a height of 1 there is no second row to step to, so a step of 0 is enough here.
            ASSERT_EQ(kAdd16u[level](src16.data16(), 0, dst16.data16(), 0, n16, 1, k), PRIM_OK);
            for (int i = 0; i < n16; ++i) {
                ASSERT_EQ(dst16.Sample16(0, i), Expected(pairs16[i].first + pairs16[i].second, k, 16))
                    << pairs16[i].first << "+" << pairs16[i].second;
            }
        }
    }
}

TEST(AddScaled, EveryLevelMatchesTheReferenceOverTheSweep) {
    const std::vector<int> levels = RunnableColumns();
    struct Factors {
        int bits;
        std::vector<int> ks;
    };
    // Each list has the last factor that can still give 1 and the first that empties (9 and 10, 17
    // and 18), and the last doubling that leaves a sum of 1 unsaturated next to the first that
    // does not (-7 and -8, -15 and -16).
    const Factors factors[] = {{8, {0, 1, 3, 9, 10, -2, -7, -8}}, {16, {0, 1, 5, 17, 18, -3, -15, -16}}};
    for (const Factors& f : factors) {
        const int sampleBytes = f.bits / 8;
        for (int k : f.ks) {
            // A failed ASSERT returns from this lambda only, so the sweep goes on with the next
            // layout. The lambda has to return void for those macros to compile.
            ForEachLayout([&](const Layout& l) {
                const std::int32_t rowBytes = l.width * sampleBytes;
                const std::uint32_t seed = static_cast<std::uint32_t>(l.width * 31 + l.offset);
                // Multiplying the offset by 7 modulo 16 gives the source the destination's offset
                // only at 0 and 8; an offset of 1 gives 7, for instance. The 3 extra step bytes
                // then move the two images' rows apart by a further 3 bytes per row.
                Image src(rowBytes, l.height, l.Step(rowBytes) + 3, (l.offset * 7) % 16, seed);
                Image first(rowBytes, l.height, l.Step(rowBytes), l.offset, seed + 1);
                ASSERT_EQ(Add(0, f.bits, src, first, l.width, l.height, k), PRIM_OK);
                const std::vector<std::uint8_t> want = first.Snapshot();
                for (int level : levels) {
                    SCOPED_TRACE(Describe(level, l) + " bits " + std::to_string(f.bits) + " k " + std::to_string(k));
                    // This must use the same seed, step and offset as the reference image: the old
                    // destination is an operand, so other starting bytes would give another
                    // result.
                    Image dst(rowBytes, l.height, l.Step(rowBytes), l.offset, seed + 1);
                    ASSERT_EQ(Add(level, f.bits, src, dst, l.width, l.height, k), PRIM_OK);
                    ASSERT_TRUE(dst.SameAs(want));
                }
            });
        }
    }
}

TEST(AddScaled, LongRowsAtEveryAlignmentMatchTheReference) {
    // Rows long enough for several 128-byte groups after the head that aligns
    // the destination: every destination offset, a source that is aligned
    // with it, one that is not, and the destination region itself.
    const std::vector<int> levels = RunnableColumns();
    struct Case {
        int bits;
        std::int32_t width;
        int k;
    };
    // At 517 bytes, a head of 15 leaves 502: three 128-byte groups, seven 16-byte blocks and 6
    // single samples. The 300-byte rows still fill two groups after any head.
    const Case cases[] = {{8, 517, 0}, {8, 517, 2}, {8, 300, -3}, {16, 261, 0}, {16, 261, 4}, {16, 150, -5}};
    for (const Case& c : cases) {
        const std::int32_t rowBytes = c.width * (c.bits / 8);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            // Real source offsets are 0 to 15, so 16 is free to mark the in-place case. Adding 5
            // modulo 16 can never give the destination's own offset.
            for (std::size_t srcOffset : {offset, (offset + 5) % 16, std::size_t{16}}) {
                const bool same = srcOffset == 16;  // the destination region is the source
                const auto seed = static_cast<std::uint32_t>(c.width + 7 * offset + srcOffset);
                Image src(rowBytes, 2, rowBytes + 1, srcOffset % 16, seed);
                // The steps differ by 2 bytes, so the second row pairs source and destination at
                // another relative alignment than the first. For 16-bit samples both steps are
                // odd, so the two rows start at addresses of opposite parity; from an odd address
                // no whole number of samples reaches a 16-byte boundary.
                Image first(rowBytes, 2, rowBytes + 3, offset, seed + 1);
                ASSERT_EQ(Add(0, c.bits, same ? first : src, first, c.width, 2, c.k), PRIM_OK);
                const std::vector<std::uint8_t> want = first.Snapshot();
                for (int level : levels) {
                    SCOPED_TRACE(ColumnName(level) + " bits " + std::to_string(c.bits) + " width " +
                                 std::to_string(c.width) + " k " + std::to_string(c.k) + " offset " +
                                 std::to_string(offset) + " source offset " + std::to_string(srcOffset));
                    Image dst(rowBytes, 2, rowBytes + 3, offset, seed + 1);
                    // Both arms are lvalues of the same type, so the conditional yields a
                    // reference to dst and not a copy; the kernel really gets one region as source
                    // and destination.
                    ASSERT_EQ(Add(level, c.bits, same ? dst : src, dst, c.width, 2, c.k), PRIM_OK);
                    ASSERT_TRUE(dst.SameAs(want));
                }
            }
        }
    }
}

TEST(AddScaled, GaplessImagesMatchTheReference) {
    // Both steps equal to the row length: the rows form one run, and a
    // destination region that is its own source stays read-before-write.
    const std::vector<int> levels = RunnableColumns();
    struct Case {
        int bits;
        std::int32_t width, height;
        int k;
        bool same;
    };
    // Joined rows reach loops that single ones cannot: 77 bytes are less than one 128-byte group,
    // but five such rows make 385. The 7-sample rows are 14 bytes, shorter than one block, yet
    // nine of them make 126 bytes.
    const Case cases[] = {{8, 77, 5, 0, false}, {8, 200, 3, 2, false}, {8, 77, 5, -1, true},
                          {16, 45, 5, 0, false}, {16, 99, 3, 3, true}, {16, 7, 9, -4, false}};
    for (const Case& c : cases) {
        const std::int32_t rowBytes = c.width * (c.bits / 8);
        for (std::size_t offset : {0u, 6u, 9u}) {
            const auto seed = static_cast<std::uint32_t>(c.width + offset);
            Image src(rowBytes, c.height, rowBytes, (offset + 3) % 16, seed);
            Image first(rowBytes, c.height, rowBytes, offset, seed + 1);
            ASSERT_EQ(Add(0, c.bits, c.same ? first : src, first, c.width, c.height, c.k), PRIM_OK);
            const std::vector<std::uint8_t> want = first.Snapshot();
            for (int level : levels) {
                SCOPED_TRACE(ColumnName(level) + " bits " + std::to_string(c.bits) + " width " +
                             std::to_string(c.width) + " k " + std::to_string(c.k) + " offset " + std::to_string(offset));
                Image dst(rowBytes, c.height, rowBytes, offset, seed + 1);
                ASSERT_EQ(Add(level, c.bits, c.same ? dst : src, dst, c.width, c.height, c.k), PRIM_OK);
                ASSERT_TRUE(dst.SameAs(want));
            }
        }
    }
}

TEST(AddScaled, SameRegionWithFactorOneKeepsEverySample) {
    for (int level : RunnableColumns()) {
        Image img(2 * 77, 3, 2 * 77 + 5, 3, 9);
        const std::vector<std::uint8_t> before = img.Snapshot();
        // Adding a sample to itself and halving is exact, so nothing may change. It also shows
        // that the sum is not clipped before the shift: 255 + 255 must stay 510 to give 255,
        // whereas a sum saturated at 255 would round to 128.
        ASSERT_EQ(kAdd8u[level](img.data(), img.step(), img.data(), img.step(), 2 * 77, 3, 1), PRIM_OK);
        ASSERT_EQ(kAdd16u[level](img.data16(), img.step(), img.data16(), img.step(), 77, 3, 1), PRIM_OK);
        EXPECT_TRUE(img.SameAs(before)) << level;
    }
}

TEST(AddScaled, AnyStepIsAccepted) {
    for (int level : RunnableColumns()) {
        // Negative steps walk the rows upward from the last one.
        Image src(20, 3, 20, 0, 1);
        Image dst(20, 3, 20, 0, 2);
        std::vector<std::uint8_t> want = dst.Snapshot();
        for (int r = 0; r < 3; ++r) {
            for (int x = 0; x < 20; ++x) want[r * 20 + x] = static_cast<std::uint8_t>(std::min(255, src.row(r)[x] + dst.row(r)[x]));
        }
        // Both images start at their last row and step back together, so row r still meets row r
        // and the expected bytes are those of a top-down pass.
        ASSERT_EQ(kAdd8u[level](src.row(2), -20, dst.row(2), -20, 20, 3, 0), PRIM_OK);
        EXPECT_TRUE(dst.SameAs(want)) << level;
        // With a step of 0 both passes work on the same row, the second adding to the first one's
        // result. Only the status is checked.
        ASSERT_EQ(kAdd8u[level](src.data(), 0, dst.data(), 0, 20, 2, 0), PRIM_OK);
    }
}

TEST(AddScaled, ChecksInOrderAndWriteNothing) {
    Image src(64, 2, 64, 0, 1);
    Image dst(64, 2, 64, 0, 2);
    const std::vector<std::uint8_t> before = dst.Snapshot();
    std::uint8_t* d = dst.data();
    const std::uint8_t* s = src.data();
    struct Case {
        const char* name;
        int bits;
        bool nullSrc, nullDst;
        std::int32_t w, h, k;
        PrimStatus status;
    };
    // Cases with two reasons to stop fix the order of the checks: a null pointer is reported
    // before a bad size, and both before the emptying factor takes effect. So a null source is
    // refused even with factor 18, where its samples could not affect the result.
    const Case cases[] = {
        {"8u null src", 8, true, false, 4, 2, 0, PRIM_ERR_NULL_POINTER},
        {"8u null dst, emptying factor", 8, false, true, 4, 2, 10, PRIM_ERR_NULL_POINTER},
        {"8u null before size", 8, false, true, 0, 0, 0, PRIM_ERR_NULL_POINTER},
        {"8u height 0", 8, false, false, 4, 0, 0, PRIM_ERR_SIZE},
        {"8u width 0 with factor 10", 8, false, false, 0, 2, 10, PRIM_ERR_SIZE},
        {"16u null src with factor 18", 16, true, false, 4, 2, 18, PRIM_ERR_NULL_POINTER},
        {"16u factor 18 null dst", 16, false, true, 4, 2, 18, PRIM_ERR_NULL_POINTER},
        {"16u factor 18 width 0", 16, false, false, 0, 2, 18, PRIM_ERR_SIZE},
        {"16u null dst", 16, false, true, 4, 2, -3, PRIM_ERR_NULL_POINTER},
        {"16u width -1", 16, false, false, -1, 2, 2, PRIM_ERR_SIZE},
    };
    for (int level : CheckedColumns()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + ColumnName(level));
            const std::uint8_t* sp = c.nullSrc ? nullptr : s;
            std::uint8_t* dp = c.nullDst ? nullptr : d;
            const PrimStatus got =
                c.bits == 8 ? kAdd8u[level](sp, 64, dp, 64, c.w, c.h, c.k)
                            : kAdd16u[level](reinterpret_cast<const std::uint16_t*>(sp), 64,
                                             reinterpret_cast<std::uint16_t*>(dp), 64, c.w, c.h, c.k);
            EXPECT_EQ(got, c.status);
        }
    }
    // One comparison after the loops is enough, since none of the calls may have written to the
    // shared destination.
    EXPECT_TRUE(dst.SameAs(before));
}

TEST(AddScaled, EmptyingFactorDoesNotReadTheSource) {
    for (int level : RunnableColumns()) {
        Image dst(40, 2, 48, 1, 2);
        // A source pointer that must not be dereferenced: one byte that is far
        // too small for the region (AddressSanitizer would report a read).
        const std::uint8_t one = 0;
        ASSERT_EQ(kAdd8u[level](&one, 48, dst.data(), 48, 40, 2, 10), PRIM_OK);
        ASSERT_EQ(kAdd16u[level](reinterpret_cast<const std::uint16_t*>(&one), 48, dst.data16(), 48, 20, 2, 18),
                  PRIM_OK);
        // Width 40 at 8 bits and width 20 at 16 bits span the same 40 bytes, so one count per row
        // serves both depths; the 8 bytes between rows are left out of it.
        for (int r = 0; r < 2; ++r) EXPECT_EQ(std::count(dst.row(r), dst.row(r) + 40, 0), 40);
    }
}

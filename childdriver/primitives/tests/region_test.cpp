/*
 * Checks the set and copy primitives by comparing whole buffers, gaps and margins included, and
 * not just the region a call should write. The region tests snapshot an Image, patch into the
 * snapshot the bytes the call should change, make the call, and then require the Image to equal
 * the patched snapshot. The function tables are indexed by level, and Set and Copy choose a table
 * by sample size. The other tests pin byte order, a copy onto itself, refused arguments, and large
 * regions under faked processors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "childdriver/primitives/prim_levels.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::Describe;
using prim_test::ForEachLayout;
using prim_test::Image;
using prim_test::Layout;
using prim_test::RunnableLevels;

namespace {

// The index is the level: 0 generic, 1 sse, 2 sse2, 3 sse3, 4 ssse3. The three tables after this
// one keep the same order, because a single level number is used with whichever table is needed.
constexpr PrimSet8uFn* kSet8u[] = {prim_set_8u_c1_generic, prim_set_8u_c1_sse, prim_set_8u_c1_sse2,
                                   prim_set_8u_c1_sse3, prim_set_8u_c1_ssse3};
constexpr PrimSet16uFn* kSet16u[] = {prim_set_16u_c1_generic, prim_set_16u_c1_sse, prim_set_16u_c1_sse2,
                                     prim_set_16u_c1_sse3, prim_set_16u_c1_ssse3};
constexpr PrimCopy8uFn* kCopy8u[] = {prim_copy_8u_c1_generic, prim_copy_8u_c1_sse, prim_copy_8u_c1_sse2,
                                     prim_copy_8u_c1_sse3, prim_copy_8u_c1_ssse3};
constexpr PrimCopy16uFn* kCopy16u[] = {prim_copy_16u_c1_generic, prim_copy_16u_c1_sse,
                                       prim_copy_16u_c1_sse2, prim_copy_16u_c1_sse3,
                                       prim_copy_16u_c1_ssse3};

// Runs the set or copy of one sample size at one level.
PrimStatus Set(int level, int sampleBytes, std::uint32_t v, Image& img, std::int32_t w, std::int32_t h) {
    // The width counts samples but the step stays in bytes for both sizes, so a 16-bit row of 10
    // samples covers 20 bytes.
    return sampleBytes == 1 ? kSet8u[level](v, img.data(), img.step(), w, h)
                            : kSet16u[level](v, img.data16(), img.step(), w, h);
}

// Source and destination each bring their own step, so the rows of the two images may lie at
// different distances.
PrimStatus Copy(int level, int sampleBytes, Image& src, Image& dst, std::int32_t w, std::int32_t h) {
    return sampleBytes == 1 ? kCopy8u[level](src.data(), src.step(), dst.data(), dst.step(), w, h)
                            : kCopy16u[level](src.data16(), src.step(), dst.data16(), dst.step(), w, h);
}

}  // namespace

TEST(RegionSet, EveryLevelWritesExactlyTheRegion) {
    for (int sampleBytes : {1, 2}) {
        // The two bytes of the 16-bit value differ, so a swapped byte order or a fill with one
        // repeated byte shows up.
        const std::uint32_t value = sampleBytes == 1 ? 0x5A : 0xA55A;
        for (int level : RunnableLevels()) {
            ForEachLayout([&](const Layout& l) {
                // An ASSERT inside the lambda ends only this call of it, so the trace has to name
                // the level, layout and sample size by itself.
                SCOPED_TRACE(Describe(level, l) + " bytes " + std::to_string(sampleBytes));
                const std::int32_t rowBytes = l.width * sampleBytes;
                Image img(rowBytes, l.height, l.Step(rowBytes), l.offset, l.width);
                // Taken before the call, so the bytes around the rows enter the expectation with
                // their old values.
                std::vector<std::uint8_t> want = img.Snapshot();
                for (std::int32_t r = 0; r < l.height; ++r) {
                    for (std::int32_t i = 0; i < rowBytes; ++i) {
                        // Low byte first: for 0xA55A an even i shifts by 0 and gives 0x5A, an odd
                        // i shifts by 8 and gives 0xA5.
                        want[l.offset + r * img.step() + i] = static_cast<std::uint8_t>(value >> (8 * (i % sampleBytes)));
                    }
                }
                ASSERT_EQ(Set(level, sampleBytes, value, img, l.width, l.height), PRIM_OK);
                ASSERT_TRUE(img.SameAs(want));
            });
        }
    }
}

TEST(RegionCopy, EveryLevelCopiesExactlyTheRegion) {
    for (int sampleBytes : {1, 2}) {
        for (int level : RunnableLevels()) {
            ForEachLayout([&](const Layout& l) {
                SCOPED_TRACE(Describe(level, l) + " bytes " + std::to_string(sampleBytes));
                const std::int32_t rowBytes = l.width * sampleBytes;
                // The source gets a step two bytes longer and another offset (5 becomes 15), so
                // using one image's step for the other goes wrong from the second row on.
                Image src(rowBytes, l.height, l.Step(rowBytes) + 2, (l.offset * 3) % 16, 1);
                Image dst(rowBytes, l.height, l.Step(rowBytes), l.offset, 2);
                std::vector<std::uint8_t> want = dst.Snapshot();
                for (std::int32_t r = 0; r < l.height; ++r) {
                    std::memcpy(want.data() + l.offset + r * dst.step(), src.row(r), rowBytes);
                }
                ASSERT_EQ(Copy(level, sampleBytes, src, dst, l.width, l.height), PRIM_OK);
                ASSERT_TRUE(dst.SameAs(want));
                // Gapless on both sides: the rows are copied as one run.
                Image whole(rowBytes, l.height, rowBytes, l.offset, 3);
                // The two offsets differ by 5 modulo 16, so the single run is copied between
                // differently aligned ends.
                Image into(rowBytes, l.height, rowBytes, (l.offset + 5) % 16, 4);
                ASSERT_EQ(Copy(level, sampleBytes, whole, into, l.width, l.height), PRIM_OK);
                ASSERT_EQ(std::memcmp(whole.data(), into.data(), rowBytes * l.height), 0);
            });
        }
    }
}

TEST(RegionSet, GapBetweenRowsIsLeftAlone) {
    for (int level : RunnableLevels()) {
        std::uint8_t buf[10];
        std::memset(buf, 7, sizeof buf);
        // With step 5 and width 3 the rows cover bytes 0 to 2 and 5 to 7; bytes 3, 4, 8 and 9 are
        // gap and must keep their 7.
        ASSERT_EQ(kSet8u[level](0, buf, 5, 3, 2), PRIM_OK);
        const std::uint8_t want[10] = {0, 0, 0, 7, 7, 0, 0, 0, 7, 7};
        EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0) << level;
        std::memset(buf, 7, sizeof buf);
        // Step equals width here, so the two rows join into bytes 0 to 5, and byte 6 is the first
        // that must survive.
        ASSERT_EQ(kSet8u[level](0, buf, 3, 3, 2), PRIM_OK);
        EXPECT_EQ(std::count(buf, buf + 6, 0), 6);
        EXPECT_EQ(buf[6], 7);
    }
}

TEST(RegionSet, SixteenBitValueAtOddAddressKeepsByteOrder) {
    for (int level : RunnableLevels()) {
        // The odd step of 81 gives the rows opposite parity: they start at offsets 1 and 82, so
        // one of them is misaligned for 16-bit stores.
        Image img(2 * 40, 2, 2 * 40 + 1, 1, 5);
        ASSERT_EQ(kSet16u[level](0x1234, img.data16(), img.step(), 40, 2), PRIM_OK);
        for (std::int32_t r = 0; r < 2; ++r) {
            for (std::size_t x = 0; x < 40; ++x) {
                ASSERT_EQ(img.row(r)[2 * x], 0x34);
                ASSERT_EQ(img.row(r)[2 * x + 1], 0x12);
            }
        }
    }
}

TEST(RegionCopy, OntoItselfLeavesDataUnchanged) {
    for (int level : RunnableLevels()) {
        for (std::size_t off = 0; off < 16; ++off) {
            Image img(100, 3, 104, off, 11);
            const std::vector<std::uint8_t> before = img.Snapshot();
            ASSERT_EQ(kCopy8u[level](img.data(), 104, img.data(), 104, 100, 3), PRIM_OK);
            // 50 samples of two bytes cover the same 100 bytes as the 8-bit call, and the four gap
            // bytes of each row are compared too.
            ASSERT_EQ(kCopy16u[level](img.data16(), 104, img.data16(), 104, 50, 3), PRIM_OK);
            EXPECT_TRUE(img.SameAs(before)) << level << " " << off;
        }
    }
}

TEST(RegionSetAndCopy, FailedChecksWriteNothing) {
    Image img(64, 2, 64, 0, 1);
    Image src(64, 2, 64, 0, 2);
    const std::vector<std::uint8_t> before = img.Snapshot();
    struct Case {
        const char* name;
        std::uint8_t* dst;
        const std::uint8_t* src;
        std::int32_t w, h;
        PrimStatus status;
    };
    // The first case is wrong in both pointer and size, which fixes the order of the checks: the
    // null pointer is reported first. The others each have a single bad dimension.
    const Case cases[] = {
        {"null dst before size", nullptr, src.data(), 0, 0, PRIM_ERR_NULL_POINTER},
        {"width 0", img.data(), src.data(), 0, 2, PRIM_ERR_SIZE},
        {"height 0", img.data(), src.data(), 4, 0, PRIM_ERR_SIZE},
        {"negative width", img.data(), src.data(), -4, 2, PRIM_ERR_SIZE},
    };
    // This goes through every level, not just the runnable ones, so the checks have to answer
    // before a level's own instructions are needed.
    for (int level = 0; level < kPrimLevelCount; ++level) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            EXPECT_EQ(kSet8u[level](0, c.dst, 64, c.w, c.h), c.status);
            EXPECT_EQ(kSet16u[level](0, reinterpret_cast<std::uint16_t*>(c.dst), 64, c.w, c.h), c.status);
            EXPECT_EQ(kCopy8u[level](c.src, 64, c.dst, 64, c.w, c.h), c.status);
            EXPECT_EQ(kCopy16u[level](reinterpret_cast<const std::uint16_t*>(c.src), 64,
                                      reinterpret_cast<std::uint16_t*>(c.dst), 64, c.w, c.h),
                      c.status);
        }
        EXPECT_EQ(kCopy8u[level](nullptr, 64, img.data(), 64, 0, 0), PRIM_ERR_NULL_POINTER);
    }
    EXPECT_TRUE(img.SameAs(before));
}

TEST(RegionCopy, LargeRegionsGiveTheSameBytesWithOrWithoutStreaming) {
    // 5000 rows of 500 bytes (2.5 MB): level 4 streams on an Intel part with
    // a matching cache descriptor and copies ordinarily elsewhere.
    for (const prim_test::CpuProfile& profile : prim_test::StreamingProfiles()) {
        // The fake is declared before the scope that refers to it, so it is destroyed after the
        // scope has ended.
        const orva::cpu::FakeCpuid cpu = prim_test::MakeCpu(profile);
        orva::cpu::ScopedCpuidSource scope(cpu);
        for (int level : RunnableLevels()) {
            SCOPED_TRACE(profile.vendor + " level " + std::to_string(level));
            for (const auto& [w, h, srcStep, dstStep] :
                 {std::tuple{500, 5000, 500, 500}, std::tuple{500, 5000, 512, 501}, std::tuple{60, 40000, 64, 64}}) {
                Image src(w, h, srcStep, 3, 1);
                Image dst(w, h, dstStep, 0, 2);
                std::vector<std::uint8_t> want = dst.Snapshot();
                for (int r = 0; r < h; ++r) std::memcpy(want.data() + r * dstStep, src.row(r), w);
                ASSERT_EQ(kCopy8u[level](src.data(), srcStep, dst.data(), dstStep, w, h), PRIM_OK);
                ASSERT_TRUE(dst.SameAs(want));
                ASSERT_EQ(kSet8u[level](0, dst.data(), dstStep, w, h), PRIM_OK);
                // The widths are even, so w / 2 samples cover the whole row; with step 501 every
                // other row starts at an odd distance from the first.
                ASSERT_EQ(kSet16u[level](0, dst.data16(), dstStep, w / 2, h), PRIM_OK);
                ASSERT_EQ(dst.row(h - 1)[w - 1], 0);
            }
        }
    }
}

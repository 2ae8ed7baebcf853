/*
 * Compares the interleave kernels of the dispatch table with a plain sample-by-sample model. A
 * Planes object holds filled source planes, a destination and the bytes expected in it; Interleave
 * calls one table column on them, and the whole destination buffer is then compared, so stray
 * writes count as failures too. The cases vary width, alignment, steps and size, because these
 * decide whether a kernel merges rows, handles tails or streams.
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

// Channels times sampleBytes is the size of one destination pixel, 6 bytes for 16u_p3.
struct Kind {
    const char* name;
    int channels;
    int sampleBytes;
};
constexpr Kind kKinds[] = {{"8u_p4", 4, 1}, {"8u_p3", 3, 1}, {"16u_p3", 3, 2}};

// The level indexes the table directly, so the level in force plays no part. The caller must pass
// only columns the host can execute, unless the call is bound to fail its argument checks. Steps
// stay in bytes for 16-bit samples too.
PrimStatus Interleave(int level, const Kind& kind, const std::uint8_t* const* planes, std::int32_t srcStep,
               std::uint8_t* dst, std::int32_t dstStep, PrimSize roi) {
    const auto& t = prim_dispatch_table;
    if (kind.sampleBytes == 2) {
        return t.interleave_16u_p3[level](reinterpret_cast<const std::uint16_t* const*>(planes), srcStep,
                                          reinterpret_cast<std::uint16_t*>(dst), dstStep, roi);
    }
    return (kind.channels == 4 ? t.interleave_8u_p4 : t.interleave_8u_p3)[level](planes, srcStep, dst,
                                                                              dstStep, roi);
}

// Planes and destination of one case, and the bytes the destination must hold.
struct Planes {
    std::vector<Image> planes;
    Image dst;
    std::vector<std::uint8_t> want;
    // These point into the planes of this very object, so a copy of it would still refer to the
    // original's samples.
    const std::uint8_t* ptrs[4] = {};

    Planes(const Kind& k, std::int32_t w, std::int32_t h, std::int32_t srcStep, std::int32_t dstStep,
          std::size_t offset, std::uint32_t seed)
        : dst(static_cast<std::size_t>(w) * k.channels * k.sampleBytes, h, dstStep, offset, seed) {
        for (int c = 0; c < k.channels; ++c) {
            // Gives each plane its own alignment: offset 0 puts four planes at 1, 6, 11 and 0
            // within 16 bytes.
            planes.emplace_back(static_cast<std::size_t>(w) * k.sampleBytes, h, srcStep, (offset + 5 * c + 1) % 16,
                                seed + 1 + c);
        }
        // Runs after all planes are added, because emplace_back may reallocate the vector and move
        // its images.
        for (int c = 0; c < k.channels; ++c) ptrs[c] = planes[c].data();
        // Starts from the filled destination, so gaps and surroundings are expected to keep their
        // bytes and only the samples copied below differ.
        want = dst.Snapshot();
        // The snapshot begins at the start of the buffer, not at row 0, so every position needs
        // this distance added.
        const std::size_t base = dst.data() - dst.bytes();
        for (std::int32_t r = 0; r < h; ++r) {
            for (std::int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < k.channels; ++c) {
                    // With four 8-bit channels and a step of 24, row 1, pixel 2, channel 1 lands
                    // at base + 24 + 9.
                    std::memcpy(want.data() + base + r * dstStep + (x * k.channels + c) * k.sampleBytes,
                                planes[c].row(r) + x * k.sampleBytes, k.sampleBytes);
                }
            }
        }
    }
};

}  // namespace

// Odd offsets add at least one byte behind each destination row, so there the rows cannot be
// merged and a write past the row end is noticed.
TEST(Interleave, EveryLevelMatchesTheModelOverTheSweep) {
    for (const Kind& k : kKinds) {
        for (int level : RunnableColumns()) {
            ForEachLayout([&](const Layout& l) {
                SCOPED_TRACE(Describe(level, l) + " " + k.name);
                const std::int32_t rowBytes = l.width * k.sampleBytes;
                const std::int32_t srcStep = l.Step(rowBytes);
                // Even offsets: gapless destination (merged when the planes are gapless too).
                const std::int32_t dstStep = l.offset % 2 == 0 ? k.channels * srcStep
                                                               : k.channels * rowBytes + l.pad + 1;
                Planes s(k, l.width, l.height, srcStep, dstStep, l.offset, l.width * 16 + l.offset);
                ASSERT_EQ(Interleave(level, k, s.ptrs, srcStep, s.dst.data(), dstStep, {l.width, l.height}), PRIM_OK);
                ASSERT_TRUE(s.dst.SameAs(s.want));
            });
        }
    }
}

TEST(Interleave, MergedRowsGiveTheSameBytesAsSeparateRows) {
    // Width 5, plane step 5, destination step 20: one row of 15 pixels.
    for (int level : RunnableColumns()) {
        Planes merged(kKinds[0], 5, 3, 5, 20, 0, 7);
        ASSERT_EQ(Interleave(level, kKinds[0], merged.ptrs, 5, merged.dst.data(), 20, {5, 3}), PRIM_OK);
        EXPECT_TRUE(merged.dst.SameAs(merged.want));
        // Plane step 8 for width 5: only 5 samples a row are read, the rest
        // of each destination row stays.
        Planes gaps(kKinds[0], 5, 3, 8, 24, 0, 7);
        ASSERT_EQ(Interleave(level, kKinds[0], gaps.ptrs, 8, gaps.dst.data(), 24, {5, 3}), PRIM_OK);
        EXPECT_TRUE(gaps.dst.SameAs(gaps.want));
    }
}

// Both walks start at row 2 and go up, so each source row still meets its own destination row. The
// expected bytes are therefore those of a downward walk.
TEST(Interleave, NegativeStepsWalkUpward) {
    for (const Kind& k : kKinds) {
        for (int level : RunnableColumns()) {
            SCOPED_TRACE(std::string(k.name) + " " + ColumnName(level));
            const std::int32_t w = 21;
            const std::int32_t rowBytes = w * k.sampleBytes;
            Planes s(k, w, 3, rowBytes + 2, k.channels * rowBytes + 1, 3, 4);
            const std::uint8_t* last[4];
            for (int c = 0; c < k.channels; ++c) last[c] = s.planes[c].row(2);
            ASSERT_EQ(Interleave(level, k, last, -(rowBytes + 2), s.dst.row(2), -(k.channels * rowBytes + 1), {w, 3}),
                      PRIM_OK);
            EXPECT_TRUE(s.dst.SameAs(s.want));
        }
    }
}

TEST(Interleave, SixteenBitSamplesAreCopiedBitForBit) {
    for (int level : RunnableColumns()) {
        Planes s(kKinds[2], 19, 1, 38, 114, 2, 1);
        // Changes the planes after the expected bytes were built, so the result is read sample by
        // sample instead of through SameAs. The value 65535 would come out altered from a kernel
        // that packs with signed saturation.
        for (int c = 0; c < 3; ++c) s.planes[c].SetSample16(0, 7, 65535);
        ASSERT_EQ(Interleave(level, kKinds[2], s.ptrs, 38, s.dst.data(), 114, {19, 1}), PRIM_OK);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.dst.Sample16(0, 3 * 7 + c), 65535);
    }
}

TEST(Interleave, StreamingBoundaryGivesTheSameBytes) {
    // 512 x 1024 four-channel pixels is exactly 2 MB (no streaming at level
    // 4); one more row streams. Every level writes the same bytes.
    for (std::int32_t h : {1024, 1025}) {
        for (int level : RunnableColumns()) {
            SCOPED_TRACE(std::to_string(h) + " rows, " + ColumnName(level));
            Planes s(kKinds[0], 512, h, 512, 2048, 0, 3);
            ASSERT_EQ(Interleave(level, kKinds[0], s.ptrs, 512, s.dst.data(), 2048, {512, h}), PRIM_OK);
            ASSERT_TRUE(s.dst.SameAs(s.want));
        }
    }
}

TEST(Interleave, StreamedThreeChannelRowsAtAnyAlignment) {
    // Destinations above 2 MB stream at every SIMD level; odd widths and
    // offsets exercise the whole-line groups, the single groups and the tail.
    for (const Kind& k : {kKinds[1], kKinds[2]}) {
        const std::int32_t w = 1001;
        // Both heights give 2,102,100 bytes, just above the 2,097,152 of 2 MB: 3 * 1001 * 700 and
        // 6 * 1001 * 350.
        const std::int32_t h = k.sampleBytes == 1 ? 700 : 350;
        for (std::size_t offset : {0u, 3u}) {
            for (int level : RunnableColumns()) {
                SCOPED_TRACE(std::string(k.name) + " offset " + std::to_string(offset) + " " + ColumnName(level));
                const std::int32_t rowBytes = w * k.sampleBytes;
                Planes s(k, w, h, rowBytes, 3 * rowBytes, offset, 9);
                ASSERT_EQ(Interleave(level, k, s.ptrs, rowBytes, s.dst.data(), 3 * rowBytes, {w, h}), PRIM_OK);
                ASSERT_TRUE(s.dst.SameAs(s.want));
            }
        }
    }
}

TEST(Interleave, AVX2KernelsStreamLargeDestinationsWithTheSameBytes) {
    // The AVX2 kernels write destinations above 8 MB with non-temporal
    // stores: one case per kernel just above the bound; the three-channel
    // destinations start unaligned, so single pixels lead up to the stream.
    if (!prim_test::HostHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    struct Case {
        Kind kind;
        std::int32_t width, height;  // 4 x 1024 x 2049, 3 x 1001 x 2800, 6 x 1001 x 1400 bytes
        std::size_t offset;
    };
    const Case cases[] = {{kKinds[0], 1024, 2049, 0}, {kKinds[1], 1001, 2800, 7}, {kKinds[2], 1001, 1400, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.name) + " offset " + std::to_string(c.offset));
        const std::int32_t rowBytes = c.width * c.kind.sampleBytes;
        const std::int32_t dstStep = c.kind.channels * rowBytes;
        // Guards the premise of the test: a smaller case would still pass but no longer reach the
        // streaming path. The tightest is 4 * 1024 * 2049 = 8,392,704 bytes against 8,388,608.
        ASSERT_GT(static_cast<std::int64_t>(dstStep) * c.height, 8 * 1024 * 1024);
        Planes s(c.kind, c.width, c.height, rowBytes, dstStep, c.offset, 11);
        ASSERT_EQ(Interleave(kPrimAvx2Column, c.kind, s.ptrs, rowBytes, s.dst.data(), dstStep, {c.width, c.height}),
                  PRIM_OK);
        ASSERT_TRUE(s.dst.SameAs(s.want));
    }
}

// Pointers are checked before the size. A null destination with width 0 gives the pointer error,
// and so does a null third plane with an empty size; the size error appears only once all pointers
// are set.
TEST(Interleave, ChecksInOrderAndWriteNothing) {
    for (const Kind& k : kKinds) {
        Planes s(k, 8, 2, 16, 64, 0, 1);
        const std::vector<std::uint8_t> before = s.dst.Snapshot();
        // Index 2 is in use for three and four channels alike, so one array serves every kind.
        const std::uint8_t* thirdNull[4] = {s.ptrs[0], s.ptrs[1], nullptr, s.ptrs[3]};
        for (int level : CheckedColumns()) {
            SCOPED_TRACE(std::string(k.name) + " " + ColumnName(level));
            EXPECT_EQ(Interleave(level, k, nullptr, 16, s.dst.data(), 64, {8, 2}), PRIM_ERR_NULL_POINTER);
            EXPECT_EQ(Interleave(level, k, s.ptrs, 16, nullptr, 64, {0, 2}), PRIM_ERR_NULL_POINTER);
            EXPECT_EQ(Interleave(level, k, thirdNull, 16, s.dst.data(), 64, {0, 0}), PRIM_ERR_NULL_POINTER);
            EXPECT_EQ(Interleave(level, k, s.ptrs, 16, s.dst.data(), 64, {0, 2}), PRIM_ERR_SIZE);
            EXPECT_EQ(Interleave(level, k, s.ptrs, 16, s.dst.data(), 64, {8, -1}), PRIM_ERR_SIZE);
            // Any step is accepted, 0 included: every row lands on row 0.
            EXPECT_EQ(Interleave(level, k, s.ptrs, 0, s.dst.data(), 0, {0, 1}), PRIM_ERR_SIZE);
        }
        // All columns share one destination, so a single comparison after the loop catches a write
        // by any of them.
        EXPECT_TRUE(s.dst.SameAs(before));
    }
}

/*
 * Checks the in-place lookup functions in prim_dispatch_table, for 8-bit and 16-bit samples,
 * against a plain scalar model of the same mapping. The matching tests draw random mappings and
 * images, let Expected compute the whole resulting buffer from the untouched image, then run
 * Lookup at each runnable level on a fresh copy and compare the two buffers. Expected has to run
 * before Lookup, because the lookup overwrites its input. The other tests use hand-picked
 * mappings, the order of argument checks, and a heap that refuses to allocate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "childdriver/primitives/alloc_hooks.h"
#include "childdriver/primitives/prim_dispatch.h"
#include "childdriver/primitives/tests/prim_test_support.h"

using prim_test::Describe;
using prim_test::ForEachLayout;
using prim_test::Image;
using prim_test::Layout;
using prim_test::RunnableLevels;

namespace {

// One channel's mapping.
struct Mapping {
    // The samples from levels[k] up to but not including levels[k + 1] take values[k], so n levels
    // bound n - 1 intervals and the last value is never used. Levels may be unsorted or lie
    // outside the sample range, but the list must not be empty, since Model reads levels[n - 1].
    std::vector<std::int32_t> levels;
    std::vector<std::int32_t> values;
    std::int32_t n() const { return static_cast<std::int32_t>(levels.size()); }
};

// What sample s becomes, straight from the definition: identity below the
// first level, the intervals in order (later ones win), identity from the
// last level on.
std::uint32_t Model(const Mapping& m, std::int32_t s, std::int32_t entries) {
    const std::int32_t max = entries - 1;
    const std::int32_t n = m.n();
    // This comes first because the last level in list order wins over the intervals. With levels
    // 50, 200, 100, sample 150 stays 150 although it lies between 50 and 200.
    if (m.levels[n - 1] <= max && s >= std::max(m.levels[n - 1], 0)) return s;
    std::int32_t out = s;  // identity below levels[0]
    for (std::int32_t k = 0; k + 1 < n; ++k) {
        // The bounds are clamped to entries rather than max because hi is exclusive: for 8-bit
        // levels 200 and 300, hi becomes 256 and sample 255 still gets the value. Equal or
        // descending neighbours give lo >= hi and match nothing.
        const std::int32_t lo = std::clamp(m.levels[k], 0, entries);
        const std::int32_t hi = std::clamp(m.levels[k + 1], 0, entries);
        if (lo <= s && s < hi) out = std::clamp(m.values[k], 0, max);
    }
    return static_cast<std::uint32_t>(out);
}

Mapping RandomMapping(std::mt19937& rng, std::int32_t entries, bool ascending) {
    Mapping m;
    // Two to ten levels, so there is at least one interval. For 256 entries the levels run from
    // -20 to 275 and the values from -30 to 285, which exercises the clamping at both ends.
    const int n = 2 + static_cast<int>(rng() % 9);
    for (int i = 0; i < n; ++i) {
        m.levels.push_back(static_cast<std::int32_t>(rng() % (entries + 40)) - 20);
        m.values.push_back(static_cast<std::int32_t>(rng() % (entries + 60)) - 30);
    }
    if (ascending) std::sort(m.levels.begin(), m.levels.end());
    return m;
}

// Runs the lookup of `channels` channels of `sampleBytes` samples at a level.
PrimStatus Lookup(int level, int sampleBytes, int channels, std::uint8_t* p, std::int32_t step, PrimSize roi,
                  const std::vector<Mapping>& maps) {
    const std::int32_t* v[4] = {};
    const std::int32_t* l[4] = {};
    std::int32_t n[4] = {};
    for (int c = 0; c < channels; ++c) {
        v[c] = maps[c].values.data();
        l[c] = maps[c].levels.data();
        n[c] = maps[c].n();
    }
    const auto& t = prim_dispatch_table;
    auto* p16 = reinterpret_cast<std::uint16_t*>(p);
    if (sampleBytes == 1) {
        if (channels == 1) return t.lut_8u_c1_inplace[level](p, step, roi, v[0], l[0], n[0]);
        return (channels == 3 ? t.lut_8u_c3_inplace : t.lut_8u_c4_inplace)[level](p, step, roi, v, l, n);
    }
    // Two-byte samples have one- and three-channel entries here, so a channel count other than 1
    // has to be 3.
    if (channels == 1) return t.lut_16u_c1_inplace[level](p16, step, roi, v[0], l[0], n[0]);
    return t.lut_16u_c3_inplace[level](p16, step, roi, v, l, n);
}

// The bytes the image must hold after the lookup.
std::vector<std::uint8_t> Expected(Image& img, int sampleBytes, int channels, PrimSize roi,
                                   const std::vector<Mapping>& maps) {
    // Starting from a copy of the whole buffer keeps row gaps and guard bytes as they are, so a
    // later SameAs also demands that the lookup left them alone.
    std::vector<std::uint8_t> want = img.Snapshot();
    const std::size_t base = img.data() - img.bytes();
    const std::int32_t entries = sampleBytes == 1 ? 256 : 65536;
    for (std::int32_t r = 0; r < roi.height; ++r) {
        for (std::int32_t i = 0; i < roi.width * channels; ++i) {
            std::uint8_t* p = want.data() + base + r * img.step() + i * sampleBytes;
            // s starts at zero so that copying one byte yields the 8-bit value on a little-endian
            // machine. memcpy also allows 16-bit samples at odd addresses, which the layout sweep
            // produces.
            std::uint16_t s = 0;
            std::memcpy(&s, p, sampleBytes);
            // Samples are interleaved, so the remainder picks the mapping: with three channels,
            // sample 7 of a row uses maps[1].
            const auto out = static_cast<std::uint16_t>(Model(maps[i % channels], s, entries));
            std::memcpy(p, &out, sampleBytes);
        }
    }
    return want;
}

struct Kind {
    const char* name;
    int sampleBytes;
    int channels;
};
constexpr Kind kKinds[] = {{"8u_c1", 1, 1}, {"8u_c3", 1, 3}, {"8u_c4", 1, 4}, {"16u_c1", 2, 1}, {"16u_c3", 2, 3}};

// Fills every sample with a random value of its type; 16-bit images get a
// spread that reaches the levels of small mappings too.
void FillSamples(Image& img, int sampleBytes, std::int32_t samplesPerRow, std::int32_t height, std::mt19937& rng) {
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::int32_t i = 0; i < samplesPerRow; ++i) {
            if (sampleBytes == 1) {
                img.row(r)[i] = static_cast<std::uint8_t>(rng());
            } else {
                const std::uint32_t v = rng();
                // The low bit of v picks the range and the bits above 16 give the value, so the
                // two choices are independent. Odd draws land in 0 to 299, where mappings made for
                // 300 entries have most of their levels.
                img.SetSample16(r, i, static_cast<std::uint16_t>((v & 1) ? (v >> 16) % 300 : v >> 16));
            }
        }
    }
}

}  // namespace

TEST(Lut, EveryLevelMatchesTheModelOverTheSweep) {
    const std::vector<int> levels = RunnableLevels();
    for (const Kind& k : kKinds) {
        std::mt19937 rng(17);
        ForEachLayout([&](const Layout& l) {
            // A layout stays when its offset is a multiple of 4 or its width a multiple of 3:
            // width 5 runs at offsets 0, 4, 8 and 12, width 6 at all sixteen.
            if (l.offset % 4 != 0 && l.width % 3 != 0) return;  // a quarter of the offsets is plenty here
            const std::int32_t entries = k.sampleBytes == 1 ? 256 : 65536;
            std::vector<Mapping> maps;
            for (int c = 0; c < k.channels; ++c) {
                // For 16-bit images of even width, channel 0 gets levels between -20 and 319, so
                // that many samples from FillSamples fall among them; levels spread over 65536
                // entries would rarely separate those small samples. The other mappings are left
                // unsorted in about one draw of four.
                maps.push_back(k.sampleBytes == 2 && c == 0 && l.width % 2 == 0
                                   ? RandomMapping(rng, 300, true)
                                   : RandomMapping(rng, entries, rng() % 4 != 0));
            }
            const std::int32_t rowBytes = l.width * k.channels * k.sampleBytes;
            Image proto(rowBytes, l.height, l.Step(rowBytes), l.offset, 1);
            FillSamples(proto, k.sampleBytes, l.width * k.channels, l.height, rng);
            const std::vector<std::uint8_t> input = proto.Snapshot();
            const std::vector<std::uint8_t> want = Expected(proto, k.sampleBytes, k.channels, {l.width, l.height}, maps);
            for (int level : levels) {
                SCOPED_TRACE(Describe(level, l) + " " + k.name);
                // The lookup works in place, so each level gets its own copy of the same input.
                // The storage consists of 16-byte aligned blocks, so the copy keeps the layout's
                // alignment.
                Image img = proto;
                std::memcpy(img.bytes(), input.data(), input.size());
                ASSERT_EQ(Lookup(level, k.sampleBytes, k.channels, img.data(), img.step(), {l.width, l.height}, maps),
                          PRIM_OK);
                ASSERT_TRUE(img.SameAs(want));
            }
        });
    }
}

TEST(Lut, TableAndSearchAgreeAtEveryLevelAndSize) {
    // 16-bit images around the method switches (4096 and 6400 pixels), with
    // ascending levels and with levels out of order.
    std::mt19937 rng(3);
    for (bool ascending : {true, false}) {
        for (std::int32_t pixels : {64, 4096, 4097, 5000, 6400, 6401}) {
            for (int channels : {1, 3}) {
                std::vector<Mapping> maps;
                for (int c = 0; c < channels; ++c) maps.push_back(RandomMapping(rng, 300, ascending));
                const Kind k{"16u", 2, channels};
                const PrimSize roi{pixels / 2, 2};
                Image proto(roi.width * channels * 2, 2, roi.width * channels * 2 + 4, 2, pixels);
                FillSamples(proto, 2, roi.width * channels, 2, rng);
                const std::vector<std::uint8_t> input = proto.Snapshot();
                const std::vector<std::uint8_t> want = Expected(proto, 2, channels, roi, maps);
                for (int level : RunnableLevels()) {
                    SCOPED_TRACE(std::to_string(pixels) + " pixels, " + std::to_string(channels) + " channels, level " +
                                 std::to_string(level) + (ascending ? " ascending" : " out of order"));
                    Image img = proto;
                    std::memcpy(img.bytes(), input.data(), input.size());
                    ASSERT_EQ(Lookup(level, 2, k.channels, img.data(), img.step(), roi, maps), PRIM_OK);
                    ASSERT_TRUE(img.SameAs(want));
                }
            }
        }
    }
}

TEST(Lut, MappingEdgeCases) {
    struct Case {
        const char* name;
        int sampleBytes;
        Mapping map;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> samples;  // in -> out
    };
    // One level per 8-bit sample, so each interval holds a single sample. Values cycle through
    // 300, which clamps to 255, -5, which clamps to 0, and 255 - s, which turns sample 2 into 253.
    // Sample 255 is the last level and stays 255.
    Mapping full8;
    for (int s = 0; s < 256; ++s) {
        full8.levels.push_back(s);
        full8.values.push_back(s % 3 == 0 ? 300 : (s % 3 == 1 ? -5 : 255 - s));
    }
    // The expected outputs are written by hand and do not come from Model, so these cases are
    // independent of it. Levels 0, 100, 200 with values 300, -5, 0 map 99 to 255 and 199 to 0,
    // while 200 passes through.
    const Case cases[] = {
        {"levels 10 and 20", 1, {{10, 20}, {99, 7}}, {{9, 9}, {10, 99}, {19, 99}, {20, 20}, {255, 255}}},
        {"256 levels", 1, full8, {{0, 255}, {1, 0}, {2, 253}, {254, 1}, {255, 255}}},
        {"value 300 and -5", 1, {{0, 100, 200}, {300, -5, 0}}, {{0, 255}, {99, 255}, {100, 0}, {199, 0}, {200, 200}}},
        {"first level above the range", 1, {{300, 400}, {1, 1}}, {{0, 0}, {255, 255}}},
        {"last level below zero", 1, {{-10, -1}, {1, 1}}, {{0, 0}, {128, 128}}},
        {"16-bit value 70000", 2, {{100, 200}, {70000, 0}}, {{100, 65535}, {99, 99}, {200, 200}}},
    };
    for (int level : RunnableLevels()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            const std::int32_t w = static_cast<std::int32_t>(c.samples.size());
            Image img(w * c.sampleBytes, 1, 64, 0, 1);
            for (std::int32_t i = 0; i < w; ++i) {
                const auto in = static_cast<std::uint16_t>(c.samples[i].first);
                std::memcpy(img.data() + i * c.sampleBytes, &in, c.sampleBytes);
            }
            ASSERT_EQ(Lookup(level, c.sampleBytes, 1, img.data(), 64, {w, 1}, {c.map}), PRIM_OK);
            for (std::int32_t i = 0; i < w; ++i) {
                std::uint16_t out = 0;
                std::memcpy(&out, img.data() + i * c.sampleBytes, c.sampleBytes);
                EXPECT_EQ(out, c.samples[i].second) << "sample " << c.samples[i].first;
            }
        }
    }
}

TEST(Lut, FullSixteenBitLevelListByTableAndBySearch) {
    Mapping m;
    for (std::int32_t s = 0; s < 65536; ++s) {
        m.levels.push_back(s);
        // Even samples clamp from 70000 to 65535, odd ones become 65535 - s, such as 15 to 65520.
        // For the last level, 65535, the list holds 0, but the sample stays 65535 since no
        // interval starts there.
        m.values.push_back(s % 2 == 0 ? 70000 : 65535 - s);
    }
    for (int level : RunnableLevels()) {
        for (std::int32_t height : {1, 2}) {  // 4096 pixels search, 8192 take the table
            SCOPED_TRACE("level " + std::to_string(level) + " height " + std::to_string(height));
            Image img(2 * 4096, height, 2 * 4096, 0, 1);
            for (std::int32_t r = 0; r < height; ++r) {
                // Row 0 steps through multiples of 16 and ends in 65535 instead of 65520, to
                // include the last level. Row 1 holds 15, 31 and so on; its last sum, 65550, is
                // stored as 14, and since both are even the same output, 65535, is expected.
                for (std::int32_t x = 0; x < 4096; ++x) img.SetSample16(r, x, static_cast<std::uint16_t>(x * 16 + r * 15 + (x == 4095 ? 15 : 0)));
            }
            ASSERT_EQ(Lookup(level, 2, 1, img.data(), img.step(), {4096, height}, {m}), PRIM_OK);
            for (std::int32_t r = 0; r < height; ++r) {
                for (std::int32_t x = 0; x < 4096; ++x) {
                    const std::uint32_t s = x * 16 + r * 15 + (x == 4095 ? 15 : 0);
                    const std::uint32_t want = s == 65535 ? 65535 : (s % 2 == 0 ? 65535 : 65535 - s);
                    ASSERT_EQ(img.Sample16(r, x), want) << s;
                }
            }
        }
    }
}

TEST(Lut, ChecksInOrderAndWriteNothing) {
    Image img(64, 2, 64, 0, 1);
    const std::vector<std::uint8_t> before = img.Snapshot();
    const std::int32_t lv[] = {10, 20};
    const std::int32_t va[] = {1, 2};
    const std::int32_t* v3[] = {va, va, va, va};
    const std::int32_t* l3[] = {lv, lv, lv, lv};
    const std::int32_t n3[] = {2, 2, 2, 2};
    const std::int32_t* lNull1[] = {lv, nullptr, lv, lv};
    const std::int32_t nBad0[] = {1, 2, 2, 2};
    const std::int32_t nBad3[] = {2, 2, 2, 1};
    struct CnCase {
        const char* name;
        std::uint8_t* p;
        std::int32_t step;
        PrimSize roi;
        const std::int32_t* const* v;
        const std::int32_t* const* l;
        const std::int32_t* n;
        PrimStatus status;
    };
    // Several rows break more than one rule, and the status shows which check comes first: null
    // image or count array, then the channels in turn, then size, then step. The count of 1 in
    // channel 0 therefore wins over the null levels in channel 1.
    const CnCase cn[] = {
        {"null image", nullptr, 64, {4, 2}, v3, l3, n3, PRIM_ERR_NULL_POINTER},
        {"null count array", img.data(), 64, {4, 2}, v3, l3, nullptr, PRIM_ERR_NULL_POINTER},
        {"count in channel 0 before null in channel 1", img.data(), 64, {4, 2}, v3, lNull1, nBad0, PRIM_ERR_LEVEL_COUNT},
        {"null levels in channel 1", img.data(), 64, {4, 2}, v3, lNull1, n3, PRIM_ERR_NULL_POINTER},
        {"channel counts before size", img.data(), 0, {0, 2}, v3, l3, nBad0, PRIM_ERR_LEVEL_COUNT},
        {"size before step", img.data(), 0, {0, 2}, v3, l3, n3, PRIM_ERR_SIZE},
        {"step 0", img.data(), 0, {4, 2}, v3, l3, n3, PRIM_ERR_STEP},
    };
    for (int level = 0; level < kPrimLevelCount; ++level) {
        const auto& t = prim_dispatch_table;
        for (const CnCase& c : cn) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            auto* p16 = reinterpret_cast<std::uint16_t*>(c.p);
            EXPECT_EQ(t.lut_8u_c3_inplace[level](c.p, c.step, c.roi, c.v, c.l, c.n), c.status);
            EXPECT_EQ(t.lut_8u_c4_inplace[level](c.p, c.step, c.roi, c.v, c.l, c.n), c.status);
            EXPECT_EQ(t.lut_16u_c3_inplace[level](p16, c.step, c.roi, c.v, c.l, c.n), c.status);
        }
        // The fourth channel counts in the four-channel form only.
        EXPECT_EQ(t.lut_8u_c4_inplace[level](img.data(), 64, {4, 2}, v3, l3, nBad3), PRIM_ERR_LEVEL_COUNT);
        EXPECT_EQ(t.lut_8u_c3_inplace[level](img.data(), 64, {4, 2}, v3, l3, nBad3), PRIM_OK);
        // The accepted call above may turn samples 10 to 19 into 1, so the one-channel checks
        // below are compared with the image as it is now and not with before.
        const std::vector<std::uint8_t> afterOk = img.Snapshot();
        struct C1Case {
            const char* name;
            bool nullImage, nullValues;
            std::int32_t step;
            PrimSize roi;
            std::int32_t n;
            PrimStatus status;
        };
        // With one channel the count is checked last, whereas the multi-channel functions check it
        // before size and step. That is why step -2 with one level expects the step error.
        const C1Case c1[] = {
            {"null values", false, true, 64, {4, 2}, 2, PRIM_ERR_NULL_POINTER},
            {"null image before size", true, false, 0, {0, 0}, 1, PRIM_ERR_NULL_POINTER},
            {"size before step", false, false, 0, {4, 0}, 1, PRIM_ERR_SIZE},
            {"step before count", false, false, -2, {4, 2}, 1, PRIM_ERR_STEP},
            {"one level", false, false, 64, {4, 2}, 1, PRIM_ERR_LEVEL_COUNT},
        };
        for (const C1Case& c : c1) {
            SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
            std::uint8_t* p = c.nullImage ? nullptr : img.data();
            const std::int32_t* v = c.nullValues ? nullptr : va;
            EXPECT_EQ(t.lut_8u_c1_inplace[level](p, c.step, c.roi, v, lv, c.n), c.status);
            EXPECT_EQ(t.lut_16u_c1_inplace[level](reinterpret_cast<std::uint16_t*>(p), c.step, c.roi, v, lv, c.n),
                      c.status);
        }
        EXPECT_TRUE(img.SameAs(afterOk));
        // Restores the original bytes so that the next level starts from the same image.
        std::memcpy(img.bytes(), before.data(), before.size());
    }
}

TEST(Lut, TableAllocationFailureLeavesTheImageUntouched) {
    struct Failing {
        static void* Allocate(std::size_t) { return nullptr; }
    };
    const PrimAllocHooks failing{&Failing::Allocate, &std::calloc, &std::realloc, &std::free};
    prim::ScopedAllocHooks hooks(failing);
    const std::int32_t lv[] = {10, 20};
    const std::int32_t va[] = {1, 2};
    const std::int32_t* v3[] = {va, va, va};
    const std::int32_t* l3[] = {lv, lv, lv};
    const std::int32_t n3[] = {2, 2, 2};
    for (int level : RunnableLevels()) {
        // Large enough for the biggest call: 4097 pixels of three 16-bit samples take 24582 bytes,
        // and 6401 single samples take 12802.
        Image img(2 * 3 * 4097, 1, 2 * 3 * 4097, 0, 1);
        const std::vector<std::uint8_t> before = img.Snapshot();
        const auto& t = prim_dispatch_table;
        // One pixel past 4096 for three channels and past 6400 for one; each call is expected to
        // need a table and so to fail without memory.
        EXPECT_EQ(t.lut_16u_c3_inplace[level](img.data16(), img.step(), {4097, 1}, v3, l3, n3), PRIM_ERR_NO_MEMORY);
        EXPECT_EQ(t.lut_16u_c1_inplace[level](img.data16(), img.step(), {6401, 1}, va, lv, 2), PRIM_ERR_NO_MEMORY);
        // Compared before the next call, which succeeds and may change the image.
        EXPECT_TRUE(img.SameAs(before));
        // The search path of a small image allocates nothing and succeeds.
        EXPECT_EQ(t.lut_16u_c1_inplace[level](img.data16(), img.step(), {4096, 1}, va, lv, 2), PRIM_OK);
    }
}

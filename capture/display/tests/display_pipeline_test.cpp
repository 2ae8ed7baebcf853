// The display pipeline over frames of the test's own: the edge cases of the
// stages, the levels stage's conversions against a slow reference, rectangle
// mapping, table rebuilds and the cases without output.
#include "capture/display/display_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "capture/display/bayer_demosaic.h"
#include "capture/display/tests/memory_source.h"

namespace orva::capture::testing {
namespace {

// Feeds synthetic frames from a MemorySource through a CDisplayPipeline and checks pixels, sizes,
// callbacks and table builds. Control runs in a fixed order: fill the source, set the parameters,
// Refresh, GetNewestFrame, then ReleaseFrame once an output was obtained. Tests that follow state
// from one refresh to the next use the fixture's pair through Run and Set; table-driven tests
// build a new source and pipeline for each case, so no parameter or cached table carries over.
// Where holds and releases are compared, they must balance whether or not the frame gave an
// output.
class PipelineTest : public ::testing::Test {
protected:
    // Refreshes and takes the output; false when there is none.
    bool Run(Orva_Frame* out, FrameHeader* header = nullptr) {
        // GetNewestFrame only hands out what a Refresh has produced, so the two go together. The
        // release is tied to success because a failed call holds nothing. Callers look at the
        // samples after the release, so they do it before the next Run.
        pipeline_.Refresh();
        const bool got = pipeline_.GetNewestFrame(out, header);
        if (got) pipeline_.ReleaseFrame();
        return got;
    }
    void Set(const std::function<void(DisplayParams&)>& change) {
        // Starts from the current parameters, so a change to one field leaves the rest as earlier
        // steps of the test set them.
        DisplayParams p;
        pipeline_.GetParams(&p);
        change(p);
        pipeline_.SetParams(&p);
    }

    MemorySource source_;
    // Declared after source_ because it is built from its address; members are destroyed in
    // reverse, so the pipeline goes before the source it points to.
    CDisplayPipeline pipeline_{&source_};
};

TEST_F(PipelineTest, EdgeCases) {
    struct Case {
        std::string name;
        std::function<void(MemorySource&, CDisplayPipeline&)> setUp;
        std::function<void(const Orva_Frame&, MemorySource&, CDisplayPipeline&)> check;
    };
    const auto mono12 = [](MemorySource& s) {
        // 64 x 65 is 4160 pixels, enough for each of the 4096 levels of 12 bits to occur at least
        // once; the last row starts again at 0.
        s.Fill(cvfmtMono16, 64, 65, 12, [](auto x, auto y, auto) { return (y * 64 + x) % 4096; });
    };
    const Case cases[] = {
        {"12-bit mono with the 8-bit flag gives BGRX scaled to 255",
         [&](MemorySource& s, CDisplayPipeline& p) {
             mono12(s);
             p.SetDisplayDepth8(true);
         },
         [](const Orva_Frame& out, MemorySource& s, CDisplayPipeline&) {
             ASSERT_EQ(out.format, static_cast<std::uint32_t>(cvfmtBgrx32));
             EXPECT_EQ(out.bitDepth, 8);
             for (std::uint32_t y = 0; y < out.height; ++y)
                 for (std::uint32_t x = 0; x < out.width; ++x) {
                     const std::uint32_t v = s.At(x, y);
                     // Scaled and rounded to nearest, not shifted: 8 gives 0.498 + 0.5 and so 0, 9
                     // gives 1, and 2048 gives 127.53 + 0.5 and so 128.
                     const auto want = static_cast<std::uint32_t>(v / 4095.0 * 255 + 0.5);
                     ASSERT_EQ(SampleOf(out, x, y, 0), want) << v;
                     ASSERT_EQ(SampleOf(out, x, y, 1), want);
                     ASSERT_EQ(SampleOf(out, x, y, 2), want);
                     ASSERT_EQ(SampleOf(out, x, y, 3), 0u);
                 }
         }},
        {"default parameters give a private copy",
         [&](MemorySource& s, CDisplayPipeline&) { mono12(s); },
         [](const Orva_Frame& out, MemorySource& s, CDisplayPipeline&) {
             // The pointer must differ while the bytes agree: even with nothing to convert, the
             // output does not alias the source's buffer.
             EXPECT_NE(out.pBuffer, s.frame.pBuffer);
             EXPECT_EQ(out.format, s.frame.format);
             EXPECT_EQ(out.bitDepth, 12);
             ASSERT_EQ(out.size, s.frame.size);
             EXPECT_EQ(std::memcmp(out.pBuffer, s.bytes.data(), out.size), 0);
         }},
        {"25 per cent of a 1030 x 770 Bayer frame",
         [](MemorySource& s, CDisplayPipeline& p) {
             s.Fill(cvfmtBayer8, 1030, 770, 8, [](auto x, auto y, auto) { return x + y; });
             s.header.demosaic = 0;  // no demosaic: the mosaic is shown
             DisplayParams d;
             p.GetParams(&d);
             d.reduce.percent = 25;
             p.SetParams(&d);
         },
         [](const Orva_Frame& out, MemorySource& s, CDisplayPipeline&) {
             // Reduction counts whole 2 x 2 cells, which keeps the mosaic's pattern. With step 4,
             // the 515 x 385 cells become 129 x 97, rounded up, and so 258 x 194 pixels.
             EXPECT_EQ(out.width, 258u);
             EXPECT_EQ(out.height, 194u);
             // Cell columns and rows 2ks and 2ks + 1 are kept.
             EXPECT_EQ(SampleOf(out, 3, 2), s.At(9, 8));
             // The last kept cell: column 257 is the odd half of cell 128, so 2 * 128 * 4 + 1 =
             // 1025, and row 193 gives 2 * 96 * 4 + 1 = 769.
             EXPECT_EQ(SampleOf(out, 257, 193), s.At(1025, 769));
         }},
        {"ratio factor 3 on a width of 1000",
         [](MemorySource& s, CDisplayPipeline&) {
             s.Fill(cvfmtMono8, 1000, 2, 8, [](auto x, auto, auto) { return x % 7; });
             s.header.ratioFactor = 3;
         },
         [](const Orva_Frame& out, MemorySource& s, CDisplayPipeline&) {
             // Six samples make one group and each group gives two outputs. 1000 / 6 is 166 whole
             // groups, hence 332; the last four columns fill no group and are dropped.
             EXPECT_EQ(out.width, 332u);
             // Group 0: the even samples 0, 2, 4 and the odd ones 1, 3, 5.
             EXPECT_EQ(SampleOf(out, 0, 0), (s.At(0, 0) + s.At(2, 0) + s.At(4, 0)) / 3);
             EXPECT_EQ(SampleOf(out, 1, 0), (s.At(1, 0) + s.At(3, 0) + s.At(5, 0)) / 3);
         }},
        {"white below black gives two levels",
         [](MemorySource& s, CDisplayPipeline& p) {
             s.Fill(cvfmtMono8, 16, 16, 8, [](auto x, auto y, auto) { return y * 16 + x; });
             DisplayParams d;
             p.GetParams(&d);
             // Levels are on a 16-bit scale, so an 8-bit level is shifted up by 8. Only channel 1
             // is changed because unseparated mono goes through that table.
             d.levels.channel[1].black = 200 << 8;
             d.levels.channel[1].white = 100 << 8;
             p.SetParams(&d);
         },
         [](const Orva_Frame& out, MemorySource& s, CDisplayPipeline&) {
             // The fill y * 16 + x puts level v at column v % 16 of row v / 16, so the loop visits
             // the 256 levels once each.
             for (std::uint32_t v = 0; v < 256; ++v)
                 ASSERT_EQ(SampleOf(out, v % 16, v / 16), v < 100 ? 255u : 0u) << v;
             (void)s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        CDisplayPipeline pipeline(&source);
        c.setUp(source, pipeline);
        pipeline.Refresh();
        Orva_Frame out{};
        ASSERT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
        // The check reads through out.pBuffer, so it runs while the output is still held.
        c.check(out, source, pipeline);
        pipeline.ReleaseFrame();
        // Compared after the output's release, so a hold on the source kept by any stage would
        // show here.
        EXPECT_EQ(source.holds, source.releases);
    }
}

TEST_F(PipelineTest, HeaderModeThreeTakesTheFramesAlgorithmModeZeroKeepsItsOwn) {
    source_.Fill(cvfmtBayer8, 8, 8, 8, [](auto x, auto y, auto) { return x * 9 + y; });
    source_.header.demosaic = kDemosaicAverage;
    Orva_Frame out{};
    // In the mode the pipeline starts with, the refresh also writes the header's algorithm into
    // the parameters, which is why GetParams reports it afterwards.
    ASSERT_TRUE(Run(&out));
    DisplayParams p;
    pipeline_.GetParams(&p);
    EXPECT_EQ(p.demosaic.algorithm, kDemosaicAverage);
    Set([](DisplayParams& d) { d.demosaic.algorithm = kDemosaicFast; });
    // The header still asks for the average kind; with mode 0 the parameter set just above must
    // survive the refresh.
    pipeline_.headerMode = 0;
    ASSERT_TRUE(Run(&out));
    pipeline_.GetParams(&p);
    EXPECT_EQ(p.demosaic.algorithm, kDemosaicFast);
    // The fast kind writes every pixel, the average one leaves the border 0.
    EXPECT_NE(SampleOf(out, 0, 0, 1), 0u);
}

// The levels stage's conversions, with rotation, mirror and every Bayer
// pattern, against a slow computation of each output pixel.
TEST_F(PipelineTest, LevelsConversionsMatchASlowReference) {
    struct Row {
        std::uint32_t in;
        std::uint16_t depth;
        bool separate;
        bool depth8;
        std::uint32_t out;
        // (output sample, table, input sample) triples.
        std::vector<std::array<int, 3>> map;
    };
    // The map names the table for each output sample. Mono to BGRX uses tables 0, 1, 2 from 8-bit
    // input but 2, 1, 0 from 16-bit input. For RGB48 to BGRX samples 0 and 2 change places while
    // the table stays with the input sample. Bayer rows have no map because their table depends on
    // the pixel's place in the pattern.
    const Row rows[] = {
        {cvfmtMono8, 8, false, false, cvfmtMono8, {{0, 1, 0}}},
        {cvfmtMono8, 8, true, false, cvfmtBgrx32, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
        {cvfmtMono8, 8, false, true, cvfmtBgrx32, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
        {cvfmtMono16, 12, false, true, cvfmtBgrx32, {{0, 2, 0}, {1, 1, 0}, {2, 0, 0}}},
        {cvfmtMono16, 12, false, false, cvfmtMono16, {{0, 1, 0}}},
        {cvfmtMono16, 12, true, false, cvfmtRgb48, {{0, 2, 0}, {1, 1, 0}, {2, 0, 0}}},
        {cvfmtBayer8, 8, false, false, cvfmtBayer8, {}},
        {cvfmtBayer16, 12, false, false, cvfmtBayer16, {}},
        {cvfmtBayer16, 12, false, true, cvfmtBayer8, {}},
        {cvfmtRgb48, 12, false, false, cvfmtRgb48, {{0, 2, 0}, {1, 1, 1}, {2, 0, 2}}},
        {cvfmtRgb48, 12, false, true, cvfmtBgrx32, {{2, 2, 0}, {1, 1, 1}, {0, 0, 2}}},
        {cvfmtBgrx32, 8, false, false, cvfmtBgrx32, {{0, 2, 0}, {1, 1, 1}, {2, 0, 2}}},
    };
    // Three different white values make a mixed-up table visible: at 8 bits they cap the channels
    // at 128, 255 and 64, at 12 bits at 2048, 4095 and 1024.
    constexpr std::uint16_t kWhiteValue[3] = {0x8000, 0xFFFF, 0x4000};
    constexpr std::uint32_t kW = 7, kH = 5;
    // Indexed by pattern, row parity and column parity, giving the table of that site: pattern 1
    // at row 0, column 1 uses table 0.
    constexpr std::uint8_t kSite[4][2][2] = {
        {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
    for (const Row& row : rows) {
        const bool bayer = row.in == cvfmtBayer8 || row.in == cvfmtBayer16;
        for (std::uint32_t pattern = 0; pattern < (bayer ? 4u : 1u); ++pattern)
            for (const bool rotate : {false, true})
                for (const bool mirror : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "format " << row.in << " -> " << row.out << " pattern "
                                 << pattern << " rotate " << rotate << " mirror " << mirror);
                    MemorySource source;
                    const std::uint32_t top = (1u << row.depth) - 1;
                    source.Fill(row.in, kW, kH, row.depth, [&](auto x, auto y, auto s) {
                        // The factor top / 255 + 1 spreads the values over deeper ranges: it is 2
                        // at 8 bits and 17 at 12. For x 6, y 4, s 2 at 12 bits, 692 * 17 = 11764,
                        // which wraps modulo 4096 to 3572.
                        return (x * 37 + y * 91 + s * 53) * (top / 255 + 1) % (top + 1);
                    });
                    source.frame.bayerPattern = pattern;
                    CDisplayPipeline pipeline(&source);
                    // Without this the header's demosaic choice would replace the algorithm 0 set
                    // below, and the output would no longer be the mosaic.
                    pipeline.headerMode = 0;
                    pipeline.SetDisplayDepth8(row.depth8);
                    DisplayParams p;
                    pipeline.GetParams(&p);
                    for (int c = 0; c < 3; ++c) p.levels.channel[c].whiteValue = kWhiteValue[c];
                    p.levels.separate = row.separate;
                    p.levels.rotate180 = rotate;
                    p.levels.mirror = mirror;
                    p.demosaic.algorithm = 0;  // the mosaic itself is compared
                    pipeline.SetParams(&p);
                    pipeline.Refresh();
                    Orva_Frame out{};
                    ASSERT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
                    ASSERT_EQ(out.format, row.out);
                    if (bayer && rotate) EXPECT_EQ(out.bayerPattern, 3 - pattern);
                    const std::uint32_t outBits = row.depth8 ? 8 : row.depth;
                    // Table c of the level rule, gamma 1, black 0, white at the top.
                    const auto table = [&](int c, std::uint32_t v) {
                        // The white value acts twice: it clips the input at cap and scales the
                        // output to maxOut. With 0x8000 at 8 bits both are 128, so input 200 is
                        // clipped to 128 and gives (2 * 128 * 128 + 255) / 510 = 64. Adding top
                        // before dividing by 2 * top rounds to nearest in integers.
                        const std::uint32_t cap = kWhiteValue[c] >> (16 - row.depth);
                        const std::uint32_t maxOut = kWhiteValue[c] >> (16 - outBits);
                        const std::uint32_t j = std::min(v, cap);
                        if (j >= top) return maxOut;
                        return static_cast<std::uint32_t>((2ull * j * maxOut + top) / (2ull * top));
                    };
                    // Mirroring is expected only for mono shown as BGRX; in the other rows the
                    // flag must leave the image unmirrored.
                    const bool mirrored = mirror && (row.in == cvfmtMono8 || row.in == cvfmtMono16) &&
                                          row.out == cvfmtBgrx32;
                    for (std::uint32_t oy = 0; oy < kH; ++oy)
                        for (std::uint32_t ox = 0; ox < kW; ++ox) {
                            std::uint32_t sx = rotate ? kW - 1 - ox : ox;
                            std::uint32_t sy = rotate ? kH - 1 - oy : oy;
                            if (mirrored) {
                                // A half turn already reverses the columns, so mirroring on top
                                // restores them and only the rows stay reversed. For output column
                                // 1 of 7, either one alone reads source column 5, both together
                                // column 1.
                                sx = rotate ? ox : kW - 1 - ox;
                                sy = rotate ? kH - 1 - oy : oy;
                            }
                            if (bayer) {
                                // The site is looked up at the source position, not the output
                                // one, since a sample keeps its colour wherever rotation moves it.
                                const int c = kSite[pattern][sy & 1][sx & 1];
                                ASSERT_EQ(SampleOf(out, ox, oy), table(c, source.At(sx, sy)))
                                    << ox << "," << oy;
                                continue;
                            }
                            for (const auto& [o, t, i] : row.map)
                                ASSERT_EQ(SampleOf(out, ox, oy, o), table(t, source.At(sx, sy, i)))
                                    << ox << "," << oy << " sample " << o;
                        }
                    pipeline.ReleaseFrame();
                }
    }
}

TEST_F(PipelineTest, RectanglesMapBackThroughRotationReductionAndEnlargement) {
    struct Case {
        const char* name;
        std::uint32_t reduce, enlarge;
        bool rotate;
        std::array<std::uint32_t, 4> display, frame;
    };
    // Rectangles are x, y, width, height. In the rotated case the 100 x 80 frame is shown as 50 x
    // 40; turning back gives x = 50 - 10 - 20 = 20 and y = 40 - 5 - 10 = 25, and doubling gives
    // 40, 50, 40, 20. For 12 per cent the step is the whole number 8, not 8.33.
    const Case cases[] = {
        {"none", 100, 100, false, {10, 5, 20, 10}, {10, 5, 20, 10}},
        {"50 per cent, rotated", 50, 100, true, {10, 5, 20, 10}, {40, 50, 40, 20}},
        {"200 per cent", 100, 200, false, {10, 10, 20, 20}, {5, 5, 10, 10}},
        {"12 per cent", 12, 100, false, {2, 3, 4, 5}, {16, 24, 32, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.Fill(cvfmtMono8, 100, 80, 8, [](auto, auto, auto) { return 1; });
        CDisplayPipeline pipeline(&source);
        DisplayParams p;
        pipeline.GetParams(&p);
        p.reduce.percent = c.reduce;
        p.enlarge.percent = c.enlarge;
        p.levels.rotate180 = c.rotate;
        pipeline.SetParams(&p);
        // Undoing a rotation needs the image size, which the pipeline learns from the source's
        // frame, so a refresh precedes the mapping.
        pipeline.Refresh();
        auto r = c.display;
        pipeline.MapRectToFrame(&r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(r, c.frame);
    }
}

TEST_F(PipelineTest, TablesAreRebuiltOnlyWhenTheirInputsChange) {
    source_.Fill(cvfmtMono8, 16, 16, 8, [](auto x, auto, auto) { return x; });
    Orva_Frame out{};
    ASSERT_TRUE(Run(&out));
    const std::uint32_t first = pipeline_.Levels().TableBuilds();
    // One build for each of the three channel tables.
    EXPECT_EQ(first, 3u);
    ASSERT_TRUE(Run(&out));
    EXPECT_EQ(pipeline_.Levels().TableBuilds(), first);
    // Gamma belongs to a single channel, so only that table is built again.
    Set([](DisplayParams& d) { d.levels.channel[1].gamma = 2000; });
    ASSERT_TRUE(Run(&out));
    EXPECT_EQ(pipeline_.Levels().TableBuilds(), first + 1);
    pipeline_.SetDisplayDepth8(true);  // the output depth is an input of all three
    ASSERT_TRUE(Run(&out));
    EXPECT_EQ(pipeline_.Levels().TableBuilds(), first + 1);  // 8 bits already
    source_.Fill(cvfmtMono16, 16, 16, 12, [](auto x, auto, auto) { return x; });
    ASSERT_TRUE(Run(&out));
    // Going from 8 to 12 bits of input changes all three tables: 3 more on top of the one gamma
    // rebuild, hence first + 4.
    EXPECT_EQ(pipeline_.Levels().TableBuilds(), first + 4);
}

TEST_F(PipelineTest, StagesWithoutAConversionPassTheFrame) {
    struct Case {
        const char* name;
        std::uint32_t format;
        std::function<void(DisplayParams&)> change;
        std::uint32_t width, height;
    };
    // Each case asks for a factor or format that its stage has no conversion for; the size and
    // bytes must then come through unchanged, not fail the refresh.
    const Case cases[] = {
        {"ratio factor 5", cvfmtMono8, [](DisplayParams& d) { d.ratio.factor = 5; }, 20, 4},
        {"400 per cent of RGB48", cvfmtRgb48, [](DisplayParams& d) { d.enlarge.percent = 400; }, 20,
         4},
        {"200 per cent of mono 16", cvfmtMono16, [](DisplayParams& d) { d.enlarge.percent = 200; },
         20, 4},
        {"33 per cent", cvfmtMono8, [](DisplayParams& d) { d.reduce.percent = 33; }, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.Fill(c.format, 20, 4, 8, [](auto x, auto, auto s) { return x + s; });
        CDisplayPipeline pipeline(&source);
        // Lets the parameters decide, so that the ratio factor set by the first case is the one in
        // force and not the header's.
        pipeline.headerMode = 0;
        DisplayParams p;
        pipeline.GetParams(&p);
        c.change(p);
        pipeline.SetParams(&p);
        pipeline.Refresh();
        Orva_Frame out{};
        ASSERT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(std::memcmp(out.pBuffer, source.bytes.data(), source.bytes.size()), 0);
        pipeline.ReleaseFrame();
    }
}

// Frames the tables cannot index, and frames whose buffer is shorter than
// their image, give no output and no callback.
TEST_F(PipelineTest, FramesOutsideTheTablesGiveNoOutput) {
    // Static so that the lambda can count without a capture. It outlives each refresh, so the loop
    // sets it back to 0 for each case.
    static int calls = 0;
    pipeline_.SetFrameCallback([](Orva_Frame*) { ++calls; });
    struct Case {
        const char* name;
        std::uint16_t depth;
        std::uint32_t shortBy;
    };
    const Case cases[] = {{"bit depth 7", 7, 0}, {"bit depth 17", 17, 0}, {"short buffer", 12, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source_.Fill(cvfmtMono16, 8, 8, c.depth, [](auto x, auto, auto) { return x; });
        // Two bytes are one 16-bit sample, the smallest shortfall for this format.
        source_.frame.bufferSize -= c.shortBy;
        calls = 0;
        Orva_Frame out{};
        EXPECT_FALSE(Run(&out));
        EXPECT_EQ(calls, 0);
        // A refused frame must still be given back to the source.
        EXPECT_EQ(source_.holds, source_.releases);
    }
    // Samples above the bit depth count as the top level.
    source_.Fill(cvfmtMono16, 8, 1, 12, [](auto x, auto, auto) { return x == 0 ? 65535 : 4095; });
    pipeline_.SetDisplayDepth8(true);
    Orva_Frame out{};
    ASSERT_TRUE(Run(&out));
    // The count was last cleared in the loop's final case, so this is the single callback of the
    // one refresh that gave an output.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SampleOf(out, 0, 0), 255u);
}

TEST_F(PipelineTest, BuildCurve8FollowsTheLevelRule) {
    std::array<std::uint8_t, 256> curve{};
    // Black 10 and white 110 on the 16-bit scale, with gamma and scale both 1000, meaning 1.0. The
    // ramp between them is linear: level 60 is halfway, and 127.5 + 0.5 gives 128. Levels outside
    // the ramp stay at 0 or 255.
    CDisplayPipeline::BuildCurve8(curve.data(), 10 << 8, 110 << 8, 0xFFFF, 1000, 1000);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[9], 0);
    EXPECT_EQ(curve[10], 0);
    EXPECT_EQ(curve[60], static_cast<std::uint8_t>(50.0 / 100 * 255 + 0.5));
    EXPECT_EQ(curve[110], 255);
    EXPECT_EQ(curve[255], 255);
    // The scale is always applied: twice the input reaches white at 55.
    CDisplayPipeline::BuildCurve8(curve.data(), 0, 110 << 8, 0xFFFF, 1000, 2000);
    EXPECT_EQ(curve[55], 255);
}

}  // namespace
}  // namespace orva::capture::testing

// After the first refresh, refreshes of frames of the same size allocate
// nothing: this program's operator new counts the allocations.
#include <gtest/gtest.h>

#include "capture/display/bayer_demosaic.h"
#include "capture/display/display_pipeline.h"
#include "capture/display/tests/memory_source.h"
#include "common/testing/allocation_counter.h"

namespace orva::capture::testing {
namespace {

// The first Refresh may allocate the buffers it needs. The three that follow run with the same
// frame size and parameters, so they must find everything in place.
TEST(PipelineAllocation, RefreshesOfOneSizeAllocateNothing) {
    struct Case {
        const char* name;
        std::uint32_t format;
        std::uint16_t depth;
        std::uint32_t reduce, enlarge, ratio;
        bool depth8, rotate;
    };
    const Case cases[] = {
        {"12-bit mono to BGRX", cvfmtMono16, 12, 100, 100, 1, true, false},
        {"Bayer 8 demosaiced, enlarged", cvfmtBayer8, 8, 100, 200, 1, true, true},
        {"Bayer 16 reduced, ratio corrected", cvfmtBayer16, 12, 50, 100, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.Fill(c.format, 64, 48, c.depth, [](auto x, auto y, auto) { return (x + y) & 0xFF; });
        source.header.demosaic = kDemosaicFast;
        source.header.ratioFactor = c.ratio;
        CDisplayPipeline pipeline(&source);
        pipeline.SetDisplayDepth8(c.depth8);
        DisplayParams p;
        // The current parameters are read first, so that fields the case does not set keep the
        // pipeline's own values.
        pipeline.GetParams(&p);
        p.reduce.percent = c.reduce;
        p.enlarge.percent = c.enlarge;
        p.levels.rotate180 = c.rotate;
        pipeline.SetParams(&p);
        pipeline.Refresh();
        // Counting starts only after the setup, the trace text and the first Refresh, whose
        // allocations are allowed.
        orva::testing::AllocationCount count;
        for (int i = 0; i < 3; ++i) pipeline.Refresh();
        // Counting stops before the expectation, so that allocations made by the test framework
        // are not charged to the pipeline.
        const std::uint64_t allocations = count.Stop();
        EXPECT_EQ(allocations, 0u) << "sizes: " << count.FirstSizes();
        Orva_Frame out{};
        // An output frame must exist, or a count of zero could come from refreshes that did no
        // work.
        EXPECT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
        pipeline.ReleaseFrame();
    }
}

}  // namespace
}  // namespace orva::capture::testing

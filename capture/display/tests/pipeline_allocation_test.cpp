// After the first refresh, refreshes of frames of the same size allocate
// nothing: this program's operator new counts the allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "capture/display/bayer_demosaic.h"
#include "capture/display/display_pipeline.h"
#include "capture/display/tests/memory_source.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orva::capture::testing {
namespace {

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
        pipeline.GetParams(&p);
        p.reduce.percent = c.reduce;
        p.enlarge.percent = c.enlarge;
        p.levels.rotate180 = c.rotate;
        pipeline.SetParams(&p);
        pipeline.Refresh();
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < 3; ++i) pipeline.Refresh();
        g_counting = false;
        EXPECT_EQ(g_allocations, 0);
        Orva_Frame out{};
        EXPECT_TRUE(pipeline.GetNewestFrame(&out, nullptr));
        pipeline.ReleaseFrame();
    }
}

}  // namespace
}  // namespace orva::capture::testing

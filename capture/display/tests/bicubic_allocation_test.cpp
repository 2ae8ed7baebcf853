// Repeated bicubic conversions of one size allocate nothing after the first:
// this program's operator new counts the allocations around a conversion.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "capture/display/bayer_demosaic.h"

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

namespace orva::capture {
namespace {

TEST(BicubicWork, RepeatedConversionsOfOneSizeAllocateNothing) {
    std::vector<std::uint8_t> mosaic(64 * 48), rgb(64 * 48 * 3);
    for (std::size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = static_cast<std::uint8_t>(i * 7);
    Orva_Frame in{};
    in.pBuffer = mosaic.data();
    in.format = cvfmtBayer8;
    in.width = 64;
    in.height = 48;
    in.bitDepth = 8;
    Orva_Frame out{};
    out.pBuffer = rgb.data();
    out.format = cvfmtRgb24;
    for (const std::uint32_t algorithm : {kDemosaicBicubic, kDemosaicBicubicInteger}) {
        DemosaicBayerFrame(algorithm, &in, &out);  // the first one sizes the work buffers
        g_allocations = 0;
        g_counting = true;
        DemosaicBayerFrame(algorithm, &in, &out);
        DemosaicBayerFrame(algorithm, &in, &out);
        g_counting = false;
        EXPECT_EQ(g_allocations, 0) << "algorithm " << algorithm;
    }
}

}  // namespace
}  // namespace orva::capture

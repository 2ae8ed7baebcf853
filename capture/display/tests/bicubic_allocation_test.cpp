// Repeated bicubic conversions of one size allocate nothing after the first:
// this program's operator new counts the allocations around a conversion.
#include <gtest/gtest.h>

#include <vector>

#include "capture/display/bayer_demosaic.h"
#include "common/testing/allocation_counter.h"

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
        orva::testing::AllocationCount count;
        DemosaicBayerFrame(algorithm, &in, &out);
        DemosaicBayerFrame(algorithm, &in, &out);
        const std::uint64_t allocations = count.Stop();
        EXPECT_EQ(allocations, 0u)
            << "algorithm " << algorithm << "; sizes: " << count.FirstSizes();
    }
}

}  // namespace
}  // namespace orva::capture

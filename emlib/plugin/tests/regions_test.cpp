// The plug-in's decode and unravel: regions the controller reports copied
// out of its frame, and never a copy outside the frame or a destination.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {
namespace {

// Has the simulated controller report regions of a 10 by 8 frame and checks which pixels reach the
// destination images. One table of cases drives both pi_decode_pixel_stream, which is told each
// destination's size, and pl_exp_unravel, which works it out from the caller's regions. Each round
// reports the regions, fills the images with a marker, makes the call and compares pixel by pixel,
// so a write past the end or after a refusal shows.
const auto& kSpace = TestNamespace();
constexpr int kWidth = 10, kHeight = 8;
// Frame pixels go no higher than 7 * 100 + 9 = 709, so this marker cannot be mistaken for a copied
// pixel.
constexpr u16 kUntouched = 0xDEAD;

using Region = std::array<std::int32_t, 6>;  // rows and columns from 1, sbin, pbin

class RegionSuite : public ::testing::Test {
protected:
    void SetUp() override {
        RowanixFake_Reset();
        // Numbers 135 and 136 are the frame's width and height as the controller answers them; the
        // bounds in kCases are relative to these.
        RowanixFake_SetAnswer(135, kWidth);
        RowanixFake_SetAnswer(136, kHeight);
        ASSERT_EQ(pl_kelbo_init(), 1);
        char name[] = "Plug-in camera";
        i16 hcam = -1;
        pl_cam_open(name, &hcam, OPEN_EXCLUSIVE);
        // The open's result is not looked at directly: hcam starts at -1, so a failed open that
        // leaves it alone stops the test here. The tests then use kCam as the handle.
        ASSERT_EQ(hcam, kCam);
        // A pixel tells its own place, counted from 0: row 3, column 4 holds 304.
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) frame[r * kWidth + c] = static_cast<u16>(r * 100 + c);
    }
    void TearDown() override { RowanixFake_Reset(); }

    static void Report(const std::vector<Region>& regions) {
        std::vector<std::int32_t> values;
        for (const Region& r : regions) values.insert(values.end(), r.begin(), r.end());
        // The count is in regions, not in numbers: two regions are twelve values but are passed as
        // 2.
        RowanixFake_SetRegions(values.data(), static_cast<std::uint32_t>(regions.size()));
    }
    // The pixels region r (from 1) should give, read as the frame's rows.
    std::vector<u16> Expected(const Region& r) const {
        std::vector<u16> out;
        // Both ends are inclusive and binning divides the extent: {5, 1, 8, 10, 2, 2} gives 10 / 2
        // = 5 columns and 4 / 2 = 2 rows. A zero bin would divide by zero, so this must be called
        // only for cases that copy.
        const int columns = (r[3] - r[1] + 1) / r[4], rows = (r[2] - r[0] + 1) / r[5];
        // Binning shrinks the counts but not the step: neighbouring frame pixels are taken from
        // the region's first corner on. The binned region above therefore yields 400 to 404 and
        // 500 to 504.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                out.push_back(frame[(r[0] - 1 + y) * kWidth + (r[1] - 1 + x)]);
        return out;
    }

    // Each image holds its region's pixels when the case copies, and nothing
    // written otherwise (nor past its pixels either way).
    template <typename Case>
    void ExpectImages(const Case& c, const std::vector<std::vector<u16>>& images) const {
        for (std::size_t i = 0; i < images.size(); ++i) {
            const std::vector<u16> want = c.copies ? Expected(c.reported[i]) : std::vector<u16>{};
            // The loop runs over the whole image, spare pixels included. In "two regions" the
            // second image has room for 20 but gets 10 pixels, and the remaining 10 and the spare
            // ones must keep the marker.
            for (std::size_t p = 0; p < images[i].size(); ++p)
                EXPECT_EQ(images[i][p], p < want.size() ? want[p] : kUntouched)
                    << "image " << i << " pixel " << p;
        }
    }

    static constexpr i16 kCam = PluginHost::kPlugin;
    PluginHost plugin;
    std::array<u16, kWidth * kHeight> frame{};
};

// ExpectImages takes this type as a template parameter, as the struct is declared after the suite.
struct Case {
    const char* name;
    std::vector<Region> reported;
    std::vector<std::size_t> capacities;  // pixels of each destination
    bool copies;
};

// In the cases that leave the frame, the capacity equals the region's own pixel count, so only the
// frame's bounds can cause the refusal. The size check is tried one pixel short: 80 pixels into
// 79.
const Case kCases[] = {
    {"whole frame", {{1, 1, 8, 10, 1, 1}}, {80}, true},
    {"two regions", {{2, 3, 4, 6, 1, 1}, {5, 1, 8, 10, 2, 2}}, {12, 20}, true},
    {"last row and column", {{8, 10, 8, 10, 1, 1}}, {1}, true},
    {"past the last column", {{1, 2, 2, 11, 1, 1}}, {20}, false},
    {"past the last row", {{8, 1, 9, 1, 1, 1}}, {2}, false},
    {"row zero", {{0, 1, 1, 1, 1, 1}}, {2}, false},
    {"reversed", {{3, 3, 2, 3, 1, 1}}, {4}, false},
    {"zero binning", {{1, 1, 2, 2, 0, 1}}, {4}, false},
    {"negative binning", {{1, 1, 2, 2, 1, -1}}, {4}, false},
    {"larger than its destination", {{1, 1, 8, 10, 1, 1}}, {79}, false},
    // A later bad region keeps the earlier good one from being written too.
    {"second region bad", {{1, 1, 2, 2, 1, 1}, {1, 1, 2, 20, 1, 1}}, {4, 40}, false},
};

TEST_F(RegionSuite, DecodeCopiesOnlyRegionsInsideFrameAndImage) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Report(c.reported);
        std::vector<std::vector<u16>> images;
        std::vector<u16*> pointers;
        std::vector<std::uint64_t> counts;
        for (std::size_t n : c.capacities) {
            // Four pixels more than the call is told about, to catch a write just past the end.
            images.emplace_back(n + 4, kUntouched);
            counts.push_back(n);
        }
        for (auto& image : images) pointers.push_back(image.data());
        const rs_bool r = pi_decode_pixel_stream(
            kCam, frame.data(), static_cast<u16>(images.size()), pointers.data(), counts.data());
        EXPECT_EQ(r, c.copies ? 1 : 0);
        // The same code covers a region outside the frame, bad binning and a destination that is
        // too small.
        if (!c.copies) EXPECT_EQ(pl_error_code(), C32_REGION_OFF_CCD);
        ExpectImages(c, images);
    }
}

TEST_F(RegionSuite, UnravelSizesDestinationsFromTheCallersRegions) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Report(c.reported);
        std::vector<rgn_type> given;
        std::vector<std::vector<u16>> images;
        std::vector<u16*> out;
        for (std::size_t n : c.capacities) {
            // One row of n pixels.
            given.push_back(rgn_type{0, static_cast<u16>(n - 1), 1, 0, 0, 1});
            images.emplace_back(n + 4, kUntouched);
        }
        for (auto& image : images) out.push_back(image.data());
        // Marks the end of the log before the call, so that the setup's calls and earlier rounds
        // are not compared.
        const std::size_t first = RowanixFake_CallCount();
        const rs_bool r = pl_exp_unravel(kCam, 0xFFFF, frame.data(), static_cast<u16>(given.size()),
                                         given.data(), out.data());
        EXPECT_EQ(r, c.copies ? 1 : 0);
        // Unravel reports its own code for the cases that decode refuses with C32_REGION_OFF_CCD.
        if (!c.copies) EXPECT_EQ(pl_error_code(), C3_BAD_REGION);
        const auto calls = sim::emplugin::Calls();
        // The same two calls in the same order are expected whether the regions are copied or
        // refused, and nothing else may be asked of the plug-in.
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(first),
                                           calls.end()),
                  (std::vector<std::string>{"entry 3", "entry 1"}));
        ExpectImages(c, images);
    }
}

TEST_F(RegionSuite, NoDriverBufferForAPluginCamera) {
    void* buffer = nullptr;
    u32 size = 0;
    EXPECT_EQ(pl_exp_get_driver_buffer(kCam, &buffer, &size), 0);
    EXPECT_EQ(pl_error_code(), 3032);
}

TEST_F(RegionSuite, WithoutAControllerDecodingFails) {
    // Closing the camera is what takes its controller away. The arguments are otherwise well
    // formed, so the missing controller is the reason for the failure.
    ASSERT_EQ(pl_cam_close(kCam), 1);
    u16 image[4] = {};
    u16* pointers[] = {image};
    const std::uint64_t counts[] = {4};
    EXPECT_EQ(pi_decode_pixel_stream(kCam, frame.data(), 1, pointers, counts), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER);
}

}  // namespace
}  // namespace orva::emlib::testing

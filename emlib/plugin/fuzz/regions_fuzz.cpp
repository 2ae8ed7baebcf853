// Feeds the plug-in's region copy (its decode and unravel) arbitrary frame
// sizes, rectangles and binnings as the simulated controller reports them,
// and destinations of arbitrary sizes. The frame and every destination are
// allocated to their exact sizes, so a write outside one shows under the
// address sanitizer.
//
// Input: frame width and height (one byte each, 0 to 255), region count (up
// to 8); per region first row, first column, last row, last column, serial
// and parallel binning (one signed byte each) and the destination's pixels
// (two bytes).
#include <cstdint>
#include <memory>
#include <vector>

#include "emlib/cvemcam.h"
#include "emlib/plugin/plugin_internal.h"
#include "sim/emplugin/fake_plugin.h"

extern "C" void* Ashgrove_CreateControllerNvram(std::int32_t, std::uint32_t, std::uint32_t,
                                                std::uint32_t*);

namespace {

struct ControllerDeleter {
    void operator()(void* controller) const { orva::emlib::plugin::Destroy(controller); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int width = data[0], height = data[1];
    const int count = data[2] % 9;
    data += 3;
    size -= 3;
    if (size < static_cast<std::size_t>(count) * 8) return 0;
    RowanixFake_Reset();
    RowanixFake_SetAnswer(135, width);
    RowanixFake_SetAnswer(136, height);
    std::vector<std::int32_t> regions;
    std::vector<std::uint64_t> capacities;
    for (int i = 0; i < count; ++i, data += 8) {
        for (int v = 0; v < 6; ++v) regions.push_back(static_cast<std::int8_t>(data[v]));
        capacities.push_back(data[6] | (data[7] << 8));
    }
    RowanixFake_SetRegions(regions.data(), static_cast<std::uint32_t>(count));
    std::uint32_t spare = 0;
    std::unique_ptr<void, ControllerDeleter> controller(
        Ashgrove_CreateControllerNvram(1, 1, 20, &spare));
    const auto frame = std::make_unique<u16[]>(static_cast<std::size_t>(width) * height);
    std::vector<std::unique_ptr<u16[]>> images;
    std::vector<u16*> pointers;
    for (std::uint64_t n : capacities) {
        images.push_back(std::make_unique<u16[]>(n));
        pointers.push_back(n == 0 ? nullptr : images.back().get());
    }
    orva::emlib::plugin::CopyRegions(controller.get(), frame.get(), static_cast<u16>(count),
                                     pointers.data(), capacities.data(), C3_BAD_REGION);
    RowanixFake_Reset();
    return 0;
}

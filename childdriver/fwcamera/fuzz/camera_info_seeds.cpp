// Writes the seed corpus of the camera information fuzz target: every model
// preset of the simulated camera in both register layouts, and older block
// versions (the fallbacks of older configuration blocks).
#include <cstdint>
#include <string>

#include "common/testing/fuzz_input.h"
#include "common/testing/fuzz_seeds.h"
#include "sim/orvacam/model_presets.h"
#include "sim/orvacam/register_map.h"

int main(int argc, char** argv) {
    namespace cam = orva::sim::orvacam;
    using orva::testing::FuzzInputWriter;
    const auto folder = orva::testing::SeedFolder(argc, argv);
    const auto presets = cam::ModelPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        for (bool alternative : {false, true}) {
            FuzzInputWriter w;
            w.U8(static_cast<std::uint8_t>(i)).Bool(alternative);
            orva::testing::WriteSeed(
                folder, std::string(presets[i].name) + (alternative ? "-alt" : ""), w.Data());
        }
    }
    // The first preset with configuration blocks of older versions.
    const cam::BlockVersion older[] = {{2, 0}, {2, 2}, {2, 7}, {2, 9}, {1, 0}};
    for (const cam::BlockVersion& v : older) {
        FuzzInputWriter w;
        w.U8(0).Bool(false);
        const std::uint32_t q = v.Quadlet();
        w.U8(static_cast<std::uint8_t>(cam::Block::Config)).U16(0);
        w.Run(std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(q >> 8),
            static_cast<std::uint8_t>(q >> 16), static_cast<std::uint8_t>(q >> 24)});
        orva::testing::WriteSeed(
            folder, "config-" + std::to_string(v.major) + "." + std::to_string(v.minor), w.Data());
    }
    return 0;
}

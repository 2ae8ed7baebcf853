// Seeds for the generator: the whole chip, binned and side-by-side regions,
// overlapping ones, a long exposure, continuous mode with I/O actions, and a
// frame-transfer camera with masks and scans.
#include "common/testing/fuzz_seeds.h"
#include "emlib/script/fuzz/generator_input.h"

using namespace orva::emlib::fuzzing;

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    GeneratorHeader plain{};
    plain.serialSize = 64;
    plain.parallelSize = 48;
    plain.shutterOpenMode = 1;
    plain.expTotal = 1;
    plain.exposureTime = 100;
    plain.preampOff = 10000;
    plain.maxOps = 8192;
    // EncodeGenerator fills regionCount from the list, so the headers here leave it at zero.
    auto write = [&](const char* name, const GeneratorHeader& h, std::vector<rgn_type> regions,
                     std::vector<GeneratorAction> actions = {}) {
        orva::testing::WriteSeed(folder, name, EncodeGenerator(h, regions, actions));
    };
    write("whole_chip", plain, {{0, 63, 1, 0, 47, 1}});
    // Each region is 11 by 11 and loses its last column and row to binning by 2; the two share one
    // band of rows.
    write("side_by_side_binned", plain, {{2, 12, 2, 3, 13, 2}, {30, 40, 2, 3, 13, 2}});
    write("overlapping", plain, {{0, 20, 1, 0, 20, 1}, {10, 30, 1, 10, 30, 1}});
    // Rows 0-9 and 12-29 fall into separate bands, so parallel binning of 1 and 3 can be combined.
    write("stacked_mixed_binning", plain, {{0, 9, 1, 0, 9, 1}, {20, 29, 3, 12, 29, 3}});
    GeneratorHeader longExposure = plain;
    // Sixteen halvings bring this down to 65535 with a repeat of 65536, one too many for
    // EncodeExposure.
    longExposure.exposureTime = 0xFFFFFFFF;
    write("exposure_too_long", longExposure, {{0, 63, 1, 0, 47, 1}});
    GeneratorHeader continuous = plain;
    continuous.flags = 0x80 | 0x40 | 0x20;
    continuous.clearMode = 1;
    continuous.clearCycles = 3;
    continuous.shutterOpenMode = 0;
    // The state 250 is emitted as 2500, and the last action's kind 2 ends the generation in
    // C32_BAD_IO_PORT_KIND.
    write("continuous_io", continuous, {{0, 63, 1, 0, 47, 1}},
          {{4, 0, 0, 100}, {4, 1, 1, 250}, {6, 0, 2, 0}});
    GeneratorHeader transfer = plain;
    transfer.flags = 0x1 | 0x2 | 0x4 | 0x8;
    transfer.premask = 4;
    transfer.postmask = 2;
    transfer.prescan = 3;
    transfer.postscan = 5;
    transfer.preflash = 7;
    transfer.clearMode = 4;
    transfer.clearCycles = 2;
    transfer.expMode = 4;
    transfer.expTotal = 3;
    transfer.expResolution = 1;
    write("frame_transfer_masks", transfer, {{5, 20, 4, 10, 30, 5}});
    GeneratorHeader tight = plain;
    // The whole-chip script takes 14 operations, so it fills this limit and is refused; 15 would
    // let it through.
    tight.maxOps = 14;
    write("exactly_the_limit", tight, {{0, 63, 1, 0, 47, 1}});
    return 0;
}

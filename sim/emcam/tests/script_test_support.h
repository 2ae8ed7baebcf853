// Scripts written out by hand and the frames they must give, computed here
// from the scene's formula and the region list, independently of the camera.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/emcam/script_model.h"

namespace orva::sim::emcam::testing {

struct Region {
    std::uint32_t s1, s2, sbin, p1, p2, pbin;
};

// The scene's level at image column x, row y of frame f: (3x + 5y + 7f) mod 256.
inline std::uint32_t Level(std::uint32_t f, std::uint32_t x, std::uint32_t y) {
    return (3 * x + 5 * y + 7 * f) % 256;
}

// The pixels of regions that share their rows (one band), row by row, the
// regions in the order given, each pixel the clipped sum of its binned cells.
inline std::vector<std::uint16_t> ExpectedBand(const std::vector<Region>& regions,
                                               std::uint32_t frame, std::uint64_t exposure,
                                               std::uint32_t gain) {
    std::vector<std::uint16_t> out;
    const Region& first = regions.front();
    const std::uint32_t rows = (first.p2 - first.p1 + 1) / first.pbin;
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (const Region& g : regions) {
            const std::uint32_t w = (g.s2 - g.s1 + 1) / g.sbin;
            for (std::uint32_t c = 0; c < w; ++c) {
                std::uint64_t sum = 0;
                for (std::uint32_t dy = 0; dy < g.pbin; ++dy)
                    for (std::uint32_t dx = 0; dx < g.sbin; ++dx) {
                        const std::uint64_t cell =
                            std::uint64_t{
                                Level(frame, g.s1 + c * g.sbin + dx, g.p1 + r * g.pbin + dy)} *
                            exposure * gain / 100;
                        sum += std::min<std::uint64_t>(cell, 65535);
                    }
                out.push_back(static_cast<std::uint16_t>(std::min<std::uint64_t>(sum, 65535)));
            }
        }
    }
    return out;
}

inline std::vector<std::uint8_t> Encode(const std::vector<ScriptOp>& ops) {
    std::vector<std::uint8_t> bytes;
    for (const ScriptOp& op : ops) {
        bytes.push_back(static_cast<std::uint8_t>(op.arg >> 8));
        bytes.push_back(static_cast<std::uint8_t>(op.arg));
        bytes.push_back(op.code);
    }
    return bytes;
}

// A script of `frames` frames of the whole CCD of serial x parallel pixels,
// looping when it has more than one frame.
inline std::vector<ScriptOp> WholeCcdScript(std::uint32_t frames, std::uint32_t serial,
                                            std::uint32_t parallel) {
    std::vector<ScriptOp> ops = {{100, 3}};
    if (frames > 1) ops.push_back({static_cast<std::uint16_t>(frames), 1});
    ops.insert(ops.end(), {{1, 4},
                           {static_cast<std::uint16_t>(2 * serial), 11},
                           {static_cast<std::uint16_t>(parallel), 1},
                           {1, 8},
                           {static_cast<std::uint16_t>(serial), 13},
                           {0, 2},
                           {0, 17}});
    if (frames > 1) ops.push_back({0, 2});
    ops.push_back({0, 0});
    return ops;
}

// The readout-script download command (class 0x3D) of a script.
inline std::vector<std::uint8_t> DownloadCommand(const std::vector<ScriptOp>& ops) {
    std::vector<std::uint8_t> command = {0x3D, 0x00, 0x00};
    const std::vector<std::uint8_t> body = Encode(ops);
    command.insert(command.end(), body.begin(), body.end());
    return command;
}

struct ScriptCase {
    std::string name;
    CcdGeometry geometry;
    std::uint32_t gain;
    std::vector<ScriptOp> ops;
    std::vector<std::uint16_t> expected;  // frame 0
};

// The table of downloaded scripts (as the library's generator lays them out).
inline std::vector<ScriptCase> ScriptCases() {
    const CcdGeometry small{8, 6, 0, 0, 0, 0};
    std::vector<ScriptCase> cases;
    // One region over the whole CCD, binning 1, exposure 100 (mode 0).
    cases.push_back({"whole CCD",
                     small,
                     1,
                     {{0, 27},
                      {0, 29},
                      {1, 12},
                      {100, 3},
                      {0, 5},
                      {1, 4},
                      {0, 6},
                      {16, 11},
                      {6, 1},
                      {1, 8},
                      {8, 13},
                      {0, 2},
                      {0, 17},
                      {0, 0}},
                     ExpectedBand({{0, 7, 1, 0, 5, 1}}, 0, 100, 1)});
    // A binned region (2 x 2) below an empty band and above the end.
    cases.push_back({"binned region",
                     small,
                     1,
                     {{0, 27},
                      {0, 29},
                      {2, 12},
                      {50, 3},
                      {2, 4},
                      {1, 7},
                      {16, 11},
                      {2, 1},
                      {2, 8},
                      {2, 11},
                      {3, 13},
                      {0, 2},
                      {0, 17},
                      {1, 7},
                      {0, 0}},
                     ExpectedBand({{2, 7, 2, 1, 4, 2}}, 0, 100, 1)});
    // Two regions side by side in the same rows: one group of two entries.
    cases.push_back({"two regions side by side",
                     small,
                     1,
                     {{0, 27},
                      {0, 29},
                      {1, 12},
                      {100, 3},
                      {1, 4},
                      {16, 11},
                      {4, 1},
                      {1, 8},
                      {3, 13},
                      {2, 11},
                      {3, 13},
                      {0, 2},
                      {0, 17},
                      {2, 7},
                      {0, 0}},
                     ExpectedBand({{0, 2, 1, 0, 3, 1}, {5, 7, 1, 0, 3, 1}}, 0, 100, 1)});
    // Pre-mask rows, pre-scan and post-scan cells around the image.
    cases.push_back({"masks and prescan",
                     CcdGeometry{6, 4, 2, 1, 2, 1},
                     1,
                     {{0, 27},
                      {0, 29},
                      {1, 12},
                      {100, 3},
                      {1, 4},
                      {2, 7},
                      {18, 11},
                      {4, 1},
                      {1, 8},
                      {2, 10},
                      {6, 13},
                      {1, 11},
                      {0, 2},
                      {0, 17},
                      {1, 7},
                      {0, 0}},
                     ExpectedBand({{0, 5, 1, 0, 3, 1}}, 0, 100, 1)});
    // EM gain and clipping: cells of level x 2000, whose 2 x 2 sums clip at 65535.
    cases.push_back({"EM gain clips",
                     small,
                     1000,
                     {{1, 3}, {200, 4}, {2, 12}, {2, 8}, {4, 13}, {0, 17}, {0, 0}},
                     ExpectedBand({{0, 7, 2, 0, 1, 2}}, 0, 200, 1000)});
    return cases;
}

}  // namespace orva::sim::emcam::testing

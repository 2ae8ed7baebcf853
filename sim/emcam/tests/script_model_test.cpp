#include "sim/emcam/script_model.h"

#include <gtest/gtest.h>

#include "sim/emcam/tests/script_test_support.h"

namespace orva::sim::emcam {
namespace {

using testing::ExpectedBand;
using testing::Level;

// Runs a started machine to the end of its next frame; the exposure waits seen.
std::vector<std::uint64_t> RunFrame(ScriptMachine& m) {
    std::vector<std::uint64_t> waits;
    for (int guard = 0; guard < 100; ++guard) {
        std::uint64_t units = 0;
        switch (m.Run(units)) {
            case ScriptMachine::Event::Wait:
                waits.push_back(units);
                break;
            case ScriptMachine::Event::FrameEnd:
                return waits;
            case ScriptMachine::Event::End:
                ADD_FAILURE() << "script ended before a frame";
                return waits;
        }
    }
    ADD_FAILURE() << "no frame";
    return waits;
}

TEST(ScriptModel, DecodesThreeByteOperations) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0x0D, 0x00, 0x00, 0x11, 0x7F};
    EXPECT_EQ(DecodeScript(bytes), (std::vector<ScriptOp>{{0x0102, 13}, {0, 17}}));
}

TEST(ScriptModel, ScriptsGiveTheFramesOfTheirRegions) {
    for (const testing::ScriptCase& c : testing::ScriptCases()) {
        ScriptMachine m;
        m.Load(c.ops);
        m.Start(c.geometry, c.gain, 0);
        RunFrame(m);
        EXPECT_EQ(m.Pixels(), c.expected) << c.name;
        std::uint64_t units = 0;
        EXPECT_EQ(m.Run(units), ScriptMachine::Event::End) << c.name;
        EXPECT_FALSE(m.Running()) << c.name;
    }
}

TEST(ScriptModel, MaskRowsAndScanCellsReadAsZero) {
    // Pre-mask 2, pre-scan 2, post-scan 1: read every register cell of the
    // two mask rows and of the first image row.
    ScriptMachine m;
    m.Load({{100, 3}, {1, 4}, {1, 8}, {9, 13}, {1, 8}, {9, 13}, {1, 8}, {9, 13}, {0, 17}, {0, 0}});
    m.Start(CcdGeometry{6, 4, 2, 1, 2, 1}, 1, 0);
    RunFrame(m);
    std::vector<std::uint16_t> expected(18, 0);
    expected.insert(expected.end(), {0, 0});
    for (std::uint32_t x = 0; x < 6; ++x)
        expected.push_back(static_cast<std::uint16_t>(Level(0, x, 0)));
    expected.push_back(0);
    EXPECT_EQ(m.Pixels(), expected);
}

TEST(ScriptModel, ExposuresWaitTheirUnits) {
    ScriptMachine m;
    // 120000 units as 3 60000 with repeat 2; a preflash of 7; the sequence time.
    m.Load({{60000, 3}, {2, 4}, {7, 28}, {0, 16}, {0, 17}, {0, 0}});
    m.Start(CcdGeometry{4, 4, 0, 0, 0, 0}, 1, 55);
    EXPECT_EQ(RunFrame(m), (std::vector<std::uint64_t>{120000, 7, 55}));
}

TEST(ScriptModel, LoopingScriptRunsFrameAfterFrameUntilStopped) {
    ScriptMachine m;
    m.Load({{100, 3},
            {0xFFFF, 1},
            {0xFFFF, 1},
            {1, 4},
            {16, 11},
            {6, 1},
            {1, 8},
            {8, 13},
            {0, 2},
            {0, 17},
            {0, 2},
            {0, 2},
            {0, 0}});
    m.Start(CcdGeometry{8, 6, 0, 0, 0, 0}, 1, 0);
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        RunFrame(m);
        EXPECT_EQ(m.Frame(), frame);
        EXPECT_EQ(m.Pixels(), ExpectedBand({{0, 7, 1, 0, 5, 1}}, frame, 100, 1)) << frame;
    }
    m.Stop();
    std::uint64_t units = 0;
    EXPECT_EQ(m.Run(units), ScriptMachine::Event::End);
}

TEST(ScriptModel, ScriptWithoutWaitsOrEndYieldsInsteadOfSpinning) {
    ScriptMachine m;
    m.Load({{0xFFFF, 1}, {0xFFFF, 1}, {0, 2}, {0, 2}});
    m.Start(CcdGeometry{4, 4, 0, 0, 0, 0}, 1, 0);
    std::uint64_t units = 0;
    EXPECT_EQ(m.Run(units), ScriptMachine::Event::Wait);
    EXPECT_EQ(units, 1u);
    EXPECT_TRUE(m.Running());
}

TEST(ScriptModel, ReadsPastTheSensorWideBinsAndAFullFrameStore) {
    // Pre-scan 1: a read of 65535 rows bins the three sensor rows; binning 2
    // over the five register cells, then 65535 pixels of binning 65535 off
    // the register's end. The frame store keeps 65536 pixels (the least it
    // holds); the last 2 are dropped and counted.
    ScriptMachine m;
    m.Load({{100, 3}, {1, 4}, {0xFFFF, 8}, {2, 12}, {3, 13}, {0xFFFF, 12}, {0xFFFF, 13}, {0, 17}});
    m.Start(CcdGeometry{4, 3, 1, 0, 0, 0}, 1, 0);
    RunFrame(m);
    const auto column = [](std::uint32_t x) {
        std::uint32_t sum = 0;
        for (std::uint32_t y = 0; y < 3; ++y) sum += Level(0, x, y);
        return std::min<std::uint32_t>(sum, 65535);
    };
    std::vector<std::uint16_t> expected(std::size_t{1} << 16, 0);
    expected[0] = static_cast<std::uint16_t>(column(0));
    expected[1] = static_cast<std::uint16_t>(std::min<std::uint32_t>(column(1) + column(2), 65535));
    expected[2] = static_cast<std::uint16_t>(column(3));
    EXPECT_EQ(m.Pixels(), expected);
    EXPECT_EQ(m.Dropped(), 2u);
}

}  // namespace
}  // namespace orva::sim::emcam

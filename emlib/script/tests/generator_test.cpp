// The readout-script generator driven by camera-information records alone,
// without a camera: operation lists, exposure encodings, region ordering,
// decode groups and the limits.
#include <gtest/gtest.h>

#include <vector>

#include "emlib/core/core_internal.h"
#include "emlib/script/generator.h"

namespace orva::emlib::script {
namespace {

struct Operation {
    u8 code;
    u16 arg;
    bool operator==(const Operation&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Operation& op) {
    return os << "{" << int(op.code) << " " << op.arg << "}";
}

// A 64 x 48 CCD without masks or scans, clear mode 0, shutter open mode 1,
// exposure resolution 0, neither MPP-selectable nor frame-transfer capable.
ScriptCameraInfo PlainCcd() {
    ScriptCameraInfo info{};
    info.serialSize = 64;
    info.parallelSize = 48;
    info.shutterOpenMode = 1;
    return info;
}

class Generated {
public:
    explicit Generated(u16 maxOps = 8192) { EXPECT_EQ(pm_script_alloc(maxOps, &script_), 1); }
    ~Generated() { pm_script_free(script_); }
    Generated(const Generated&) = delete;
    Generated& operator=(const Generated&) = delete;

    u16 Run(Request rq, ScriptCameraInfo info) {
        if (rq.maxOps == 0) rq.maxOps = script_->maxOps;
        return Generate(rq, info, *script_, &pixels);
    }
    std::vector<Operation> Ops() const {
        std::vector<Operation> ops;
        for (u16 i = 0; i < script_->count; ++i) {
            const u8* p = script_->ops + 3 * i;
            ops.push_back({p[2], static_cast<u16>(p[0] << 8 | p[1])});
        }
        return ops;
    }
    bool Has(Operation op) const {
        for (const Operation& o : Ops())
            if (o == op) return true;
        return false;
    }
    std::vector<const ScriptGroup*> Groups() const {
        std::vector<const ScriptGroup*> out;
        for (const ScriptGroup* g = script_->groups; g != nullptr; g = g->next) out.push_back(g);
        return out;
    }
    ReadoutScript& Script() { return *script_; }

    u32 pixels = 0;

private:
    ReadoutScript* script_ = nullptr;
};

Request Whole(const rgn_type* region, u32 exposure = 100) {
    Request rq;
    rq.expTotal = 1;
    rq.rgnTotal = 1;
    rq.regions = region;
    rq.exposureTime = exposure;
    rq.preampOff = 10000;
    return rq;
}

TEST(ScriptGenerator, WholeChipGivesTheMinimalScript) {
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    Generated g;
    ASSERT_EQ(g.Run(Whole(&whole), PlainCcd()), 0);
    const std::vector<Operation> expected = {{27, 0},  {29, 0}, {12, 1},   {3, 100}, {5, 0},
                                             {4, 1},   {6, 0},  {11, 128}, {1, 48},  {8, 1},
                                             {13, 64}, {2, 0},  {17, 0},   {0, 0}};
    EXPECT_EQ(g.Ops(), expected);
    EXPECT_EQ(g.pixels, 64u * 48u);
    ASSERT_EQ(g.Groups().size(), 1u);
    EXPECT_EQ(g.Groups()[0]->repeat, 48);
    ASSERT_EQ(g.Groups()[0]->count, 1);
    EXPECT_EQ(g.Groups()[0]->entries[0].width, 64);
}

TEST(ScriptGenerator, ExposureEncodings) {
    struct Case {
        const char* name;
        u32 time;
        u32 resolution;
        u16 base, repeat;
    } cases[] = {
        {"below 65536", 65535, 0, 65535, 1},
        {"whole minutes", 120000, 0, 60000, 2},
        {"whole seconds", 70000, 0, 1000, 70},
        {"halved", 70001, 0, 35000, 2},
        {"minutes at a fine resolution use seconds", 120000, 1, 1000, 120},
    };
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    for (const Case& c : cases) {
        Generated g;
        ScriptCameraInfo info = PlainCcd();
        info.expResolution = c.resolution;
        Request rq = Whole(&whole, c.time);
        rq.preampOff = 0xFFFFFFFF;
        ASSERT_EQ(g.Run(rq, info), 0) << c.name;
        EXPECT_TRUE(g.Has({3, c.base})) << c.name;
        EXPECT_TRUE(g.Has({static_cast<u8>(c.resolution != 0 ? 32 : 4), c.repeat})) << c.name;
    }
    // A time whose halving needs a repeat of 65536 is refused before any
    // operation is written.
    Generated g;
    Request rq = Whole(&whole, 0xFFFFFFFF);
    EXPECT_EQ(g.Run(rq, PlainCcd()), C04_TIME_OUT_OF_RANGE);
    EXPECT_TRUE(g.Ops().empty());
}

TEST(ScriptGenerator, ShutterDelaysJoinTheExposureInShutterMode0) {
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    ScriptCameraInfo info = PlainCcd();
    info.shutterOpenMode = 0;
    info.openDelay = 10;
    info.closeDelay = 20;
    Generated g;
    ASSERT_EQ(g.Run(Whole(&whole), info), 0);
    EXPECT_TRUE(g.Has({3, 130}));
    // The shutter closes before the exposure loop and never opens in the script.
    EXPECT_FALSE(g.Has({5, 0}));
    EXPECT_EQ(g.Ops()[3], (Operation{6, 0}));
}

TEST(ScriptGenerator, RegionsAreTrimmedToWholeBins) {
    const rgn_type narrow{4, 13, 3, 0, 47, 1};
    Generated g;
    ASSERT_EQ(g.Run(Whole(&narrow), PlainCcd()), 0);
    EXPECT_TRUE(g.Has({12, 3}));
    EXPECT_TRUE(g.Has({13, 3}));
    // Skip to column 4, read 9 columns, skip the 51 after them.
    EXPECT_TRUE(g.Has({11, 4}));
    EXPECT_TRUE(g.Has({11, 51}));
    EXPECT_EQ(g.pixels, 3u * 48u);
}

TEST(ScriptGenerator, SideBySideRegionsShareOneGroup) {
    // Listed right one first: the entries follow the columns and keep the
    // list positions.
    const rgn_type regions[] = {{40, 50, 2, 10, 20, 2}, {0, 10, 2, 10, 20, 2}};
    Request rq = Whole(regions);
    rq.rgnTotal = 2;
    Generated g;
    ASSERT_EQ(g.Run(rq, PlainCcd()), 0);
    ASSERT_EQ(g.Groups().size(), 1u);
    const ScriptGroup& group = *g.Groups()[0];
    EXPECT_EQ(group.repeat, 5);
    ASSERT_EQ(group.count, 2);
    EXPECT_EQ(group.entries[0].region, 1);
    EXPECT_EQ(group.entries[0].width, 5);
    EXPECT_EQ(group.entries[1].region, 0);
    EXPECT_EQ(group.entries[1].width, 5);
    EXPECT_EQ(g.pixels, 50u);
    // Rows 0 to 9 shifted away, the band read, then the rows below shifted
    // after the end of the image.
    EXPECT_TRUE(g.Has({7, 10}));
    EXPECT_TRUE(g.Has({7, 48 - 20}));
}

TEST(ScriptGenerator, RegionChecksComeBeforeAnyOperation) {
    struct Case {
        const char* name;
        std::vector<rgn_type> regions;
        u16 code;
    } cases[] = {
        {"overlapping", {{0, 20, 1, 0, 20, 1}, {10, 30, 1, 10, 30, 1}}, C32_REGIONS_OVERLAP},
        {"off the chip", {{0, 64, 1, 0, 10, 1}}, C32_REGION_OFF_CCD},
        {"reversed", {{10, 5, 1, 0, 10, 1}}, C32_REGION_OFF_CCD},
        {"serial binning 0", {{0, 9, 0, 0, 9, 1}}, C32_BAD_SERIAL_BINNING},
        {"serial binning wider", {{0, 9, 11, 0, 9, 1}}, C32_BAD_SERIAL_BINNING},
        {"parallel binning 0", {{0, 9, 1, 0, 9, 0}}, C32_BAD_PARALLEL_BINNING},
    };
    for (const Case& c : cases) {
        Generated g;
        Request rq = Whole(c.regions.data());
        rq.rgnTotal = static_cast<u16>(c.regions.size());
        EXPECT_EQ(g.Run(rq, PlainCcd()), c.code) << c.name;
        EXPECT_TRUE(g.Ops().empty()) << c.name;
    }
}

TEST(ScriptGenerator, BandRules) {
    // Side by side with different parallel binning: one band, two binnings.
    const rgn_type mixed[] = {{0, 9, 1, 0, 9, 1}, {20, 29, 1, 0, 9, 2}};
    // The second region starts inside the first one's bin of 3.
    const rgn_type unaligned[] = {{0, 9, 1, 0, 8, 3}, {20, 29, 1, 4, 8, 1}};
    struct Case {
        const char* name;
        const rgn_type* regions;
        u16 code;
    } cases[] = {{"mixed parallel binning", mixed, C32_MIXED_PARALLEL_BINNING},
                 {"unaligned band", unaligned, C32_UNALIGNED_REGION}};
    for (const Case& c : cases) {
        Generated g;
        Request rq = Whole(c.regions);
        rq.rgnTotal = 2;
        EXPECT_EQ(g.Run(rq, PlainCcd()), c.code) << c.name;
    }
}

TEST(ScriptGenerator, ModesAndFlags) {
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    // Continuous acquisition nests two loops of 65535.
    {
        Generated g;
        Request rq = Whole(&whole);
        rq.bufferMode = 1;
        ASSERT_EQ(g.Run(rq, PlainCcd()), 0);
        const auto ops = g.Ops();
        EXPECT_EQ(std::count(ops.begin(), ops.end(), Operation{1, 0xFFFF}), 2);
        // Both loops end before the end of the script.
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(ops[ops.size() - 3], (Operation{2, 0}));
        EXPECT_EQ(ops[ops.size() - 2], (Operation{2, 0}));
    }
    // Clear mode 2 with the alternate clear: 36 over every row, C times.
    {
        Generated g;
        ScriptCameraInfo info = PlainCcd();
        info.clearMode = 2;
        info.clearCycles = 2;
        info.premask = 1;
        Request rq = Whole(&whole);
        rq.altClear = true;
        ASSERT_EQ(g.Run(rq, info), 0);
        EXPECT_TRUE(g.Has({36, 2 * 49}));
        EXPECT_FALSE(g.Has({7, 2 * 49}));
    }
    // The exposure-mode command is sent once, after the regions are ordered.
    {
        Generated g;
        int sent = 0;
        Request rq = Whole(&whole);
        rq.sendModeCommand = [&] {
            ++sent;
            return u16{0};
        };
        ASSERT_EQ(g.Run(rq, PlainCcd()), 0);
        EXPECT_EQ(sent, 1);
        rq.sendModeCommand = [] { return u16{2003}; };
        EXPECT_EQ(g.Run(rq, PlainCcd()), 2003);
    }
    // A sequence of three loops around the exposure and readout.
    {
        Generated g;
        Request rq = Whole(&whole);
        rq.expTotal = 3;
        ASSERT_EQ(g.Run(rq, PlainCcd()), 0);
        EXPECT_TRUE(g.Has({1, 3}));
    }
    // An exposure longer than the preamplifier threshold switches it off around.
    {
        Generated g;
        Request rq = Whole(&whole, 500);
        rq.preampOff = 100;
        ASSERT_EQ(g.Run(rq, PlainCcd()), 0);
        EXPECT_TRUE(g.Has({21, 0}));
        EXPECT_TRUE(g.Has({20, 0}));
    }
}

TEST(ScriptGenerator, IoActionsAtTheirLocations) {
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    IoScriptAction second{1, 1, 2.5, nullptr};
    IoScriptAction first{0, 0, 1.0, &second};
    ScriptCameraInfo info = PlainCcd();
    info.io[4] = &first;
    Request rq = Whole(&whole);
    rq.scriptedIo = true;
    Generated g;
    ASSERT_EQ(g.Run(rq, info), 0);
    const auto ops = g.Ops();
    const auto at = std::find(ops.begin(), ops.end(), Operation{33, 0});
    ASSERT_NE(at, ops.end());
    const std::vector<Operation> expected = {{33, 0}, {35, 1}, {33, 1}, {34, 2500}, {4, 1}};
    EXPECT_EQ(std::vector<Operation>(at, at + 5), expected);
    // Without scripted I/O nothing is emitted; an unknown port kind fails.
    rq.scriptedIo = false;
    ASSERT_EQ(g.Run(rq, info), 0);
    EXPECT_FALSE(g.Has({33, 0}));
    second.kind = 7;
    rq.scriptedIo = true;
    EXPECT_EQ(g.Run(rq, info), C32_BAD_IO_PORT_KIND);
}

TEST(ScriptGenerator, ScriptOfExactlyTheLimitIsTooComplex) {
    const rgn_type whole{0, 63, 1, 0, 47, 1};
    u16 needed = 0;
    {
        Generated g;
        ASSERT_EQ(g.Run(Whole(&whole), PlainCcd()), 0);
        needed = static_cast<u16>(g.Ops().size());
    }
    Generated exact(needed);
    EXPECT_EQ(exact.Run(Whole(&whole), PlainCcd()), C32_SCRIPT_TOO_COMPLEX);
    Generated roomy(static_cast<u16>(needed + 1));
    EXPECT_EQ(roomy.Run(Whole(&whole), PlainCcd()), 0);
}

TEST(ScriptGenerator, BoundariesAreSortedAndUnique) {
    const rgn_type regions[] = {{0, 9, 1, 10, 19, 1}, {20, 29, 1, 10, 29, 1}};
    i16 bounds[6] = {};
    EXPECT_EQ(pm_set_boundaries(bounds, regions, 2, 2, 50), 5);
    EXPECT_EQ(bounds[0], -2);
    EXPECT_EQ(bounds[1], 10);
    EXPECT_EQ(bounds[2], 20);
    EXPECT_EQ(bounds[3], 30);
    EXPECT_EQ(bounds[4], 50);
}

}  // namespace
}  // namespace orva::emlib::script

// Every export of the routing kinds against fake children: which child is
// called, with which arguments, what happens to the settings record, and what
// a missing export, a bad handle or a missing record gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "childdriver/orva_api.h"
#include "mgmt/tests/layer_folder.h"
#include "mgmt/tests/routing_fixture.h"

namespace {

using namespace orva::mgmt::testing;
using orva::fakechild::FakeHandle;
using orva::fakechild::Pack;

// H handle, HS handle with settings, HR handle with settings read,
// S settings, F FireWire child, B frame record, L the layer itself.
enum class Kind { H, HS, HR, S, F, B, L };
// What a child's answer is: an error code, a format test, an image size.
enum class Answer { Err, Flag, Size };

// A pool of arguments from which each row of kRows picks what its function needs. Prepare resets
// it before each call, so nothing written by one row carries over to the next.
struct Ctx {
    Orva_Handle handle = 0;
    Orva_Settings* settings = nullptr;
    Orva_Frame* in = nullptr;
    Orva_Frame* out = nullptr;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    uint64_t u64 = 0;
    uint16_t major = 0, minor = 0, build = 0;
    char text[16] = {};
    uint32_t table[4] = {};
    int32_t tableS32[4] = {};
    uint64_t table64[4] = {};
    // Element count passed by pointer with the sparse tables; it matches the four entries of each
    // array above.
    int32_t size = 4;
};

struct Outcome {
    // Error codes, format flags and image sizes are all widened to 64 bits, so one comparison
    // serves every row.
    uint64_t result = 0;
    std::vector<uint64_t> args;  // as passed to the layer
};

// Calls one export of the layer and keeps the arguments in the packed form that the fakes' records
// are compared with. Fn is named by the caller, since it cannot be deduced, while the argument
// types are.
template <typename Fn, typename... A>
Outcome Invoke(const LayerFolder& folder, const char* name, A... args) {
    Outcome outcome;
    outcome.args = {Pack(args)...};
    Fn* fn = folder.Api<Fn>(name);
    // The failure is recorded and an empty outcome returned, so the loop over the rows can go on
    // to the next export.
    if (fn == nullptr) {
        ADD_FAILURE() << name << " is not exported";
        return outcome;
    }
    outcome.result = static_cast<uint64_t>(fn(args...));
    return outcome;
}

// Does nothing when called; the rows use only its address, as an argument that must reach the
// child unchanged.
void Callback(void*, uint32_t, Orva_Err, uint32_t) {}

// One export with the rule that picks its child and the answers expected from it. The tests walk
// the whole table, so an export added here is covered by each of them.
struct Row {
    const char* name;
    Kind kind;
    Answer answer;
    uint64_t missing;  // the result when the chosen child lacks the export
    // Takes the context at call time, so a row passes the values Prepare has just set and not
    // those from when the table was built.
    Outcome (*call)(const LayerFolder&, Ctx&);
};

// clang-format off
#define ROW(fn, kind, answer, missing, ...)                                          \
    Row{#fn, Kind::kind, Answer::answer, missing,                                    \
        []([[maybe_unused]] const LayerFolder& f, [[maybe_unused]] Ctx& c) {        \
            return Invoke<decltype(fn)>(f, #fn, __VA_ARGS__);                        \
        }}
// clang-format on

constexpr uint64_t kNotLoaded = cverrDriverNotLoaded;

// The constants differ within a row where they can, so swapped or dropped arguments show up. The
// 64-bit value has bits in both halves and the S32 value is negative, to catch narrowing.
// Orva_PostProcessSingleFrame is of kind H although it takes a settings record, because the layer
// passes that record on without touching it. Orva_BayerToRgb has 0 as its missing value: without
// the export it reports success.
const Row kRows[] = {
    ROW(Orva_Version, F, Err, kNotLoaded, &c.major, &c.minor),
    ROW(Orva_GetInfo, H, Err, kNotLoaded, c.handle, 7u, &c.u32),
    ROW(Orva_ReadDefaultSettings, HR, Err, kNotLoaded, c.handle, c.settings),
    ROW(Orva_ReadSettingsFromCam, HR, Err, kNotLoaded, c.handle, c.settings),
    ROW(Orva_SendSettingsToCam, HS, Err, kNotLoaded, c.handle, c.settings),
    ROW(Orva_TranslateSettings, HS, Err, kNotLoaded, c.handle, c.settings),
    ROW(Orva_GetParam, S, Err, kNotLoaded, c.settings, 3u, &c.u32),
    ROW(Orva_SetParam, S, Err, kNotLoaded, c.settings, 3u, 0x5006u),
    ROW(Orva_GetParamMin, S, Err, kNotLoaded, c.settings, 4u, &c.u32),
    ROW(Orva_GetParamMax, S, Err, kNotLoaded, c.settings, 8u, &c.u32),
    ROW(Orva_SetFrameBuffers, H, Err, kNotLoaded, c.handle, 0x5001u, 0x5002u),
    ROW(Orva_SetStreaming, H, Err, kNotLoaded, c.handle, 1u),
    ROW(Orva_GrabFrame, H, Err, kNotLoaded, c.handle, c.in),
    ROW(Orva_GrabFrameNow, H, Err, kNotLoaded, c.handle, 0x5003u),
    ROW(Orva_GrabRawNow, H, Err, kNotLoaded, c.handle, 0x5004u),
    ROW(Orva_ProcessRaw, H, Err, kNotLoaded, c.handle, 0x5005u),
    ROW(Orva_QueueFrame, H, Err, kNotLoaded, c.handle, c.in, &Callback, 1u, &c, 0x5007u),
    ROW(Orva_QueueSettings, HS, Err, kNotLoaded, c.handle, c.settings, &Callback, 1u, &c, 0x5008u),
    ROW(Orva_Abort, H, Err, kNotLoaded, c.handle),
    ROW(Orva_PreflightSettings, HS, Err, kNotLoaded, c.handle, c.settings),
    ROW(Orva_Trigger, H, Err, kNotLoaded, c.handle),
    ROW(Orva_GetSerialString, H, Err, kNotLoaded, c.handle, c.text, 16u),
    ROW(Orva_IsParamSupported, H, Err, kNotLoaded, c.handle, 5u),
    ROW(Orva_GetParam64, S, Err, kNotLoaded, c.settings, 1u, &c.u64),
    ROW(Orva_SetParam64, S, Err, kNotLoaded, c.settings, 1u, uint64_t{0x123456789ABCDEF0}),
    ROW(Orva_GetParam64Min, S, Err, kNotLoaded, c.settings, 2u, &c.u64),
    ROW(Orva_GetParam64Max, S, Err, kNotLoaded, c.settings, 3u, &c.u64),
    ROW(Orva_IsParam64Supported, H, Err, kNotLoaded, c.handle, 2u),
    ROW(Orva_GetParamSparseTable, S, Err, kNotLoaded, c.settings, 6u, c.table, &c.size),
    ROW(Orva_GetParamSparseTable64, S, Err, kNotLoaded, c.settings, 0u, c.table64, &c.size),
    ROW(Orva_IsRangeTable, S, Err, kNotLoaded, c.settings, 2u),
    ROW(Orva_IsRangeTable64, S, Err, kNotLoaded, c.settings, 0u),
    ROW(Orva_IsSparseTable, S, Err, kNotLoaded, c.settings, 6u),
    ROW(Orva_IsSparseTable64, S, Err, kNotLoaded, c.settings, 1u),
    ROW(Orva_GetParamS32, S, Err, kNotLoaded, c.settings, 2u, &c.s32),
    ROW(Orva_SetParamS32, S, Err, kNotLoaded, c.settings, 2u, int32_t{-40}),
    ROW(Orva_GetParamS32Min, S, Err, kNotLoaded, c.settings, 0u, &c.s32),
    ROW(Orva_GetParamS32Max, S, Err, kNotLoaded, c.settings, 1u, &c.s32),
    ROW(Orva_IsParamS32Supported, H, Err, kNotLoaded, c.handle, 1u),
    ROW(Orva_GetParamSparseTableS32, S, Err, kNotLoaded, c.settings, 0u, c.tableS32, &c.size),
    ROW(Orva_IsRangeTableS32, S, Err, kNotLoaded, c.settings, 2u),
    ROW(Orva_IsSparseTableS32, S, Err, kNotLoaded, c.settings, 2u),
    ROW(Orva_LibVersion, L, Err, 0, &c.major, &c.minor, &c.build),
    ROW(Orva_AutoExpose, S, Err, kNotLoaded, c.settings, 1u, 2u, 640u, 480u),
    ROW(Orva_WhiteBalance, S, Err, kNotLoaded, c.settings, 3u, 4u, 320u, 240u),
    ROW(Orva_RegisterUnpluggedCallback, H, Err, kNotLoaded, c.handle, &Callback, &c),
    ROW(Orva_is16bit, F, Flag, 0, uint32_t{cvfmtMono16}),
    ROW(Orva_is3Color, F, Flag, 0, uint32_t{cvfmtRgb48}),
    ROW(Orva_isBayer, F, Flag, 0, uint32_t{cvfmtBayer8}),
    ROW(Orva_isColor, F, Flag, 0, uint32_t{cvfmtBgr24}),
    ROW(Orva_isMonochrome, F, Flag, 0, uint32_t{cvfmtMono8}),
    ROW(Orva_CalcImageSize, F, Size, 0, uint32_t{cvfmtMono16}, 640u, 480u),
    ROW(Orva_BayerToRgb, B, Err, 0, 2u, c.in, c.out),
    ROW(Orva_BayerZoomVert, F, Err, kNotLoaded, 2u, c.in, c.out),
    ROW(Orva_PostProcessSingleFrame, H, Err, kNotLoaded, c.handle, c.settings, c.in, c.out),
    ROW(Orva_GetCameraModelString, H, Err, kNotLoaded, c.handle, c.text, 16u),
    ROW(_Orva_factory_reserved0, H, Err, kNotLoaded, c.handle, 2u, c.table, 3u, 4u),
};

// For these kinds the first argument is a handle of the layer, which must be exchanged for the
// child's own before the call.
bool TakesHandle(Kind k) { return k == Kind::H || k == Kind::HS || k == Kind::HR; }

// One way of reaching a child: the handle, stamp or frame that chooses it.
struct Target {
    // With 0 the call is expected to be answered by the layer alone.
    uint32_t child;        // the child that must answer; 0 for none
    uint32_t stamp;        // settings stamp word
    uint32_t driverIndex;  // input frame's driverIndex
    bool nullFrame;        // no input frame
};

// Lists the ways to reach a child for one kind of export, including values that must have no
// influence on the choice.
std::vector<Target> TargetsOf(Kind kind) {
    switch (kind) {
        case Kind::H:
        case Kind::HS:
        case Kind::HR:
            // The stamp must not matter for these.
            return {{1, 0x3BEE0000, 0, false}, {2, 0, 0, false}, {3, 0x2BEE0000, 0, false}};
        case Kind::S:
            // The top four bits of the stamp choose the child and the rest is ignored: 0x2FFFFFFF
            // goes to child 2 just as 0x2BEE0000 does. Values that name no child, here 0, 5 and
            // 15, fall back to child 1.
            return {{1, 0, 0, false},          {1, 0x1BEE0000, 0, false}, {2, 0x2BEE0000, 0, false},
                    {3, 0x3BEE0000, 0, false}, {1, 0x5BEE0000, 0, false}, {1, 0xFFFFFFFF, 0, false},
                    {2, 0x2FFFFFFF, 0, false}};
        case Kind::F:
            // The stamp points at child 2 and the frame at child 3, yet calls of this kind must go
            // to child 1 regardless.
            return {{1, 0x2BEE0000, 3, false}};
        case Kind::B:
            // Only driverIndex 3 leads to child 3. The indexes 0, 1 and 2 go to child 1, and so
            // does a null input frame, which the layer must not read.
            return {{1, 0, 0, false},
                    {1, 0, 1, false},
                    {1, 0, 2, false},
                    {3, 0, 3, false},
                    {1, 0, 0, true}};
        case Kind::L:
            return {{0, 0, 0, false}};
    }
    return {};
}

// The layer with three children of one kind, each with one open camera.
class Routing : public ::testing::Test {
protected:
    // The default argument gives TEST_F the default constructor it needs, while RoutingBare can
    // pass another kind of fake.
    explicit Routing(ChildLib lib = ChildLib::Full) : folder_({lib, lib, lib}) {}

    void SetUp() override {
        for (uint32_t child = 1; child <= 3; ++child) {
            // The fakes are set up before the load; Fake loads each library, and the layer then
            // finds the same one.
            orva::fakechild::State& fake = *folder_.Fake(child);
            GiveCameras(fake, child, 1);
            // The answers differ from child to child so that a result tells who gave it: child 2
            // answers 0x62 as an error code, 2 as a flag and 1002 as a size. AnswerOf repeats
            // these formulas and must change with them.
            fake.callResult = 0x60 + child;
            fake.flagResult = static_cast<uint8_t>(child);
            fake.sizeResult = 1000 + child;
        }
        ASSERT_EQ(LAYER_API(folder_, Orva_LoadDriver)(), cverrSuccess);
        for (uint32_t child = 1; child <= 3; ++child) {
            // Opens camera 0 of each child; for child 3 the identifier is 3 << 28 = 0x30000000.
            ASSERT_EQ(LAYER_API(folder_, Orva_OpenCamera)(child << 28, &handles_[child]),
                      cverrSuccess);
        }
    }

    // A record as an application holds it: a size word other than 260, words
    // of its own, and the stamp of target.
    void Prepare(const Target& target) {
        settings_.size = 164;
        // Every word gets its own value first; the stamp word is then overwritten with the
        // target's.
        for (uint32_t i = 0; i < Orva_SettingsWordCount; ++i) settings_.data[i] = 0x1000 + i;
        settings_.data[Orva_SettingsStampWord] = target.stamp;
        in_ = Orva_Frame{};
        in_.driverIndex = target.driverIndex;
        out_ = Orva_Frame{};
        // A marker in the output frame, so that a write to it can be noticed.
        out_.width = 0xABCD;
        ctx_ = Ctx{};
        // Child 0 stands for no child and has no handle, so the handle of child 1 is used to keep
        // the context filled.
        ctx_.handle = handles_[target.child == 0 ? 1 : target.child];
        ctx_.settings = &settings_;
        ctx_.in = target.nullFrame ? nullptr : &in_;
        ctx_.out = &out_;
    }

    // Entry 0 stays 0 so that the child's number is the index. Two results can be compared as a
    // whole to show that no child was called in between.
    std::array<uint32_t, 4> CallCounts() {
        std::array<uint32_t, 4> counts{};
        for (uint32_t child = 1; child <= 3; ++child)
            counts[child] = folder_.Fake(child)->callCount;
        return counts;
    }

    int CallsNamed(const char* name) {
        int n = 0;
        for (uint32_t child = 1; child <= 3; ++child) n += CallsOf(*folder_.Fake(child), name);
        return n;
    }

    LayerFolder folder_;
    // Indexed by the child's number; entry 0 is unused.
    std::array<Orva_Handle, 4> handles_{};
    Orva_Settings settings_{};
    Orva_Frame in_{};
    Orva_Frame out_{};
    Ctx ctx_;
};

// Gives the answer SetUp told the fake of that child to return.
uint64_t AnswerOf(Answer answer, uint32_t child) {
    switch (answer) {
        case Answer::Err:
            return 0x60 + child;
        case Answer::Flag:
            return child;
        case Answer::Size:
            return 1000 + child;
    }
    return 0;
}

TEST_F(Routing, EveryExportReachesItsChildWithItsArguments) {
    for (const Row& row : kRows) {
        for (const Target& target : TargetsOf(row.kind)) {
            SCOPED_TRACE(::testing::Message()
                         << row.name << " child " << target.child << " stamp " << std::hex
                         << target.stamp << " driverIndex " << target.driverIndex);
            Prepare(target);
            const auto before = CallCounts();
            const Outcome outcome = row.call(folder_, ctx_);
            const auto after = CallCounts();

            // The layer answers these itself. The checks further down ask for the fake of
            // target.child, and there is no slot 0 to look in.
            if (row.kind == Kind::L) {
                EXPECT_EQ(outcome.result, uint64_t{cverrSuccess});
                EXPECT_EQ(ctx_.major, 2);
                EXPECT_EQ(ctx_.minor, 0);
                EXPECT_EQ(ctx_.build, 5);
                EXPECT_EQ(after, before);
                continue;
            }
            for (uint32_t child = 1; child <= 3; ++child) {
                // Exactly one call in total: one more for the chosen child and none for the other
                // two, so a forward to a second child would fail as well.
                EXPECT_EQ(after[child] - before[child], child == target.child ? 1u : 0u)
                    << "calls of child " << child;
            }
            EXPECT_EQ(outcome.result, AnswerOf(row.answer, target.child));

            const orva::fakechild::Call* call = LastCall(*folder_.Fake(target.child));
            ASSERT_NE(call, nullptr);
            EXPECT_STREQ(call->name, row.name);
            std::vector<uint64_t> expected = outcome.args;
            // The child must receive its own handle, which is that of camera 0 for all three. The
            // other arguments are compared as they were passed, so the record reaches the child at
            // the caller's own address and not as a copy.
            if (TakesHandle(row.kind)) expected[0] = FakeHandle(0);
            EXPECT_EQ(std::vector<uint64_t>(call->args, call->args + call->argCount), expected);

            // Orva_PostProcessSingleFrame is singled out by name because its kind, H, does not
            // show that it carries a record.
            const bool hasRecord = row.kind == Kind::HS || row.kind == Kind::HR ||
                                   row.kind == Kind::S ||
                                   std::strcmp(row.name, "Orva_PostProcessSingleFrame") == 0;
            if (!hasRecord) continue;
            switch (row.kind) {
                case Kind::HS:
                case Kind::S:
                    // The child sees the API's size; the caller gets its own back.
                    EXPECT_EQ(call->sizeSeen, 260u);
                    EXPECT_EQ(settings_.size, 164u);
                    EXPECT_EQ(settings_.data[Orva_SettingsStampWord], target.stamp);
                    break;
                case Kind::HR:
                    // For a read the layer does not put in the API's size first; the child sees
                    // the 164 the caller left there.
                    EXPECT_EQ(call->sizeSeen, 164u);
                    EXPECT_EQ(settings_.size, 260u);  // written by the child
                    EXPECT_EQ(settings_.data[0], orva::fakechild::FakeSettingsWord(0));
                    // The child's number goes into the top four bits, so a read from child 2
                    // leaves 0x2BEE0000, whatever stamp the record held before.
                    EXPECT_EQ(settings_.data[Orva_SettingsStampWord],
                              0x0BEE0000u | (target.child << 28));
                    break;
                default:
                    // Reached by Orva_PostProcessSingleFrame, whose record passes through with its
                    // size neither exchanged nor written.
                    EXPECT_EQ(call->sizeSeen, 164u);
                    EXPECT_EQ(settings_.size, 164u);
                    break;
            }
        }
    }
}

// A record read through the layer keeps routing to its child, also as a copy.
TEST_F(Routing, ReadRecordRoutesItsParameterCallsToItsChild) {
    for (uint32_t child = 1; child <= 3; ++child) {
        SCOPED_TRACE(child);
        Orva_Settings read{};
        read.size = Orva_SettingsSize;
        // The fakes answer 0x61 to 0x63 here and not success, so this also shows that the stamp is
        // written whatever the read returns.
        ASSERT_EQ(LAYER_API(folder_, Orva_ReadSettingsFromCam)(handles_[child], &read),
                  0x60 + child);
        // The copy lies at another address, so the call below can find its child only through the
        // stamp inside the record.
        Orva_Settings copy = read;
        copy.size = 164;
        const auto before = CallCounts();
        EXPECT_EQ(LAYER_API(folder_, Orva_SetParam)(&copy, cvprmGain, 7), 0x60 + child);
        EXPECT_EQ(CallCounts()[child], before[child] + 1);
        EXPECT_EQ(copy.size, 164u);
    }
}

// Bare fakes export only load, release, list and open. SetUp needs nothing more, and none of the
// four is in kRows, so every row that goes to a child finds its export missing.
class RoutingBare : public Routing {
protected:
    RoutingBare() : Routing(ChildLib::Bare) {}
};

TEST_F(RoutingBare, ExportMissingInTheChosenChildGivesItsTableValue) {
    for (const Row& row : kRows) {
        for (const Target& target : TargetsOf(row.kind)) {
            SCOPED_TRACE(::testing::Message() << row.name << " child " << target.child);
            Prepare(target);
            // Kept for the comparison after the call, which matters most for Orva_BayerToRgb: it
            // returns 0 here, and only the unchanged frame shows that nothing was converted.
            const Orva_Frame outBefore = out_;
            const Outcome outcome = row.call(folder_, ctx_);
            if (row.kind == Kind::L) {
                EXPECT_EQ(outcome.result, uint64_t{cverrSuccess});
                continue;
            }
            EXPECT_EQ(outcome.result, row.missing);
            EXPECT_EQ(CallsNamed(row.name), 0);
            EXPECT_EQ(std::memcmp(&out_, &outBefore, sizeof out_), 0);
            // A read still carries its child's stamp; nothing else is written.
            const uint32_t stamp =
                row.kind == Kind::HR ? 0x0BEE0000u | (target.child << 28) : target.stamp;
            EXPECT_EQ(settings_.data[Orva_SettingsStampWord], stamp);
            // Holds for the kinds that exchange the size for the call as well: the caller's value
            // must be in place even when no function was found.
            EXPECT_EQ(settings_.size, 164u);
        }
    }
}

TEST_F(Routing, HandleTheLayerDidNotGiveOutCallsNoChild) {
    Orva_Handle stale = 0;
    // SetUp already holds this camera open, so the child refuses a second open, but the layer
    // still gives out a handle record. Closing it reports the child's refusal and frees the
    // record, which leaves a handle that was once valid.
    ASSERT_EQ(LAYER_API(folder_, Orva_OpenCamera)(0x20000000, &stale), cverrInvalidCameraId);
    ASSERT_EQ(LAYER_API(folder_, Orva_CloseCamera)(stale), cverrHandleInvalid);
    for (const Row& row : kRows) {
        if (!TakesHandle(row.kind)) continue;
        // The values are zero, a freed handle, an arbitrary number, a handle of the child itself,
        // which the layer must not take for its own, and a live handle with one bit changed.
        for (Orva_Handle bad : {Orva_Handle{0}, stale, Orva_Handle{0xDEADBEEF}, FakeHandle(0),
                                handles_[1] ^ 0x10000u}) {
            SCOPED_TRACE(::testing::Message() << row.name << " handle " << std::hex << bad);
            // The stamp names child 2 and must survive the call: a read may stamp the record only
            // once the handle has been found.
            Prepare({1, 0x2BEE0000, 0, false});
            ctx_.handle = bad;
            const auto before = CallCounts();
            EXPECT_EQ(row.call(folder_, ctx_).result, uint64_t{cverrHandleInvalid});
            EXPECT_EQ(CallCounts(), before);
            EXPECT_EQ(settings_.data[Orva_SettingsStampWord], 0x2BEE0000u);
            EXPECT_EQ(settings_.size, 164u);
        }
    }
}

// A missing record is refused by the settings kind and handed to the child
// untouched by the handle kinds, which the child then refuses itself.
TEST_F(Routing, MissingSettingsRecordIsNeverWrittenThrough) {
    // Only rows whose second or first argument is a settings record handled by the layer are of
    // interest; the others are skipped.
    for (const Row& row : kRows) {
        if (row.kind != Kind::S && row.kind != Kind::HS && row.kind != Kind::HR) continue;
        SCOPED_TRACE(row.name);
        Prepare({2, 0, 0, false});
        ctx_.settings = nullptr;
        const auto before = CallCounts();
        const Outcome outcome = row.call(folder_, ctx_);
        if (row.kind == Kind::S) {
            // Without a record there is no stamp to choose a child by, so the layer has to refuse
            // the call itself.
            EXPECT_EQ(outcome.result, uint64_t{cverrInvalidParameterValue});
            EXPECT_EQ(CallCounts(), before);
            continue;
        }
        // For the handle kinds the child is known from the handle, so child 2 is still called and
        // its answer, 0x60 + 2, comes back.
        EXPECT_EQ(outcome.result, 0x62u);
        const orva::fakechild::Call* call = LastCall(*folder_.Fake(2));
        ASSERT_NE(call, nullptr);
        EXPECT_STREQ(call->name, row.name);
        // The record is the second argument, after the handle, and must arrive as null.
        EXPECT_EQ(call->args[1], 0u);
    }
}

}  // namespace

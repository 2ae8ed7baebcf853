// The frame-function plug-in calls: absent, the stand-in beside this
// program, and its variant without one export; and the parameters that
// reach it.
#include <filesystem>
#include <string>

#include "emlib/params/params_internal.h"
#include "emlib/params/tests/params_host.h"
#include "platform/dynlib/dynlib.h"

namespace orva::emlib::testing {
namespace {

using params::SetFrameFunctionFolder;
using params::UnloadFrameFunctions;

// The stand-in's controls, from the same loaded library the forwarders use.
class Fake {
public:
    // A failed load is not reported here, so tests assert Loaded() before they use any other
    // method.
    explicit Fake(const std::string& folder)
        : library_(dynlib::Library::LoadFrom(folder, "Lumbra")) {}
    bool Loaded() const { return library_.IsLoaded(); }
    int Get(i16 hcam, int field) { return Fn<int (*)(i16, int)>("lumbra_fake_get")(hcam, field); }
    void Set(i16 hcam, int field, u16 value) {
        Fn<int (*)(i16, int, u16)>("lumbra_fake_set")(hcam, field, value);
    }
    int InitCalls() { return Fn<int (*)()>("lumbra_fake_init_calls")(); }
    int Calls() { return Fn<int (*)()>("lumbra_fake_calls")(); }

private:
    // The cast checks nothing: the type named by the caller must match the exported function's
    // signature exactly.
    template <typename F>
    F Fn(const char* name) {
        return reinterpret_cast<F>(library_.Symbol(name));
    }
    dynlib::Library library_;
};

enum Field { kAccumMode, kPairedMode, kAccumNum, kCapable };

// Each forwarder with a camera handle and a value (the getters' results
// come back through the value).
struct Forwarder {
    const char* what;
    // Tells which of the two pointers below is filled; the other one is null and must not be
    // called.
    bool getter;
    u16 (*get)(i16, u16*);
    u16 (*set)(i16, u16);
    Field field;
};

const Forwarder kForwarders[] = {
    {"get accum capable", true, t_pl_lumbra_get_accum_capable, nullptr, kCapable},
    {"set paired mode", false, nullptr, t_pl_lumbra_set_paired_mode, kPairedMode},
    {"get paired mode", true, t_pl_lumbra_get_paired_mode, nullptr, kPairedMode},
    {"set accum mode", false, nullptr, t_pl_lumbra_set_accum_mode, kAccumMode},
    {"get accum mode", true, t_pl_lumbra_get_accum_mode, nullptr, kAccumMode},
    {"set accum num", false, nullptr, t_pl_lumbra_set_accum_num, kAccumNum},
    {"get accum num", true, t_pl_lumbra_get_accum_num, nullptr, kAccumNum},
};

class FrameFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        UnloadFrameFunctions();
        SetFrameFunctionFolder(nullptr);
    }
    void TearDown() override {
        UnloadFrameFunctions();
        SetFrameFunctionFolder(nullptr);
    }
    static std::string Own() { return dynlib::OwnFolder(); }
};

TEST_F(FrameFunctions, AbsentAnswersZeroAndLoadsAtTheNextCall) {
    const std::filesystem::path empty = std::filesystem::path(Own()) / "no-plugin-here";
    std::filesystem::create_directories(empty);
    SetFrameFunctionFolder(empty.c_str());
    for (const Forwarder& f : kForwarders) {
        // Must survive the call: a getter without a plug-in answers 0 and leaves its output alone.
        u16 out = 0xABCD;
        const u16 result = f.getter ? f.get(2, &out) : f.set(2, 5);
        EXPECT_EQ(result, 0) << f.what;
        EXPECT_EQ(out, 0xABCD) << f.what;
    }
    // The plug-in appears: the next call loads it.
    SetFrameFunctionFolder(nullptr);
    Fake fake(Own());
    ASSERT_TRUE(fake.Loaded());
    const int inits = fake.InitCalls();
    EXPECT_EQ(t_pl_lumbra_set_accum_mode(2, 1), 1);
    EXPECT_EQ(fake.InitCalls(), inits + 1);
    EXPECT_EQ(t_pl_lumbra_set_accum_mode(2, 0), 1);
    EXPECT_EQ(fake.InitCalls(), inits + 1);  // loaded once
}

TEST_F(FrameFunctions, EachCallReachesThePlugin) {
    Fake fake(Own());
    ASSERT_TRUE(fake.Loaded());
    // Seven forwarders and two cameras take the values 40 to 53, each once, so a mix-up of slots
    // or cameras cannot go unnoticed.
    u16 value = 40;
    for (const Forwarder& f : kForwarders) {
        for (i16 hcam : {i16{0}, i16{3}}) {
            const u16 v = static_cast<u16>(value++);
            if (f.getter) {
                fake.Set(hcam, f.field, v);
                u16 out = 0;
                EXPECT_EQ(f.get(hcam, &out), 1) << f.what;
                EXPECT_EQ(out, v) << f.what << " camera " << hcam;
            } else {
                EXPECT_EQ(f.set(hcam, v), 1) << f.what;
                EXPECT_EQ(fake.Get(hcam, f.field), v) << f.what << " camera " << hcam;
            }
        }
    }
    // The plug-in's own refusal comes back as it is.
    u16 out = 0;
    EXPECT_EQ(t_pl_lumbra_get_accum_mode(99, &out), 0);
}

// The variant lacks the getter for the accumulation number. That call alone answers 0, while its
// setter and another getter still get through.
TEST_F(FrameFunctions, AMissingExportAnswersZeroForItself) {
    const std::string partial = Own() + "/partial";
    SetFrameFunctionFolder(partial.c_str());
    Fake fake(partial);
    ASSERT_TRUE(fake.Loaded());
    // If the call did reach a getter, it would write 9 over the 0x5555 below.
    fake.Set(1, kAccumNum, 9);
    u16 out = 0x5555;
    EXPECT_EQ(t_pl_lumbra_get_accum_num(1, &out), 0);
    EXPECT_EQ(out, 0x5555);
    EXPECT_EQ(t_pl_lumbra_set_accum_num(1, 12), 1);
    EXPECT_EQ(fake.Get(1, kAccumNum), 12);
    EXPECT_EQ(t_pl_lumbra_get_accum_mode(1, &out), 1);
}

TEST_F(FrameFunctions, AccumulationParametersReachThePlugin) {
    Fake fake(Own());
    ASSERT_TRUE(fake.Loaded());
    // The accumulation bit is what lets these parameters through to the plug-in; the last test of
    // this file leaves it out.
    ParamCamera cam(WithCapabilities(kCapAdcOffset | kCapAccumulation, 0));
    ASSERT_TRUE(cam.opened);
    fake.Set(cam.h, kAccumMode, 1);
    u16 flag = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_ACCUM_FLAG, PA_CURRENT, &flag), 1) << pl_error_code();
    EXPECT_EQ(flag, 1);
    u16 type = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_ACCUM_FLAG, PA_TYPE, &type), 1);
    EXPECT_EQ(type, TYPE_FLAG);
    // The parameter is 32 bits wide, while the plug-in's setter takes 16.
    u32 count = 6;
    ASSERT_EQ(pl_set_param(cam.h, PRM_ACCUM_NUMBER, &count), 1);
    EXPECT_EQ(fake.Get(cam.h, kAccumNum), 6);
    u32 read = 0;
    ASSERT_EQ(pl_get_param(cam.h, PRM_ACCUM_NUMBER, PA_CURRENT, &read), 1);
    EXPECT_EQ(read, 6u);
    u16 paired = 1;
    ASSERT_EQ(pl_set_param(cam.h, PRM_PAIRED_FLAG, &paired), 1);
    EXPECT_EQ(fake.Get(cam.h, kPairedMode), 1);
}

TEST_F(FrameFunctions, CamerasWithoutAccumulationDoNotAsk) {
    Fake fake(Own());
    ASSERT_TRUE(fake.Loaded());
    ParamCamera cam(WithCapabilities(kCapAdcOffset, 0));
    ASSERT_TRUE(cam.opened);
    const int calls = fake.Calls();
    // The read fails without setting an error, which shows only if the code is 0 beforehand.
    pv_set_error_code(0);
    u16 flag = 7;
    EXPECT_EQ(pl_get_param(cam.h, PRM_ACCUM_FLAG, PA_CURRENT, &flag), 0);
    EXPECT_EQ(pl_error_code(), 0);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(fake.Calls(), calls);
    u16 available = 1;
    // Asking for availability succeeds even here; the answer itself is 0.
    EXPECT_EQ(pl_get_param(cam.h, PRM_PAIRED_FLAG, PA_AVAILABLE, &available), 1);
    EXPECT_EQ(available, 0);
}

}  // namespace
}  // namespace orva::emlib::testing

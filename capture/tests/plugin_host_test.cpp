// A host program of the capture library: it loads libTessmarCore.so with
// dlopen, resolves the plug-in exports by name and drives them as a host
// image program does, against the simulated default camera, with the
// scripted UI host answering whatever the library shows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "childdriver/orva_api.h"
#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"
#include "platform/ui/window.h"

namespace {

using namespace std::chrono_literals;
using FrameCallback = void (*)(Orva_Frame*);

// Each member carries the exact name of an export, because BIND turns that one name into both the
// slot and the string for dlsym. dlsym knows no types: a signature here that differs from the
// library's still compiles and binds, and goes wrong only when called.
struct Exports {
    void (*GetVer)(int*, int*);
    bool (*Load)();
    void (*Unload)();
    bool (*StartPluginGui)(orva::ui::HWND, std::uint8_t);
    void (*EndPluginGui)();
    int (*WaitForEvent)();
    bool (*IsGuiRunning)();
    bool (*GetSnapshotFormat)(int*, std::uint8_t*);
    Orva_Frame* (*GetSnapshot)();
    void (*ReleaseSnapshot)();
    bool (*TakeSnapshot)();
    void (*SetParam)(unsigned, unsigned);
    bool (*GetParam)(unsigned, unsigned*);
    bool (*GetParamMin)(unsigned, unsigned*);
    bool (*GetParamMax)(unsigned, unsigned*);
    bool (*GetInfo)(unsigned, unsigned*);
    void (*ViewSettings)();
    void (*InitMainWnd)();
    void (*ShowVellGui)();
    void (*ShowPreview)();
    void (*SetOrvaFrameCallback)(FrameCallback);
    void (*SetSelection)(int, int, int, int);
    bool (*StartStandaloneGui)();
    bool (*StartVellGui)();
    long (*DllGetClassObject)(const void*, const void*, void**);
    long (*DllCanUnloadNow)();
    long (*DllRegisterServer)();
};

// The callback type is a plain function pointer and can capture nothing, so what it sees goes into
// these globals. They are atomic because the test body polls them while frames arrive.
std::atomic<int> g_frames{0};
std::atomic<std::uint32_t> g_width{0};

// The width is stored before the count rises, so a test that has seen g_frames above zero reads a
// width that is already set. A null frame is counted too but leaves the width alone.
void OnHostFrame(Orva_Frame* frame) {
    if (frame != nullptr) g_width = frame->width;
    ++g_frames;
}

// The condition is tried before the clock is read, so one that already holds costs no sleep. The
// 30 seconds only stop a hang; a test should not read a duration out of them.
template <typename Pred>
bool Eventually(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class PluginHostTest : public ::testing::Test {
protected:
    // The environment overrides are members and so already in force when dlopen runs. A failed
    // assertion here skips the test body but not TearDown, which therefore has to cope with a null
    // library and null slots.
    void SetUp() override {
        std::ofstream(dir_.File("cameras.conf")) << "[camera]\nnode = 0\nmodel = 13\n";
        // The library keeps its settings file beside itself: a copy in the
        // test's folder keeps it there.
        const auto copy = dir_.path() / "libTessmarCore.so";
        std::filesystem::copy_file(TESSMAR_CORE_PATH, copy);
        // RTLD_NOW makes an unresolved function fail at this line instead of at its first call.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so the test reaches them
        // through dlsym.
        lib_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << ::dlerror();
        Resolve();
    }
    // Unload has to come before dlclose, which may unmap the code the slots point to. It also runs
    // after a test that has unloaded already; ExpectNoEffectWithoutObject makes the same call
    // without an object.
    void TearDown() override {
        if (x_.Unload != nullptr) x_.Unload();
        if (lib_ != nullptr) ::dlclose(lib_);
    }

    // F is deduced from the slot, so the cast follows the signature in Exports. The assertion
    // leaves only Bind, so Resolve carries on and names each missing export in one run.
    template <typename F>
    void Bind(F*& slot, const char* name) {
        slot = reinterpret_cast<F*>(::dlsym(lib_, name));
        ASSERT_NE(slot, nullptr) << name;
    }
    void Resolve() {
// BIND(Load), for example, becomes Bind(x_.Load, "Load").
#define BIND(name) Bind(x_.name, #name)
        BIND(GetVer);
        BIND(Load);
        BIND(Unload);
        BIND(StartPluginGui);
        BIND(EndPluginGui);
        BIND(WaitForEvent);
        BIND(IsGuiRunning);
        BIND(GetSnapshotFormat);
        BIND(GetSnapshot);
        BIND(ReleaseSnapshot);
        BIND(TakeSnapshot);
        BIND(SetParam);
        BIND(GetParam);
        BIND(GetParamMin);
        BIND(GetParamMax);
        BIND(GetInfo);
        BIND(ViewSettings);
        BIND(InitMainWnd);
        BIND(ShowVellGui);
        BIND(ShowPreview);
        BIND(SetOrvaFrameCallback);
        BIND(SetSelection);
        BIND(StartStandaloneGui);
        BIND(StartVellGui);
        BIND(DllGetClassObject);
        BIND(DllCanUnloadNow);
        BIND(DllRegisterServer);
#undef BIND
    }
    // The calls of every export but GetVer and SetOrvaFrameCallback, each
    // checked to give nothing without an interface object.
    void ExpectNoEffectWithoutObject() {
        // The starting values are not zero, so an export that cleared its output while returning
        // false would be noticed by the checks at the end.
        unsigned value = 7;
        int format = 9;
        std::uint8_t depth = 9;
        EXPECT_FALSE(x_.StartPluginGui(0, 1));
        EXPECT_FALSE(x_.StartStandaloneGui());
        EXPECT_FALSE(x_.StartVellGui());
        x_.EndPluginGui();
        EXPECT_EQ(x_.WaitForEvent(), 0);
        EXPECT_FALSE(x_.IsGuiRunning());
        EXPECT_FALSE(x_.GetSnapshotFormat(&format, &depth));
        EXPECT_EQ(x_.GetSnapshot(), nullptr);
        x_.ReleaseSnapshot();
        EXPECT_FALSE(x_.TakeSnapshot());
        x_.SetParam(cvprmGain, 1);
        EXPECT_FALSE(x_.GetParam(cvprmGain, &value));
        EXPECT_FALSE(x_.GetParamMin(cvprmGain, &value));
        EXPECT_FALSE(x_.GetParamMax(cvprmGain, &value));
        EXPECT_FALSE(x_.GetInfo(cvinfBitDepth, &value));
        x_.ViewSettings();
        x_.InitMainWnd();
        x_.ShowVellGui();
        x_.ShowPreview();
        x_.SetSelection(1, 2, 3, 4);
        x_.Unload();
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(format, 9);
        EXPECT_EQ(x_.IsGuiRunning(), false);
        // As a COM result 0 means that the library may be unloaded; after Load the same call has
        // to give 1.
        EXPECT_EQ(x_.DllCanUnloadNow(), 0);
    }

    // dir_ stands first because the initialisers of sim_ and registry_ ask it for paths, and
    // members are destroyed in reverse order, so it also outlives them.
    orva::testing::TempDir dir_;
    orva::testing::ScopedEnv sim_{"ORVA_SIM_CONFIG", dir_.File("cameras.conf")};
    orva::testing::ScopedEnv registry_{"ORVA_REGISTRY_FILE", dir_.File("registry")};
    orva::testing::ScopedEnv debug_{"ORVA_DEBUG_OUTPUT", "none"};
    orva::ui::testing::ScriptedHost host_;
    orva::ui::testing::Driver driver_{false};
    void* lib_ = nullptr;
    Exports x_{};
};

TEST_F(PluginHostTest, ThePluginSequenceTakesASnapshot) {
    int major = 0, minor = 0;
    x_.GetVer(&major, &minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 90);
    ExpectNoEffectWithoutObject();

    ASSERT_TRUE(x_.Load());
    EXPECT_EQ(x_.WaitForEvent(), 0);  // no GUI thread yet
    EXPECT_EQ(x_.GetSnapshot(), nullptr);
    EXPECT_EQ(x_.DllCanUnloadNow(), 1);
    // The pointer starts out non-null, so finding it null afterwards proves that the failing call
    // cleared it.
    void* object = &major;
    EXPECT_NE(x_.DllGetClassObject(nullptr, nullptr, &object), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(x_.DllRegisterServer(), 0);

    ASSERT_TRUE(x_.StartPluginGui(0, 1));
    // A true result from StartPluginGui is not taken to mean that the GUI thread is up yet, hence
    // the polling.
    ASSERT_TRUE(Eventually([&] { return x_.IsGuiRunning(); }));
    // The single camera opened without a dialog.
    unsigned gain = 0;
    EXPECT_TRUE(x_.GetParam(cvprmGain, &gain));
    EXPECT_TRUE(host_.Seen().empty());
    ASSERT_TRUE(x_.TakeSnapshot());
    EXPECT_EQ(x_.WaitForEvent(), 1);
    int format = 0;
    std::uint8_t depth = 0;
    ASSERT_TRUE(x_.GetSnapshotFormat(&format, &depth));
    EXPECT_EQ(format, 3);
    EXPECT_EQ(depth, 12);
    unsigned width = 0, height = 0;
    ASSERT_TRUE(x_.GetInfo(cvinfImageWidth, &width));
    ASSERT_TRUE(x_.GetInfo(cvinfImageHeight, &height));
    const Orva_Frame* snapshot = x_.GetSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->format, 3u);
    EXPECT_EQ(snapshot->width, width);
    EXPECT_EQ(snapshot->height, height);
    // A 12-bit pixel takes two bytes: 640 x 480 would give 614400.
    EXPECT_EQ(snapshot->size, width * height * 2);
    x_.ReleaseSnapshot();
    EXPECT_EQ(x_.GetSnapshot(), nullptr);
    x_.EndPluginGui();
    EXPECT_FALSE(x_.IsGuiRunning());
    EXPECT_EQ(x_.WaitForEvent(), 0);
    x_.Unload();
    ExpectNoEffectWithoutObject();
    // The snapshot's progress dialog was all the library showed.
    for (const auto& seen : host_.Seen()) EXPECT_EQ(seen.caption, "Snap");
}

TEST_F(PluginHostTest, ShowPreviewBringsAClosedGuiBackWithTheStoredCallback) {
    ASSERT_TRUE(x_.Load());
    ASSERT_TRUE(x_.StartPluginGui(0, 1));
    ASSERT_TRUE(Eventually([&] { return x_.IsGuiRunning(); }));
    x_.EndPluginGui();
    ASSERT_FALSE(x_.IsGuiRunning());

    // The counter outlives a single test, so frames counted earlier must be cleared before the
    // callback is set. No GUI runs at that moment, so the library has to keep the callback until
    // ShowPreview starts one.
    g_frames = 0;
    x_.SetOrvaFrameCallback(&OnHostFrame);
    x_.ShowPreview();
    // There is no polling here: ShowPreview is expected to return with the GUI already running.
    EXPECT_TRUE(x_.IsGuiRunning());
    unsigned width = 0;
    ASSERT_TRUE(x_.GetInfo(cvinfImageWidth, &width));
    ASSERT_TRUE(Eventually([&] { return g_frames.load() > 0; }));
    EXPECT_EQ(g_width.load(), width);
    EXPECT_TRUE(host_.Seen().empty());
}

}  // namespace

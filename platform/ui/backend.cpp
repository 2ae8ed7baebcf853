// Choosing between headless and real windows, and loading the real-window
// module (libOrvaUiWx.so, beside this library) when the environment asks.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/debug_output/debug_output.h"
#include "platform/dynlib/dynlib.h"
#include "platform/ui/host.h"

namespace orva::ui {

namespace {

// The module's entry points (plain C names, looked up by name).
using StartFn = bool (*)();
using StopFn = void (*)();
using ScreenFn = bool (*)(const char*);

struct Backend {
    std::once_flag once;
    dynlib::Library library;
    StopFn stop = nullptr;
    ScreenFn screen = nullptr;
    // Atomic because BackendName, Shutdown and SaveScreenPng read it without going through the
    // once flag.
    std::atomic<bool> running{false};
};

Backend& TheBackend() {
    // Allocated once and not deleted, so no static destructor can end it before StopAtExit runs.
    static auto* backend = new Backend();  // used by the exit hook
    return *backend;
}

bool WantsRealWindows() {
    const char* choice = std::getenv("ORVA_UI");
    // A non-empty ORVA_UI decides alone: "wx" asks for real windows and other values mean headless
    // even with a DISPLAY. An empty one counts as unset.
    if (choice != nullptr && *choice != '\0') {
        return std::strcmp(choice, "wx") == 0;
    }
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

void StopAtExit() { Shutdown(); }

void Load(Backend& b) {
    if (!WantsRealWindows()) {
        return;
    }
    std::string error;
    b.library = dynlib::Library::LoadBeside("OrvaUiWx", &error);
    if (!b.library) {
        dbgout::Write("orva ui: no real windows, the module did not load: " + error);
        return;
    }
    auto start = reinterpret_cast<StartFn>(b.library.Symbol("orva_ui_wx_start"));
    b.stop = reinterpret_cast<StopFn>(b.library.Symbol("orva_ui_wx_stop"));
    b.screen = reinterpret_cast<ScreenFn>(b.library.Symbol("orva_ui_wx_save_screen"));
    // Start and stop are required; a lacking screen function only makes SaveScreenPng return
    // false.
    if (start == nullptr || b.stop == nullptr || !start()) {
        dbgout::Write("orva ui: no real windows, the module did not start");
        b.stop = nullptr;
        return;
    }
    // Set after the function pointers are filled in, so a thread that reads true also sees them.
    b.running = true;
    std::atexit(StopAtExit);
}

}  // namespace

bool EnsureBackend() {
    Backend& b = TheBackend();
    // The first call decides for the whole process; concurrent callers block until Load is
    // through.
    std::call_once(b.once, [&b] { Load(b); });
    return b.running;
}

// Loads nothing, so the answer is "headless" until EnsureBackend has started the module.
const char* BackendName() { return TheBackend().running ? "wx" : "headless"; }

void Shutdown() {
    Backend& b = TheBackend();
    if (b.running && b.stop != nullptr) {
        b.stop();
    }
}

bool SaveScreenPng(const std::string& path) {
    Backend& b = TheBackend();
    return b.running && b.screen != nullptr && b.screen(path.c_str());
}

}  // namespace orva::ui

// The launcher of the stand-alone capture application: loads the capture
// library (libTessmarCore.so), checks its version, starts its full user
// interface through the plug-in exports, waits until that has ended and
// unloads the library.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/dynlib/dynlib.h"

namespace orva::launcher {

// The program's exit codes.
inline constexpr int kExitRan = 0;        // the application ran and its main window closed
inline constexpr int kExitNoLibrary = 1;  // no usable library could be loaded or started
inline constexpr int kExitNoWindows = 2;  // no window system and no script
inline constexpr int kExitScriptFailed = 3;

inline constexpr const char* kApplicationName = "Tessmar Application";
inline constexpr const char* kCoreName = "TessmarCore";
inline constexpr const char* kDriverName = "OrvaDriver";
inline constexpr const char* kInstallKey = "SOFTWARE\\Corvanta\\TessmarSuite2\\Install";
inline constexpr const char* kInstallValue = "MainDir";

// The exports of the capture library, looked up in this order.
struct CoreExports {
    void (*GetVer)(int*, int*) = nullptr;
    bool (*Load)() = nullptr;
    void (*Unload)() = nullptr;
    void* IsGuiRunning = nullptr;
    bool (*StartStandaloneGui)() = nullptr;
    void* StartPluginGui = nullptr;
    void* EndPluginGui = nullptr;
    int (*WaitForEvent)() = nullptr;
    void* GetSnapshotFormat = nullptr;
    void* GetSnapshot = nullptr;
    void* ReleaseSnapshot = nullptr;
    void* TakeSnapshot = nullptr;
    void* SetParam = nullptr;
    void* GetParam = nullptr;
    void* GetParamMin = nullptr;
    void* GetParamMax = nullptr;
    void* GetInfo = nullptr;
    void* ViewSettings = nullptr;
    void* InitMainWnd = nullptr;
    void (*ShowVellGui)() = nullptr;
    void* ShowPreview = nullptr;
    void* SetOrvaFrameCallback = nullptr;
    void* SetSelection = nullptr;
    void* StartVellGui = nullptr;
};

class TessmarApp {
public:
    // The folder the launcher tries first: its own (tests give another).
    explicit TessmarApp(std::string ownFolder = dynlib::OwnFolder());

    // True when the library is loaded, every export it calls is present, its
    // version matches and its Load succeeded; otherwise the user has been told
    // and nothing of the library remains loaded.
    bool LoadTessmarCore(const std::string& applicationName);
    // Loads, starts the user interface, waits for its end and unloads; the
    // exit code of the program.
    int TessmarAppInitInstance();

    const CoreExports& Exports() const { return exports_; }
    // Called once the user interface is shown, before the wait for its end
    // (the script mode starts its steps there: the library restarts an
    // interface that ends before it is shown).
    void OnShown(std::function<void()> shown) { shown_ = std::move(shown); }

private:
    bool LookUpExports();
    void Refuse(const char* caption, const std::string& text);

    std::string ownFolder_;
    dynlib::Library library_;
    CoreExports exports_;
    std::function<void()> shown_;
};

}  // namespace orva::launcher

/*
 * Brings up the capture library and runs its user interface to the end. TessmarAppInitInstance
 * drives the order: load and check the library, start the interface, show it, call the shown
 * callback, wait, unload. A failed check in LoadTessmarCore goes through Refuse, which drops
 * library_ and exports_ together, because the pointers in one are valid just as long as the other
 * holds the library.
 */
#include "capture_launcher/launcher.h"

#include <cstdio>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"
#include "tessmar_profile.h"

namespace orva::launcher {
namespace {

namespace profile = capture::profile;

std::string Intro(const std::string& applicationName) {
    return "The " + applicationName + " is part of the Tessmar Suite.\n\n";
}

std::string Website() { return std::string(profile::kMakerWebAddress) + "."; }

std::string NotInstalledText(const std::string& applicationName) {
    return Intro(applicationName) +
           "Unfortunately, some required files could not be found.  The suite\n"
           "components cannot be installed manually.  Please use the installer\n"
           "program found on the CD, or download the latest version from the\n"
           "web at " +
           Website();
}

// The capture library expects the Orva driver in its own folder.
std::string MissingFilesText(const std::string& applicationName, const std::string& folder) {
    return Intro(applicationName) + "One of these two required files could not be found:\n\n" +
           dynlib::PathIn(folder, kCoreName) + "\n" + dynlib::PathIn(folder, kDriverName) +
           "\n\nPlease use the installer program found on the CD, or download the\n"
           "latest version from the web at " +
           Website();
}

std::string IncompatibleText(const std::string& applicationName) {
    return Intro(applicationName) +
           "The version of this component is incompatible with other files\n"
           "in the suite.\n\nPlease use the installer program found on the CD, or download the\n"
           "latest version from the web at " +
           Website();
}

// F is deduced from the slot, so the symbol is cast to whatever signature CoreExports declares.
// The compiler cannot check that against the library, so the two must be kept in step by hand.
template <typename F>
void LookUp(const dynlib::Library& library, F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(library.Symbol(name));
}

}  // namespace

TessmarApp::TessmarApp(std::string ownFolder) : ownFolder_(std::move(ownFolder)) {}

// The library and the pointers into it go before the message box opens, so nothing of them is in
// use while the user reads it. Callers build the text first and must not call an export
// afterwards.
void TessmarApp::Refuse(const char* caption, const std::string& text) {
    library_ = dynlib::Library();
    exports_ = CoreExports{};
    ui::MessageBox(0, text, caption, ui::MB_OK | ui::MB_ICONERROR);
}

bool TessmarApp::LookUpExports() {
    CoreExports& x = exports_;
    const dynlib::Library& l = library_;
    LookUp(l, x.GetVer, "GetVer");
    LookUp(l, x.Load, "Load");
    LookUp(l, x.Unload, "Unload");
    // The slots kept as void* are recorded without a signature and do not count in the check at
    // the end, so a library that lacks one of them is still accepted.
    x.IsGuiRunning = l.Symbol("IsGuiRunning");
    LookUp(l, x.StartStandaloneGui, "StartStandaloneGui");
    x.StartPluginGui = l.Symbol("StartPluginGui");
    x.EndPluginGui = l.Symbol("EndPluginGui");
    LookUp(l, x.WaitForEvent, "WaitForEvent");
    x.GetSnapshotFormat = l.Symbol("GetSnapshotFormat");
    x.GetSnapshot = l.Symbol("GetSnapshot");
    x.ReleaseSnapshot = l.Symbol("ReleaseSnapshot");
    x.TakeSnapshot = l.Symbol("TakeSnapshot");
    x.SetParam = l.Symbol("SetParam");
    x.GetParam = l.Symbol("GetParam");
    x.GetParamMin = l.Symbol("GetParamMin");
    x.GetParamMax = l.Symbol("GetParamMax");
    x.GetInfo = l.Symbol("GetInfo");
    x.ViewSettings = l.Symbol("ViewSettings");
    x.InitMainWnd = l.Symbol("InitMainWnd");
    LookUp(l, x.ShowVellGui, "ShowVellGui");
    x.ShowPreview = l.Symbol("ShowPreview");
    x.SetOrvaFrameCallback = l.Symbol("SetOrvaFrameCallback");
    x.SetSelection = l.Symbol("SetSelection");
    x.StartVellGui = l.Symbol("StartVellGui");
    // The six the launcher calls: a library without one is refused rather
    // than called through a null pointer.
    return x.GetVer && x.Load && x.Unload && x.StartStandaloneGui && x.ShowVellGui &&
           x.WaitForEvent;
}

bool TessmarApp::LoadTessmarCore(const std::string& applicationName) {
    // Its own folder first, never the current directory.
    if (!ownFolder_.empty()) library_ = dynlib::Library::LoadFrom(ownFolder_, kCoreName);
    if (!library_) {
        // Decides which message a failure gets: with the registry value read, the text can name
        // the folder that was searched; without it, the suite counts as not installed.
        bool valueRead = false;
        std::string folder;
        reg::Key key;
        if (reg::Key::Open(reg::Hive::LocalMachine, kInstallKey, key) == reg::Status::Ok &&
            key.QueryString(kInstallValue, folder) == reg::Status::Ok) {
            valueRead = true;
            library_ = dynlib::Library::LoadFrom(folder, kCoreName);
        }
        if (!library_) {
            Refuse("Trouble loading Tessmar DLLs", valueRead
                                                       ? MissingFilesText(applicationName, folder)
                                                       : NotInstalledText(applicationName));
            return false;
        }
    }
    int major = 0, minor = 0;
    if (!LookUpExports()) {
        Refuse("Incompatible file versions", IncompatibleText(applicationName));
        return false;
    }
    exports_.GetVer(&major, &minor);
    // Both numbers must be equal, so a newer minor version is refused just like an older one.
    if (major != static_cast<int>(profile::kPluginVersion.major) ||
        minor != static_cast<int>(profile::kPluginVersion.minor)) {
        Refuse("Incompatible file versions", IncompatibleText(applicationName));
        return false;
    }
    if (!exports_.Load()) {
        // The library could not load the Orva driver: there is no interface
        // to drive.
        exports_.Unload();
        // Refuse clears exports_, so the Unload call has to come before it.
        Refuse("Trouble loading Tessmar DLLs",
               MissingFilesText(applicationName, ownFolder_.empty() ? "." : ownFolder_));
        return false;
    }
    return true;
}

// A failed load returns without Unload, since LoadTessmarCore has already cleaned up. Once it has
// succeeded, both outcomes below pass through the one Unload at the end.
int TessmarApp::TessmarAppInitInstance() {
    if (!LoadTessmarCore(kApplicationName)) return kExitNoLibrary;
    int code = kExitRan;
    if (!exports_.StartStandaloneGui()) {
        code = kExitNoLibrary;
    } else {
        exports_.ShowVellGui();
        // Runs on this thread, so the callback has to return before the wait can begin; the script
        // mode starts a thread in it for that reason.
        if (shown_) shown_();
        // The body is empty because the work happens inside WaitForEvent; a result of 0 ends the
        // loop.
        while (exports_.WaitForEvent() != 0) {
        }
    }
    exports_.Unload();
    return code;
}

}  // namespace orva::launcher

// The plug-in interface of the capture library: flat exports that a host
// program or the launcher calls on its own thread. Every export but GetVer
// and SetOrvaFrameCallback forwards to the one interface object that Load
// creates; without one they do nothing and give false, 0 or null. No
// exception leaves an export.
#include <cstdint>
#include <memory>

#include "capture/tessmar_win.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/wait.h"
#include "tessmar_profile.h"

namespace orva::capture {
namespace {

// Pause between the steps of a close or restart. RestartWhenNeeded takes at least 300 ms when the
// GUI is running and at least 450 ms when it loads and starts a new one.
constexpr std::uint64_t kSettleMillis = 150;
constexpr std::uint64_t kCallbackDelayMillis = 100;
constexpr long kClassNotAvailable = static_cast<long>(0x80040111L);
constexpr long kFalse = 1;  // S_FALSE: not now
constexpr long kOk = 0;

// Guards the three variables below, not the calls made on the object.
sys::CheckedMutex g_lock;
std::unique_ptr<CTessmarWin> g_object GUARDED_BY(g_lock);
HostFrameCallback g_callback GUARDED_BY(g_lock) = nullptr;
// Tells a stored null callback from no callback stored since the last hand-over.
bool g_callbackStored GUARDED_BY(g_lock) = false;

// The lock covers only the reading of the pointer, so a long call on the object does not block the
// other exports. g_object keeps ownership; the pointer is good only until UnloadObject takes the
// object.
CTessmarWin* Object() {
    sys::CheckedLock hold(g_lock);
    return g_object.get();
}

// Gives none both when there is no object and when the call throws, so a caller cannot tell the
// two apart. R is deduced from none alone, and the result of call is converted to it.
template <typename R, typename F>
R Call(R none, F&& call) {
    try {
        CTessmarWin* object = Object();
        return object != nullptr ? call(*object) : none;
    } catch (...) {
        return none;
    }
}

// Returns a dummy 0 so that void calls share the object check and the exception barrier of Call.
template <typename F>
void CallVoid(F&& call) {
    Call(0, [&](CTessmarWin& o) {
        call(o);
        return 0;
    });
}

bool LoadObject() {
    try {
        // Built before the lock is taken, so a slow constructor holds up no other export. If an
        // object already exists, that one stays, the result is still true, and the new one is
        // destroyed after the lock is released.
        auto object = std::make_unique<CTessmarWin>();
        sys::CheckedLock hold(g_lock);
        if (g_object) return true;
        g_object = std::move(object);
        return true;
    } catch (...) {
        // The Orva driver could not be loaded: no object remains.
        return false;
    }
}

void UnloadObject() {
    std::unique_ptr<CTessmarWin> object;
    {
        sys::CheckedLock hold(g_lock);
        // Moving the pointer out leaves g_object null, so other exports find no object from here
        // on, while the slow closing below runs without the lock.
        object = std::move(g_object);
    }
    if (!object) return;
    if (object->IsGuiRunning()) {
        object->CloseGui();
        sys::Sleep(kSettleMillis);
    }
    // The object goes only once its thread has ended.
    object->WaitForGuiEnd();
    object.reset();
}

// Unloads and loads again when the GUI has ended, then starts it in the mode given.
void RestartWhenNeeded(bool hostStart) {
    sys::Sleep(kSettleMillis);
    CTessmarWin* object = Object();
    // A missing object counts as an ended GUI; UnloadObject then returns at once and a fresh
    // object is loaded.
    if (object == nullptr || !object->IsGuiRunning()) {
        UnloadObject();
        sys::Sleep(kSettleMillis);
        // After a failed load there is no object, so the request the caller makes next does
        // nothing.
        if (!LoadObject()) return;
        CallVoid([&](CTessmarWin& o) {
            // The mode is set before StartGui, as in the two plain start exports.
            o.SetHostStart(hostStart ? 1 : 0);
            o.StartGui();
        });
    }
    // Callers send their window request right after this returns, so the pause falls between the
    // start and that request.
    sys::Sleep(kSettleMillis);
}

}  // namespace
}  // namespace orva::capture

using orva::capture::CTessmarWin;
using orva::capture::HostFrameCallback;
namespace cap = orva::capture;

// C linkage keeps the plain names a host looks up, and default visibility exports them even when
// the library is built with hidden symbols.
#define TESSMAR_EXPORT extern "C" __attribute__((visibility("default")))

// Needs no loaded object; either pointer may be null and is then skipped.
TESSMAR_EXPORT void GetVer(int* major, int* minor) {
    if (major != nullptr) *major = cap::profile::kPluginVersion.major;
    if (minor != nullptr) *minor = cap::profile::kPluginVersion.minor;
}

TESSMAR_EXPORT bool Load() { return cap::LoadObject(); }

// UnloadObject has no exception barrier of its own, unlike LoadObject, so it is here.
TESSMAR_EXPORT void Unload() {
    try {
        cap::UnloadObject();
    } catch (...) {
    }
}

// Differs from StartVellGui only in the host-start flag, 0 here and 1 there.
TESSMAR_EXPORT bool StartStandaloneGui() {
    return cap::Call(false, [](CTessmarWin& o) {
        o.SetHostStart(0);
        return o.StartGui();
    });
}

TESSMAR_EXPORT bool StartVellGui() {
    return cap::Call(false, [](CTessmarWin& o) {
        o.SetHostStart(1);
        return o.StartGui();
    });
}

TESSMAR_EXPORT bool StartPluginGui(orva::ui::HWND hostWindow, std::uint8_t snapshotAllowed) {
    return cap::Call(false,
                     [&](CTessmarWin& o) { return o.StartPluginGui(hostWindow, snapshotAllowed); });
}

TESSMAR_EXPORT void EndPluginGui() {
    cap::CallVoid([](CTessmarWin& o) { o.EndPluginGui(); });
}

TESSMAR_EXPORT int WaitForEvent() {
    return cap::Call(0, [](CTessmarWin& o) { return o.WaitForEvent(); });
}

TESSMAR_EXPORT bool IsGuiRunning() {
    return cap::Call(false, [](CTessmarWin& o) { return o.IsGuiRunning(); });
}

// Without an object the outputs are left untouched, so they mean something only when the result is
// true.
TESSMAR_EXPORT bool GetSnapshotFormat(int* format, std::uint8_t* bitDepth) {
    return cap::Call(false, [&](CTessmarWin& o) { return o.GetSnapshotFormat(format, bitDepth); });
}

TESSMAR_EXPORT Orva_Frame* GetSnapshot() {
    // The cast makes R a frame pointer; a bare nullptr would deduce the wrong type.
    return cap::Call(static_cast<Orva_Frame*>(nullptr),
                     [](CTessmarWin& o) { return o.GetSnapshot(); });
}

TESSMAR_EXPORT void ReleaseSnapshot() {
    cap::CallVoid([](CTessmarWin& o) { o.ReleaseSnapshot(); });
}

TESSMAR_EXPORT bool TakeSnapshot() {
    return cap::Call(false, [](CTessmarWin& o) { return o.TakeSnapshot(); });
}

TESSMAR_EXPORT void SetParam(unsigned key, unsigned value) {
    cap::CallVoid([&](CTessmarWin& o) { o.SetParam(key, value); });
}

TESSMAR_EXPORT bool GetParam(unsigned key, unsigned* value) {
    return cap::Call(false, [&](CTessmarWin& o) { return o.GetParam(key, value); });
}

TESSMAR_EXPORT bool GetParamMin(unsigned key, unsigned* value) {
    return cap::Call(false, [&](CTessmarWin& o) { return o.GetParamMin(key, value); });
}

TESSMAR_EXPORT bool GetParamMax(unsigned key, unsigned* value) {
    return cap::Call(false, [&](CTessmarWin& o) { return o.GetParamMax(key, value); });
}

TESSMAR_EXPORT bool GetInfo(unsigned key, unsigned* value) {
    return cap::Call(false, [&](CTessmarWin& o) { return o.GetInfo(key, value); });
}

TESSMAR_EXPORT void ViewSettings() {
    // RestartWhenNeeded would create an object where none exists; this check keeps the call
    // without effect before Load. ShowVellGui and ShowPreview do the same.
    if (cap::Object() == nullptr) return;
    cap::RestartWhenNeeded(true);
    cap::CallVoid([](CTessmarWin& o) { o.ViewSettings(); });
}

TESSMAR_EXPORT void InitMainWnd() {
    cap::CallVoid([](CTessmarWin& o) { o.InitMainWnd(); });
}

TESSMAR_EXPORT void ShowVellGui() {
    if (cap::Object() == nullptr) return;
    // Unlike ViewSettings and ShowPreview, a restart from here clears the host-start flag.
    cap::RestartWhenNeeded(false);
    cap::CallVoid([](CTessmarWin& o) { o.ShowMaximised(); });
}

TESSMAR_EXPORT void ShowPreview() {
    if (cap::Object() == nullptr) return;
    cap::RestartWhenNeeded(true);
    cap::CallVoid([](CTessmarWin& o) { o.ShowPreview(); });
    HostFrameCallback callback = nullptr;
    {
        orva::sys::CheckedLock hold(cap::g_lock);
        // Reading and clearing the flag under one lock hands each stored callback over once; a
        // later ShowPreview returns here until SetOrvaFrameCallback is called again.
        if (!cap::g_callbackStored) return;
        cap::g_callbackStored = false;
        callback = cap::g_callback;
    }
    // The lock is already released, so the delay blocks no other export.
    orva::sys::Sleep(cap::kCallbackDelayMillis);
    cap::CallVoid([&](CTessmarWin& o) { o.SetFrameCallback(callback); });
}

// May be called before Load: the value waits for the next ShowPreview that gets past its object
// check, and a later call replaces it. Null is stored and handed over like any other value.
TESSMAR_EXPORT void SetOrvaFrameCallback(HostFrameCallback callback) {
    orva::sys::CheckedLock hold(cap::g_lock);
    cap::g_callback = callback;
    cap::g_callbackStored = true;
}

TESSMAR_EXPORT void SetSelection(int x1, int y1, int x2, int y2) {
    cap::CallVoid([&](CTessmarWin& o) { o.SetSelection(x1, y1, x2, y2); });
}

// The class-server entry points: the library serves no classes.
TESSMAR_EXPORT long DllGetClassObject(const void* /*classId*/, const void* /*interfaceId*/,
                                      void** object) {
    // A class server clears the output pointer when it fails, so the caller never uses a stale
    // one.
    if (object != nullptr) *object = nullptr;
    return cap::kClassNotAvailable;
}

// The library reports itself in use from a successful Load until Unload.
TESSMAR_EXPORT long DllCanUnloadNow() { return cap::Object() != nullptr ? cap::kFalse : cap::kOk; }

// With no classes to register, there is nothing to do and success is reported.
TESSMAR_EXPORT long DllRegisterServer() { return cap::kOk; }

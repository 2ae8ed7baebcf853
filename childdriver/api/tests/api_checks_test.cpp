// The checks every export makes before its work, in their order.
//
// For each call the table lists its checks in order with the result of each.
// For check k the test makes every earlier check pass and breaks check k and
// every later one at once: the call must answer check k's result, which shows
// both the result and that no later check runs first.
#include <functional>
#include <string>
#include <vector>

#include "childdriver/api/tests/api_fixture.h"

namespace CV::testing {
namespace {

// The kinds of refusal a call can give, each tied to one way of spoiling a Scene. The order of the
// enumerators means nothing; the order in which a call makes its checks is written in its row of
// Table().
enum class Check {
    Loaded,
    Handle,           // null handle
    Pointer,          // a required out-pointer or in-record of the call is null
    Settings,         // settings record null
    Marker,           // settings record without the validity marker
    SettingsCamera,   // the record's camera is not open
    Open,
    Exclusive,
    Streaming,
    Frame,            // frame record null
    InFrame,
    OutFrame,
    CameraId,         // identifier beyond the list
    // The identifier names camera 0, which Run has already opened.
    AlreadyOpen,
    RegionEmpty,
    RegionSmall,
    Key,              // key beyond the flavour's count
    Support,          // the key's support test answers 1 (a fake camera supports nothing)
};

// Everything a call is given and the state it finds.
struct Scene {
    // The defaults describe a call that passes its checks, apart from the support test. A new
    // field should keep this rule, since a scene is spoiled by changing fields from their
    // defaults.
    bool loaded = true;
    bool nullHandle = false;
    bool nullPointer = false;
    bool nullSettings = false;
    bool noMarker = false;
    bool settingsCameraClosed = false;
    bool closed = false;
    bool notExclusive = false;
    bool notStreaming = false;
    bool nullFrame = false;
    bool nullIn = false;
    bool nullOut = false;
    bool badId = false;
    // When badId is set as well, badId decides the identifier passed.
    bool alreadyOpen = false;
    bool badKey = false;
    // Large enough to get past both region checks; Break shrinks it.
    uint32_t width = 64;
    uint32_t height = 64;
};

// Adds one fault to a scene and leaves the others in place, so it can be called for several checks
// in a row. A new Check needs a case here, or its scenes would be built without the fault.
void Break(Scene& s, Check c) {
    switch (c) {
        case Check::Loaded: s.loaded = false; break;
        case Check::Handle: s.nullHandle = true; break;
        case Check::Pointer: s.nullPointer = true; break;
        case Check::Settings: s.nullSettings = true; break;
        case Check::Marker: s.noMarker = true; break;
        case Check::SettingsCamera: s.settingsCameraClosed = true; break;
        case Check::Open: s.closed = true; break;
        case Check::Exclusive: s.notExclusive = true; break;
        case Check::Streaming: s.notStreaming = true; break;
        case Check::Frame: s.nullFrame = true; break;
        case Check::InFrame: s.nullIn = true; break;
        case Check::OutFrame: s.nullOut = true; break;
        case Check::CameraId: s.badId = true; break;
        case Check::AlreadyOpen: s.alreadyOpen = true; break;
        // Just the width becomes 0 and the height stays, so an empty region is recognised by one
        // side alone.
        case Check::RegionEmpty: s.width = 0; break;
        case Check::Key: s.badKey = true; break;
        // Nothing needs setting, because the fake camera fails the support test in any scene. For
        // that reason a check listed after Support must expect 1 as well, as Key does.
        case Check::Support: break;
        case Check::RegionSmall:
            // A width already set to 0 by RegionEmpty is kept, so both faults can be combined in
            // either order. Otherwise the region becomes 15 by 15.
            s.width = s.width == 0 ? 0 : 15;
            s.height = 15;
            break;
    }
}

// The arguments a call receives, built from a scene.
struct Args {
    // Either 0 or the handle of camera 0. It stays the listed handle even when the scene wants the
    // camera closed, because that state is forced on the camera object and not on the handle.
    Orva_Handle handle;
    Orva_Settings* settings;
    Orva_Frame* frame;
    Orva_Frame* in;
    Orva_Frame* out;
    bool nullPointer;
    // One of 0 for the open camera, 1 for the closed one and 2 for an identifier past the two
    // listed cameras.
    uint32_t cameraId;
    uint32_t width;
    uint32_t height;
    bool badKey;

    // The call's key: gain, or the first beyond a flavour's count.
    uint32_t Key(uint32_t count) const { return badKey ? count : 0; }
};

using Invoke = std::function<Orva_Err(const Args&)>;

// One row of the table: a call, how to make it from Args, and its checks in the order the call
// makes them with the code each must answer. The name is used in failure messages, so a call may
// have a second row. Those ending in (marker) test a record without its marker where the first row
// tests a null record.
struct CallChecks {
    const char* name;
    Invoke invoke;
    std::vector<std::pair<Check, Orva_Err>> checks;
};

// Built once, on first use. The codes are written as numbers: 8 is cverrDriverNotLoaded, 2 is
// cverrInvalidParameterValue, 3 is cverrBadSettingsStructure and 9 is cverrHandleInvalid. When a
// call gains, loses or moves a check, its row has to change with it, since the position in the
// list is part of what is tested.
const std::vector<CallChecks>& Table() {
    static const std::vector<CallChecks> table = {
        {"Orva_LibVersion",
         [](const Args& a) {
             // The middle pointer alone is null, so one bad pointer among good ones must be enough
             // for a refusal.
             uint16_t x, y, z;
             return Orva_LibVersion(&x, a.nullPointer ? nullptr : &y, &z);
         },
         {{Check::Loaded, 8}, {Check::Pointer, 2}}},
        {"Orva_Version",
         [](const Args& a) {
             uint16_t x, y;
             return Orva_Version(a.nullPointer ? nullptr : &x, &y);
         },
         {{Check::Loaded, 8}, {Check::Pointer, 2}}},
        {"Orva_ListCameras",
         [](const Args& a) {
             // The array has room for more than the two listed cameras, so the null count is the
             // one fault in the arguments.
             Orva_CamListItem items[4];
             uint32_t count = 4;
             return Orva_ListCameras(items, a.nullPointer ? nullptr : &count);
         },
         {{Check::Loaded, 8}, {Check::Pointer, 2}}},
        {"Orva_OpenCamera",
         [](const Args& a) {
             // Both identifier faults answer 11, but by different routes: 2 is past the end of the
             // list, while 0 is listed and already open.
             Orva_Handle h = 0;
             return Orva_OpenCamera(a.cameraId, a.nullPointer ? nullptr : &h);
         },
         {{Check::Loaded, 8}, {Check::Pointer, 2}, {Check::CameraId, 11}, {Check::AlreadyOpen, 11}}},
        {"Orva_CloseCamera", [](const Args& a) { return Orva_CloseCamera(a.handle); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Exclusive, 9}, {Check::Open, 9}}},
        {"Orva_RegisterUnpluggedCallback",
         [](const Args& a) { return Orva_RegisterUnpluggedCallback(a.handle, nullptr, nullptr); },
         {{Check::Loaded, 8}}},
        {"Orva_ReadSettingsFromCam",
         [](const Args& a) { return Orva_ReadSettingsFromCam(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Settings, 2}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_ReadDefaultSettings",
         [](const Args& a) { return Orva_ReadDefaultSettings(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Settings, 2}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_SendSettingsToCam",
         [](const Args& a) { return Orva_SendSettingsToCam(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Settings, 3}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_SendSettingsToCam (marker)",
         [](const Args& a) { return Orva_SendSettingsToCam(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Marker, 3}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_PreflightSettings",
         [](const Args& a) { return Orva_PreflightSettings(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Settings, 2}, {Check::Exclusive, 9}}},
        {"Orva_TranslateSettings",
         [](const Args& a) { return Orva_TranslateSettings(a.handle, a.settings); },
         {{Check::Loaded, 8}, {Check::Handle, 1}}},
        {"Orva_Abort", [](const Args& a) { return Orva_Abort(a.handle); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9}}},
        {"Orva_QueueFrame",
         [](const Args& a) { return Orva_QueueFrame(a.handle, a.frame, nullptr, 1, nullptr, 0); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9},
          {Check::Frame, 2}}},
        {"Orva_QueueSettings",
         [](const Args& a) {
             // The marker is checked after the camera's state here, whereas Orva_SendSettingsToCam
             // checks it before. With the marker missing and the camera closed, this call answers
             // 9 and the other one 3.
             return Orva_QueueSettings(a.handle, a.settings, nullptr, 1, nullptr, 0);
         },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9},
          {Check::Marker, 3}}},
        {"Orva_GrabFrame", [](const Args& a) { return Orva_GrabFrame(a.handle, a.frame); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Frame, 2}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_SetStreaming", [](const Args& a) { return Orva_SetStreaming(a.handle, 1); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9}}},
        {"Orva_Trigger", [](const Args& a) { return Orva_Trigger(a.handle); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Streaming, 24},
          {Check::Exclusive, 9}}},
        {"Orva_AutoExpose",
         [](const Args& a) { return Orva_AutoExpose(a.settings, 0, 0, a.width, a.height); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::SettingsCamera, 3},
          {Check::RegionEmpty, 32}}},
        {"Orva_AutoExpose (marker)",
         [](const Args& a) { return Orva_AutoExpose(a.settings, 0, 0, a.width, a.height); },
         {{Check::Loaded, 8}, {Check::Marker, 3}, {Check::SettingsCamera, 3},
          {Check::RegionSmall, 32}}},
        {"Orva_WhiteBalance",
         [](const Args& a) { return Orva_WhiteBalance(a.settings, 0, 0, a.width, a.height); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::RegionSmall, 32}}},
        {"Orva_PostProcessSingleFrame",
         [](const Args& a) { return Orva_PostProcessSingleFrame(a.handle, a.settings, a.in, a.out); },
         {{Check::Loaded, 8}, {Check::Handle, 2}, {Check::InFrame, 2}, {Check::OutFrame, 2},
          {Check::Settings, 3}, {Check::Exclusive, 9}}},
        {"Orva_PostProcessSingleFrame (marker)",
         [](const Args& a) { return Orva_PostProcessSingleFrame(a.handle, a.settings, a.in, a.out); },
         {{Check::Loaded, 8}, {Check::Marker, 3}, {Check::Exclusive, 9}}},

        {"Orva_GetInfo",
         [](const Args& a) {
             // The null pointer is reported before the camera's state is looked at, so a closed
             // camera with a null pointer answers 2 and not 9.
             uint32_t v;
             return Orva_GetInfo(a.handle, cvinfCameraType, a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Pointer, 2}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_GetSerialString",
         [](const Args& a) {
             // Exclusive access comes before the open test here. Both answer 9, so the order shows
             // in the log: with both faults present the message about another process must appear.
             char text[64];
             return Orva_GetSerialString(a.handle, a.nullPointer ? nullptr : text, sizeof text);
         },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Pointer, 2}, {Check::Exclusive, 9},
          {Check::Open, 9}}},
        {"Orva_GetCameraModelString",
         [](const Args& a) {
             // The open test comes first here, the reverse of Orva_GetSerialString, so a closed
             // camera must be refused without the message about another process.
             char text[64];
             return Orva_GetCameraModelString(a.handle, a.nullPointer ? nullptr : text,
                                              sizeof text);
         },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Pointer, 2}, {Check::Open, 9},
          {Check::Exclusive, 9}}},
        {"Orva_SetFrameBuffers", [](const Args&) { return Orva_SetFrameBuffers(1, 2, 3); },
         {{Check::Loaded, 8}}},
        {"Orva_GrabFrameNow", [](const Args&) { return Orva_GrabFrameNow(1, 2); },
         {{Check::Loaded, 8}}},
        {"Orva_GrabRawNow", [](const Args&) { return Orva_GrabRawNow(1, 2); },
         {{Check::Loaded, 8}}},
        {"Orva_ProcessRaw", [](const Args&) { return Orva_ProcessRaw(1, 2); },
         {{Check::Loaded, 8}}},
        // The factory access needs the camera open with exclusive access.
        {"_Orva_factory_reserved0",
         [](const Args& a) {
             uint32_t words[4] = {};
             return _Orva_factory_reserved0(a.handle, 2, words, 4, 0);
         },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9}}},

        {"Orva_SetParam",
         [](const Args& a) { return Orva_SetParam(a.settings, a.Key(cvprmParam32Count), 1); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Key, 1},
          {Check::SettingsCamera, 3}, {Check::Support, 1}}},
        {"Orva_SetParamS32",
         [](const Args& a) { return Orva_SetParamS32(a.settings, a.Key(cvprmS32Count), 1); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Key, 1},
          {Check::SettingsCamera, 3}, {Check::Support, 1}}},
        {"Orva_SetParam64",
         [](const Args& a) { return Orva_SetParam64(a.settings, a.Key(cvprm64Count), 1); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Key, 1},
          {Check::SettingsCamera, 3}, {Check::Support, 1}}},
        {"Orva_GetParam",
         [](const Args& a) {
             // The getters look up the record's camera before they judge the key, while the
             // setters above do the reverse. A bad key together with a closed camera therefore
             // answers 3 here and 1 from Orva_SetParam.
             uint32_t v;
             return Orva_GetParam(a.settings, a.Key(cvprmParam32Count),
                                  a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}, {Check::Key, 1}}},
        {"Orva_GetParam64",
         [](const Args& a) {
             uint64_t v;
             return Orva_GetParam64(a.settings, a.Key(cvprm64Count),
                                    a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}, {Check::Key, 1}}},
        {"Orva_GetParamS32",
         [](const Args& a) {
             // Key is listed before Support, unlike in the two getters above; both answer 1.
             int32_t v;
             return Orva_GetParamS32(a.settings, a.Key(cvprmS32Count),
                                     a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Key, 1}, {Check::Support, 1}}},
        {"Orva_GetParamMax",
         [](const Args& a) {
             // The key is fixed at 0, so this row has no check for a key out of range.
             uint32_t v;
             return Orva_GetParamMax(a.settings, 0, a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}}},
        {"Orva_GetParamS32Min",
         [](const Args& a) {
             // The bad key is the count of the signed flavour. Each flavour has its own count, so
             // a row must use the one that belongs to its call.
             int32_t v;
             return Orva_GetParamS32Min(a.settings, a.Key(cvprmS32Count),
                                        a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}, {Check::Key, 1}}},
        {"Orva_GetParam64Max",
         [](const Args& a) {
             uint64_t v;
             return Orva_GetParam64Max(a.settings, a.Key(cvprm64Count),
                                       a.nullPointer ? nullptr : &v);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}, {Check::Key, 1}}},
        {"Orva_IsParamSupported",
         [](const Args& a) { return Orva_IsParamSupported(a.handle, a.Key(cvprmParam32Count)); },
         {{Check::Loaded, 8}, {Check::Handle, 9}, {Check::Open, 9}, {Check::Exclusive, 9},
          {Check::Key, 1}, {Check::Support, 1}}},
        {"Orva_IsSparseTable",
         [](const Args& a) { return Orva_IsSparseTable(a.settings, a.Key(cvprmParam32Count)); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Key, 1},
          {Check::Support, 1}}},
        {"Orva_IsRangeTable",
         [](const Args& a) { return Orva_IsRangeTable(a.settings, a.Key(cvprmParam32Count)); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Support, 1},
          {Check::Key, 1}}},
        {"Orva_IsRangeTable64",
         [](const Args& a) { return Orva_IsRangeTable64(a.settings, a.Key(cvprm64Count)); },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Marker, 3}, {Check::Key, 1},
          {Check::Support, 1}}},
        {"Orva_GetParamSparseTable",
         [](const Args& a) {
             // The null pointer is the size, not the table, and the key is fixed, so no key check
             // is listed.
             uint32_t table[4];
             int32_t size = 4;
             return Orva_GetParamSparseTable(a.settings, cvprmFan, table,
                                             a.nullPointer ? nullptr : &size);
         },
         {{Check::Loaded, 8}, {Check::Settings, 2}, {Check::Pointer, 2}, {Check::Marker, 3},
          {Check::SettingsCamera, 3}, {Check::Support, 1}}},
    };
    return table;
}

// Gives each call a driver session of its own: load, list and open in good order, then spoil the
// state as the scene says, make the call, and release the driver. Nothing a refused call leaves
// behind can reach the next scene through the open camera.
class ApiCheckOrder : public ApiTest {
protected:
    // Runs one call in the scene: camera 0 is opened by the test, camera 1 is
    // listed and closed.
    Orva_Err Run(const CallChecks& call, const Scene& scene) {
        bus.present = {{5, 1}, {6, 2}};
        EXPECT_EQ(LoadAndList(), 2u);
        const Orva_Handle opened = Open(0);
        auto camera = bus.Newest(1);
        const Orva_Handle closedCamera = HandleOfListed(1);

        // The record is zero apart from its size, handle and marker.
        Orva_Settings settings{};
        settings.size = 260;
        // The handle of camera 1 is a real one from the listing, so this scene tests a camera that
        // is known but not open. Handles that belong to no camera are tested in
        // RecordOnlyCallsActOnTheRecordsCamera.
        settings.data[Orva_SettingsHandleWord] = scene.settingsCameraClosed ? closedCamera : opened;
        settings.data[Orva_SettingsMarkerWord] = scene.noMarker ? 0 : ORVA_SETTINGS_MARKER;
        Orva_Frame frame{}, in{}, out{};

        // The values are matched to the fields of Args by position, so the two must keep the same
        // order. Two neighbouring fields of one type, such as in and out, could be swapped without
        // a compile error.
        Args args{scene.nullHandle ? 0 : opened,
                  scene.nullSettings ? nullptr : &settings,
                  scene.nullFrame ? nullptr : &frame,
                  scene.nullIn ? nullptr : &in,
                  scene.nullOut ? nullptr : &out,
                  scene.nullPointer,
                  scene.badId ? 2u : (scene.alreadyOpen ? 0u : 1u),
                  scene.width,
                  scene.height,
                  scene.badKey};
        camera->streaming = !scene.notStreaming;
        // The first argument is the open state and the second the exclusive one. They are forced
        // after the normal open, so the handle was obtained properly even in scenes where the
        // camera is closed or held elsewhere.
        camera->Force(!scene.closed, !scene.notExclusive);
        // Comes last of the preparations, because listing, opening and the handles above need a
        // loaded driver.
        if (!scene.loaded) CvCamera::Shutdown();

        // Drops what the set-up logged, so the caller's look at the log cannot be satisfied by a
        // message from before the call.
        capture.Clear();
        const Orva_Err result = call.invoke(args);

        // Undoes the shutdown above so that the release below runs with the driver loaded, as in
        // the other scenes.
        if (!scene.loaded) CvCamera::Initialize();
        camera->Force(false, false);
        Orva_ReleaseDriver();
        return result;
    }
};

// Goes through the table row by row and check by check, with a new scene and a new session for
// each pair. A row of five checks thus makes five calls.
TEST_F(ApiCheckOrder, EveryCallAnswersItsFirstFailingCheck) {
    for (const CallChecks& call : Table()) {
        for (std::size_t k = 0; k < call.checks.size(); ++k) {
            Scene scene;
            // For Orva_QueueFrame and k = 2 this breaks Open, Exclusive and Frame, while Loaded
            // and Handle still pass. The call must then answer 9 from Open; an answer of 2 would
            // mean that the frame was looked at too early.
            for (std::size_t j = k; j < call.checks.size(); ++j) Break(scene, call.checks[j].first);
            const auto [check, expected] = call.checks[k];
            // The check number counts from 0, so check 2 is the third entry of the row.
            SCOPED_TRACE(std::string(call.name) + ", check " + std::to_string(k));
            // The result alone cannot separate Open from Exclusive, as both answer 9. The log
            // expectation that follows does: the message must be there when Exclusive is the first
            // fault and absent when any other check is.
            EXPECT_EQ(Run(call, scene), expected);
            // Only the exclusive-access check says why it refuses.
            EXPECT_EQ(Logged("Another process has this camera open."), check == Check::Exclusive);
        }
    }
}

TEST_F(ApiCheckOrder, RecordOnlyCallsActOnTheRecordsCamera) {
    // A record naming a stale or made-up handle is a bad record, not a bad handle.
    for (Orva_Handle named : {Orva_Handle{0}, Orva_Handle{0xDEADBEEF}}) {
        bus.present = {{5, 1}};
        ASSERT_EQ(LoadAndList(), 1u);
        // A camera is open on purpose: a call that fell back on it instead of following the
        // record's handle would not answer the expected error.
        Open(0);
        Orva_Settings settings{};
        settings.data[Orva_SettingsHandleWord] = named;
        // With the marker in place and the region 64 by 64, the handle is the one thing wrong with
        // the record.
        settings.data[Orva_SettingsMarkerWord] = ORVA_SETTINGS_MARKER;
        EXPECT_EQ(Orva_AutoExpose(&settings, 0, 0, 64, 64), cverrBadSettingsStructure);
        EXPECT_EQ(Orva_WhiteBalance(&settings, 0, 0, 64, 64), cverrBadSettingsStructure);
        // Ends the session so that the second handle is tried after a fresh load and listing.
        Orva_ReleaseDriver();
    }
}

TEST_F(ApiCheckOrder, RegionIsLoggedBeforeAnyCheck) {
    // The driver is not loaded yet, so this call is refused by its very first check.
    EXPECT_EQ(Orva_AutoExpose(nullptr, 1, 2, 3, 4), cverrDriverNotLoaded);
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    // Now the null record is what stops the call. Neither call gets as far as judging the region,
    // yet its numbers must be in the log.
    EXPECT_EQ(Orva_AutoExpose(nullptr, 1, 2, 3, 4), cverrInvalidParameterValue);
    EXPECT_TRUE(Logged("Orva_AutoExpose - X:1 Y:2 Width:3 Height:4"));
}

}  // namespace
}  // namespace CV::testing

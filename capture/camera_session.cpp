/*
 * Manages one open camera from opening to closing, including its settings, its cached information
 * and the listeners that follow it. Open connects the driver handle, the engine and the session,
 * and enters the session in the manager only once all of that has worked. Settings are gathered in
 * the working copy and reach the camera when ApplyFormat sends them. Closing depends on order: the
 * engine must be stopped before the camera handle goes, because its worker and the driver's
 * callbacks still use the session.
 */
#include "capture/camera_session.h"

#include <algorithm>
#include <span>

#include "capture/camera_error.h"
#include "capture/camera_manager.h"
#include "capture/display/ccd_names.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

constexpr std::uint32_t kHistoryCapacity = 10;
constexpr Orva_Err kBandwidthError = cverrStreamFault;  // "Insufficient Bandwidth"

struct ColourScales {
    std::uint32_t red, green, blue;
};

// Green is 1000 in every branch, so the camera types differ only in red and blue; an unlisted type
// gets the default row.
ColourScales ScalesOf(std::uint32_t cameraType) {
    switch (cameraType) {
        case 1:
        case 5:
        case 11:
            return {1470, 1000, 1850};
        case 4:
        case 7:
            return {1240, 1000, 1740};
        case kTypeVantrel:
            return {1160, 1000, 1880};
        default:
            return {1510, 1000, 2170};
    }
}

}  // namespace

std::shared_ptr<CCameraSession> CCameraSession::Open(std::uint32_t cameraId) {
    auto session = std::make_shared<CCameraSession>(Token{}, cameraId);
    Orva_Err err = Orva_OpenCamera(cameraId, &session->handle_);
    if (err != cverrSuccess) {
        // No camera was opened, so the flag keeps the destructor from closing one. The destructor
        // still calls the engine's Shutdown, which therefore has to cope with an engine that never
        // had Init.
        session->closed_ = true;
        throw CCameraErr{kErrKindCamera, err};
    }
    session->engine_.Init(session->handle_, session.get());
    err = session->Init();
    if (err != cverrSuccess) {
        // Nothing of a failed open stays behind: the camera is closed again,
        // so the next open of it succeeds.
        session->engine_.Shutdown();
        Orva_CloseCamera(session->handle_);
        session->closed_ = true;
        throw CCameraErr{kErrKindCamera, err};
    }
    // Registration comes last, so a failed open never shows up in the manager. Without a manager
    // the session still works but gets no id from one.
    if (CCameraManager* manager = CCameraManager::Instance())
        session->sessionId_ = manager->RegisterSession(session);
    return session;
}

CCameraSession::CCameraSession(Token, std::uint32_t cameraId) : cameraId_(cameraId) {
    // The size is set before the driver sees either structure, and ResetSettings keeps it valid
    // because it copies one structure over the other.
    working_.settings.size = Orva_SettingsSize;
    defaults_.settings.size = Orva_SettingsSize;
    history_.SetCapacity(kHistoryCapacity);
    history_.StartRecording();
}

CCameraSession::~CCameraSession() {
    // A session dropped without Close still gives its camera back. The engine
    // stops first: its worker and the driver's callbacks call this session.
    const bool open = !closed_.exchange(true);
    engine_.Shutdown();
    if (open) Orva_CloseCamera(handle_);
}

void CCameraSession::Close() {
    // Leaving the manager may drop the manager's share of this session.
    const auto keep = weak_from_this().lock();
    // The exchange lets exactly one caller through. A second one returns at once, possibly while
    // the first is still closing.
    if (closed_.exchange(true)) return;
    // A snap job handed to the worker runs to its end first: after its job
    // the worker still sends the working settings that the save reads.
    engine_.StopWorker();
    SaveSettings();
    engine_.Shutdown();
    Orva_CloseCamera(handle_);
    live_ = false;
    // When the manager itself started the close, the id is already out of its map and this call
    // does nothing; after a direct Close this is where the session leaves it.
    if (CCameraManager* manager = CCameraManager::Instance()) manager->RemoveSession(sessionId_);
}

// ---- Information ---------------------------------------------------------------

Orva_Err CCameraSession::GetInfo(Orva_Info key, std::uint32_t* value) const {
    // Answers from the cached values without asking the driver, and only for keys listed in the
    // profile; QueryInfo is the way to ask the camera. On failure the target is left unwritten.
    if (value == nullptr) return cverrInvalidParameterValue;
    for (const profile::CachedInfo& entry : profile::kCachedInfo) {
        if (entry.key != key) continue;
        // A firmware build of 0 counts as unknown: the break leads to cverrNotSupported instead of
        // reporting 0 as a build.
        if (key == cvinfFirmwareBuild && info_[key] == 0) break;
        *value = info_[key];
        return cverrSuccess;
    }
    return cverrNotSupported;
}

Orva_Err CCameraSession::QueryInfo(Orva_Info key, std::uint32_t* value) {
    return Orva_GetInfo(handle_, key, value);
}

bool CCameraSession::GetSerialText(char* buffer, std::uint32_t size) {
    return Orva_GetSerialString(handle_, buffer, size) == cverrSuccess;
}

std::string CCameraSession::CcdTypeName() const {
    const std::string_view name = CcdName(Ccd());
    return name.empty() ? std::string("unknown") : std::string(name);
}

const char* CCameraSession::CcdColourName() const {
    switch (CcdType()) {
        case 0:
            return "Monochrome";
        case 1:
            return "Bayer pattern";
        default:
            return "unknown";
    }
}

const char* CCameraSession::CameraTypeName() const {
    const std::uint32_t type = CameraType();
    // The bound is checked first because the type comes from the camera and may lie beyond the
    // label table.
    return type < profile::kCameraTypeLabels.size() ? profile::kCameraTypeLabels[type].data()
                                                    : "unknown";
}

const char* CCameraSession::IntensifierName() const {
    switch (Cached(cvinfIntensifierModel)) {
        case 0:
            return "Vireo GenIII";
        case 1:
            return "Vireo GenIII Enhanced Blue";
        default:
            return "unknown";
    }
}

// ---- Settings as a whole ---------------------------------------------------------

void CCameraSession::SetColourScales() {
    const ColourScales scales = ScalesOf(CameraType());
    options_.scaleRed = scales.red;
    options_.scaleGreen = scales.green;
    options_.scaleBlue = scales.blue;
}

// Writes the main defaults through the parameter setters. A parameter that the default settings do
// not offer fails its read and is skipped, so the zero start values are never written.
void CCameraSession::ApplyDefaults() {
    Orva_Settings* d = &defaults_.settings;
    std::int32_t s32 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    if (Orva_GetParamS32(d, cvprmS32AbsoluteOffset, &s32) == cverrSuccess)
        SetParamS32(cvprmS32AbsoluteOffset, s32);
    if (Orva_GetParam64(d, cvprm64NormIntensGain, &u64) == cverrSuccess)
        SetParam64(cvprm64NormIntensGain, u64);
    if (Orva_GetParam(d, cvprmNormalizedGain, &u32) == cverrSuccess)
        SetParam(cvprmNormalizedGain, u32);
    if (Orva_GetParam64(d, cvprm64Exposure, &u64) == cverrSuccess)
        SetParam64(cvprm64Exposure, u64);
    if (Orva_GetParam(d, cvprmTriggerDelay, &u32) == cverrSuccess)
        SetParam(cvprmTriggerDelay, u32);
}

void CCameraSession::ApplyDefaultExposures() {
    for (const Orva_Param64 key : {cvprm64Exposure, cvprm64ExposureRed, cvprm64ExposureBlue}) {
        std::uint64_t value = 0;
        if (Orva_GetParam64(&defaults_.settings, key, &value) == cverrSuccess)
            SetParam64(key, value);
    }
}

void CCameraSession::ResetSettings() {
    vantrelBinning_ = 1;
    // The plain copy restores all working fields at once; the calls after it put gain, offset and
    // exposures through the setters again.
    working_ = defaults_;
    ApplyDefaults();
    ApplyDefaultExposures();
    SetColourScales();
    options_.tiffSaveOption = 0;
    options_.tiffBigEndian = true;
    options_.savedFileType = 0;
    options_.allowForceMono = false;
}

// The flag is only ever raised here: a listed camera type sets it, and for any other type the
// answer is whatever the flag already held.
bool CCameraSession::IsSlowReadoutAllowed() {
    if (std::ranges::find(profile::kSlowReadoutTypes, CameraType()) !=
        profile::kSlowReadoutTypes.end())
        slowReadout_ = true;
    return slowReadout_;
}

bool CCameraSession::BandwidthOk() {
    // This is the speed found after the last send, not the one asked for in the working settings.
    // Speeds 2 and 3 pass only when slow readout is allowed.
    const std::uint32_t speed = readoutSpeed_;
    return IsSlowReadoutAllowed() || (speed != 2 && speed != 3);
}

void CCameraSession::PostBandwidthError() {
    // Without a manager there is nobody to pass the error to, and it is dropped.
    if (CCameraManager* manager = CCameraManager::Instance())
        manager->PostCameraError(sessionId_, kErrKindCamera, kBandwidthError);
}

Orva_Err CCameraSession::ApplyFormat() {
    SetParam(kParamDoubleShot, 1);
    // Capture and preview have separate depth choices, and the capture mode picks which one
    // applies.
    const std::uint32_t highDepth = captureMode_ == 1 ? working_.depthcapt : working_.depthprev;
    // Deep needs both the choice and a camera above 8 bits: with 12 bits and the choice set, 12 >
    // 8 selects the 16-bit format; with the choice at 0 the test is 8 > 8 and the 8-bit format is
    // used.
    const bool deep = (highDepth != 0 ? BitDepth() : 8) > 8;
    switch (working_.format) {
        case 0:
            SetParam(cvprmImageFormat, deep ? cvfmtMono16 : cvfmtMono8);
            break;
        case 1:
            SetParam(cvprmImageFormat, deep ? cvfmtBayer16 : cvfmtBayer8);
            break;
        case 2:
            SetParam(cvprmImageFormat, deep ? cvfmtRgb48 : cvfmtBgrx32);
            break;
        default:
            break;
    }
    std::uint32_t requested = 0;
    const bool haveSpeed =
        Orva_GetParam(&working_.settings, cvprmReadoutSpeed, &requested) == cverrSuccess;
    Orva_Err err;
    {
        // The lock covers only the transfer to the camera, not the preparation of the settings.
        sys::CheckedRecursiveLock hold(sessionLock_);
        err = Orva_SendSettingsToCam(handle_, &working_.settings);
    }
    // The send may have corrected the speed: that one is in effect, while the
    // working settings keep asking for the one the user chose.
    std::uint32_t sent = 0;
    if (haveSpeed && Orva_GetParam(&working_.settings, cvprmReadoutSpeed, &sent) == cverrSuccess) {
        // For example, if speed 2 was asked for and the send turned it into 1, readoutSpeed_
        // becomes 1 while the working settings go back to 2, so the next send asks for 2 again.
        readoutSpeed_ = sent;
        Orva_SetParam(&working_.settings, cvprmReadoutSpeed, requested);
    }
    return err;
}

// Moves a camera without slow readout away from speeds 2 and 3. It prefers 1, then 0, among the
// speeds the driver offers, and changes nothing when neither is offered or a read fails.
void CCameraSession::LimitReadoutSpeed() {
    if (IsSlowReadoutAllowed()) return;
    std::uint32_t speed = 0;
    if (GetParam(cvprmReadoutSpeed, &speed) != cverrSuccess || (speed != 2 && speed != 3)) return;
    std::array<std::uint32_t, 32> table{};
    // The size goes in as the room in the table and comes back as the number of entries, which is
    // clamped to 0 to 32 so that the search stays inside the array.
    std::int32_t size = static_cast<std::int32_t>(table.size());
    if (GetParamSparseTable(cvprmReadoutSpeed, table.data(), &size) != cverrSuccess) return;
    const auto offered = std::span(table).first(
        static_cast<std::size_t>(std::clamp<std::int32_t>(size, 0, std::ssize(table))));
    if (std::ranges::find(offered, 1u) != offered.end()) {
        SetParam(cvprmReadoutSpeed, 1);
    } else if (std::ranges::find(offered, 0u) != offered.end()) {
        SetParam(cvprmReadoutSpeed, 0);
    }
}

// ---- Listeners ----------------------------------------------------------------------

void CCameraSession::AddListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    listeners_.push_back(listener);
}

void CCameraSession::RemoveListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    listeners_.remove(listener);
}

void CCameraSession::NotifyListeners() {
    // The lock is held while listeners are called, so once RemoveListener has returned on another
    // thread, that listener gets no further call. A listener must not remove itself from within
    // the call, as the loop still stands on its entry.
    sys::CheckedLock hold(listLock_);
    for (CSessionListener* listener : listeners_) listener->OnSettingsChanged(*this);
}

void CCameraSession::AddDisplayListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    displayListeners_.push_back(listener);
    // The flag follows the list and changes under the same lock, here and when the last display
    // listener leaves.
    displayListenersEmpty_ = false;
}

void CCameraSession::RemoveDisplayListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    displayListeners_.remove(listener);
    if (displayListeners_.empty()) displayListenersEmpty_ = true;
}

void CCameraSession::NotifyDisplayListeners() {
    sys::CheckedLock hold(listLock_);
    for (CSessionListener* listener : displayListeners_)
        listener->OnDisplayUpdated(*this, &histograms_);
}

void CCameraSession::AddFrameListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    frameListeners_.push_back(listener);
}

void CCameraSession::RemoveFrameListener(CSessionListener* listener) {
    sys::CheckedLock hold(listLock_);
    frameListeners_.remove(listener);
}

// Asks every frame listener even after one has refused and returns the number of refusals: three
// listeners with one answering false give 1, and an empty list gives 0.
std::uint32_t CCameraSession::NotifyFrameListeners() {
    sys::CheckedLock hold(listLock_);
    std::uint32_t refused = 0;
    for (CSessionListener* listener : frameListeners_) {
        if (!listener->OnFrame(*this)) ++refused;
    }
    return refused;
}

}  // namespace orva::capture

// A camera session: the capture library's connection to one open camera. It
// owns the camera handle, the working settings that are sent to the camera
// and the camera's defaults (each followed by the application's own words),
// the application's per-camera options, a cache of the camera's information
// values and the lists of the windows that listen to it.
//
// Every change of the working settings goes through the typed wrappers, which
// apply the application's rules (regions of interest, binning with exposure
// tracking, colour exposure coupling, the real-time viewing mode of the
// Vantrel); nothing reaches the camera before ApplyFormat.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "capture/display/critical_section.h"
#include "capture/display/frame_history.h"
#include "capture/display/histogram_calc.h"
#include "capture/frame_header.h"
#include "capture/session_base.h"
#include "capture/stream_engine.h"
#include "childdriver/orva_api.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

class CCameraSession;

// The camera types and CCDs whose rules differ.
inline constexpr std::uint32_t kTypeVantrel = 8;
inline constexpr std::uint32_t kTypeEm = 17;
inline constexpr std::uint32_t kCcdVantrel10 = 10;
inline constexpr std::uint32_t kCcdVantrel12 = 12;
// The double-shot mode word, which the API leaves unnamed.
inline constexpr Orva_Param kParamDoubleShot = 19;

// A settings record followed by the application's five words.
struct SettingsBlock {
    Orva_Settings settings{};
    std::uint32_t depthprev = 0;  // preview frames at the camera's full bit depth
    std::uint32_t depthcapt = 0;  // captured frames at the camera's full bit depth
    std::uint32_t format = 0;     // colour mode: 0 mono, 1 Bayer, 2 colour
    std::uint32_t expadj = 0;     // colour exposure coupling: 0 proportional, 1 additive
    bool exptrack = false;        // rescale the exposure when the binning changes
};

// The application's per-camera options that the pages and the save dialog
// read and write directly.
struct SessionOptions {
    std::uint32_t scaleRed = 1000;  // colour scales, the factor x 1000
    std::uint32_t scaleGreen = 1000;
    std::uint32_t scaleBlue = 1000;
    std::uint32_t interp = 1;  // demosaic algorithm of the display
    std::uint32_t tiffSaveOption = 0;
    bool tiffBigEndian = true;
    std::uint32_t savedFileType = 0;
    bool rotate180 = false;
    bool mirror = false;
    bool allowForceMono = false;
};

struct PendingRoi {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// A window that follows a session registers this interface in the lists it wants.
class CSessionListener {
public:
    virtual ~CSessionListener() = default;
    // True when the listener accepted the frame.
    virtual bool OnFrame(CCameraSession& session) = 0;
    virtual void OnSettingsChanged(CCameraSession& session) = 0;
    virtual void OnDisplayUpdated(CCameraSession& session, CHistogramCalc* histograms) = 0;
};

class CCameraSession : public CSessionBase, public std::enable_shared_from_this<CCameraSession> {
    struct Token {};

public:
    // Opens camera cameraId and initialises the session; on success the
    // camera manager (when one is set) hands out its session id. Throws
    // CCameraErr {3, code} when the open or the initialisation fails; the
    // camera is then closed again and nothing of the session remains.
    static std::shared_ptr<CCameraSession> Open(std::uint32_t cameraId);

    CCameraSession(Token, std::uint32_t cameraId);
    virtual ~CCameraSession();
    CCameraSession(const CCameraSession&) = delete;
    CCameraSession& operator=(const CCameraSession&) = delete;

    // Saves the settings to the settings file, closes the camera and leaves
    // the camera manager. Later calls do nothing.
    void Close();
    bool IsClosed() const { return closed_.load(); }

    // ---- Typed wrappers on the working settings (nothing is sent) ------------
    Orva_Err GetParam(Orva_Param key, std::uint32_t* value);
    Orva_Err SetParam(Orva_Param key, std::uint32_t value);
    Orva_Err GetParamMin(Orva_Param key, std::uint32_t* value);
    Orva_Err GetParamMax(Orva_Param key, std::uint32_t* value);
    Orva_Err GetParamSparseTable(Orva_Param key, std::uint32_t* table, std::int32_t* size);
    Orva_Err GetParamS32(Orva_ParamS32 key, std::int32_t* value);
    Orva_Err SetParamS32(Orva_ParamS32 key, std::int32_t value);
    Orva_Err GetParamS32Min(Orva_ParamS32 key, std::int32_t* value);
    Orva_Err GetParamS32Max(Orva_ParamS32 key, std::int32_t* value);
    Orva_Err GetParam64(Orva_Param64 key, std::uint64_t* value);
    Orva_Err SetParam64(Orva_Param64 key, std::uint64_t value);
    Orva_Err GetParam64Min(Orva_Param64 key, std::uint64_t* value);
    Orva_Err GetParam64Max(Orva_Param64 key, std::uint64_t* value);
    // Moves the red and blue exposures with a new exposure, by the coupling.
    void AdjustColourExposures(std::uint64_t newExposure);

    // ---- Region of interest, relative to the current region -------------------
    Orva_Err SetRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    Orva_Err ClearRoi() { return SetRoi(0, 0, 0, 0); }
    void SetPendingRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    Orva_Err ApplyPendingRoi();
    void ClearPendingRoi() { pendingRoi_ = PendingRoi{}; }
    const PendingRoi& Pending() const { return pendingRoi_; }

    // ---- Binning helpers --------------------------------------------------------
    Orva_Err HorizontalBinning(Orva_Settings* settings, std::uint32_t mode, std::uint32_t* out);
    Orva_Err VerticalBinning(Orva_Settings* settings, std::uint32_t mode, std::uint32_t* out);
    double BinningScaleX(std::uint32_t mode, std::uint32_t n) const;
    double BinningScaleY(std::uint32_t mode, std::uint32_t n) const;

    // ---- Settings as a whole ------------------------------------------------------
    // Sets the format words and sends the working settings to the camera.
    Orva_Err ApplyFormat();
    // Back to the camera's defaults.
    void ResetSettings();
    void ApplyDefaults();
    void ApplyDefaultExposures();
    // The colour scales of the camera type.
    void SetColourScales();
    // True when readout speeds 2 and 3 are allowed (always for the types of
    // the profile's list, which this sets).
    bool IsSlowReadoutAllowed();
    // False when a slow readout speed is in effect without being allowed.
    bool BandwidthOk();
    // Fills a frame header from the camera's current settings; false when
    // header is null or a required step fails.
    bool FillFrameHeader(FrameHeader* header) override EXCLUDES(sessionLock_);
    // Restarts streaming around ApplyFormat and tells the settings listeners;
    // nothing while a snap job is pending.
    void CommitSettings();

    // ---- Live preview and capture ----------------------------------------------------
    void StartLive();
    // Nothing while a snap job is pending.
    void StopLive();
    // Hands a snap job to the worker thread; false when one is pending or the
    // readout speed in effect is not allowed.
    bool BeginSnap(CAlgBase* job);
    bool RunPendingSnap() override;
    // A frame completed (code 0 or 26), on the driver's streaming thread.
    void OnFrame() override EXCLUDES(listLock_);
    // Waits 500 ms (suite clock), then hands {session id, kind, code} to the
    // camera manager's error report.
    void ReportError(std::uint32_t kind, std::uint32_t code) override;
    // A hold on the newest frame of the engine, recorded in the frame history.
    bool GetNewestFrame(Orva_Frame* frame, FrameHeader* header);
    void ReleaseNewestFrame() { engine_.Release(); }
    bool SnapPending() const { return pendingJob_.load() != nullptr; }
    std::uint32_t RefusedFrames() const { return refused_.load(); }
    CStreamEngine& Engine() { return engine_; }
    // The histograms of the newest frame, computed while a display listens.
    CHistogramCalc& Histograms() { return histograms_; }
    // The id of the image document of the live window (0: none).
    std::uint32_t LiveDocId() const { return liveDocId_.load(); }
    void SetLiveDocId(std::uint32_t id) { liveDocId_ = id; }

    // ---- Settings file --------------------------------------------------------------
    void LoadSettings();
    void SaveSettings();
    void ReadParam(const char* name, Orva_Param key);
    void ReadParamS32(const char* name, Orva_ParamS32 key);
    void ReadParam64(const char* name, Orva_Param64 key);
    void WriteParam(const char* name, Orva_Param key);
    void WriteParamS32(const char* name, Orva_ParamS32 key);
    void WriteParam64(const char* name, Orva_Param64 key);

    // ---- Information ------------------------------------------------------------------
    // 0 with the cached value, or 1 for a key the cache does not answer.
    Orva_Err GetInfo(Orva_Info key, std::uint32_t* value) const;
    // Orva_GetInfo on the camera, uncached.
    Orva_Err QueryInfo(Orva_Info key, std::uint32_t* value);
    bool GetSerialText(char* buffer, std::uint32_t size);
    std::string CcdTypeName() const;
    const char* CcdColourName() const;
    const char* CameraTypeName() const;
    const char* IntensifierName() const;
    const char* EmptyText() const { return nullptr; }

    std::uint32_t Cached(Orva_Info key) const { return key < info_.size() ? info_[key] : 0; }
    std::uint32_t CameraType() const { return Cached(cvinfCameraType); }
    std::uint32_t Ccd() const { return Cached(cvinfCcd); }
    std::uint32_t CcdType() const { return Cached(cvinfCcdType); }
    std::uint32_t BitDepth() const { return Cached(cvinfBitDepth); }
    std::uint32_t UniqueId() const { return Cached(cvinfUniqueId); }
    bool IsEmCamera() const { return emCamera_; }

    // ---- Listeners ---------------------------------------------------------------------
    void AddListener(CSessionListener* listener) EXCLUDES(listLock_);
    void RemoveListener(CSessionListener* listener) EXCLUDES(listLock_);
    void NotifyListeners() EXCLUDES(listLock_);
    void AddDisplayListener(CSessionListener* listener) EXCLUDES(listLock_);
    void RemoveDisplayListener(CSessionListener* listener) EXCLUDES(listLock_);
    void NotifyDisplayListeners() EXCLUDES(listLock_);
    void AddFrameListener(CSessionListener* listener) EXCLUDES(listLock_);
    void RemoveFrameListener(CSessionListener* listener) EXCLUDES(listLock_);
    // Calls every frame listener; the count of those that refused.
    std::uint32_t NotifyFrameListeners() EXCLUDES(listLock_);
    bool DisplayListenersEmpty() const { return displayListenersEmpty_.load(); }

    // The session lock: serialises the sends of settings and the filling of
    // frame headers; the owning thread may take it again.
    void Lock() ACQUIRE(sessionLock_) { sessionLock_.lock(); }
    void Unlock() RELEASE(sessionLock_) { sessionLock_.unlock(); }

    // ---- Fields ------------------------------------------------------------------------
    SettingsBlock& Working() { return working_; }
    const SettingsBlock& Defaults() const { return defaults_; }
    SessionOptions& Options() { return options_; }
    Orva_Handle Handle() const { return handle_; }
    std::uint32_t SessionId() const { return sessionId_; }
    std::uint32_t ReadoutSpeedInEffect() const { return readoutSpeed_; }
    bool IsLive() const { return live_.load(); }
    bool SlowReadout() const { return slowReadout_; }
    std::uint32_t CaptureMode() const { return captureMode_; }
    void SetCaptureMode(std::uint32_t mode) { captureMode_ = mode; }
    std::uint32_t VantrelBinning() const { return vantrelBinning_; }
    std::uint32_t SavedBinning() const { return savedBinning_; }
    CTickTimer& FrameCounter() { return frameCounter_; }
    CFrameHistory& History() { return history_; }

private:
    // Init and its steps; each returns the first error.
    Orva_Err Init();
    Orva_Err ReadCameraInfo();
    Orva_Err ReadDefaults();
    void LimitReadoutSpeed();
    void PostBandwidthError();
    void RestartFrameCounter();
    Orva_Err SetCameraMode(std::uint32_t value);
    Orva_Err SetBinning(std::uint32_t value);
    // The key the camera keeps the binning in: 5 on a Vantrel, else 3.
    Orva_Param BinningKey(Orva_Param key) const;
    // The binning of a record outside the real-time viewing mode: key 5 on a
    // Vantrel, else asymmetricKey when the camera bins asymmetrically, else 3.
    Orva_Err RecordBinning(Orva_Settings* settings, Orva_Param asymmetricKey, std::uint32_t* out);
    // Rounds a record's region width down to a multiple of 4.
    static void RoundRoiWidthDown(Orva_Settings* settings);
    std::string SettingsSection() const;

    SettingsBlock working_;
    SettingsBlock defaults_;
    SessionOptions options_;
    Orva_Handle handle_ = 0;
    std::uint32_t cameraId_;
    std::uint32_t sessionId_ = 0;
    std::uint32_t captureMode_ = 0;
    std::atomic<bool> live_{false};
    bool slowReadout_ = false;
    std::uint32_t readoutSpeed_ = 0;
    PendingRoi pendingRoi_;
    std::uint32_t vantrelBinning_ = 1;
    std::uint32_t savedBinning_ = 0;
    std::array<std::uint32_t, cvinfCount> info_{};
    bool emCamera_ = false;
    std::atomic<bool> closed_{false};

    sys::CheckedMutex listLock_;
    std::list<CSessionListener*> listeners_ GUARDED_BY(listLock_);
    std::list<CSessionListener*> displayListeners_ GUARDED_BY(listLock_);
    std::list<CSessionListener*> frameListeners_ GUARDED_BY(listLock_);
    std::atomic<bool> displayListenersEmpty_{true};

    CriticalSection sessionLock_;
    CTickTimer frameCounter_;
    CFrameHistory history_;
    std::atomic<CAlgBase*> pendingJob_{nullptr};
    std::atomic<std::uint32_t> refused_{0};
    std::atomic<std::uint32_t> liveDocId_{0};
    CHistogramCalc histograms_;
    // Last: its worker and the driver's callbacks reach the members above.
    CStreamEngine engine_;
};

}  // namespace orva::capture

// The camera settings sheet: a modeless sheet of the current camera's
// settings pages. Every page derives from CCamctl, which binds the page to
// the camera manager's current session while the page is active, refreshes
// its controls when the session's settings change and carries the commit
// and slider protocols the page handlers share. Every change a page makes is
// written into the session and committed to the camera at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "capture/camctl/log_slider.h"
#include "capture/camctl/popup_edit.h"
#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "platform/ui/picture_ex.h"
#include "platform/ui/property_sheet.h"

namespace orva::capture {

// Templates of the pages.
inline constexpr ui::UINT kCamBasicDialog = 130;
inline constexpr ui::UINT kCamExposureDialog = 131;
inline constexpr ui::UINT kCamAdvancedDialog = 132;
inline constexpr ui::UINT kCamInfoDialog = 133;
inline constexpr ui::UINT kCamColGainDialog = 140;
inline constexpr ui::UINT kCamColExpDialog = 141;
inline constexpr ui::UINT kCamIntensifiedDialog = 160;
inline constexpr ui::UINT kCamZentripDialog = 166;
inline constexpr ui::UINT kRegCoolingDialog = 169;

// Controls of the Basic page (template 130).
inline constexpr ui::UINT kBasicFormatGroup = 1139;
inline constexpr ui::UINT kBasicMono = 1000;
inline constexpr ui::UINT kBasicColour = 1028;
inline constexpr ui::UINT kBasicPreviewGroup = 1140;
inline constexpr ui::UINT kBasicPreview8 = 1003;
inline constexpr ui::UINT kBasicPreviewHigh = 1029;
inline constexpr ui::UINT kBasicCaptureGroup = 1141;
inline constexpr ui::UINT kBasicCapture8 = 1017;
inline constexpr ui::UINT kBasicCaptureHigh = 1012;
inline constexpr ui::UINT kBasicBinningGroup = 1145;
inline constexpr ui::UINT kBasicSquare = 1166;
inline constexpr ui::UINT kBasicBinningList = 1008;
inline constexpr ui::UINT kBasicFree = 1168;
inline constexpr ui::UINT kBasicHorizontalLabel = 1170;
inline constexpr ui::UINT kBasicHorizontal = 1167;
inline constexpr ui::UINT kBasicVerticalLabel = 1171;
inline constexpr ui::UINT kBasicVertical = 1169;
inline constexpr ui::UINT kBasicExposureGroup = 1144;
inline constexpr ui::UINT kBasicExposureSlider = 1022;
inline constexpr ui::UINT kBasicExposureMin = 1024;
inline constexpr ui::UINT kBasicExposureMax = 1025;
inline constexpr ui::UINT kBasicExposureValue = 1023;
inline constexpr ui::UINT kBasicExposureTracking = 1052;
inline constexpr ui::UINT kBasicTemperatureGroup = 1143;
inline constexpr ui::UINT kBasicCooler = 1068;
inline constexpr ui::UINT kBasicTemperatureButton = 1187;
inline constexpr ui::UINT kBasicTemperature = 1131;
inline constexpr ui::UINT kBasicTemperatureSpin = 1132;
inline constexpr ui::UINT kBasicLockPicture = 1138;
inline constexpr ui::UINT kBasicModesGroup = 1142;
inline constexpr ui::UINT kBasicHighSensitivity = 1133;
inline constexpr ui::UINT kBasicBlackout = 1134;
inline constexpr ui::UINT kBasicRealTime = 1021;
inline constexpr ui::UINT kBasicStillMode = 1069;
inline constexpr ui::UINT kBasicWhiteBalance = 1027;
inline constexpr ui::UINT kBasicAutoExpose = 1026;
inline constexpr ui::UINT kBasicSetRoi = 1015;
inline constexpr ui::UINT kBasicDefaults = 1016;
inline constexpr ui::UINT kBasicRoiTest = 1013;

// Controls of the Info page (template 133): the value labels.
inline constexpr ui::UINT kInfoCameraType = 1061;
inline constexpr ui::UINT kInfoSerial = 1062;
inline constexpr ui::UINT kInfoHardware = 1063;
inline constexpr ui::UINT kInfoFirmware = 1064;
inline constexpr ui::UINT kInfoUniqueId = 1070;
inline constexpr ui::UINT kInfoCcdType = 1065;
inline constexpr ui::UINT kInfoCcdModel = 1066;
inline constexpr ui::UINT kInfoCcdWidth = 1126;
inline constexpr ui::UINT kInfoCcdHeight = 1127;
inline constexpr ui::UINT kInfoPixelDepth = 1067;
inline constexpr ui::UINT kInfoCooling = 1068;
inline constexpr ui::UINT kInfoRegulated = 1072;
inline constexpr ui::UINT kInfoMinTemp = 1073;
inline constexpr ui::UINT kInfoMaxTemp = 1074;
inline constexpr ui::UINT kInfoFan = 1075;
inline constexpr ui::UINT kInfoBlackout = 1076;
inline constexpr ui::UINT kInfoHighSensitivity = 1133;
inline constexpr ui::UINT kInfoIntensifier = 1071;
inline constexpr ui::UINT kInfoDriver = 1078;
inline constexpr ui::UINT kInfoFooter = 1069;

// The GIF resources of the temperature-lock indicator.
inline constexpr ui::UINT kGifUnlocked = 163;
inline constexpr ui::UINT kGifLocked = 165;
// Adds the lock indicator's pictures to a module's resources.
void AddLockPictures(ui::Module& module);

// The scroll codes after which a slider's value is committed (line and page
// steps, thumb position); a drag (5) and the end of scrolling (8) are not.
constexpr bool CommitsScroll(ui::UINT code) { return code <= 4; }

// The common base of the settings pages.
class CCamctl : public ui::CPropertyPage, public CSessionListener, public CManagerObserver {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctl(ui::UINT templateId, const std::string& caption);
    ~CCamctl() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    // Reads the session and sets every control of the page.
    virtual void UpdateControls() {}

    // Session listener: pages never take frames; a settings change asks for
    // a refresh on the GUI thread (it may come from any thread).
    bool OnFrame(CCameraSession&) override { return false; }
    void OnSettingsChanged(CCameraSession& session) override;
    void OnDisplayUpdated(CCameraSession&, CHistogramCalc*) override {}
    // Manager observer: the page follows the new current camera.
    void OnStateChanged() override {}
    void OnCurrentCameraChanged() override;

    std::uint32_t SessionId() const { return sessionId_.load(); }

protected:
    // The session the page is bound to; null when it is gone.
    std::shared_ptr<CCameraSession> Session() const;
    // Whether the page shows histograms (it then also joins the session's
    // display listeners at activation).
    virtual bool HasHistogram() const { return false; }
    // The group boxes that get the bold font.
    virtual std::span<const ui::UINT> BoldGroups() const { return {}; }
    // Creates the bold font and gives it to the page's group boxes.
    void ApplyBoldFont();
    // Commit protocol: finds the session, lets `write` change its working
    // settings and sends them; false without a session or when `write`
    // declines.
    template <typename Write>
    bool Commit(Write&& write) {
        const auto session = Session();
        if (!session) return false;
        if (!write(*session)) return false;
        session->CommitSettings();
        return true;
    }

private:
    ui::LRESULT OnRefresh(ui::WPARAM, ui::LPARAM);

    std::atomic<std::uint32_t> sessionId_{0};
};

// The first page: colour mode, depths, binning, exposure, cooling and modes.
class CCamctlBasic : public CCamctl {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctlBasic();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool PreTranslateMessage(ui::MSG& msg) override;
    void UpdateControls() override;

    CLogSliderCtrl& ExposureSlider() { return exposure_; }
    CValueCtrl& ExposureValue() { return exposureValue_; }
    bool LockShown() const { return lockShown_; }
    ui::CPictureEx& LockPicture() { return lock_; }

protected:
    std::span<const ui::UINT> BoldGroups() const override;

private:
    void OnMono();
    void OnColour();
    void OnPreview8() { SetDepth(&SettingsBlock::depthprev, 0); }
    void OnPreviewHigh() { SetDepth(&SettingsBlock::depthprev, 1); }
    void OnCapture8() { SetDepth(&SettingsBlock::depthcapt, 0); }
    void OnCaptureHigh() { SetDepth(&SettingsBlock::depthcapt, 1); }
    void SetDepth(std::uint32_t SettingsBlock::*word, std::uint32_t value);
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    void OnExposureValue();
    void OnExposureTracking();
    void OnCooler();
    void OnTemperatureEnter();
    void OnRealTime();
    void OnHighSensitivity() { SetCheckParam(kBasicHighSensitivity, cvprmHighSensitivityMode); }
    void OnBlackout() { SetCheckParam(kBasicBlackout, cvprmBlackoutMode); }
    void OnStillMode() { SetCheckParam(kBasicStillMode, kStillModeKey); }
    void SetCheckParam(ui::UINT id, Orva_Param key);
    void OnSetRoi();
    void OnDefaults();
    void OnRoiTest();
    ui::LRESULT OnControlChanged(ui::WPARAM, ui::LPARAM) { return 0; }
    void OnTimer(ui::UINT id);

    // The number typed into the temperature edit, saturated to 32 bits and
    // limited to the up-down range; `limited` tells whether it had to be.
    std::int32_t LimitedTemperature(bool& limited);
    void ShowLock(bool locked);
    void HideLock();
    void UpdateExposure(CCameraSession& s);
    void UpdateDepths(CCameraSession& s);
    void UpdateColour(CCameraSession& s);
    void UpdateCooling(CCameraSession& s);
    void UpdateModes(CCameraSession& s);

    static constexpr auto kStillModeKey = static_cast<Orva_Param>(17);

    CExposureSlider exposure_;
    CValueCtrl exposureValue_;
    ui::CPictureEx lock_;
    std::uint32_t savedBinning_ = 0;
    bool lockShown_ = false;
};

// The exposure pages: plain, intensified (type 9) and EM (type 17).
class CCamctlExposure : public CCamctl {
public:
    CCamctlExposure();

protected:
    CCamctlExposure(ui::UINT templateId, const std::string& caption);
    bool HasHistogram() const override { return true; }
};

class CCamctlIntensified : public CCamctlExposure {
public:
    CCamctlIntensified();
};

class CCamctlZentrip : public CCamctlExposure {
public:
    CCamctlZentrip();
};

// The colour balance pages: colour exposures (filter wheel) and colour gains
// (Bayer sensor).
class CCamctlColExp : public CCamctl {
public:
    CCamctlColExp();

protected:
    bool HasHistogram() const override { return true; }
};

class CCamctlColGain : public CCamctl {
public:
    CCamctlColGain();

protected:
    bool HasHistogram() const override { return true; }
};

class CCamctlAdvanced : public CCamctl {
public:
    CCamctlAdvanced();
};

// What the camera is: type, serial, sensor, versions.
class CCamctlInfo : public CCamctl {
public:
    CCamctlInfo();
    bool OnInitDialog() override;
    void UpdateControls() override;

protected:
    std::span<const ui::UINT> BoldGroups() const override;
};

// The eight pages in the order the sheet builds them.
struct CamctlPages {
    CCamctlBasic& basic;
    CCamctlExposure& exposure;
    CCamctlAdvanced& advanced;
    CCamctlInfo& info;
    CCamctlColExp& colExp;
    CCamctlColGain& colGain;
    CCamctlIntensified& intensified;
    CCamctlZentrip& zentrip;
};

// Adds the pages of the current camera to a sheet (none without one).
void ChooseCamctlPages(ui::CPropertySheet& sheet, const CamctlPages& pages);

// The camera settings sheet. The frame creates it on the heap and its window
// modeless; a close request tells the parent with WMA_CHILD_CLOSED, the
// active page leaves its session and the manager when the window goes, and
// the sheet deletes itself after its window is gone.
class CCamControls : public ui::CPropertySheet {
public:
    CCamControls(const std::string& caption, ui::Window* parent);
    ~CCamControls() override;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void PostNcDestroy() override;

    CCamctlBasic& Basic() { return basic_; }
    CCamctlExposure& Exposure() { return exposure_; }
    CCamctlAdvanced& Advanced() { return advanced_; }
    CCamctlInfo& Info() { return info_; }
    CCamctlColExp& ColExp() { return colExp_; }
    CCamctlColGain& ColGain() { return colGain_; }
    CCamctlIntensified& Intensified() { return intensified_; }
    CCamctlZentrip& Zentrip() { return zentrip_; }

private:
    CCamctlBasic basic_;
    CCamctlExposure exposure_;
    CCamctlAdvanced advanced_;
    CCamctlInfo info_;
    CCamctlColExp colExp_;
    CCamctlColGain colGain_;
    CCamctlIntensified intensified_;
    CCamctlZentrip zentrip_;
};

}  // namespace orva::capture

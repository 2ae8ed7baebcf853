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
#include "capture/camctl/temperature.h"
#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/display/cube_log_slider.h"
#include "capture/frames/histogram_ctrl.h"
#include "capture/frames/modeless_sheet.h"
#include "capture/frames/value_field.h"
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
    // A duration row: with a range, its labels show the ends and the slider
    // takes it (enabled), else the slider is disabled; with a value, the
    // value control and the slider show it.
    struct Range64 {
        bool read;
        std::uint64_t low, high;
    };
    void ShowDurationRow(CLogSliderCtrl& slider, CValueCtrl& value, ui::UINT minLabel,
                         ui::UINT maxLabel, const Range64& range, bool haveValue,
                         std::uint64_t current);
    // The exposure row of the session (64-bit key 0).
    void ShowExposureRow(CCameraSession& s, CLogSliderCtrl& slider, CValueCtrl& value,
                         ui::UINT minLabel, ui::UINT maxLabel);
    // The auto-expose and white-balance dialogs, modal, for the session.
    void RunAutoExpose();
    void RunWhiteBalance();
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

// A page with the live histogram (control 1050) at its top: it joins the
// session's display listeners while active and hands their histograms on.
class CCamctlHistogramPage : public CCamctl {
public:
    using CCamctl::CCamctl;
    void OnDisplayUpdated(CCameraSession& session, CHistogramCalc* histograms) override;
    CHistogramCtrl& Histogram() { return histogram_; }

protected:
    bool HasHistogram() const override { return true; }
    // Takes control 1050 as the histogram and lays it out.
    void InitHistogram();

    CHistogramCtrl histogram_;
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
    bool LockShown() const { return lock_.Locked(); }
    ui::CPictureEx& LockPicture() { return lock_.Picture(); }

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
    void OnBinningList();
    void OnSquare();
    void OnFree() { UpdateControls(); }
    void OnBinningEnter();
    // Limits a binning to the key's range and commits it; false (nothing
    // sent) when the range cannot be read or the value is refused.
    bool SetBinningClamped(Orva_Param key, std::uint32_t& value);
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    void OnExposureValue();
    void OnExposureTracking();
    void OnCooler();
    void OnTemperatureEnter();
    void OnTemperatureButton();
    void OnRealTime();
    void OnHighSensitivity() { SetCheckParam(kBasicHighSensitivity, cvprmHighSensitivityMode); }
    void OnBlackout() { SetCheckParam(kBasicBlackout, cvprmBlackoutMode); }
    void OnStillMode() { SetCheckParam(kBasicStillMode, kStillModeKey); }
    void SetCheckParam(ui::UINT id, Orva_Param key);
    void OnWhiteBalance();
    void OnAutoExpose();
    void OnSetRoi();
    void OnDefaults();
    void OnRoiTest();
    ui::LRESULT OnControlChanged(ui::WPARAM, ui::LPARAM) { return 0; }
    void OnTimer(ui::UINT id);

    void UpdateExposure(CCameraSession& s);
    void UpdateBinning(CCameraSession& s);
    void UpdateDepths(CCameraSession& s);
    void UpdateColour(CCameraSession& s);
    void UpdateCooling(CCameraSession& s);
    void UpdateModes(CCameraSession& s);

    static constexpr auto kStillModeKey = static_cast<Orva_Param>(17);

    CExposureSlider exposure_;
    CValueCtrl exposureValue_;
    CLockIndicator lock_;
    std::uint32_t savedBinning_ = 0;
};

// Controls of the exposure pages (templates 131, 160, 166).
inline constexpr ui::UINT kExpHistogram = 1050;
inline constexpr ui::UINT kExpAutoExpose = 1026;
inline constexpr ui::UINT kExpDefaults = 1014;
inline constexpr ui::UINT kExpExposureSlider = 1022;
inline constexpr ui::UINT kExpExposureValue = 1023;
inline constexpr ui::UINT kExpExposureMin = 1024;
inline constexpr ui::UINT kExpExposureMax = 1025;
inline constexpr ui::UINT kExpGainSlider = 1011;
inline constexpr ui::UINT kExpGainValue = 1010;
inline constexpr ui::UINT kExpGainMin = 1030;
inline constexpr ui::UINT kExpGainMax = 1031;
inline constexpr ui::UINT kExpOffsetSlider = 1018;
inline constexpr ui::UINT kExpOffsetValue = 1015;
inline constexpr ui::UINT kExpOffsetMin = 1032;
inline constexpr ui::UINT kExpOffsetMax = 1033;
inline constexpr ui::UINT kExpIntensifierSlider = 1027;
inline constexpr ui::UINT kExpIntensifierValue = 1034;
inline constexpr ui::UINT kExpIntensifierMin = 1028;
inline constexpr ui::UINT kExpIntensifierMax = 1029;
inline constexpr ui::UINT kExpDelaySlider = 1012;
inline constexpr ui::UINT kExpDelayValue = 1013;
inline constexpr ui::UINT kExpDelayMin = 1035;
inline constexpr ui::UINT kExpDelayMax = 1036;
inline constexpr ui::UINT kExpEmSlider = 1175;
inline constexpr ui::UINT kExpEmValue = 1012;
inline constexpr ui::UINT kExpEmMin = 1182;
inline constexpr ui::UINT kExpEmMax = 1183;

// The exposure pages: plain, intensified (type 9) and EM (type 17). The rows
// a variant has are data of the variant.
class CCamctlExposure : public CCamctlHistogramPage {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctlExposure();

    bool OnInitDialog() override;
    void UpdateControls() override;

    CLogSliderCtrl& ExposureSlider() { return exposure_; }
    CLogSliderCtrl& GainSlider() { return gain_; }
    CLogSliderCtrl& IntensifierSlider() { return intensifier_; }

protected:
    // The rows beside exposure that a variant has.
    enum Row : std::uint8_t {
        kGainRow = 1,         // CCD gain on a logarithmic slider
        kGainChoiceRow = 2,   // CCD gain out of the camera's gain table
        kOffsetRow = 4,       // CCD offset
        kIntensifierRow = 8,  // intensifier gain
        kDelayRow = 16,       // trigger delay
        kEmRow = 32,          // EM gain
    };
    CCamctlExposure(ui::UINT templateId, const std::string& caption, std::uint8_t rows,
                    std::span<const ui::UINT> bold);
    std::span<const ui::UINT> BoldGroups() const override { return bold_; }
    bool Has(Row row) const { return (rows_ & row) != 0; }

private:
    void OnAutoExpose();
    void OnDefaults();
    void OnExposureValue();
    void OnDelayValue();
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    ui::LRESULT OnControlChanged(ui::WPARAM wParam, ui::LPARAM);
    // The camera's gain table (at most 3 entries); false when it cannot be read.
    static bool GainTable(CCameraSession& s, std::uint32_t (&table)[3], std::int32_t& count);
    void ShowGain(std::uint32_t value);
    void ShowUnknownGain();
    void ShowIntensifier(std::uint64_t value);
    void ShowInteger(ui::UINT id, std::int32_t value);

    std::uint8_t rows_;
    std::span<const ui::UINT> bold_;
    CExposureSlider exposure_;
    CValueCtrl exposureValue_;
    CGainSlider gain_;
    CValueField gainValue_;
    CValueField offsetValue_;
    CIntensifierSlider intensifier_;
    CValueField intensifierValue_;
    CExposureSlider delay_;
    CValueCtrl delayValue_;
    CValueField emValue_;
};

class CCamctlIntensified : public CCamctlExposure {
public:
    CCamctlIntensified();
};

class CCamctlZentrip : public CCamctlExposure {
public:
    CCamctlZentrip();
};

// A typed real times `scale`, rounded down, when it is finite, not negative
// and fits `limit`; false otherwise (nothing is to be written then).
bool ScaledWord(double value, double scale, double offset, std::uint64_t limit, std::uint64_t& out);

// The colour balance pages: colour exposures (filter wheel) and colour gains
// (Bayer sensor).
// Controls of the colour-exposure page (template 141).
inline constexpr ui::UINT kColExpAutoExpose = 1041;
inline constexpr ui::UINT kColExpWhiteBalance = 1042;
inline constexpr ui::UINT kColExpDefaults = 1014;
inline constexpr ui::UINT kColExpGreenSlider = 1022;
inline constexpr ui::UINT kColExpGreenValue = 1023;
inline constexpr ui::UINT kColExpMin = 1024;
inline constexpr ui::UINT kColExpMax = 1025;
inline constexpr ui::UINT kColExpLinear = 1036;
inline constexpr ui::UINT kColExpNotLinked = 1038;
inline constexpr ui::UINT kColExpAdditive = 1039;
inline constexpr ui::UINT kColExpRedSlider = 1043;
inline constexpr ui::UINT kColExpRedValue = 1029;
inline constexpr ui::UINT kColExpBlueSlider = 1044;
inline constexpr ui::UINT kColExpBlueValue = 1030;

class CCamctlColExp : public CCamctlHistogramPage {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctlColExp();
    bool OnInitDialog() override;
    void UpdateControls() override;

    CLogSliderCtrl& Slider(int colour) { return sliders_[colour]; }

protected:
    std::span<const ui::UINT> BoldGroups() const override;

private:
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    void OnValue(ui::UINT id);
    void OnCoupling(ui::UINT id);
    void OnDefaults();
    void OnAutoExpose();
    void OnWhiteBalance();
    ui::LRESULT OnControlChanged(ui::WPARAM, ui::LPARAM) { return 0; }
    void ShowExposures(CCameraSession& s);

    CExposureSlider sliders_[3];  // green, red, blue
    CValueCtrl values_[3];
};

// Controls of the colour-gain page (template 140).
inline constexpr ui::UINT kColGainWhiteBalance = 1027;
inline constexpr ui::UINT kColGainDefaults = 1014;
inline constexpr ui::UINT kColGainGroup = 1150;
inline constexpr ui::UINT kColGainGreenSlider = 1047;
inline constexpr ui::UINT kColGainGreenValue = 1048;
inline constexpr ui::UINT kColGainRedSlider = 1012;
inline constexpr ui::UINT kColGainRedValue = 1015;
inline constexpr ui::UINT kColGainBlueSlider = 1013;
inline constexpr ui::UINT kColGainBlueValue = 1016;

// The colour scales the application applies to a Bayer sensor's colour
// image, on cube-root logarithmic sliders with thumbs in their colours.
class CCamctlColGain : public CCamctlHistogramPage {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctlColGain();
    bool OnInitDialog() override;
    void UpdateControls() override;

    // 0 green, 1 red, 2 blue.
    CCubeLogSliderCtrl& Slider(int colour) { return sliders_[colour]; }

protected:
    std::span<const ui::UINT> BoldGroups() const override;

private:
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    ui::LRESULT OnControlChanged(ui::WPARAM wParam, ui::LPARAM);
    void OnDefaults();
    void OnWhiteBalance() { RunWhiteBalance(); }
    void OnCustomDraw(ui::NMHDR* header, ui::LRESULT* result);
    // Shows a scale (the factor x 1000) on a colour's slider and field.
    void ShowScale(int colour, std::uint32_t scale);

    CCubeLogSliderCtrl sliders_[3];
    CValueField values_[3];
};

// Controls of the Advanced page (template 132).
inline constexpr ui::UINT kAdvTrigger = 1020;
inline constexpr ui::UINT kAdvReadout = 1021;
inline constexpr ui::UINT kAdvActualReadout = 1123;
inline constexpr ui::UINT kAdvPort = 1028;
inline constexpr ui::UINT kAdvClearing = 1029;
inline constexpr ui::UINT kAdvInterpolation = 1022;
inline constexpr ui::UINT kAdvFilter = 1023;
inline constexpr ui::UINT kAdvShutter = 1024;
inline constexpr ui::UINT kAdvSync = 1025;
inline constexpr ui::UINT kAdvFan = 1136;
inline constexpr ui::UINT kAdvOpenDelay = 1172;
inline constexpr ui::UINT kAdvCloseDelay = 1173;
inline constexpr ui::UINT kAdvDefaults = 1016;

// The camera's less common modes, the application's interpolation, the fan
// and the shutter delays.
class CCamctlAdvanced : public CCamctl {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CCamctlAdvanced();
    bool OnInitDialog() override;
    bool PreTranslateMessage(ui::MSG& msg) override;
    void UpdateControls() override;

private:
    void OnTrigger() { SetFromList(kAdvTrigger, cvprmTriggerType); }
    void OnClearing() { SetFromList(kAdvClearing, cvprmCCDClearingMode); }
    void OnFilter() { SetFromList(kAdvFilter, cvprmColorWheel); }
    void OnShutter() { SetFromList(kAdvShutter, cvprmShutterState); }
    void OnSync() { SetFromList(kAdvSync, cvprmSyncb); }
    void OnReadout();
    void OnPort();
    void OnInterpolation();
    void OnHScroll(ui::UINT code, ui::UINT pos, ui::HWND bar);
    void OnDelayEnter(ui::UINT id, Orva_Param key);
    void SetFromList(ui::UINT id, Orva_Param key);
    // The item value of a list's selection; false without one.
    bool Selected(ui::UINT id, std::uint32_t& value) const;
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
class CCamControls : public CModelessSheet {
public:
    CCamControls(const std::string& caption, ui::Window* parent);
    ~CCamControls() override;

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

// The display settings sheet: a modeless sheet with a Basic page (zoom,
// 180-degree rotation, fixed gamma correction, display defaults; template
// 144) and a Levels page (black level, white level, white value and gamma per
// colour channel with a live histogram; template 147). Both pages work on the
// display parameters of the camera manager's current image document and
// follow it when another view becomes current. Only the active page is
// registered with a document and with the camera manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "capture/camera_manager.h"
#include "capture/display/image_doc.h"
#include "capture/frames/histogram_ctrl.h"
#include "capture/frames/modeless_sheet.h"
#include "capture/frames/value_field.h"
#include "platform/ui/property_sheet.h"

namespace orva::capture {

// Templates and controls.
inline constexpr ui::UINT kDispBasicDialog = 144;
inline constexpr ui::UINT kDispLevelsDialog = 147;
inline constexpr ui::UINT kDispGamma = 1070;
inline constexpr ui::UINT kDispDefaults = 1072;
inline constexpr ui::UINT kDispZoom = 1073;
inline constexpr ui::UINT kDispRotate = 1074;
inline constexpr ui::UINT kDispLevels = 1075;
inline constexpr ui::UINT kDispBlackField = 1086;
inline constexpr ui::UINT kDispWhiteField = 1087;
inline constexpr ui::UINT kDispWhiteValueField = 1088;
inline constexpr ui::UINT kDispGammaField = 1089;
inline constexpr ui::UINT kDispGreen = 1091;
inline constexpr ui::UINT kDispRed = 1092;
inline constexpr ui::UINT kDispBlue = 1093;
inline constexpr ui::UINT kDispSeparate = 1096;
inline constexpr ui::UINT kDispDefaultLevels = 1097;
inline constexpr ui::UINT kDispAutoContrast = 1013;

// The common base of the two pages.
class CDispctl : public ui::CPropertyPage, public CDocListener, public CManagerObserver {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CDispctl(ui::UINT templateId, const std::string& caption);

    bool OnSetActive() override;
    bool OnKillActive() override;
    virtual void Refresh() {}

    // Document listener: a parameter change asks for a refresh on the GUI thread.
    void OnImageRefreshed(CImageDoc& document) override;
    void OnHistogramUpdated(CImageDoc&, CHistogramCalc*) override {}
    // Camera-manager observer: the current document changed.
    void OnStateChanged() override;
    void OnCurrentCameraChanged() override {}

    std::uint32_t DocId() const { return docId_.load(); }

protected:
    std::shared_ptr<CImageDoc> Document() const;
    static std::shared_ptr<CCameraSession> CurrentSession();
    // Reads the parameters; false without a document.
    bool ReadParams(DisplayParams& params) const;
    void WriteParams(const DisplayParams& params) const;

private:
    ui::LRESULT OnRefresh(ui::WPARAM, ui::LPARAM);

    std::atomic<std::uint32_t> docId_{0};
};

class CDispctlBasic : public CDispctl {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CDispctlBasic();
    void Refresh() override;

    // The zoom list's texts and item data, in order.
    struct ZoomItem {
        const char* text;
        std::uint32_t percent;
    };

private:
    void OnGammaCorrection();
    void OnDisplayDefaults();
    void OnZoom();
    void OnRotate180();
    void FillZoomList(const DisplayParams& params);
};

class CDispctlLevels : public CDispctl {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    CDispctlLevels();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void Refresh() override;
    void OnHistogramUpdated(CImageDoc& document, CHistogramCalc* histograms) override;
    void OnStateChanged() override;

    int Channel() const { return channel_; }
    bool Together() const { return together_; }
    CLevelsCtrl& LevelsControl() { return levels_; }

private:
    void OnRed() { SelectChannel(0); }
    void OnGreen() { SelectChannel(1); }
    void OnBlue() { SelectChannel(2); }
    void SelectChannel(int channel);
    void OnSeparate();
    void OnDefaultLevels();
    void OnAutoContrast();
    ui::LRESULT OnControlChanged(ui::WPARAM wParam, ui::LPARAM);
    void LevelsFromControl();
    void LevelFromField(ui::UINT id);
    void GammaFromField();
    // Whether a change touches channel c (0 red, 1 green, 2 blue).
    bool Touches(int c) const { return together_ || channel_ == c; }
    // 16 minus the bit depth of the document's frame.
    std::uint32_t Shift(CImageDoc& document) const;
    void Follow(const std::shared_ptr<CImageDoc>& document);

    CLevelsCtrl levels_;
    CValueField black_;
    CValueField white_;
    CValueField whiteValue_;
    CValueField gamma_;
    int channel_ = 1;
    bool together_ = true;
};

class CDispControls : public CModelessSheet {
public:
    CDispControls(const std::string& caption, ui::Window* parentFrame);

    CDispctlBasic& Basic() { return basic_; }
    CDispctlLevels& Levels() { return levels_; }

private:
    CDispctlBasic basic_;
    CDispctlLevels levels_;
};

}  // namespace orva::capture

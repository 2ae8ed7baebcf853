// The two pages of the "Sum Exposures" wizard: the count and what to do with
// the sum (155), and the progress while the frames are summed (156).
#pragma once

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/property_sheet.h"

namespace orva::capture {

inline constexpr ui::UINT kIddSnapNum = 155;
inline constexpr ui::UINT kIddSnapProg = 156;
inline constexpr ui::UINT kIdcSumCount = 1102;
inline constexpr ui::UINT kIdcSaveRaw = 1021;
inline constexpr ui::UINT kIdcSaveText = 1129;
inline constexpr ui::UINT kIdcShowAverage = 1130;
inline constexpr ui::UINT kIdcSumProgress = 1103;
inline constexpr ui::UINT kIdcSumText = 1104;
// Sent by the number page to the wizard when the user starts (wParam 155).
inline constexpr ui::UINT kWmaSumStart = 32798;

class CDlgSnapNum : public ui::CPropertyPage {
public:
    CDlgSnapNum();
    // The count goes back into the process-wide last count.
    ~CDlgSnapNum() override;

    std::uint32_t count;

    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnSetActive() override;
    ui::LRESULT OnWizardNext() override;
};

class CDlgSnapProg : public ui::CPropertyPage {
public:
    CDlgSnapProg();
    bool OnInitDialog() override;
    bool OnSetActive() override;

    ui::ProgressBar progress;
    ui::Static text;
};

}  // namespace orva::capture

/*
 * Applies the Basic page's gamma box, defaults button and zoom list to the current document. The
 * gamma and zoom handlers read the whole parameter set, change their part and write it all back,
 * so the other display settings survive. Without a document the handlers do nothing.
 */
#include "capture/frames/disp_controls.h"

namespace orva::capture {

ORVA_BEGIN_MESSAGE_MAP(CDispctlBasic, CDispctl)
ui::OnControlEntry<&CDispctlBasic::OnGammaCorrection>(ui::BN_CLICKED, kDispGamma),
    ui::OnControlEntry<&CDispctlBasic::OnDisplayDefaults>(ui::BN_CLICKED, kDispDefaults),
    ui::OnControlEntry<&CDispctlBasic::OnZoom>(ui::CBN_SELCHANGE, kDispZoom),
    ui::OnControlEntry<&CDispctlBasic::OnRotate180>(ui::BN_CLICKED, kDispRotate),
    ORVA_END_MESSAGE_MAP()

        CDispctlBasic::CDispctlBasic()
    : CDispctl(kDispBasicDialog, "Basic") {}

void CDispctlBasic::OnGammaCorrection() {
    DisplayParams params;
    if (!ReadParams(params)) return;
    // Refresh treats 1000 as uncorrected and clears the box for it. All channels get the same
    // value, so the result does not depend on whether they are separate.
    const std::uint16_t gamma = IsDlgButtonChecked(kDispGamma) != 0 ? 700 : 1000;
    for (LevelChannel& c : params.levels.channel) c.gamma = gamma;
    WriteParams(params);
}

void CDispctlBasic::OnDisplayDefaults() {
    const auto document = Document();
    if (!document) return;
    DisplayParams params;
    // Replaces the whole parameter set, not just the values this page shows.
    document->GetDisplayDefaults(&params);
    document->SetPipelineParams(&params);
}

void CDispctlBasic::OnZoom() {
    DisplayParams params;
    if (!ReadParams(params)) return;
    auto* zoom = dynamic_cast<ui::ComboBox*>(GetDlgItem(kDispZoom));
    if (zoom == nullptr) return;
    const std::uintptr_t data = zoom->GetItemData(zoom->GetCurSel());
    // Both start at 100 so that at most one differs afterwards: 25 gives reduce 25 and enlarge
    // 100, 400 gives enlarge 400 and reduce 100. No selection leaves both at 100.
    params.enlarge.percent = 100;
    params.reduce.percent = 100;
    if (data != static_cast<std::uintptr_t>(ui::CB_ERR)) {
        if (data <= 100) {
            params.reduce.percent = static_cast<std::uint32_t>(data);
        } else {
            params.enlarge.percent = static_cast<std::uint32_t>(data);
        }
    }
    WriteParams(params);
}

void CDispctlBasic::FillZoomList(const DisplayParams& params) {
    static constexpr ZoomItem kItems[] = {{"12.5", 12}, {"25", 25},   {"50", 50},
                                          {"100", 100}, {"200", 200}, {"400", 400}};
    auto* zoom = dynamic_cast<ui::ComboBox*>(GetDlgItem(kDispZoom));
    if (zoom == nullptr) return;
    zoom->ResetContent();
    for (const ZoomItem& item : kItems) {
        const int at = zoom->InsertString(-1, item.text);
        zoom->SetItemData(at, item.percent);
    }
    zoom->SelectString(-1, "100");
    // An enlargement above 100 wins over the reduction. A reduction of 12 searches for "12" while
    // its item reads "12.5", so finding it relies on SelectString matching the beginning of an
    // item.
    const std::uint32_t percent =
        params.enlarge.percent > 100 ? params.enlarge.percent : params.reduce.percent;
    // A value without an item leaves "100" selected.
    zoom->SelectString(-1, std::to_string(percent));
}

}  // namespace orva::capture

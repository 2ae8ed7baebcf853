/*
 * Keeps the Levels page and the current document's display parameters in step. Edits arrive as
 * WMA_CONTROL_CHANGED from the histogram control or a typed field, are scaled to 16 bits and
 * written to the channels that Touches accepts. Refresh goes the other way and fills the controls
 * from the stored parameters. The page also listens to its document for histograms, and
 * OnStateChanged moves that registration when the document may have changed.
 */
#include "capture/app_messages.h"
#include "capture/camera_session.h"
#include "capture/frames/disp_controls.h"

namespace orva::capture {

namespace {

// Upper limit for a typed level once LevelFromField has scaled it.
constexpr std::uint32_t kFullScale = 65535;

// A level of the control's 0-255 scale on the 16-bit scale.
std::uint16_t FromControl(std::uint8_t level) {
    // 255 is a special case because 255 * 256 is 65280, short of full scale. Other levels are
    // plain multiples, so 128 gives 32768. The >> 8 in Refresh turns both back into the same
    // level.
    return level == 255 ? 0xFFFF : static_cast<std::uint16_t>(level * 256);
}

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CDispctlLevels, CDispctl)
ui::OnControlEntry<&CDispctlLevels::OnRed>(ui::BN_CLICKED, kDispRed),
    ui::OnControlEntry<&CDispctlLevels::OnGreen>(ui::BN_CLICKED, kDispGreen),
    ui::OnControlEntry<&CDispctlLevels::OnBlue>(ui::BN_CLICKED, kDispBlue),
    ui::OnControlEntry<&CDispctlLevels::OnSeparate>(ui::BN_CLICKED, kDispSeparate),
    ui::OnControlEntry<&CDispctlLevels::OnDefaultLevels>(ui::BN_CLICKED, kDispDefaultLevels),
    ui::OnControlEntry<&CDispctlLevels::OnAutoContrast>(ui::BN_CLICKED, kDispAutoContrast),
    ui::OnMessageEntry<&CDispctlLevels::OnControlChanged>(WMA_CONTROL_CHANGED),
    ORVA_END_MESSAGE_MAP()

        CDispctlLevels::CDispctlLevels()
    : CDispctl(kDispLevelsDialog, "Levels") {
    // Levels are whole sample values. Gamma is stored in thousandths but typed as a decimal, so
    // its field is Real.
    black_.SetKind(ValueKind::Integer);
    white_.SetKind(ValueKind::Integer);
    whiteValue_.SetKind(ValueKind::Integer);
    gamma_.SetKind(ValueKind::Real);
}

bool CDispctlLevels::OnInitDialog() {
    // The base call runs first, then each member takes over its dialog item. Refresh tests the
    // window handles before drawing, so it copes with fields that are not attached yet.
    CDispctl::OnInitDialog();
    levels_.SubclassDlgItem(kDispLevels, this);
    black_.SubclassDlgItem(kDispBlackField, this);
    white_.SubclassDlgItem(kDispWhiteField, this);
    whiteValue_.SubclassDlgItem(kDispWhiteValueField, this);
    gamma_.SubclassDlgItem(kDispGammaField, this);
    levels_.Layout();
    return true;
}

// Registers the page and passes on a histogram that already exists, so the control need not wait
// for the next update. A null document is ignored.
void CDispctlLevels::Follow(const std::shared_ptr<CImageDoc>& document) {
    if (!document) return;
    document->AddDisplayListener(this);
    if (CHistogramCalc* histograms = document->GetHistogram()) levels_.SetData(*histograms);
}

bool CDispctlLevels::OnSetActive() {
    const bool active = CDispctl::OnSetActive();
    // A page whose activation the base class refused does not start listening.
    if (active) Follow(Document());
    return active;
}

bool CDispctlLevels::OnKillActive() { return CDispctl::OnKillActive(); }

void CDispctlLevels::OnHistogramUpdated(CImageDoc&, CHistogramCalc* histograms) {
    // Without a histogram the control keeps the data it had.
    if (histograms != nullptr) levels_.SetData(*histograms);
}

void CDispctlLevels::OnStateChanged() {
    // The old document must be let go before the base call, after which Document() may return
    // another one. Otherwise the registration would stay behind on the old document.
    if (const auto old = Document()) old->RemoveDisplayListener(this);
    CDispctl::OnStateChanged();
    Follow(Document());
}

// Bits between the document's samples and the 16-bit scale of the stored levels. A 12-bit image
// gives 4, so a stored 65535 is shown as 4095.
std::uint32_t CDispctlLevels::Shift(CImageDoc& document) const {
    std::uint32_t depth = document.FrameBitDepth();
    if (depth == 0 && document.IsLive()) {
        // No frame yet: the camera's own depth.
        if (CCameraManager* manager = CCameraManager::Instance()) {
            if (const auto session = manager->FindSession(document.SessionId()))
                depth = session->BitDepth();
        }
    }
    // An unknown depth, or one above 16, gives no shift, and levels then appear on the 16-bit
    // scale itself.
    return depth >= 1 && depth <= 16 ? 16 - depth : 0;
}

void CDispctlLevels::SelectChannel(int channel) {
    // Changes only which channel is shown and edited; no parameters are written.
    channel_ = channel;
    Refresh();
}

void CDispctlLevels::OnSeparate() {
    // The box means "separate" and the member means "together", hence the inversion. It is set
    // before Refresh, which uses it to pick the channel record.
    together_ = IsDlgButtonChecked(kDispSeparate) == 0;
    DisplayParams params;
    if (ReadParams(params)) {
        params.levels.separate = together_ ? 0 : 1;
        WriteParams(params);
    }
    Refresh();
}

void CDispctlLevels::OnDefaultLevels() {
    const auto document = Document();
    if (!document) return;
    DisplayParams params, defaults;
    document->GetPipelineParams(&params);
    document->GetDisplayDefaults(&defaults);
    // Only these four members are reset. The rest, such as the zoom percents, goes back as it was
    // read.
    params.levels.channel = defaults.levels.channel;
    params.levels.separate = defaults.levels.separate;
    params.levels.rotate180 = defaults.levels.rotate180;
    params.levels.mirror = defaults.levels.mirror;
    document->SetPipelineParams(&params);
}

void CDispctlLevels::OnAutoContrast() {
    if (const auto document = Document()) document->AutoLevels();
}

ui::LRESULT CDispctlLevels::OnControlChanged(ui::WPARAM wParam, ui::LPARAM) {
    // wParam carries the id of the control that changed. Other ids are ignored.
    switch (wParam) {
        case kDispLevels:
            LevelsFromControl();
            break;
        case kDispBlackField:
        case kDispWhiteField:
        case kDispWhiteValueField:
            LevelFromField(static_cast<ui::UINT>(wParam));
            break;
        case kDispGammaField:
            GammaFromField();
            break;
        default:
            break;
    }
    return 0;
}

void CDispctlLevels::LevelsFromControl() {
    DisplayParams params;
    if (!ReadParams(params)) return;
    // All four values are written to each touched channel, whichever one the user moved. Gamma
    // needs no scaling, because the control holds it in the same thousandths as the parameters.
    for (int c = 0; c < 3; ++c) {
        if (!Touches(c)) continue;
        LevelChannel& ch = params.levels.channel[c];
        ch.black = FromControl(levels_.Black());
        ch.white = FromControl(levels_.White());
        ch.whiteValue = FromControl(levels_.WhiteValue());
        ch.gamma = levels_.Gamma();
    }
    WriteParams(params);
}

void CDispctlLevels::LevelFromField(ui::UINT id) {
    const auto document = Document();
    if (!document) return;
    CValueField& field = id == kDispBlackField   ? black_
                         : id == kDispWhiteField ? white_
                                                 : whiteValue_;
    // Example for 12 bits, s = 4: a typed 100 is stored as 1600 and shown as 100 again. A typed
    // 5000 becomes 80000, is cut to 65535 and shown as 4095. Negative input becomes 0.
    const std::uint32_t s = Shift(*document);
    // In 64 bits: a typed 100000 shifted by 16 does not fit 32.
    const std::int64_t scaled = static_cast<std::int64_t>(field.Integer()) * (std::int64_t{1} << s);
    const auto v = static_cast<std::uint16_t>(scaled < 0            ? 0
                                              : scaled > kFullScale ? kFullScale
                                                                    : scaled);
    DisplayParams params;
    document->GetPipelineParams(&params);
    for (int c = 0; c < 3; ++c) {
        if (!Touches(c)) continue;
        LevelChannel& ch = params.levels.channel[c];
        std::uint16_t& level = id == kDispBlackField   ? ch.black
                               : id == kDispWhiteField ? ch.white
                                                       : ch.whiteValue;
        level = v;
    }
    document->SetPipelineParams(&params);
    // The field is rewritten from the stored value, so the user sees the level after clamping.
    field.SetInteger(static_cast<std::int32_t>(v >> s));
    field.Show();
}

void CDispctlLevels::GammaFromField() {
    DisplayParams params;
    if (!ReadParams(params)) return;
    const double g = gamma_.Real() * 1000.0;
    // The range test comes before the cast, since converting an out-of-range double to 16 bits is
    // undefined. A typed 1.5 is stored as 1500; zero or less becomes 1, shown as 0.001, and the
    // top is 65.535.
    const std::uint16_t gamma = g > 65535.0 ? 65535 : g < 1.0 ? 1 : static_cast<std::uint16_t>(g);
    for (int c = 0; c < 3; ++c) {
        if (Touches(c)) params.levels.channel[c].gamma = gamma;
    }
    WriteParams(params);
    gamma_.SetReal(gamma * 0.001);
    gamma_.Show();
}

void CDispctlLevels::Refresh() {
    DisplayParams params;
    if (const auto document = Document()) {
        document->GetPipelineParams(&params);
        // Record 1 represents all three channels while they move together; otherwise the selected
        // channel is shown.
        const int record = together_ || channel_ == 1 ? 1 : channel_ == 2 ? 2 : 0;
        const LevelChannel& ch = params.levels.channel[record];
        const std::uint32_t s = Shift(*document);
        black_.SetInteger(static_cast<std::int32_t>(ch.black >> s));
        white_.SetInteger(static_cast<std::int32_t>(ch.white >> s));
        whiteValue_.SetInteger(static_cast<std::int32_t>(ch.whiteValue >> s));
        gamma_.SetReal(ch.gamma * 0.001);
        for (CValueField* field : {&black_, &white_, &whiteValue_, &gamma_}) {
            if (field->GetHwnd() != 0) field->Show();
        }
        together_ = params.levels.separate == 0;
        // The control takes the top 8 bits of each level, so 32768 becomes 128. The curve below is
        // built from the full 16-bit values.
        levels_.SetLevels(static_cast<std::uint8_t>(ch.black >> 8),
                          static_cast<std::uint8_t>(ch.white >> 8),
                          static_cast<std::uint8_t>(ch.whiteValue >> 8), ch.gamma);
        std::uint8_t curve[256];
        document->BuildCurve8(curve, ch.black, ch.white, ch.whiteValue, ch.gamma, 1000);
        levels_.SetCurve(curve);
        if (levels_.GetHwnd() != 0) levels_.Invalidate();
    }
    // This part runs without a document too, so the buttons still follow the page's own state.
    CheckDlgButton(kDispSeparate, together_ ? 0 : 1);
    const struct {
        ui::UINT id;
        int channel;
    } radios[] = {{kDispRed, 0}, {kDispGreen, 1}, {kDispBlue, 2}};
    for (const auto& r : radios) {
        // The colour buttons are disabled and unchecked while the channels are together. channel_
        // is kept, so the earlier choice comes back when they are separated.
        if (ui::Window* button = GetDlgItem(r.id)) button->EnableWindow(!together_);
        CheckDlgButton(r.id, !together_ && channel_ == r.channel ? 1 : 0);
    }
}

}  // namespace orva::capture

// The exposure pages: exposure, CCD gain and offset, intensifier gain,
// trigger delay and EM gain rows under a live histogram.
#include <cmath>
#include <cstdio>

#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/duration_ns.h"
#include "capture/display/thousands.h"

namespace orva::capture {

using namespace ui;

namespace {

// Drives several exposure pages from one class, with a mask of row bits deciding which controls a
// page attaches, handles and refreshes. A slider move or a typed value is converted to the
// camera's integer unit, sent to the session as a parameter and then committed. UpdateControls
// runs the other way: it reads limits and current values from the session, labels and ranges the
// sliders and fills the fields. Gain has two forms, a continuous slider or a short table of
// permitted values in which the slider position is an index.
constexpr UINT kGroupExposure = 1147;
constexpr UINT kGroupGain = 1148;
constexpr UINT kGroupOffset = 1149;
constexpr UINT kGroupEm = 1180;
constexpr UINT kPlainBold[] = {kGroupGain, kGroupExposure, kGroupOffset};
constexpr UINT kEmBold[] = {kGroupGain, kGroupExposure, kGroupEm};
// UpdateControls enables the EM row just while the camera's readout port has this value.
constexpr std::uint32_t kEmPort = 1;

// Gives three significant digits, not three decimals: 12.345 becomes "12.3". It serves the labels
// at the slider ends.
std::string Real3(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3lg", value);
    return text;
}

// Drops the part below one million before grouping the digits, so 2999999 gives "2". If the
// separators cannot be inserted, the plain digits are returned.
std::string Millions(std::uint64_t value) {
    char plain[32], grouped[48];
    std::snprintf(plain, sizeof plain, "%llu", static_cast<unsigned long long>(value / 1000000));
    return InsertThousandsSeparators(plain, grouped, sizeof grouped) > 0 ? grouped : plain;
}

}  // namespace

// Converts a shown number to an integer word as value * scale + offset, cut to a whole number. An
// offset of 0.5 rounds to nearest and 0.0 truncates; with scale 1e6 and offset 0.0, 1.5 gives
// 1500000. On failure out is left unwritten by the checks that come before the cast.
bool ScaledWord(double value, double scale, double offset, std::uint64_t limit,
                std::uint64_t& out) {
    if (!std::isfinite(value)) return false;
    const double scaled = value * scale + offset;
    // The range is tested before the cast, since converting a double outside the target type is
    // undefined. The negated comparison would also catch a NaN. Adding 1.0 admits fractions just
    // above the limit: for UINT32_MAX, 4294967295.5 passes and is cut to 4294967295.
    if (!(scaled >= 0.0) || scaled >= static_cast<double>(limit) + 1.0) return false;
    out = static_cast<std::uint64_t>(scaled);
    // Needed for limits too large for a double to hold exactly, where the test above can be off by
    // the rounding.
    return out <= limit;
}

ORVA_BEGIN_MESSAGE_MAP(CCamctlExposure, CCamctlHistogramPage)
OnControlEntry<&CCamctlExposure::OnAutoExpose>(BN_CLICKED, kExpAutoExpose),
    OnControlEntry<&CCamctlExposure::OnDefaults>(BN_CLICKED, kExpDefaults),
    OnControlEntry<&CCamctlExposure::OnExposureValue>(EN_CHANGE, kExpExposureValue),
    OnControlEntry<&CCamctlExposure::OnDelayValue>(EN_CHANGE, kExpDelayValue),
    OnScrollEntry<&CCamctlExposure::OnHScroll>(WM_HSCROLL),
    OnMessageEntry<&CCamctlExposure::OnControlChanged>(WMA_CONTROL_CHANGED),
    ORVA_END_MESSAGE_MAP()

        CCamctlExposure::CCamctlExposure()
    : CCamctlExposure(kCamExposureDialog, "Exposure", kGainRow | kOffsetRow, kPlainBold) {}

// The other constructors end up here with their own template, row bits and bold groups. The span
// does not own its elements, so the array passed in must outlive the page, as the constant arrays
// above do.
CCamctlExposure::CCamctlExposure(UINT templateId, const std::string& caption, std::uint8_t rows,
                                 std::span<const UINT> bold)
    : CCamctlHistogramPage(templateId, caption), rows_(rows), bold_(bold) {}

CCamctlIntensified::CCamctlIntensified()
    : CCamctlExposure(kCamIntensifiedDialog, "Exposure/Intensifier",
                      kGainRow | kOffsetRow | kIntensifierRow | kDelayRow, {}) {}

// This page takes the table form of the gain row and has no offset row, so code for those rows
// must test the bits and not assume that the controls exist.
CCamctlZentrip::CCamctlZentrip()
    : CCamctlExposure(kCamZentripDialog, "Exposure / EM", kGainChoiceRow | kEmRow, kEmBold) {}

// Attaches just the controls whose row bits are set, and gives each number field the kind that
// matches how it is later read. The exposure row has no bit because it is on every page of this
// class.
bool CCamctlExposure::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    InitHistogram();
    exposure_.SubclassDlgItem(kExpExposureSlider, this);
    exposureValue_.SubclassDlgItem(kExpExposureValue, this);
    if (Has(kGainRow)) gain_.SubclassDlgItem(kExpGainSlider, this);
    // Both gain forms share the value field, but only the continuous form attaches gain_. The
    // table form's slider is looked up by its id whenever it is needed.
    if (Has(kGainRow) || Has(kGainChoiceRow)) {
        gainValue_.SubclassDlgItem(kExpGainValue, this);
        gainValue_.SetKind(ValueKind::Real);
    }
    if (Has(kOffsetRow)) {
        offsetValue_.SubclassDlgItem(kExpOffsetValue, this);
        offsetValue_.SetKind(ValueKind::Integer);
    }
    if (Has(kIntensifierRow)) {
        intensifier_.SubclassDlgItem(kExpIntensifierSlider, this);
        intensifierValue_.SubclassDlgItem(kExpIntensifierValue, this);
        intensifierValue_.SetKind(ValueKind::Large);
    }
    if (Has(kDelayRow)) {
        delay_.SubclassDlgItem(kExpDelaySlider, this);
        delayValue_.SubclassDlgItem(kExpDelayValue, this);
    }
    if (Has(kEmRow)) {
        emValue_.SubclassDlgItem(kExpEmValue, this);
        emValue_.SetKind(ValueKind::Integer);
    }
    ApplyBoldFont();
    return result;
}

void CCamctlExposure::OnAutoExpose() { RunAutoExpose(); }

void CCamctlExposure::OnDefaults() {
    Commit([](CCameraSession& s) {
        s.ApplyDefaults();
        return true;
    });
}

// The two duration fields arrive through EN_CHANGE entries in the message map, while the other
// typed fields arrive in OnControlChanged.
void CCamctlExposure::OnExposureValue() {
    Commit([this](CCameraSession& s) {
        s.SetParam64(cvprm64Exposure, exposureValue_.GetValue());
        return true;
    });
}

void CCamctlExposure::OnDelayValue() {
    Commit([this](CCameraSession& s) {
        s.SetParam(cvprmTriggerDelay, static_cast<std::uint32_t>(delayValue_.GetValue()));
        return true;
    });
}

// Reads the permitted gains. The count goes in as the capacity of the table and comes back as the
// number of entries; after a successful read it is clamped to 0 to 3, so callers can use it as a
// loop and index bound.
bool CCamctlExposure::GainTable(CCameraSession& s, std::uint32_t (&table)[3], std::int32_t& count) {
    count = 3;
    if (s.GetParamSparseTable(cvprmNormalizedGain, table, &count) != 0) return false;
    if (count < 0) count = 0;
    if (count > 3) count = 3;
    return true;
}

// Gain is held in millionths: 1500000 is shown as 1.5.
void CCamctlExposure::ShowGain(std::uint32_t value) {
    gainValue_.SetReal(value * 1e-6);
    gainValue_.Show();
}

// The field becomes a text field just long enough to show the marks, then returns to Real so that
// the next gain can be shown or typed as a number.
void CCamctlExposure::ShowUnknownGain() {
    gainValue_.SetKind(ValueKind::Text);
    gainValue_.SetText("???");
    gainValue_.Show();
    gainValue_.SetKind(ValueKind::Real);
}

void CCamctlExposure::ShowIntensifier(std::uint64_t value) {
    // The field shows whole millions; the division is exact, so large gains
    // do not round up on their way through the double.
    intensifierValue_.SetReal(static_cast<double>(value / 1000000));
    intensifierValue_.Show();
}

// Any id other than the offset field's selects the EM field.
void CCamctlExposure::ShowInteger(UINT id, std::int32_t value) {
    CValueField& field = id == kExpOffsetValue ? offsetValue_ : emValue_;
    field.SetInteger(value);
    field.Show();
}

// Finds the row from the slider's control id, updates the value field beside it, and sends the
// parameter. The commit at the end is shared by the rows, so a branch that must not commit has to
// return.
void CCamctlExposure::OnHScroll(UINT code, UINT, HWND bar) {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    // A handle without a window object gives id 0, which falls through to the final branch and
    // changes nothing.
    const UINT id =
        Window::FromHandle(bar) != nullptr ? Window::FromHandle(bar)->GetDlgCtrlID() : 0;
    if (id == kExpExposureSlider) {
        const std::uint64_t v = exposure_.GetValue();
        exposureValue_.SetValue(v);
        s.SetParam64(cvprm64Exposure, v);
    } else if (id == kExpGainSlider && Has(kGainRow)) {
        const std::uint32_t v = gain_.GetValue32();
        ShowGain(v);
        s.SetParam(cvprmNormalizedGain, v);
    } else if (id == kExpGainSlider && Has(kGainChoiceRow)) {
        // The table is read again; a position without an entry sends nothing.
        std::uint32_t table[3] = {};
        std::int32_t count = 0;
        // The position is an index into the table, not a gain: with entries 1000000, 2000000 and
        // 4000000, position 1 sends 2000000.
        const int at = static_cast<Trackbar*>(Window::FromHandle(bar))->GetPos();
        if (!GainTable(s, table, count) || at < 0 || at >= count) {
            ShowUnknownGain();
            return;
        }
        ShowGain(table[at]);
        s.SetParam(cvprmNormalizedGain, table[at]);
    } else if (id == kExpOffsetSlider && Has(kOffsetRow)) {
        // The position is the signed offset itself, because UpdateControls sets this slider's
        // range from the camera's own limits.
        const int p = static_cast<Trackbar*>(Window::FromHandle(bar))->GetPos();
        ShowInteger(kExpOffsetValue, p);
        s.SetParamS32(cvprmS32AbsoluteOffset, p);
    } else if (id == kExpIntensifierSlider && Has(kIntensifierRow)) {
        const std::uint64_t v = intensifier_.GetValue();
        ShowIntensifier(v);
        s.SetParam64(cvprm64NormIntensGain, v);
    } else if (id == kExpDelaySlider && Has(kDelayRow)) {
        const auto v = static_cast<std::uint32_t>(delay_.GetValue());
        delayValue_.SetValue(v);
        s.SetParam(cvprmTriggerDelay, v);
    } else if (id == kExpEmSlider && Has(kEmRow)) {
        const int p = static_cast<Trackbar*>(Window::FromHandle(bar))->GetPos();
        ShowInteger(kExpEmValue, p);
        s.SetParam(cvprmEMGain, static_cast<std::uint32_t>(p));
    } else {
        return;
    }
    // Parameters are sent on each handled scroll message, but committed just for the codes
    // CommitsScroll accepts.
    if (CommitsScroll(code)) s.CommitSettings();
}

// Handles numbers typed into the gain, offset, intensifier and EM fields. A gain that cannot be
// converted returns early, so nothing is sent or committed for it.
LRESULT CCamctlExposure::OnControlChanged(WPARAM wParam, LPARAM) {
    const auto session = Session();
    if (!session) return 0;
    CCameraSession& s = *session;
    const auto id = static_cast<UINT>(wParam);
    std::uint64_t word = 0;
    if (id == kExpGainValue && Has(kGainRow)) {
        if (!ScaledWord(gainValue_.Real(), 1e6, 0.0, UINT32_MAX, word)) return 0;
        s.SetParam(cvprmNormalizedGain, static_cast<std::uint32_t>(word));
    } else if (id == kExpGainValue && Has(kGainChoiceRow)) {
        std::uint32_t table[3] = {};
        std::int32_t count = 0;
        const bool read = GainTable(s, table, count);
        if (read && ScaledWord(gainValue_.Real(), 1e6, 0.0, UINT32_MAX, word)) {
            for (std::int32_t i = 0; i < count; ++i) {
                // Only an exact match with a table entry is accepted: if the table holds 2000000,
                // typing 2 selects it, while 1.9 changes nothing. This branch commits for itself
                // because it returns before the shared commit below.
                if (table[i] == word) {
                    s.SetParam(cvprmNormalizedGain, table[i]);
                    s.CommitSettings();
                    break;
                }
            }
        }
        // The field shows the entry at the slider, or "???" without one.
        auto* slider = dynamic_cast<Trackbar*>(GetDlgItem(kExpGainSlider));
        // A missing slider gives -1, which fails the range test and leads to the unknown mark.
        const int at = slider != nullptr ? slider->GetPos() : -1;
        if (read && at >= 0 && at < count) {
            ShowGain(table[at]);
        } else {
            ShowUnknownGain();
        }
        return 0;
    } else if (id == kExpOffsetValue && Has(kOffsetRow)) {
        s.SetParamS32(cvprmS32AbsoluteOffset, offsetValue_.Integer());
    } else if (id == kExpIntensifierValue && Has(kIntensifierRow)) {
        // The field is in millions, so 250 becomes 250000000. The result is a 64-bit word, hence
        // the wider limit.
        if (!ScaledWord(intensifierValue_.Real(), 1e6, 0.0, UINT64_MAX, word)) return 0;
        s.SetParam64(cvprm64NormIntensGain, word);
    } else if (id == kExpEmValue && Has(kEmRow)) {
        s.SetParam(cvprmEMGain, static_cast<std::uint32_t>(emValue_.Integer()));
    } else {
        return 0;
    }
    s.CommitSettings();
    return 0;
}

// Refreshes each row from the session. Limits and current value are read separately, so a slider
// can be disabled for want of limits while its value is still shown. Each output variable is used
// after its own read has succeeded, as several rows share them.
void CCamctlExposure::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    ShowExposureRow(s, exposure_, exposureValue_, kExpExposureMin, kExpExposureMax);
    std::uint64_t lo64 = 0, hi64 = 0, v64 = 0;
    if (Has(kIntensifierRow)) {
        if (s.GetParam64Min(cvprm64NormIntensGain, &lo64) == 0 &&
            s.GetParam64Max(cvprm64NormIntensGain, &hi64) == 0) {
            SetDlgItemText(kExpIntensifierMin, Millions(lo64));
            SetDlgItemText(kExpIntensifierMax, Millions(hi64));
            // The range goes in before the value further down, so that the new position is not
            // measured against old limits.
            intensifier_.SetRange(lo64, hi64);
            intensifier_.EnableWindow(true);
        } else {
            intensifier_.EnableWindow(false);
        }
        if (s.GetParam64(cvprm64NormIntensGain, &v64) == 0) {
            ShowIntensifier(v64);
            intensifier_.SetValue(v64);
        }
    }
    std::uint32_t lo = 0, hi = 0, v = 0;
    if (Has(kGainRow)) {
        if (s.GetParamMin(cvprmNormalizedGain, &lo) == 0 &&
            s.GetParamMax(cvprmNormalizedGain, &hi) == 0) {
            SetDlgItemText(kExpGainMin, Real3(lo * 1e-6));
            SetDlgItemText(kExpGainMax, Real3(hi * 1e-6));
            gain_.SetRange32(lo, hi);
            gain_.EnableWindow(true);
        } else {
            gain_.EnableWindow(false);
        }
        if (s.GetParam(cvprmNormalizedGain, &v) != 0) {
            ShowUnknownGain();
        } else {
            ShowGain(v);
            gain_.SetValue32(v);
        }
    }
    if (Has(kGainChoiceRow)) {
        auto* slider = dynamic_cast<Trackbar*>(GetDlgItem(kExpGainSlider));
        std::uint32_t table[3] = {};
        std::int32_t count = 0;
        if (!GainTable(s, table, count) || count == 0) {
            slider->EnableWindow(false);
        } else {
            SetDlgItemText(kExpGainMin, Real3(table[0] * 1e-6));
            // The count is at least 1 here, so the last index is valid. Three entries give slider
            // positions 0 to 2.
            SetDlgItemText(kExpGainMax, Real3(table[count - 1] * 1e-6));
            slider->SetRange(0, count - 1, true);
            slider->EnableWindow(true);
        }
        if (s.GetParam(cvprmNormalizedGain, &v) != 0) {
            ShowUnknownGain();
        } else {
            // A current gain that is not in the table leaves the slider at position 0, while the
            // field still shows the true value.
            int at = 0;
            for (std::int32_t i = 0; i < count; ++i) {
                if (table[i] == v) at = i;
            }
            ShowGain(v);
            slider->SetPos(at);
        }
    }
    if (Has(kOffsetRow)) {
        auto* slider = dynamic_cast<Trackbar*>(GetDlgItem(kExpOffsetSlider));
        std::int32_t slo = 0, shi = 0, sv = 0;
        if (s.GetParamS32Min(cvprmS32AbsoluteOffset, &slo) == 0 &&
            s.GetParamS32Max(cvprmS32AbsoluteOffset, &shi) == 0) {
            SetDlgItemText(kExpOffsetMin, std::to_string(slo));
            SetDlgItemText(kExpOffsetMax, std::to_string(shi));
            slider->SetRange(slo, shi, true);
            // Page and line steps are a hundredth of the span: limits of -500 and 500 give steps
            // of 10.
            slider->SetPageSize((shi - slo) / 100);
            slider->SetLineSize((shi - slo) / 100);
            slider->EnableWindow(true);
        } else {
            slider->EnableWindow(false);
        }
        if (s.GetParamS32(cvprmS32AbsoluteOffset, &sv) != 0) {
            SetDlgItemText(kExpOffsetValue, "???");
        } else {
            ShowInteger(kExpOffsetValue, sv);
            slider->ClearSel();
            slider->SetPos(sv);
        }
    }
    if (Has(kDelayRow)) {
        // The limits count only if both reads succeed; the flag passes that on to ShowDurationRow
        // together with them.
        const bool range = s.GetParamMin(cvprmTriggerDelay, &lo) == 0 &&
                           s.GetParamMax(cvprmTriggerDelay, &hi) == 0;
        const bool have = s.GetParam(cvprmTriggerDelay, &v) == 0;
        ShowDurationRow(delay_, delayValue_, kExpDelayMin, kExpDelayMax, {range, lo, hi}, have, v);
    }
    if (Has(kEmRow)) {
        auto* slider = dynamic_cast<Trackbar*>(GetDlgItem(kExpEmSlider));
        std::uint32_t port = 0;
        // The EM limits and value are read only on the matching port; on another port the slider
        // and the field are both disabled.
        const bool em = s.GetParam(cvprmReadoutPort, &port) == 0 && port == kEmPort;
        if (em && s.GetParamMin(cvprmEMGain, &lo) == 0 && s.GetParamMax(cvprmEMGain, &hi) == 0) {
            SetDlgItemText(kExpEmMin, std::to_string(static_cast<int>(lo)));
            SetDlgItemText(kExpEmMax, std::to_string(static_cast<int>(hi)));
            slider->SetRange(static_cast<int>(lo), static_cast<int>(hi), true);
            slider->SetPageSize(static_cast<int>((hi - lo) / 100));
            slider->SetLineSize(static_cast<int>((hi - lo) / 100));
            slider->EnableWindow(true);
        } else {
            slider->EnableWindow(false);
        }
        if (em && s.GetParam(cvprmEMGain, &v) == 0) {
            emValue_.EnableWindow(true);
            ShowInteger(kExpEmValue, static_cast<std::int32_t>(v));
            slider->SetPos(static_cast<int>(v));
        } else {
            emValue_.EnableWindow(false);
        }
    }
}

}  // namespace orva::capture

/*
 * Turns typed text into values and formats stored values for display. A click on a field opens the
 * dialog modally with the text on screen; OnOK pulls the edit into newText, and Parse puts the
 * result into the member for the dialog's kind. The field then copies that same member and posts a
 * message to its parent. Field and dialog switch on the same ValueKind, so a new kind needs a
 * branch in Parse, OnLButtonDown and Show.
 */
#include "capture/frames/value_field.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "capture/app_messages.h"
#include "capture/camctl/popup_edit.h"
#include "capture/capture_module.h"
#include "capture/display/thousands.h"
#include "capture/duration_text.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

// As "%i" reads: blanks, a sign, then decimal, octal (0) or hexadecimal (0x);
// text behind the number is ignored. Numbers outside 32 bits are refused.
bool ParseInteger(const std::string& text, std::int32_t& out) {
    // Reading in 64 bits lets larger values be seen and refused: 2147483648 fails the range test.
    // Base 0 makes "010" 8 and "0x1F" 31. errno is cleared first because strtoll sets it only on
    // failure.
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 0);
    if (end == start || errno == ERANGE) return false;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// As "%lf" reads, refusing NaN, infinities and numbers beyond the double range.
bool ParseReal(const std::string& text, double& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // An overflow such as 1e999 comes back as infinity, so the finite test catches it along with a
    // typed inf or nan.
    if (end == start || !std::isfinite(value)) return false;
    out = value;
    return true;
}

}  // namespace

std::string FormatWholeNumber(double value) {
    if (!std::isfinite(value)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // The digits of the truncated value come from the double itself, so no
    // value is ever converted to an integer it does not fit.
    char digits[400];
    // Truncating first matters because %.0f rounds: 1999.7 gives 1999, not 2000. The largest
    // double has 309 digits, which fit the buffer.
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(std::trunc(value)));
    char grouped[800];
    if (InsertThousandsSeparators(digits, grouped, static_cast<int>(sizeof grouped)) != 0) {
        return digits;
    }
    // The sign was taken off for the grouping; testing against -1.0 keeps -0.5 from showing as
    // "-0".
    std::string text = value <= -1.0 ? "-" : "";
    return text + grouped;
}

CValueEntryDlg::CValueEntryDlg(ValueKind kind, int x, int y, ui::Window* parent)
    : ui::Dialog(CaptureModule(), kValueEntryDialog, parent), kind_(kind), x_(x), y_(y) {}

void CValueEntryDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DdxText(dx, kValueEntryCurrent, currentText);
    ui::DdxText(dx, kValueEntryEdit, newText);
}

bool CValueEntryDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    PlaceEditAt(*this, kValueEntryEdit, x_, y_);
    SelectEditText(*this, kValueEntryEdit);
    return true;
}

bool CValueEntryDlg::Parse() {
    switch (kind_) {
        case ValueKind::Integer:
            return ParseInteger(newText, integer);
        case ValueKind::Time:
            return ParseTime(newText);
        case ValueKind::Real:
            return ParseReal(newText, real);
        case ValueKind::Large: {
            // Works on a copy so newText keeps what was typed. The separators are removed in
            // place, and passing c_str() cuts the string at its first terminator.
            std::string plain = newText;
            RemoveThousandsSeparators(plain.data());
            return ParseReal(plain.c_str(), real);
        }
        default:
            return true;
    }
}

void CValueEntryDlg::OnOK() {
    if (!UpdateData(true)) return;
    if (Parse()) {
        EndDialog(ui::IDOK);
        return;
    }
    // Text that cannot be parsed keeps the dialog open, selected for retyping.
    SelectEditText(*this, kValueEntryEdit);
}

ORVA_BEGIN_MESSAGE_MAP(CValueField, ui::Edit)
ui::OnMessageEntry<&CValueField::OnLButtonDown>(ui::WM_LBUTTONDOWN),
    ORVA_END_MESSAGE_MAP()

        ui::LRESULT CValueField::OnLButtonDown(ui::WPARAM, ui::LPARAM) {
    const ui::Rect r = GetWindowRect();
    CValueEntryDlg dialog(kind_, r.left, r.top);
    dialog.SetParentHwnd(GetHwnd());
    dialog.currentText = GetWindowText();
    dialog.newText = dialog.currentText;
    if (dialog.DoModal() != ui::IDOK) return 0;
    switch (kind_) {
        case ValueKind::Integer:
            integer_ = dialog.integer;
            break;
        case ValueKind::Time:
            microseconds_ = dialog.microseconds;
            break;
        case ValueKind::Real:
        case ValueKind::Large:
            real_ = dialog.real;
            break;
        default:
            text_ = dialog.newText;
            break;
    }
    // Posted after the value is stored, so the parent can read it from the field when the message
    // arrives.
    ui::PostMessage(GetParentHwnd(), WMA_CONTROL_CHANGED, GetDlgCtrlID(),
                    static_cast<ui::LPARAM>(GetHwnd()));
    return 0;
}

void CValueField::Show() {
    char text[64];
    switch (kind_) {
        case ValueKind::Integer:
            std::snprintf(text, sizeof text, "%i", integer_);
            SetWindowText(text);
            break;
        case ValueKind::Time:
            SetWindowText(FormatMicroseconds(microseconds_));
            break;
        case ValueKind::Real:
            // Three significant digits, so 1234.5 shows as 1.23e+03.
            std::snprintf(text, sizeof text, "%.3lg", real_);
            SetWindowText(text);
            break;
        case ValueKind::Large:
            SetWindowText(FormatWholeNumber(real_));
            break;
        default:
            SetWindowText(text_);
            break;
    }
}

}  // namespace orva::capture

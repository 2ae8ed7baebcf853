/*
 * Opens a modal popup over a clicked edit field and reports a change to the parent only after the
 * new text was accepted. The click handler fills the popup and runs it; the popup's OnOK hands the
 * typed text to the owner's ParseValue, which stores the value and rewrites the field. Edit
 * changes raised by that rewriting find changed_ still false and are stopped. Only after the popup
 * has closed with OK is the flag set and one EN_CHANGE posted for the parent.
 */
#include "capture/camctl/popup_edit.h"

#include <utility>

#include "capture/camctl/duration_ns.h"
#include "capture/camctl/gui_resource.h"

namespace orva::capture {

ORVA_BEGIN_MESSAGE_MAP(CPopupEdit, ui::Edit)
ui::OnMessageEntry<&CPopupEdit::OnLButtonDown>(ui::WM_LBUTTONDOWN),
    ui::OnReflectExEntry<&CPopupEdit::OnChange>(ui::WM_COMMAND, ui::EN_CHANGE),
    ORVA_END_MESSAGE_MAP()

        ui::LRESULT CPopupEdit::OnLButtonDown(ui::WPARAM, ui::LPARAM) {
    // The click opens the popup; it never reaches the edit field.
    const ui::Rect r = GetWindowRect();
    CPopupEditDlg dialog(*this, r.left, r.top);
    dialog.current = GetWindowText();
    dialog.newValue = dialog.current;
    const auto* dialogTemplate =
        static_cast<const ui::DialogTemplate*>(LoadGuiResource(kPopupTemplate, kResourceDialog));
    // Without a template the click has no effect: the text stays and no change is reported.
    if (dialogTemplate == nullptr) return 0;
    dialog.SetTemplate(dialogTemplate);
    dialog.SetParentHwnd(GetHwnd());
    if (dialog.DoModal() == ui::IDOK) {
        // The flag has to be set before the message is handled, or OnChange would stop it like any
        // other edit change.
        changed_ = true;
        if (Window* parent = GetParent()) {
            // Posted, not sent, so the parent reacts after this handler has returned and the popup
            // object is gone.
            parent->PostMessage(ui::WM_COMMAND, ui::MakeWParam(GetDlgCtrlID(), ui::EN_CHANGE),
                                static_cast<ui::LPARAM>(GetHwnd()));
        }
    }
    return 0;
}

bool CPopupEdit::OnChange() {
    // A confirmed popup lets the parent see the change; anything else stops here.
    return !std::exchange(changed_, false);
}

void CValueCtrl::SetValue(std::uint64_t value) {
    value_ = value;
    SetWindowText(FormatValue());
}

std::string CValueCtrl::FormatValue() { return FormatDuration(value_); }

bool CValueCtrl::ParseValue(const std::string& text) {
    if (!ParseDuration(text.c_str(), value_)) return false;
    // Shows the value in its standard format instead of the text as typed.
    SetWindowText(FormatDuration(value_));
    return true;
}

CPopupEditDlg::CPopupEditDlg(CPopupEdit& owner, int x, int y) : owner_(owner), x_(x), y_(y) {}

void CPopupEditDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DdxText(dx, kPopupCurrent, current);
    ui::DdxText(dx, kPopupEdit, newValue);
}

void PlaceEditAt(ui::Dialog& dialog, ui::UINT editId, int x, int y) {
    if (x == 0 || y == 0) return;
    const ui::Rect client = dialog.GetClientRect();
    if (ui::Window* edit = dialog.GetDlgItem(editId)) {
        const ui::Rect e = dialog.ScreenToClient(edit->GetWindowRect());
        // The dialog moves by the edit's offset inside it: for a target of (300, 200) and an edit
        // at (5, 3) it goes to (295, 197). The client size serves as the window size, which fits a
        // frameless popup.
        dialog.MoveWindow(x - e.left, y - e.top, client.Width(), client.Height());
    }
}

void SelectEditText(ui::Dialog& dialog, ui::UINT editId) {
    if (auto* edit = dynamic_cast<ui::Edit*>(dialog.GetDlgItem(editId))) {
        edit->SetSel(0, -1);
        edit->ScrollCaret();
    }
}

bool CPopupEditDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The edit field lies exactly over the clicked control.
    PlaceEditAt(*this, kPopupEdit, x_, y_);
    SelectEditText(*this, kPopupEdit);
    return true;
}

void CPopupEditDlg::OnOK() {
    if (!UpdateData(true)) return;
    if (owner_.ParseValue(newValue)) {
        EndDialog(ui::IDOK);
        return;
    }
    // Rejected text leaves the popup open, with the text selected so that typing replaces it.
    SelectEditText(*this, kPopupEdit);
}

}  // namespace orva::capture

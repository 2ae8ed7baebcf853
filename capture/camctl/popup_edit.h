// Click-to-edit controls of the settings pages: an edit field that shows a
// value and, when clicked, opens a small popup dialog (template 102) over
// itself in which the user types a new value.
//
// The parent sees an edit change (EN_CHANGE) only for a value confirmed in
// the popup, never for text set by the program or typed into the field.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

// Controls of the popup template.
inline constexpr ui::UINT kPopupTemplate = 102;
inline constexpr ui::UINT kPopupEdit = 1001;
inline constexpr ui::UINT kPopupCurrent = 1002;

class CPopupEdit : public ui::Edit {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    // The text of the current value.
    virtual std::string FormatValue() = 0;
    // True when the text was accepted and stored as the new value.
    virtual bool ParseValue(const std::string& text) = 0;

    bool Changed() const { return changed_; }

protected:
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);
    bool OnChange();

private:
    bool changed_ = false;
};

// A duration in nanoseconds.
class CValueCtrl : public CPopupEdit {
public:
    void SetValue(std::uint64_t value);
    std::uint64_t GetValue() const { return value_; }

    std::string FormatValue() override;
    bool ParseValue(const std::string& text) override;

private:
    std::uint64_t value_ = 0;
};

// Moves a popup dialog so that its control `editId` lies at the screen point
// (x, y), keeping the dialog's size; nothing when x or y is 0.
void PlaceEditAt(ui::Dialog& dialog, ui::UINT editId, int x, int y);
// Selects the whole text of the dialog's edit `editId` and scrolls the caret
// into view.
void SelectEditText(ui::Dialog& dialog, ui::UINT editId);

// The popup: built on the stack for one use by the control that opens it.
class CPopupEditDlg : public ui::Dialog {
public:
    CPopupEditDlg(CPopupEdit& owner, int x, int y);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    std::string current;
    std::string newValue;

private:
    CPopupEdit& owner_;
    int x_;
    int y_;
};

}  // namespace orva::capture

// Click-to-edit value fields of the settings pages and the display sheet, and
// the value-entry dialog (template 134) they open.
//
// A field shows one value of its kind; a click opens the dialog over it, and
// a value the dialog accepted is stored in the field and reported to the
// parent with WMA_CONTROL_CHANGED. The field's text changes only when the
// owner shows the value again (Show), after it applied it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

inline constexpr ui::UINT kValueEntryDialog = 134;
inline constexpr ui::UINT kValueEntryEdit = 1034;
inline constexpr ui::UINT kValueEntryCurrent = 1035;

enum class ValueKind : std::uint32_t {
    Text = 0,     // shown as stored
    Integer = 1,  // signed 32-bit
    Time = 2,     // microseconds
    Real = 3,     // double
    Large = 4,    // a whole number with thousands separators
};

class CValueEntryDlg : public ui::Dialog {
public:
    CValueEntryDlg(ValueKind kind, int x, int y, ui::Window* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    std::string currentText;
    std::string newText;
    std::int32_t integer = 0;
    std::uint32_t microseconds = 0;
    double real = 0.0;

private:
    // Parses the new text by kind into the matching member; false leaves
    // the members as they were.
    bool Parse();
    // Kind 2: the text as a time.
    bool ParseTime(const std::string& text);

    ValueKind kind_;
    int x_;
    int y_;
};

class CValueField : public ui::Edit {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    void SetKind(ValueKind kind) { kind_ = kind; }
    ValueKind Kind() const { return kind_; }

    // Stored values; Show writes the one of the field's kind as its text.
    void SetText(const std::string& text) { text_ = text; }
    void SetInteger(std::int32_t value) { integer_ = value; }
    void SetMicroseconds(std::uint32_t value) { microseconds_ = value; }
    void SetReal(double value) { real_ = value; }
    const std::string& Text() const { return text_; }
    std::int32_t Integer() const { return integer_; }
    std::uint32_t Microseconds() const { return microseconds_; }
    double Real() const { return real_; }
    void Show();

private:
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM);

    ValueKind kind_ = ValueKind::Text;
    std::string text_;
    std::int32_t integer_ = 0;
    std::uint32_t microseconds_ = 0;
    double real_ = 0.0;
};

// A real number as a whole number written in full, with a comma between each
// group of three digits ("1,234,567"); the fraction is dropped.
std::string FormatWholeNumber(double value);

}  // namespace orva::capture

// Standard controls as objects holding the state applications read and write.
// They send the platform's notifications for user actions, whether those come
// from the test driver or from a backend (the User* functions at the end).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/constants.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"

namespace orva::ui {

// Creates a control of `kind` as child `id` of `parent`.
ORVA_UI_API bool CreateControl(Window& control, WindowKind kind, const std::string& text,
                               DWORD style, const Rect& rect, Window* parent, UINT id);

// Static text, group box (a button kind on the platform, BS_GROUPBOX), icon
// (SS_ICON) and owner-drawn static (SS_OWNERDRAW).
// What an owner-drawn control paints (WM_DRAWITEM, DrawItem).
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x1;
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = 0;
    DC* hDC = nullptr;
    Rect rcItem;
};

class ORVA_UI_API Static : public Window {
public:
    bool Create(const std::string& text, DWORD style, const Rect& rect, Window* parent,
                UINT id = IDC_STATIC) {
        return CreateControl(*this, WindowKind::Static, text, style, rect, parent, id);
    }
    // Paints an owner-drawn static (SS_OWNERDRAW). The default asks the
    // parent with WM_DRAWITEM (wParam the id, lParam the DRAWITEMSTRUCT).
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
};

// Push buttons (BS_DEFPUSHBUTTON marks the default), check boxes and radio
// buttons. Automatic radio buttons form groups from a WS_GROUP item to the
// next; push-like ones (BS_PUSHLIKE) behave the same.
class ORVA_UI_API Button : public Window {
public:
    bool Create(const std::string& text, DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::Button, text, style, rect, parent, id);
    }
    int GetCheck() const;
    void SetCheck(int check);
    DWORD GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
    void SetButtonStyle(DWORD style);
};

// Single-line edit: text limit, numbers-only style (typed non-digits are
// refused), selection, select-all and scroll-caret. EN_CHANGE goes to the
// parent for typed changes and for text set by the program.
class ORVA_UI_API Edit : public Window {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::Edit, {}, style, rect, parent, id);
    }
    void SetLimitText(UINT maxChars);
    UINT GetLimitText() const;
    // end -1 selects to the end.
    void SetSel(int start, int end);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::string& text);
    void ScrollCaret();
    bool CaretScrolled() const;
};

// The items, data and selection shared by combo and list boxes. With the
// sorted style (CBS_SORT, LBS_SORT) AddString inserts in text order;
// InsertString never sorts. Failures answer CB_ERR (= LB_ERR).
class ORVA_UI_API ItemList : public Window {
public:
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);  // -1 appends
    int DeleteString(int index);
    int GetCount() const;
    int GetCurSel() const;     // CB_ERR when nothing is selected
    int SetCurSel(int index);  // CB_ERR (and no selection) for a bad index
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;  // CB_ERR as unsigned for a bad index
    // Case-insensitive prefix search after index `start` (-1: from the top), wrapping.
    int FindString(int start, const std::string& prefix) const;
    int FindStringExact(int start, const std::string& text) const;
    int SelectString(int start, const std::string& prefix);

protected:
    int ItemText(int index, std::string& text) const;
};

// Drop-down list (CBS_DROPDOWNLIST) or editable combo (CBS_DROPDOWN); its
// window text follows the selection. CBN_SELCHANGE and CBN_SELENDOK come only
// for a user's choice.
class ORVA_UI_API ComboBox : public ItemList {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::ComboBox, {}, style, rect, parent, id);
    }
    void ResetContent();
    int GetLBText(int index, std::string& text) const { return ItemText(index, text); }
    std::string GetLBText(int index) const;
};

// List box: LBN_SELCHANGE and LBN_DBLCLK (with LBS_NOTIFY) for user actions.
class ORVA_UI_API ListBox : public ItemList {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::ListBox, {}, style, rect, parent, id);
    }
    void ResetContent();
    int GetText(int index, std::string& text) const { return ItemText(index, text); }
    std::string GetText(int index) const;
};

// Up-down control with a 32-bit range and position. User steps send
// WM_VSCROLL (WM_HSCROLL with UDS_HORZ) to the parent: SB_THUMBPOSITION with
// the new position, then SB_ENDSCROLL. With UDS_SETBUDDYINT the buddy shows
// the position.
class ORVA_UI_API UpDown : public Window {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::UpDown, {}, style, rect, parent, id);
    }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    int SetPos32(int pos);  // returns the previous position
    int GetPos32(bool* error = nullptr) const;
    int SetPos(int pos) { return SetPos32(pos); }
    int GetPos() const { return GetPos32(); }
    void SetBuddy(Window* buddy);
    HWND GetBuddy() const;
};

// Trackbar. Every user action sends WM_HSCROLL (WM_VSCROLL with TBS_VERT) to
// the parent in the platform's sequence: a thumb drag gives TB_THUMBTRACK per
// move, then TB_THUMBPOSITION, then TB_ENDTRACK; a page or line step or a key
// gives its code, then TB_ENDTRACK. Positions are clamped to the range.
class ORVA_UI_API Trackbar : public Window {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::Trackbar, {}, style, rect, parent, id);
    }
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetRangeMin(int minimum, bool redraw = false);
    void SetRangeMax(int maximum, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int pos);
    int GetPos() const;
    int SetPageSize(int size);  // returns the previous size
    int GetPageSize() const;
    int SetLineSize(int size);
    int GetLineSize() const;
    void SetSelection(int start, int end);
    void GetSelection(int& start, int& end) const;
    void ClearSel(bool redraw = false);
    // Client rectangles of the thumb and the channel for the current position.
    Rect GetThumbRect() const;
    Rect GetChannelRect() const;
};

// Custom draw (NM_CUSTOMDRAW, sent to the parent and reflected to the
// control first). A trackbar asks at its pre-paint stage; an answer with
// CDRF_NOTIFYITEMDRAW makes it ask again for each item (channel, tics, thumb)
// with the item's rectangle; CDRF_SKIPDEFAULT keeps its own drawing away.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    DC* hdc = nullptr;
    Rect rc;
    std::uintptr_t dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};
inline constexpr DWORD CDDS_PREPAINT = 0x1;
inline constexpr DWORD CDDS_POSTPAINT = 0x2;
inline constexpr DWORD CDDS_ITEM = 0x10000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr std::uintptr_t TBCD_TICS = 1;
inline constexpr std::uintptr_t TBCD_THUMB = 2;
inline constexpr std::uintptr_t TBCD_CHANNEL = 3;
inline constexpr UINT CDIS_DISABLED = 0x4;

class ORVA_UI_API ProgressBar : public Window {
public:
    bool Create(DWORD style, const Rect& rect, Window* parent, UINT id) {
        return CreateControl(*this, WindowKind::Progress, {}, style, rect, parent, id);
    }
    void SetRange32(int lower, int upper);
    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);  // returns the previous position
    int GetPos() const;
    int OffsetPos(int delta);
};

// --- User actions ----------------------------------------------------------
// Run on the thread owning the control; each changes the control as the user
// would and sends the platform's notifications. False when the control is
// missing, disabled or of another kind.

ORVA_UI_API bool UserClick(HWND control);
ORVA_UI_API bool UserSelect(HWND comboOrList, int index);
ORVA_UI_API bool UserDoubleClick(HWND list, int index);
// A trackbar or up-down step: `code` is a TB_/SB_ code; `pos` is used for
// TB_THUMBTRACK and TB_THUMBPOSITION. Produces the control's own sequence.
ORVA_UI_API bool UserScroll(HWND control, UINT code, int pos);
// A thumb drag through `positions` (one TB_THUMBTRACK each), then the release.
ORVA_UI_API bool UserDragThumb(HWND trackbar, const int* positions, int count);
// A live thumb drag, step by step: one TB_THUMBTRACK to the position under
// `point` (client coordinates, on the channel), and the release.
ORVA_UI_API bool UserTrackThumbTo(HWND trackbar, Point point);
ORVA_UI_API bool UserReleaseThumb(HWND trackbar);

// Everything a test or a backend reads of a window, taken on its owner thread.
struct ControlSnapshot {
    HWND hwnd = 0;
    WindowKind kind = WindowKind::Generic;
    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    bool enabled = false;
    bool visible = false;  // it and its parents carry WS_VISIBLE
    bool focused = false;
    Rect rect;  // parent's client coordinates
    FontDesc font;
    int check = 0;
    std::vector<std::string> items;
    std::vector<std::uintptr_t> itemData;
    int curSel = -1;
    int rangeMin = 0;
    int rangeMax = 0;
    int pos = 0;
    int pageSize = 0;
    int lineSize = 0;
    int selStart = -1;
    int selEnd = -1;
    int editSelStart = 0;
    int editSelEnd = 0;
    UINT textLimit = 0;
};

// Reads a window of the calling thread; false for other windows.
ORVA_UI_API bool ReadControl(HWND hwnd, ControlSnapshot& out);
// The child of `parent` with control id `id` (any thread); 0 when none.
ORVA_UI_API HWND FindDlgItem(HWND parent, UINT id);

}  // namespace orva::ui

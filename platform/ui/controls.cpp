// Standard controls: their state, their built-in behaviour for messages and
// the user actions that drive them.
#include "platform/ui/controls.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/ui/internal/queue.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/messaging.h"

namespace orva::ui {

using detail::ListItem;
using detail::WindowCore;

namespace {

// The parent gets the control's id and the code packed in wParam and the control's handle in
// lParam. The handler runs before this returns, so callers change their state first and notify
// afterwards. A control without a parent notifies nobody.
void Notify(const WindowCore& core, UINT code) {
    const HWND parent = detail::ParentOf(core.hwnd);
    if (parent != 0) {
        SendMessage(parent, WM_COMMAND, MakeWParam(core.id, code), static_cast<LPARAM>(core.hwnd));
    }
}

// Changes of the range and of the position share this one event; its value is the position.
void PublishRange(const WindowCore& core) {
    detail::PublishChange(core, UiEventKind::Range, core.ctl.pos);
}

std::string Lower(const std::string& s) {
    std::string out = s;
    // Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
    // negative values other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Looks at the control's own style only; a disabled parent does not count here.
bool Usable(const WindowCore& core) { return (core.style & WS_DISABLED) == 0; }

// --- Lists shared by combo and list boxes -----------------------------------

int ListAdd(WindowCore& core, const std::string& text, bool sorted) {
    auto& items = core.ctl.items;
    std::size_t at = items.size();
    if (sorted) {
        const std::string key = Lower(text);
        // Finds the place after the last item that is not greater, ignoring case: "b" added to
        // "a", "B", "c" goes to index 2, behind its equal. The binary search relies on the items
        // being in this order already.
        at = static_cast<std::size_t>(
            std::upper_bound(
                items.begin(), items.end(), key,
                [](const std::string& k, const ListItem& item) { return k < Lower(item.text); }) -
            items.begin());
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), ListItem{text, 0});
    // Keeps the selection on the same item: with item 2 selected, an insertion at 1 moves it to 3.
    // No selection (-1) is below any place and stays as it is.
    if (core.ctl.curSel >= static_cast<int>(at)) {
        ++core.ctl.curSel;
    }
    detail::PublishChange(core, UiEventKind::Items, static_cast<long long>(items.size()), text);
    return static_cast<int>(at);
}

int ListInsert(WindowCore& core, int index, const std::string& text) {
    auto& items = core.ctl.items;
    // An index equal to the count is allowed and appends, as -1 does. The sort style plays no part
    // here: the caller's place is taken as given.
    if (index < -1 || index > static_cast<int>(items.size())) {
        return CB_ERR;
    }
    const int at = index == -1 ? static_cast<int>(items.size()) : index;
    items.insert(items.begin() + at, ListItem{text, 0});
    if (core.ctl.curSel >= at) {
        ++core.ctl.curSel;
    }
    detail::PublishChange(core, UiEventKind::Items, static_cast<long long>(items.size()), text);
    return at;
}

bool ValidIndex(const WindowCore& core, int index) {
    return index >= 0 && index < static_cast<int>(core.ctl.items.size());
}

int ListDelete(WindowCore& core, int index) {
    if (!ValidIndex(core, index)) {
        return CB_ERR;
    }
    auto& items = core.ctl.items;
    items.erase(items.begin() + index);
    // Deleting the selected item leaves nothing selected rather than picking a neighbour; a
    // selection further down moves up with its item.
    if (core.ctl.curSel == index) {
        core.ctl.curSel = -1;
    } else if (core.ctl.curSel > index) {
        --core.ctl.curSel;
    }
    detail::PublishChange(core, UiEventKind::Items, static_cast<long long>(items.size()));
    // The result is the number of items left, not the index.
    return static_cast<int>(items.size());
}

void ListReset(WindowCore& core) {
    // The text shown by a combo box is not touched here; ComboBox::ResetContent clears it as well.
    core.ctl.items.clear();
    core.ctl.curSel = -1;
    detail::PublishChange(core, UiEventKind::Items, 0);
}

int ListFind(const WindowCore& core, int start, const std::string& text, bool exact) {
    const auto& items = core.ctl.items;
    const int n = static_cast<int>(items.size());
    if (n == 0) {
        return CB_ERR;
    }
    const std::string key = Lower(text);
    // The search begins after start, wraps round and tries start last: with 4 items and start 2
    // the order is 3, 0, 1, 2. A start out of range, such as -1, begins at item 0. Passing the
    // last hit as start therefore steps through all matches.
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        const std::string item = Lower(items[static_cast<std::size_t>(i)].text);
        // Case is ignored in both modes. In prefix mode an item shorter than the key cannot match,
        // while an empty key matches the first item tried.
        if (exact ? item == key : item.compare(0, key.size(), key) == 0) {
            return i;
        }
    }
    return CB_ERR;
}

// Sets the selection; the shown text of a combo box follows it.
int ListSetSel(WindowCore& core, int index) {
    // Any index out of range clears the selection, not just -1, and CB_ERR is returned even when
    // clearing was what the caller wanted.
    if (!ValidIndex(core, index)) {
        core.ctl.curSel = -1;
        if (core.kind == WindowKind::ComboBox) {
            core.SetText({});
        }
        detail::PublishChange(core, UiEventKind::State, -1);
        return index == -1 ? CB_ERR : CB_ERR;
    }
    core.ctl.curSel = index;
    if (core.kind == WindowKind::ComboBox) {
        core.SetText(core.ctl.items[static_cast<std::size_t>(index)].text);
    }
    // Only the change event goes out; telling the parent with WM_COMMAND is left to UserSelect, so
    // a selection set by the program sends no notification.
    detail::PublishChange(core, UiEventKind::State, index);
    return index;
}

// --- Buttons -----------------------------------------------------------------

DWORD ButtonType(const WindowCore& core) { return core.style & BS_TYPEMASK; }

void SetCheckOf(WindowCore& core, int check) {
    // Setting the same state again publishes nothing, which keeps CheckInGroup from reporting
    // buttons that were already unchecked.
    if (core.ctl.check != check) {
        core.ctl.check = check;
        detail::PublishChange(core, UiEventKind::State, check);
    }
}

// Unchecks the other automatic radio buttons of the group around `core`: from
// the nearest WS_GROUP sibling at or before it to the next WS_GROUP sibling.
void CheckInGroup(WindowCore& core) {
    std::vector<HWND> siblings = detail::ChildrenOf(detail::ParentOf(core.hwnd));
    auto self = std::find(siblings.begin(), siblings.end(), core.hwnd);
    // Without a place among the siblings there is no group to walk, so only the button itself is
    // checked.
    if (self == siblings.end()) {
        SetCheckOf(core, BST_CHECKED);
        return;
    }
    auto styleOf = [](HWND h) {
        WindowCore* c = detail::OwnedCore(h);
        // A sibling without a core counts as having no style, so it does not end the group.
        return c == nullptr ? DWORD{0} : c->style;
    };
    auto begin = self;
    // Walks back to the group's first member and stops at once if the button itself has WS_GROUP.
    // For siblings A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, begin ends at A and end at
    // D: A and B are unchecked and D is left alone.
    while (begin != siblings.begin() && (styleOf(*begin) & WS_GROUP) == 0) {
        --begin;
    }
    // Starts behind the button, since its own WS_GROUP would otherwise end the group before the
    // siblings that follow.
    auto end = self + 1;
    while (end != siblings.end() && (styleOf(*end) & WS_GROUP) == 0) {
        ++end;
    }
    for (auto it = begin; it != end; ++it) {
        WindowCore* c = detail::OwnedCore(*it);
        // Check boxes, plain BS_RADIOBUTTON buttons and other controls may stand inside the group;
        // they keep their state.
        if (c != nullptr && c != &core && c->kind == WindowKind::Button &&
            ButtonType(*c) == BS_AUTORADIOBUTTON) {
            SetCheckOf(*c, BST_UNCHECKED);
        }
    }
    // Comes last, so the changes of the others are published before this one.
    SetCheckOf(core, BST_CHECKED);
}

void ButtonClick(WindowCore& core) {
    // Only the two automatic types change their state by themselves. BS_CHECKBOX and
    // BS_RADIOBUTTON fall to the default, and their parent has to set the check when it gets the
    // notification.
    switch (ButtonType(core)) {
        case BS_AUTOCHECKBOX:
            SetCheckOf(core, core.ctl.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            break;
        case BS_AUTORADIOBUTTON:
            CheckInGroup(core);
            break;
        default:
            break;
    }
    // Sent after the state change, so a parent that reads the check in its handler gets the new
    // value.
    Notify(core, BN_CLICKED);
}

// --- Edits -------------------------------------------------------------------

void EditReplace(WindowCore& core, const std::string& insert) {
    std::string text = core.Text();
    const int len = static_cast<int>(text.size());
    // The stored selection may run backwards or lie beyond the text, so it is ordered and clamped
    // first. With "abcd", start 3, end 1 and insert "X", s is 1 and e is 3; the text becomes "aXd"
    // and the caret stands at 2.
    int s = std::clamp(std::min(core.ctl.editSelStart, core.ctl.editSelEnd), 0, len);
    int e = std::clamp(std::max(core.ctl.editSelStart, core.ctl.editSelEnd), 0, len);
    text.replace(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s), insert);
    // The selection collapses to a caret right behind the inserted text.
    core.ctl.editSelStart = core.ctl.editSelEnd = s + static_cast<int>(insert.size());
    core.SetText(text);
    detail::PublishChange(core, UiEventKind::Text, 0, text);
    // Goes out for replacements made by the program too, since Edit::ReplaceSel also comes through
    // here. Read-only style and text limit are not checked on this path; EditChar does that for
    // typed characters.
    Notify(core, EN_CHANGE);
}

void EditChar(WindowCore& core, UINT ch) {
    if ((core.style & ES_READONLY) != 0) {
        return;
    }
    const std::string text = core.Text();
    const int len = static_cast<int>(text.size());
    int s = std::clamp(std::min(core.ctl.editSelStart, core.ctl.editSelEnd), 0, len);
    int e = std::clamp(std::max(core.ctl.editSelStart, core.ctl.editSelEnd), 0, len);
    if (ch == VK_BACK) {
        // Without a selection, Backspace takes the byte before the caret: in "abc" with the caret
        // at 2, s becomes 1 and "b" goes. At the start of the text there is nothing to delete, so
        // the next test returns without a notification.
        if (s == e && s > 0) {
            --s;
        }
        if (s == e) {
            return;
        }
        core.ctl.editSelStart = s;
        core.ctl.editSelEnd = e;
        EditReplace(core, {});
        return;
    }
    // Drops control characters, Return and Tab among them, and codes that do not fit the single
    // char stored per character.
    if (ch < 0x20 || ch > 0xFF) {
        return;
    }
    // The range test above matters here as well: std::isdigit is defined only for unsigned char
    // values and EOF.
    if ((core.style & ES_NUMBER) != 0 && !std::isdigit(static_cast<int>(ch))) {
        return;  // the numbers-only edit refuses the character
    }
    // Counts the length after the selection has been replaced; a limit of 0 means none. With limit
    // 5 and 5 characters, typing over 2 selected ones gives 4 and is accepted, but typing with no
    // selection would give 6, so the text stays and the parent gets EN_MAXTEXT.
    if (core.ctl.textLimit != 0 && static_cast<UINT>(len - (e - s) + 1) > core.ctl.textLimit) {
        Notify(core, EN_MAXTEXT);
        return;
    }
    core.ctl.editSelStart = s;
    core.ctl.editSelEnd = e;
    EditReplace(core, std::string(1, static_cast<char>(ch)));
}

// --- Ranges ------------------------------------------------------------------

int Clamp(const WindowCore& core, int pos) {
    // A range may be given the wrong way round, such as 100 to 0, but std::clamp needs its lower
    // bound first. Position 120 in that range becomes 100.
    const int lo = std::min(core.ctl.rangeMin, core.ctl.rangeMax);
    const int hi = std::max(core.ctl.rangeMin, core.ctl.rangeMax);
    return std::clamp(pos, lo, hi);
}

void SendScroll(const WindowCore& core, UINT message, UINT code, int pos) {
    const HWND parent = detail::ParentOf(core.hwnd);
    if (parent != 0) {
        // The code and the position share wParam, and the handle in lParam tells the parent which
        // of its controls scrolled.
        SendMessage(parent, message, MakeWParam(code, static_cast<UINT>(pos)),
                    static_cast<LPARAM>(core.hwnd));
    }
}

void TrackbarAction(WindowCore& core, UINT code, int pos) {
    // A reference to the stored position, so the steps below may leave it out of range until Clamp
    // is applied.
    int& p = core.ctl.pos;
    switch (code) {
        case TB_LINEUP:
            p -= core.ctl.lineSize;
            break;
        case TB_LINEDOWN:
            p += core.ctl.lineSize;
            break;
        case TB_PAGEUP:
            p -= core.ctl.pageSize;
            break;
        case TB_PAGEDOWN:
            p += core.ctl.pageSize;
            break;
        case TB_TOP:
            p = core.ctl.rangeMin;
            break;
        case TB_BOTTOM:
            p = core.ctl.rangeMax;
            break;
        case TB_THUMBTRACK:
        case TB_THUMBPOSITION:
            p = pos;
            break;
        // An unknown code leaves the position alone, yet the change is still published and the
        // parent still gets the message.
        default:
            break;
    }
    // A page of 10 from 98 in a range of 0 to 100 gives 108 and ends at 100. This comes before
    // publishing and sending, so nobody is told a position out of range.
    p = Clamp(core, p);
    PublishRange(core);
    InvalidateRect(core.hwnd, nullptr, true);
    const UINT message = (core.style & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    // Only the two thumb codes carry a position. For the others the parent gets 0 and has to ask
    // the trackbar itself.
    const bool carriesPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    SendScroll(core, message, code, carriesPos ? p : 0);
}

void TrackbarEnd(WindowCore& core) {
    // Each finished user gesture ends with this message, whether it came from a key, a scroll or a
    // drag.
    const UINT message = (core.style & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    SendScroll(core, message, TB_ENDTRACK, 0);
}

void UpDownShowBuddy(WindowCore& core) {
    // Needs both the style and a buddy. The number is written in plain decimal, without thousands
    // separators.
    if ((core.style & UDS_SETBUDDYINT) != 0 && core.ctl.buddy != 0) {
        if (Window* buddy = Window::FromHandle(core.ctl.buddy)) {
            buddy->SetWindowText(std::to_string(core.ctl.pos));
        }
    }
}

void UpDownAction(WindowCore& core, UINT code, int pos) {
    int p = core.ctl.pos;
    // "Up" means towards rangeMax, also in a reversed range: from 0 to 10 it adds 1, from 10 to 0
    // it subtracts 1.
    const int step = core.ctl.rangeMin <= core.ctl.rangeMax ? 1 : -1;
    switch (code) {
        case SB_LINEUP:
            p += step;
            break;
        case SB_LINEDOWN:
            p -= step;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            p = pos;
            break;
        default:
            break;
    }
    const int lo = std::min(core.ctl.rangeMin, core.ctl.rangeMax);
    const int hi = std::max(core.ctl.rangeMin, core.ctl.rangeMax);
    // With UDS_WRAP a step over one end comes back at the other: in 0 to 10, 11 becomes 0 and -1
    // becomes 10. Without it the clamp below holds the value at the end it ran into.
    if ((core.style & UDS_WRAP) != 0 && (p < lo || p > hi)) {
        p = p < lo ? hi : lo;
    }
    core.ctl.pos = std::clamp(p, lo, hi);
    PublishRange(core);
    // The buddy is updated before the parent is told, so a handler that reads the buddy's text
    // finds the new number.
    UpDownShowBuddy(core);
    const UINT message = (core.style & UDS_HORZ) != 0 ? WM_HSCROLL : WM_VSCROLL;
    SendScroll(core, message, SB_THUMBPOSITION, core.ctl.pos);
    // The position is read again here, so a change made by the parent while handling the first
    // message shows up in this one.
    SendScroll(core, message, SB_ENDSCROLL, core.ctl.pos);
}

UINT TrackbarKeyCode(UINT key) {
    switch (key) {
        case VK_LEFT:
        case VK_UP:
            return TB_LINEUP;
        case VK_RIGHT:
        case VK_DOWN:
            return TB_LINEDOWN;
        case VK_PRIOR:
            return TB_PAGEUP;
        case VK_NEXT:
            return TB_PAGEDOWN;
        case VK_HOME:
            return TB_TOP;
        case VK_END:
            return TB_BOTTOM;
        default:
            // No scroll code has this value. Zero could not stand for "not a scroll key", because
            // it is TB_LINEUP.
            return ~0u;
    }
}

// Trackbar geometry in client pixels: the channel runs across the middle,
// 8 pixels in from the ends; the thumb is 10 pixels across.
constexpr int kTrackMargin = 8;
constexpr int kThumbHalf = 5;

Rect TrackbarChannel(const WindowCore& core) {
    const Rect r = core.GetRect();
    const int w = r.Width();
    const int h = r.Height();
    if ((core.style & TBS_VERT) != 0) {
        // The channel is 4 pixels thick. A horizontal trackbar of 200 by 30 gets a channel from
        // (8, 13) to (192, 17).
        return {w / 2 - 2, kTrackMargin, w / 2 + 2, h - kTrackMargin};
    }
    return {kTrackMargin, h / 2 - 2, w - kTrackMargin, h / 2 + 2};
}

Rect TrackbarThumb(const WindowCore& core) {
    const Rect r = core.GetRect();
    const int w = r.Width();
    const int h = r.Height();
    const bool vertical = (core.style & TBS_VERT) != 0;
    // The same length as the channel, so the thumb's centre runs from one end of it to the other.
    const int length = (vertical ? h : w) - 2 * kTrackMargin;
    const int span = core.ctl.rangeMax - core.ctl.rangeMin;
    // Scales the position to pixels. At width 216 the length is 200, so position 25 in 0 to 100
    // gives offset 50, centre 58 and a thumb from x 53 to 63. The product is computed in long long
    // because int could overflow, and an empty range puts the thumb at the start instead of
    // dividing by zero.
    const long long offset =
        span == 0 ? 0 : static_cast<long long>(core.ctl.pos - core.ctl.rangeMin) * length / span;
    const int centre = kTrackMargin + static_cast<int>(offset);
    if (vertical) {
        return {2, centre - kThumbHalf, w - 2, centre + kThumbHalf};
    }
    return {centre - kThumbHalf, 2, centre + kThumbHalf, h - 2};
}

LRESULT SendCustomDraw(const WindowCore& core, NMCUSTOMDRAW& nm) {
    const HWND parent = detail::ParentOf(core.hwnd);
    // Without a parent the answer is the one that means "draw everything yourself". The struct is
    // passed by address and is valid only during the call.
    return parent == 0 ? CDRF_DODEFAULT
                       : SendMessage(parent, WM_NOTIFY, core.id, reinterpret_cast<LPARAM>(&nm));
}

void TrackbarPaint(Window& self, WindowCore& core) {
    PaintStruct ps;
    DC dc = self.BeginPaint(ps);
    NMCUSTOMDRAW nm;
    nm.hdr = NMHDR{core.hwnd, core.id, NM_CUSTOMDRAW};
    // Points at the local drawing context, so a parent may draw with it only while it handles the
    // message.
    nm.hdc = &dc;
    nm.rc = self.GetClientRect();
    nm.uItemState = Usable(core) ? 0 : CDIS_DISABLED;
    nm.dwDrawStage = CDDS_PREPAINT;
    const LRESULT answer = SendCustomDraw(core, nm);
    if ((answer & CDRF_SKIPDEFAULT) != 0) {
        return;
    }
    struct Item {
        std::uintptr_t spec;
        Rect rect;
    };
    const Rect channel = TrackbarChannel(core);
    const Rect thumb = TrackbarThumb(core);
    // A strip 2 pixels thick, 4 pixels beyond the channel: for a channel from (8, 13) to (192, 17)
    // it spans (8, 21) to (192, 23).
    const Rect tics =
        (core.style & TBS_VERT) != 0
            ? Rect{channel.right + 4, channel.top, channel.right + 6, channel.bottom}
            : Rect{channel.left, channel.bottom + 4, channel.right, channel.bottom + 6};
    // The order matters: the thumb overlaps the channel and has to be painted after it.
    for (const Item& item :
         {Item{TBCD_TICS, tics}, Item{TBCD_CHANNEL, channel}, Item{TBCD_THUMB, thumb}}) {
        // The parent is asked about single parts only if its answer to the first stage requested
        // it.
        if ((answer & CDRF_NOTIFYITEMDRAW) != 0) {
            nm.dwDrawStage = CDDS_ITEMPREPAINT;
            nm.dwItemSpec = item.spec;
            nm.rc = item.rect;
            // Skips the default drawing of this part alone; the others are still offered and
            // drawn.
            if ((SendCustomDraw(core, nm) & CDRF_SKIPDEFAULT) != 0) {
                continue;
            }
        }
        switch (item.spec) {
            case TBCD_CHANNEL:
                dc.FillSolidRect(item.rect, GetSysColor(COLOR_WINDOW));
                dc.DrawEdge(item.rect, EDGE_SUNKEN, BF_RECT);
                break;
            case TBCD_THUMB:
                dc.FillSolidRect(item.rect,
                                 GetSysColor(Usable(core) ? COLOR_BTNFACE : COLOR_BTNSHADOW));
                dc.DrawEdge(item.rect, EDGE_RAISED, BF_RECT);
                break;
            default:
                // TBS_NOTICKS suppresses only the default drawing; a parent that asked for the
                // parts is still notified of this one.
                if ((core.style & TBS_NOTICKS) == 0) {
                    dc.FillSolidRect(item.rect, GetSysColor(COLOR_WINDOWTEXT));
                }
                break;
        }
    }
    self.EndPaint(ps);
}

WindowCore* OwnedOfKind(HWND h, WindowKind kind) {
    WindowCore* core = detail::OwnedCore(h);
    // Returns null for a window of another kind too, so callers need a single test.
    return core != nullptr && core->kind == kind ? core : nullptr;
}

}  // namespace

// --- Built-in behaviour ------------------------------------------------------

namespace detail {

// The simple default looks of the controls that do not paint themselves:
// faces and edges in the system colours; text is left to a real backend.
void PaintDefault(Window& self, WindowCore& core) {
    PaintStruct ps;
    DC dc = self.BeginPaint(ps);
    const Rect r = self.GetClientRect();
    const bool enabled = (core.style & WS_DISABLED) == 0;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF field = enabled ? GetSysColor(COLOR_WINDOW) : face;
    switch (core.kind) {
        case WindowKind::Static:
            // The type is a number under the mask, so it is compared whole. Other static controls
            // get no drawing here.
            if ((core.style & SS_TYPEMASK) == SS_OWNERDRAW) {
                DRAWITEMSTRUCT dis;
                dis.CtlType = ODT_STATIC;
                dis.CtlID = core.id;
                dis.hwndItem = core.hwnd;
                dis.hDC = &dc;
                dis.rcItem = r;
                // A Static object gets the struct through its DrawItem, which passes it on to the
                // parent. A control whose object is of another class has WM_DRAWITEM sent to the
                // parent directly.
                if (auto* st = dynamic_cast<Static*>(&self)) {
                    st->DrawItem(&dis);
                } else if (const HWND parent = detail::ParentOf(core.hwnd)) {
                    SendMessage(parent, WM_DRAWITEM, core.id, reinterpret_cast<LPARAM>(&dis));
                }
            }
            break;
        case WindowKind::Button: {
            const DWORD type = core.style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                dc.DrawEdge(Rect{r.left, r.top + 6, r.right, r.bottom},
                            BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON) {
                // Centres the 13 pixel box: a height of 21 gives top 4. Controls lower than the
                // box start at 0.
                const int top = std::max(0, (r.Height() - 13) / 2);
                const Rect box{0, top, 13, top + 13};
                dc.FillSolidRect(box, field);
                dc.DrawEdge(box, EDGE_SUNKEN, BF_RECT);
                if (core.ctl.check != 0) dc.FillSolidRect(Rect{4, top + 4, 9, top + 9}, kBlack);
            } else if (type != BS_OWNERDRAW) {
                const bool down = (core.style & BS_PUSHLIKE) != 0 && core.ctl.check != 0;
                dc.FillSolidRect(r, face);
                dc.DrawEdge(r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
                if (type == BS_DEFPUSHBUTTON) dc.FrameRect(r, Brush::Solid(kBlack));
            }
            break;
        }
        case WindowKind::Edit:
        case WindowKind::ListBox:
            dc.FillSolidRect(r, field);
            dc.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
            break;
        case WindowKind::ComboBox: {
            dc.FillSolidRect(r, field);
            dc.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
            // The arrow button is at most 17 pixels wide and shrinks with a narrow control.
            const int bw = std::min(r.Width(), 17);
            const Rect button{r.right - 2 - bw, r.top + 2, r.right - 2,
                              std::min(r.bottom - 2, r.top + 19)};
            dc.FillSolidRect(button, face);
            dc.DrawEdge(button, EDGE_RAISED, BF_RECT);
            break;
        }
        case WindowKind::UpDown: {
            const int mid = r.Height() / 2;
            dc.FillSolidRect(r, face);
            dc.DrawEdge(Rect{r.left, r.top, r.right, mid}, EDGE_RAISED, BF_RECT);
            dc.DrawEdge(Rect{r.left, mid, r.right, r.bottom}, EDGE_RAISED, BF_RECT);
            break;
        }
        case WindowKind::Progress: {
            dc.FillSolidRect(r, face);
            dc.DrawEdge(r, BDR_SUNKENOUTER, BF_RECT);
            // Widened before subtracting, since the difference between two ints may not fit an
            // int.
            const long long span = static_cast<long long>(core.ctl.rangeMax) - core.ctl.rangeMin;
            const long long done =
                std::clamp<long long>(core.ctl.pos - core.ctl.rangeMin, 0, std::max(0LL, span));
            const int inner = std::max(0, r.Width() - 2);
            // Fills the part inside the 1 pixel edge. Range 0 to 200, position 50 and width 102
            // give an inner width of 100 and 25 filled pixels. An empty or reversed range shows no
            // bar.
            const int filled = span > 0 ? static_cast<int>(done * inner / span) : 0;
            dc.FillSolidRect(Rect{1, 1, 1 + filled, r.bottom - 1}, GetSysColor(COLOR_HIGHLIGHT));
            break;
        }
        default:
            break;
    }
    self.EndPaint(ps);
}

LRESULT KindProc(Window& self, WindowCore& core, UINT message, WPARAM wParam, LPARAM /*lParam*/,
                 bool& handled) {
    // Tells the caller whether the message was dealt with here. It is set before any notification
    // goes out, and messages that no case takes leave it false.
    handled = false;
    if (IsInputMessage(message) && !Usable(core)) {
        // Marked as handled although nothing happens, so the input ends here.
        handled = true;  // disabled windows take no input
        return 0;
    }
    // Trackbars paint in their own case below; generic windows and dialogs have no default look,
    // so their WM_PAINT stays unhandled.
    if (message == WM_PAINT && core.kind != WindowKind::Trackbar &&
        core.kind != WindowKind::Generic && core.kind != WindowKind::Dialog) {
        handled = true;
        PaintDefault(self, core);
        return 0;
    }
    switch (core.kind) {
        case WindowKind::Button:
            if (message == WM_LBUTTONDOWN) {
                handled = true;
                // Remembers where the press began. The release counts as a click only while this
                // button still holds the capture, so a release without a press does nothing.
                core.queue->capture = core.hwnd;
            } else if (message == WM_LBUTTONUP) {
                handled = true;
                if (core.queue->capture == core.hwnd) {
                    // Cleared before the click, because the parent's handler runs inside
                    // ButtonClick and may process further messages.
                    core.queue->capture = 0;
                    ButtonClick(core);
                }
            }
            break;
        case WindowKind::Edit:
            if (message == WM_CHAR) {
                handled = true;
                EditChar(core, static_cast<UINT>(wParam));
            } else if (message == WM_LBUTTONDOWN) {
                handled = true;
                if (Window* w = core.object) {
                    w->SetFocus();
                }
            }
            break;
        case WindowKind::Trackbar:
            if (message == WM_PAINT) {
                handled = true;
                TrackbarPaint(self, core);
            } else if (message == WM_KEYDOWN) {
                const UINT code = TrackbarKeyCode(static_cast<UINT>(wParam));
                // Keys without a scroll code stay unhandled and remain available to the caller.
                if (code != ~0u) {
                    handled = true;
                    TrackbarAction(core, code, 0);
                    TrackbarEnd(core);
                }
            }
            break;
        case WindowKind::Dialog:
            if (message == WM_CLOSE) {
                // WM_CLOSE on a dialog is its Cancel.
                handled = true;
                // Sends the same command as a click on Cancel, but with lParam 0 because no button
                // is involved. The dialog is not closed here; that is left to whoever handles
                // IDCANCEL.
                SendMessage(core.hwnd, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace detail

std::unique_ptr<Window> MakeControlObject(WindowKind kind) {
    switch (kind) {
        case WindowKind::Static:
            return std::make_unique<Static>();
        case WindowKind::Button:
            return std::make_unique<Button>();
        case WindowKind::Edit:
            return std::make_unique<Edit>();
        case WindowKind::ComboBox:
            return std::make_unique<ComboBox>();
        case WindowKind::ListBox:
            return std::make_unique<ListBox>();
        case WindowKind::UpDown:
            return std::make_unique<UpDown>();
        case WindowKind::Trackbar:
            return std::make_unique<Trackbar>();
        case WindowKind::Progress:
            return std::make_unique<ProgressBar>();
        // Kinds without a class of their own, such as Generic and Dialog, get a plain Window. The
        // caller owns the object, which has no window until it is created.
        default:
            return std::make_unique<Window>();
    }
}

bool CreateControl(Window& control, WindowKind kind, const std::string& text, DWORD style,
                   const Rect& rect, Window* parent, UINT id) {
    CreateParams p;
    p.kind = kind;
    p.text = text;
    p.style = style | WS_CHILD;
    p.rect = rect;
    p.parent = parent != nullptr ? parent->GetHwnd() : 0;
    p.id = id;
    // The control starts with its parent's font; without a parent the default of CreateParams
    // stays.
    if (parent != nullptr) {
        p.font = parent->GetFont();
    }
    return control.CreateEx(p);
}

// --- Button ------------------------------------------------------------------

int Button::GetCheck() const { return Core().ctl.check; }
// Sets just this button: no WM_COMMAND is sent, and the other radio buttons of its group keep
// their checks.
void Button::SetCheck(int check) { SetCheckOf(Core(), check); }
void Static::DrawItem(DRAWITEMSTRUCT* dis) {
    // By default the drawing is handed to the parent; without one, nothing is drawn.
    const HWND parent = GetParentHwnd();
    if (parent != 0)
        ::orva::ui::SendMessage(parent, WM_DRAWITEM, dis->CtlID, reinterpret_cast<LPARAM>(dis));
}

// The dialog-item helpers of check boxes and radio buttons.
void Window::CheckDlgButton(UINT id, int check) {
    if (WindowCore* c = detail::OwnedCore(GetDlgItemHwnd(id))) SetCheckOf(*c, check);
}

int Window::IsDlgButtonChecked(UINT id) const {
    const WindowCore* c = detail::OwnedCore(GetDlgItemHwnd(id));
    // A missing control reads the same as an unchecked one.
    return c != nullptr ? c->ctl.check : 0;
}

void Window::CheckRadioButton(UINT first, UINT last, UINT checked) {
    // The group is the closed range of ids here, not the WS_GROUP run that a click uses. Ids
    // without a control are skipped, and if checked lies outside the range, every button found in
    // it ends up unchecked.
    for (UINT id = first; id <= last; ++id) {
        if (WindowCore* c = detail::OwnedCore(GetDlgItemHwnd(id)))
            SetCheckOf(*c, id == checked ? 1 : 0);
    }
}

// Masked on both sides so that only the type changes, and flags such as BS_PUSHLIKE survive.
void Button::SetButtonStyle(DWORD style) { ModifyStyle(BS_TYPEMASK, style & BS_TYPEMASK); }

// --- Edit --------------------------------------------------------------------

void Edit::SetLimitText(UINT maxChars) { Core().ctl.textLimit = maxChars; }
UINT Edit::GetLimitText() const { return Core().ctl.textLimit; }

void Edit::SetSel(int start, int end) {
    WindowCore& c = Core();
    const int len = static_cast<int>(c.Text().size());
    // A negative value stands for the end of the text: in "hello", (0, -1) selects 0 to 5 and (-1,
    // -1) puts the caret at 5. The two ends are not put in order; EditReplace does that when it
    // uses them.
    c.ctl.editSelStart = std::clamp(start < 0 ? len : start, 0, len);
    c.ctl.editSelEnd = std::clamp(end < 0 ? len : end, 0, len);
}

void Edit::GetSel(int& start, int& end) const {
    start = Core().ctl.editSelStart;
    end = Core().ctl.editSelEnd;
}

void Edit::ReplaceSel(const std::string& text) { EditReplace(Core(), text); }
// Only records that scrolling was asked for, which CaretScrolled reports back.
void Edit::ScrollCaret() { Core().ctl.caretScrolled = true; }
bool Edit::CaretScrolled() const { return Core().ctl.caretScrolled; }

// --- ItemList, ComboBox, ListBox ---------------------------------------------

int ItemList::AddString(const std::string& text) {
    // The sort bit differs between the two kinds: the value of LBS_SORT (0x2) is CBS_DROPDOWN in a
    // combo box, so testing the wrong one would sort by accident.
    const DWORD sortStyle = GetKind() == WindowKind::ComboBox ? CBS_SORT : LBS_SORT;
    return ListAdd(Core(), text, (GetStyle() & sortStyle) != 0);
}
int ItemList::InsertString(int index, const std::string& text) {
    return ListInsert(Core(), index, text);
}
int ItemList::DeleteString(int index) { return ListDelete(Core(), index); }
int ItemList::GetCount() const { return static_cast<int>(Core().ctl.items.size()); }
int ItemList::GetCurSel() const { return Core().ctl.curSel < 0 ? CB_ERR : Core().ctl.curSel; }
int ItemList::SetCurSel(int index) { return ListSetSel(Core(), index); }
int ItemList::ItemText(int index, std::string& text) const {
    // On a bad index the caller's text is left untouched; otherwise the result is its length in
    // bytes.
    if (!ValidIndex(Core(), index)) {
        return CB_ERR;
    }
    text = Core().ctl.items[static_cast<std::size_t>(index)].text;
    return static_cast<int>(text.size());
}
int ItemList::SetItemData(int index, std::uintptr_t data) {
    if (!ValidIndex(Core(), index)) {
        return CB_ERR;
    }
    Core().ctl.items[static_cast<std::size_t>(index)].data = data;
    return 0;
}
std::uintptr_t ItemList::GetItemData(int index) const {
    if (!ValidIndex(Core(), index)) {
        // The error value has all bits set, so an item that stores that same value cannot be told
        // from a bad index.
        return static_cast<std::uintptr_t>(CB_ERR);
    }
    return Core().ctl.items[static_cast<std::size_t>(index)].data;
}
int ItemList::FindString(int start, const std::string& prefix) const {
    return ListFind(Core(), start, prefix, false);
}
int ItemList::FindStringExact(int start, const std::string& text) const {
    return ListFind(Core(), start, text, true);
}
int ItemList::SelectString(int start, const std::string& prefix) {
    const int i = FindString(start, prefix);
    // When nothing matches, the present selection stays, unlike SetCurSel with a bad index, which
    // clears it.
    return i == CB_ERR ? CB_ERR : SetCurSel(i);
}

void ComboBox::ResetContent() {
    // ListReset empties only the list, so the shown text has to be cleared separately.
    ListReset(Core());
    Core().SetText({});
}
std::string ComboBox::GetLBText(int index) const {
    std::string text;
    // A bad index leaves the text empty, so the result looks the same as that of an empty item.
    ItemText(index, text);
    return text;
}

void ListBox::ResetContent() { ListReset(Core()); }
std::string ListBox::GetText(int index) const {
    std::string text;
    ItemText(index, text);
    return text;
}

// --- UpDown ------------------------------------------------------------------

void UpDown::SetRange32(int lower, int upper) {
    WindowCore& c = Core();
    c.ctl.rangeMin = lower;
    c.ctl.rangeMax = upper;
    // A narrower range pulls the position along: 80 becomes 50 when the range turns into 0 to 50.
    c.ctl.pos = Clamp(c, c.ctl.pos);
    PublishRange(c);
}
void UpDown::GetRange32(int& lower, int& upper) const {
    lower = Core().ctl.rangeMin;
    upper = Core().ctl.rangeMax;
}
int UpDown::SetPos32(int pos) {
    WindowCore& c = Core();
    const int previous = c.ctl.pos;
    c.ctl.pos = Clamp(c, pos);
    PublishRange(c);
    // The buddy follows, but no scroll message goes to the parent; those come only from
    // UpDownAction.
    UpDownShowBuddy(c);
    return previous;
}
int UpDown::GetPos32(bool* error) const {
    if (error != nullptr) {
        *error = false;
    }
    return Core().ctl.pos;
}
// Keeps the handle, not the object, so the buddy is not owned. Null removes it.
void UpDown::SetBuddy(Window* buddy) { Core().ctl.buddy = buddy != nullptr ? buddy->GetHwnd() : 0; }
HWND UpDown::GetBuddy() const { return Core().ctl.buddy; }

// --- Trackbar ----------------------------------------------------------------

void Trackbar::SetRange(int minimum, int maximum, bool redraw) {
    WindowCore& c = Core();
    c.ctl.rangeMin = minimum;
    c.ctl.rangeMax = maximum;
    c.ctl.pos = Clamp(c, c.ctl.pos);
    PublishRange(c);
    if (redraw) {
        Invalidate(true);
    }
}
// Goes through SetRange with the other end unchanged, so the position is clamped here too.
void Trackbar::SetRangeMin(int minimum, bool redraw) { SetRange(minimum, GetRangeMax(), redraw); }
void Trackbar::SetRangeMax(int maximum, bool redraw) { SetRange(GetRangeMin(), maximum, redraw); }
int Trackbar::GetRangeMin() const { return Core().ctl.rangeMin; }
int Trackbar::GetRangeMax() const { return Core().ctl.rangeMax; }
void Trackbar::SetPos(int pos) {
    WindowCore& c = Core();
    // Sends the parent no scroll message, so it can be called from a scroll handler without
    // starting another round.
    c.ctl.pos = Clamp(c, pos);
    PublishRange(c);
    Invalidate(true);
}
Rect Trackbar::GetThumbRect() const { return TrackbarThumb(Core()); }
Rect Trackbar::GetChannelRect() const { return TrackbarChannel(Core()); }
int Trackbar::GetPos() const { return Core().ctl.pos; }
// Returns the size that was in force before, as SetLineSize does.
int Trackbar::SetPageSize(int size) { return std::exchange(Core().ctl.pageSize, size); }
int Trackbar::GetPageSize() const { return Core().ctl.pageSize; }
int Trackbar::SetLineSize(int size) { return std::exchange(Core().ctl.lineSize, size); }
int Trackbar::GetLineSize() const { return Core().ctl.lineSize; }
void Trackbar::SetSelection(int start, int end) {
    // Stored as given, neither ordered nor clamped to the range.
    Core().ctl.selStart = start;
    Core().ctl.selEnd = end;
}
void Trackbar::GetSelection(int& start, int& end) const {
    start = Core().ctl.selStart;
    end = Core().ctl.selEnd;
}
// The pair (-1, -1) stands for no selection.
void Trackbar::ClearSel(bool /*redraw*/) { SetSelection(-1, -1); }

// --- ProgressBar -------------------------------------------------------------

void ProgressBar::SetRange32(int lower, int upper) {
    WindowCore& c = Core();
    c.ctl.rangeMin = lower;
    c.ctl.rangeMax = upper;
    c.ctl.pos = Clamp(c, c.ctl.pos);
    PublishRange(c);
}
void ProgressBar::GetRange(int& lower, int& upper) const {
    lower = Core().ctl.rangeMin;
    upper = Core().ctl.rangeMax;
}
int ProgressBar::SetPos(int pos) {
    WindowCore& c = Core();
    const int previous = c.ctl.pos;
    // The clamped position is stored, while the result is the one before it.
    c.ctl.pos = Clamp(c, pos);
    PublishRange(c);
    return previous;
}
int ProgressBar::GetPos() const { return Core().ctl.pos; }
// Returns the position before the step: from 90 in 0 to 100, a delta of 20 stores 100 and returns
// 90.
int ProgressBar::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

// --- User actions ------------------------------------------------------------

bool UserClick(HWND control) {
    WindowCore* core = OwnedOfKind(control, WindowKind::Button);
    if (core == nullptr || !Usable(*core)) {
        return false;
    }
    // Takes the same path as a mouse release in KindProc but needs no press first, so the capture
    // is left alone. True means that the click was carried out, whatever the parent did with it.
    ButtonClick(*core);
    return true;
}

bool UserSelect(HWND control, int index) {
    WindowCore* core = detail::OwnedCore(control);
    // Checked before ListSetSel, which would otherwise clear the selection on a bad index.
    if (core == nullptr || !Usable(*core) || !ValidIndex(*core, index)) {
        return false;
    }
    if (core->kind == WindowKind::ComboBox) {
        ListSetSel(*core, index);
        // This is what sets a user's choice apart from SetCurSel: the parent is told, after the
        // selection and the shown text have changed.
        Notify(*core, CBN_SELCHANGE);
        Notify(*core, CBN_SELENDOK);
        return true;
    }
    if (core->kind == WindowKind::ListBox) {
        ListSetSel(*core, index);
        // Without LBS_NOTIFY the selection still changes, but silently.
        if ((core->style & LBS_NOTIFY) != 0) {
            Notify(*core, LBN_SELCHANGE);
        }
        return true;
    }
    return false;
}

bool UserDoubleClick(HWND list, int index) {
    WindowCore* core = OwnedOfKind(list, WindowKind::ListBox);
    // Selects first, so the parent sees LBN_SELCHANGE before LBN_DBLCLK, and a disabled list or a
    // bad index stops both.
    if (core == nullptr || !UserSelect(list, index)) {
        return false;
    }
    if ((core->style & LBS_NOTIFY) != 0) {
        Notify(*core, LBN_DBLCLK);
    }
    return true;
}

bool UserScroll(HWND control, UINT code, int pos) {
    WindowCore* core = detail::OwnedCore(control);
    if (core == nullptr || !Usable(*core)) {
        return false;
    }
    if (core->kind == WindowKind::Trackbar) {
        // A single track request is played as a whole drag: track, final position, end. The second
        // call passes on the position already clamped by the first.
        if (code == TB_THUMBTRACK) {
            TrackbarAction(*core, TB_THUMBTRACK, pos);
            TrackbarAction(*core, TB_THUMBPOSITION, core->ctl.pos);
        } else if (code != TB_ENDTRACK) {
            TrackbarAction(*core, code, pos);
        }
        TrackbarEnd(*core);
        return true;
    }
    if (core->kind == WindowKind::UpDown) {
        // Needs no separate end call, because UpDownAction sends SB_ENDSCROLL itself.
        UpDownAction(*core, code, pos);
        return true;
    }
    return false;
}

bool UserDragThumb(HWND trackbar, const int* positions, int count) {
    WindowCore* core = OwnedOfKind(trackbar, WindowKind::Trackbar);
    if (core == nullptr || !Usable(*core) || count <= 0) {
        return false;
    }
    // For three positions the parent gets three TB_THUMBTRACK, then one TB_THUMBPOSITION and one
    // TB_ENDTRACK. Each position is clamped, and the final one is where the last step left the
    // thumb.
    for (int i = 0; i < count; ++i) {
        TrackbarAction(*core, TB_THUMBTRACK, positions[i]);
    }
    TrackbarAction(*core, TB_THUMBPOSITION, core->ctl.pos);
    TrackbarEnd(*core);
    return true;
}

bool UserTrackThumbTo(HWND trackbar, Point point) {
    WindowCore* core = OwnedOfKind(trackbar, WindowKind::Trackbar);
    if (core == nullptr || !Usable(*core)) {
        return false;
    }
    const Rect channel = TrackbarChannel(*core);
    const bool vertical = (core->style & TBS_VERT) != 0;
    const int from = vertical ? channel.top : channel.left;
    // At least 1, so that a control too small for a channel does not cause a division by zero.
    const int length = std::max(1, vertical ? channel.Height() : channel.Width());
    // A point beyond the channel counts as its nearer end.
    const int at = std::clamp((vertical ? point.y : point.x) - from, 0, length);
    const long long span = static_cast<long long>(core->ctl.rangeMax) - core->ctl.rangeMin;
    // The inverse of TrackbarThumb, rounded to the nearest position by adding half the length.
    // With a 200 pixel channel and range 0 to 10, a point 107 pixels in gives (1070 + 100) / 200 =
    // 5.
    const int pos = core->ctl.rangeMin + static_cast<int>((span * at + length / 2) / length);
    // Only tracks, so it can be repeated while the thumb is held; UserReleaseThumb then sends the
    // final position and the end.
    TrackbarAction(*core, TB_THUMBTRACK, pos);
    return true;
}

bool UserReleaseThumb(HWND trackbar) {
    WindowCore* core = OwnedOfKind(trackbar, WindowKind::Trackbar);
    if (core == nullptr || !Usable(*core)) {
        return false;
    }
    // Sends the present position once more as the final one, so the thumb does not move here.
    TrackbarAction(*core, TB_THUMBPOSITION, core->ctl.pos);
    TrackbarEnd(*core);
    return true;
}

bool ReadControl(HWND hwnd, ControlSnapshot& out) {
    WindowCore* core = detail::OwnedCore(hwnd);
    if (core == nullptr) {
        return false;
    }
    // Resets what an earlier call left behind; without this the lists filled below would grow. If
    // there is no such control, out is not touched.
    out = ControlSnapshot{};
    out.hwnd = hwnd;
    out.kind = core->kind;
    out.id = core->id;
    out.style = core->style;
    out.exStyle = core->exStyle;
    out.text = core->Text();
    out.enabled = (core->style & WS_DISABLED) == 0;
    // Asks the window object instead of testing WS_VISIBLE, and reports false when there is none.
    out.visible = core->object != nullptr && core->object->IsWindowVisible();
    out.focused = core->queue->focus == hwnd;
    out.rect = core->GetRect();
    out.font = core->font;
    out.check = core->ctl.check;
    // The two lists run in parallel: itemData[i] belongs to items[i].
    for (const ListItem& item : core->ctl.items) {
        out.items.push_back(item.text);
        out.itemData.push_back(item.data);
    }
    out.curSel = core->ctl.curSel;
    out.rangeMin = core->ctl.rangeMin;
    out.rangeMax = core->ctl.rangeMax;
    out.pos = core->ctl.pos;
    out.pageSize = core->ctl.pageSize;
    out.lineSize = core->ctl.lineSize;
    out.selStart = core->ctl.selStart;
    out.selEnd = core->ctl.selEnd;
    out.editSelStart = core->ctl.editSelStart;
    out.editSelEnd = core->ctl.editSelEnd;
    out.textLimit = core->ctl.textLimit;
    return true;
}

HWND FindDlgItem(HWND parent, UINT id) {
    // Searches direct children only, in their order, and the first match wins. An id shared by
    // several controls, such as IDC_STATIC, therefore finds just the first of them.
    for (HWND child : detail::ChildrenOf(parent)) {
        auto core = detail::FindWindow(child);
        if (core && core->id == id) {
            return child;
        }
    }
    return 0;
}

}  // namespace orva::ui

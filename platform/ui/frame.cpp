/*
 * Runs a frame window with its toolbar, status bar, views and MDI children, and routes commands
 * among them. A command goes to the active view, then the frame's own map, then the UI thread; an
 * MDI frame puts its active child ahead of these. The same route, asked with UpdateUi or Probe,
 * supplies the state of toolbar buttons and menu items. Bars and the central pane are found by
 * child-window id, so layout and bar toggling depend on those ids. Menus, bars and tabs are also
 * published as flat UiEntry lists for a native display.
 */
#include "platform/ui/frame.h"

#include <algorithm>

#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/messaging.h"
#include "platform/ui/ui_thread.h"

namespace orva::ui {

// --- Update-UI ---------------------------------------------------------------

void CCmdUI::DoUpdate(CmdTarget& target, bool disableIfNoHandler) {
    if (target.OnCmdMsg(m_nID, CmdCode::UpdateUi, this)) return;
    // Reached when no update handler took the item. The Probe's answer, whether something on the
    // route takes the command, becomes the enabled state, so an item nobody handles is greyed.
    if (disableIfNoHandler) Enable(target.OnCmdMsg(m_nID, CmdCode::Probe, nullptr));
}

namespace {

// The frame a window belongs to: the nearest frame among it and its parents.
CFrameWnd* FrameOf(const Window* w) {
    // The walk starts at the parent, so a frame passed in gives the frame around it, not itself. A
    // null window or one outside a frame gives null.
    for (Window* p = w != nullptr ? w->GetParent() : nullptr; p != nullptr; p = p->GetParent()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(p)) return frame;
    }
    return nullptr;
}

// The menu bar as a list: each popup, then its items (and theirs) in order.
void FlattenMenu(const std::vector<MenuItem>& items, int depth, std::vector<UiEntry>& out) {
    // A popup goes in before its items, one depth lower, so the tree can be rebuilt from order and
    // depth. A File popup holding Open and Exit gives File at 0, then Open and Exit at 1.
    for (const MenuItem& item : items) {
        UiEntry e;
        e.id = item.id;
        e.text = item.text;
        e.depth = depth;
        e.popup = (item.flags & MF_POPUP) != 0;
        e.separator = (item.flags & MF_SEPARATOR) != 0;
        e.enabled = (item.flags & MF_GRAYED) == 0;
        e.checked = (item.flags & MF_CHECKED) != 0 ? 1 : 0;
        out.push_back(e);
        if (e.popup) FlattenMenu(item.items, depth + 1, out);
    }
}

}  // namespace

// --- Toolbar -----------------------------------------------------------------

bool CToolBar::CreateEx(Window* parent, DWORD toolbarStyle, DWORD style, UINT id) {
    toolbarStyle_ = toolbarStyle;
    // The style word is split: these bits steer the bar's own drawing, while the window below gets
    // just the child and visible bits.
    barStyle_ = style & (CBRS_GRIPPER | 0xFFFFu);
    const Rect r = parent != nullptr ? parent->GetClientRect() : Rect{};
    CreateParams p;
    p.style = (style & (WS_CHILD | WS_VISIBLE)) | WS_CHILD;
    p.rect = {0, 0, r.Width(), kToolbarHeight};
    p.parent = parent != nullptr ? parent->GetHwnd() : 0;
    // The frame's GetToolBar looks for AFX_IDW_TOOLBAR, so a bar made with another id is not laid
    // out or updated by it.
    p.id = id;
    return Window::CreateEx(p);
}

// Fills the bar from a toolbar template. With no module given, the enclosing frame's is used, so
// the bar should have its parent by then. An unknown id returns false and leaves the present
// buttons alone. Module and template are kept as pointers and must outlive the bar.
bool CToolBar::LoadToolBar(UINT id, const Module* module) {
    if (module == nullptr) {
        CFrameWnd* frame = FrameOf(this);
        module = frame != nullptr ? &frame->GetModule() : &ResourceModule();
    }
    const ToolbarTemplate* t = module->FindToolbar(id);
    if (t == nullptr) return false;
    module_ = module;
    template_ = t;
    buttons_.clear();
    // Buttons start enabled and unchecked; the first OnUpdateCmdUI brings in their real state.
    for (UINT button : t->buttons) buttons_.push_back(Button{button, true, 0});
    // The pictures side by side, for whoever shows the bar natively.
    auto strip =
        std::make_shared<Surface>(std::max(1, t->buttonWidth * GetCount()),
                                  std::max(1, t->buttonHeight), GetSysColor(COLOR_BTNFACE));
    DC dc(*strip);
    for (int i = 0; i < GetCount(); ++i) {
        const UINT button = buttons_[static_cast<std::size_t>(i)].id;
        // A separator keeps its slot blank, so picture i stays at i * buttonWidth: with 16-pixel
        // pictures, index 3 starts at x 48.
        if (button == ID_SEPARATOR) continue;
        const Rect box{i * t->buttonWidth, 0, (i + 1) * t->buttonWidth, t->buttonHeight};
        if (t->paint) {
            t->paint(dc, box, button);
        } else {
            dc.FrameRect(box, Brush::Solid(GetSysColor(COLOR_BTNSHADOW)));
        }
    }
    pictures_ = std::move(strip);
    // Without a window there is no handle to publish under and nothing to repaint.
    if (GetHwnd() != 0) {
        PublishButtons();
        Invalidate();
    }
    return true;
}

// Sends the whole list each time, separators included, so entry i matches slot i of the picture
// strip.
void CToolBar::PublishButtons() {
    std::vector<UiEntry> entries;
    for (const Button& b : buttons_) {
        UiEntry e;
        e.id = b.id;
        e.separator = b.id == ID_SEPARATOR;
        e.text = e.separator ? std::string() : GetTooltip(b.id);
        e.enabled = b.enabled;
        e.checked = b.checked;
        entries.push_back(e);
    }
    detail::PublishEntries(GetHwnd(), UiEventKind::Bar, 0, std::move(entries), pictures_);
}

// An index out of range gives 0 instead of failing; GetItemRect may ask with one.
UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? buttons_[static_cast<std::size_t>(index)].id : 0;
}

CToolBar::Button CToolBar::GetButton(int index) const {
    return index >= 0 && index < GetCount() ? buttons_[static_cast<std::size_t>(index)] : Button{};
}

// Adds up the widths before `index`. With 16x15 pictures, a gripper and the buttons A, separator,
// B: a button is 23 wide and 21 high, A spans x 8 to 31, the separator 31 to 39, B 39 to 62, all
// from y 2 to 23. Paint uses the same rectangles, so a change here moves the drawing too.
Rect CToolBar::GetItemRect(int index) const {
    // A gripper, then buttons of the picture's size plus a 7-pixel border.
    const int w = (template_ != nullptr ? template_->buttonWidth : 16) + 7;
    const int h = (template_ != nullptr ? template_->buttonHeight : 16) + 6;
    int x = (barStyle_ & CBRS_GRIPPER) != 0 ? 8 : 2;
    for (int i = 0; i < index && i < GetCount(); ++i) {
        x += buttons_[static_cast<std::size_t>(i)].id == ID_SEPARATOR ? 8 : w;
    }
    return Rect{x, 2, x + (GetItemID(index) == ID_SEPARATOR ? 8 : w), 2 + h};
}

// A command's string resource holds both its status-bar prompt and its tooltip; this takes the
// tooltip, CFrameWnd::SetMessageText the prompt. Empty until LoadToolBar has set a module.
std::string CToolBar::GetTooltip(UINT id) const {
    std::string entry;
    if (module_ == nullptr || !module_->LoadString(id, entry)) return {};
    return TooltipPart(entry);
}

void CToolBar::OnUpdateCmdUI(CmdTarget& target, bool disableIfNoHandler) {
    bool changed = false;
    for (Button& b : buttons_) {
        if (b.id == ID_SEPARATOR) continue;
        // A fresh CCmdUI for each button keeps one button's answer from leaking into the next.
        CCmdUI ui(b.id);
        ui.DoUpdate(target, disableIfNoHandler);
        // Compare before storing: afterwards the two states would be equal and the change would go
        // unseen.
        changed = changed || ui.enabled != b.enabled || ui.checked != b.checked;
        b.enabled = ui.enabled;
        b.checked = ui.checked;
    }
    // This runs on idle, so an unchanged bar is neither published nor repainted.
    if (changed && GetHwnd() != 0) {
        PublishButtons();
        Invalidate();
    }
}

// Plays a user's click. The command is posted, not sent, so true means it was queued and not that
// it has run. Separators, disabled buttons and unknown ids give false.
bool CToolBar::ClickButton(UINT id) {
    for (const Button& b : buttons_) {
        if (b.id == id && b.id != ID_SEPARATOR && b.enabled) {
            const HWND target = GetParentHwnd();
            // The zero lParam makes the frame's OnCommand treat this as a command and not as a
            // control's notification.
            return target != 0 && ::orva::ui::PostMessage(target, WM_COMMAND, MakeWParam(id, 0), 0);
        }
    }
    return false;
}

void CToolBar::Paint() {
    PaintStruct ps;
    DC dc = BeginPaint(ps);
    const Rect client = GetClientRect();
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    if ((barStyle_ & CBRS_GRIPPER) != 0)
        dc.DrawEdge(Rect{2, 3, 5, client.bottom - 3}, EDGE_RAISED, BF_RECT);
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = buttons_[static_cast<std::size_t>(i)];
        if (b.id == ID_SEPARATOR) continue;
        const Rect r = GetItemRect(i);
        // Any nonzero check state is drawn sunken. An unchecked button gets a raised edge unless
        // the bar is flat, where it has no border.
        if (b.checked != 0) {
            dc.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
        } else if ((toolbarStyle_ & TBSTYLE_FLAT) == 0) {
            dc.DrawEdge(r, EDGE_RAISED, BF_RECT);
        }
        const int pw = template_ != nullptr ? template_->buttonWidth : 16;
        const int ph = template_ != nullptr ? template_->buttonHeight : 16;
        // The picture sits 3 pixels in from the left and top. GetItemRect adds 7 to the width and
        // 6 to the height, which leaves 4 pixels on the right and 3 below.
        const Rect box{r.left + 3, r.top + 3, r.left + 3 + pw, r.top + 3 + ph};
        if (template_ != nullptr && template_->paint) {
            template_->paint(dc, box, b.id);
        } else {
            dc.FrameRect(box, Brush::Solid(GetSysColor(COLOR_BTNSHADOW)));
        }
        if (!b.enabled) {
            // Disabled buttons are greyed: every other pixel in the shadow colour.
            for (int y = box.top; y < box.bottom; ++y) {
                // Odd rows start one pixel later, which makes a checkerboard; without the shift
                // the dots would line up as vertical stripes.
                for (int x = box.left + ((y - box.top) & 1); x < box.right; x += 2) {
                    dc.SetPixel(x, y, GetSysColor(COLOR_BTNSHADOW));
                }
            }
        }
    }
    EndPaint(ps);
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        Paint();
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

// --- Status bar --------------------------------------------------------------

bool CStatusBar::Create(Window* parent, DWORD style, UINT id) {
    barStyle_ = style & 0xFFFFu;
    const Rect r = parent != nullptr ? parent->GetClientRect() : Rect{};
    CreateParams p;
    p.style = (style & (WS_CHILD | WS_VISIBLE)) | WS_CHILD;
    // Sits on the parent's bottom edge for now; the frame's RecalcLayout moves it whenever the
    // frame changes size.
    p.rect = {0, r.bottom - kStatusBarHeight, r.Width(), r.bottom};
    p.parent = parent != nullptr ? parent->GetHwnd() : 0;
    p.id = id;
    return CreateEx(p);
}

// Replaces the panes with one for each id; `ids` must hold at least `count` values. An
// ID_SEPARATOR pane starts empty, which suits pane 0, where the frame writes its messages.
bool CStatusBar::SetIndicators(const UINT* ids, int count) {
    panes_.clear();
    CFrameWnd* frame = FrameOf(this);
    for (int i = 0; i < count; ++i) {
        Pane pane{ids[i], {}};
        if (pane.id != ID_SEPARATOR) {
            // Indicator panes name their key; the key states are off headless.
            static constexpr std::pair<UINT, const char*> kNames[] = {
                {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"}, {ID_INDICATOR_SCRL, "SCRL"}};
            for (const auto& [id, name] : kNames) {
                if (id == pane.id) pane.text = name;
            }
            std::string text;
            // A string in the frame's module wins over the built-in key name. An indicator with
            // neither stays blank.
            if (frame != nullptr && frame->GetModule().LoadString(pane.id, text)) pane.text = text;
        }
        panes_.push_back(pane);
    }
    if (GetHwnd() != 0) {
        PublishPanes();
        Invalidate();
    }
    return true;
}

void CStatusBar::PublishPanes() {
    std::vector<UiEntry> entries;
    for (const Pane& pane : panes_) {
        UiEntry e;
        e.id = pane.id;
        e.text = pane.text;
        entries.push_back(e);
    }
    detail::PublishEntries(GetHwnd(), UiEventKind::Status, 0, std::move(entries));
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].id : 0;
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].text
                                            : std::string();
}

void CStatusBar::SetPaneText(int index, const std::string& text) {
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = panes_[static_cast<std::size_t>(index)];
    // Prompts are often set again with the same text; stopping here saves a publish and a repaint.
    if (pane.text == text) return;
    pane.text = text;
    // Pane 0 is the message pane, and its text doubles as the bar's window text.
    if (index == 0) SetWindowText(text);
    PublishPanes();
    Invalidate();
}

void CStatusBar::Paint() {
    PaintStruct ps;
    DC dc = BeginPaint(ps);
    const Rect client = GetClientRect();
    dc.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    // Indicator panes of 50 pixels on the right, the message pane the rest.
    int right = client.right - 2;
    for (int i = GetCount() - 1; i >= 0; --i) {
        // Works from right to left, and pane 0 takes what is left. With a client width of 400 and
        // three panes: pane 2 spans 348 to 398, pane 1 296 to 346, pane 0 2 to 294.
        const int left = i == 0 ? 2 : right - 50;
        dc.DrawEdge(Rect{left, 2, right, client.bottom - 1}, BDR_SUNKENOUTER, BF_RECT);
        right = left - 2;
    }
    EndPaint(ps);
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        Paint();
        return 0;
    }
    return Window::WindowProc(message, wParam, lParam);
}

// --- Views -------------------------------------------------------------------

ORVA_IMPLEMENT_DYNAMIC(CView, Window)

bool CView::Create(CFrameWnd& frame, const Rect& rect, UINT id) {
    CreateParams p;
    p.style = WS_CHILD | WS_VISIBLE;
    p.rect = rect;
    p.parent = frame.GetHwnd();
    p.id = id;
    return CreateEx(p);
}

void CView::OnDraw(DC* /*dc*/) {}
void CView::OnPrepareDC(DC* /*dc*/) {}
void CView::OnInitialUpdate() { Invalidate(); }
void CView::OnActivateView(bool /*activate*/, CView* /*activateView*/, CView* /*deactiveView*/) {}

CFrameWnd* CView::GetParentFrame() const { return FrameOf(this); }

bool CView::OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) {
    return Window::OnCmdMsg(id, code, cmdUI);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PaintStruct ps;
            DC dc = BeginPaint(ps);
            // Must come before OnDraw: a scroll view shifts the drawing origin here, so OnDraw can
            // use document coordinates.
            OnPrepareDC(&dc);
            OnDraw(&dc);
            EndPaint(ps);
            return 0;
        }
        // Sent by the frame's InitialUpdateFrame once the layout is done, so the view already has
        // its size.
        case WM_INITIALUPDATE:
            OnInitialUpdate();
            return 0;
        case WM_LBUTTONDOWN:
            // A click makes the view the active one of its frame.
            if (CFrameWnd* frame = GetParentFrame();
                frame != nullptr && frame->GetActiveView() != this) {
                frame->SetActiveView(this);
            }
            // Breaks instead of returning, so the click still reaches the base window's handling.
            break;
        default:
            break;
    }
    return Window::WindowProc(message, wParam, lParam);
}

// The view owns itself: create it with new and don't touch it once its window is destroyed. A view
// that never got a window doesn't come through here, so CreateView deletes that one itself.
void CView::PostNcDestroy() { delete this; }

// --- Scroll view -------------------------------------------------------------

ORVA_IMPLEMENT_DYNAMIC(CScrollView, CView)

void CScrollView::SetScrollSizes(int mapMode, Size total, Size page, Size line) {
    mapMode_ = mapMode;
    total_ = Size{std::max(0, total.cx), std::max(0, total.cy)};
    // A page or line size of zero or less becomes a tenth of the next larger unit: a total of 1000
    // gives a page of 100 and a line of 10. Small totals can round down to 0, which OnScroll
    // raises to 1.
    page_ = Size{page.cx > 0 ? page.cx : total_.cx / 10, page.cy > 0 ? page.cy : total_.cy / 10};
    line_ = Size{line.cx > 0 ? line.cx : page_.cx / 10, line.cy > 0 ? line.cy : page_.cy / 10};
    // A smaller total can leave the old position beyond the new limit, so it is clamped again.
    ScrollToPosition(pos_);
}

// The furthest position that still fills the window: a total of 1000 in a 300-pixel client gives
// 700, and content smaller than the client gives 0. Before the window exists the client counts as
// empty.
Point CScrollView::GetScrollLimit() const {
    const Rect client = GetHwnd() != 0 ? GetClientRect() : Rect{};
    return Point{std::max(0, total_.cx - client.Width()), std::max(0, total_.cy - client.Height())};
}

void CScrollView::ScrollToPosition(Point p) {
    const Point limit = GetScrollLimit();
    // std::clamp needs its lower bound no greater than its upper; GetScrollLimit never goes below
    // 0, so this holds.
    const Point clamped{std::clamp(p.x, 0, limit.x), std::clamp(p.y, 0, limit.y)};
    if (clamped.x == pos_.x && clamped.y == pos_.y) return;
    pos_ = clamped;
    if (GetHwnd() != 0) Invalidate();
}

void CScrollView::OnPrepareDC(DC* dc) {
    // The negative origin moves the content up and left: at position (0, 120), document row 120 is
    // drawn at client row 0.
    dc->SetViewportOrg(Point{-pos_.x, -pos_.y});
    CView::OnPrepareDC(dc);
}

// Moves one axis and leaves the other as it is. The steps may overshoot, since ScrollToPosition
// clamps: a line up of 10 from position 3 asks for -7 and ends at 0.
void CScrollView::OnScroll(bool vertical, UINT code, int thumb) {
    const int pos = vertical ? pos_.y : pos_.x;
    const int page = vertical ? page_.cy : page_.cx;
    const int line = vertical ? line_.cy : line_.cx;
    const int limit = vertical ? GetScrollLimit().y : GetScrollLimit().x;
    int next = pos;
    switch (code) {
        case SB_LINEUP:
            // At least one pixel, so an arrow still moves a view whose line size came out as 0.
            next = pos - std::max(1, line);
            break;
        case SB_LINEDOWN:
            next = pos + std::max(1, line);
            break;
        case SB_PAGEUP:
            next = pos - std::max(1, page);
            break;
        case SB_PAGEDOWN:
            next = pos + std::max(1, page);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            next = thumb;
            break;
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = limit;
            break;
        default:
            // Codes that carry no movement leave the position alone.
            return;
    }
    ScrollToPosition(vertical ? Point{pos_.x, next} : Point{next, pos_.y});
}

LRESULT CScrollView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Scroll messages from the view's own bars come without a bar window.
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam == 0) {
        OnScroll(message == WM_VSCROLL, LoWord(wParam), static_cast<short>(HiWord(wParam)));
        return 0;
    }
    // A larger window lowers the limit: with a total of 1000 at position 700, growing the client
    // from 300 to 500 pulls the position back to 500. The message then still goes to the base.
    if (message == WM_SIZE) ScrollToPosition(pos_);
    return CView::WindowProc(message, wParam, lParam);
}

// --- Frame -------------------------------------------------------------------

ORVA_IMPLEMENT_DYNCREATE(CFrameWnd, Window)

ORVA_BEGIN_MESSAGE_MAP(CFrameWnd, Window)
OnCommandRangeEntry<&CFrameWnd::OnBarCheck>(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR),
    OnUpdateCommandUIRangeEntry<&CFrameWnd::OnUpdateControlBarMenu>(ID_VIEW_TOOLBAR,
                                                                    ID_VIEW_STATUS_BAR),
    ORVA_END_MESSAGE_MAP()

        CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

const Module& CFrameWnd::GetModule() const {
    return module_ != nullptr ? *module_ : ResourceModule();
}

// One resource id names the menu, the accelerators and the title string. Creating the window also
// builds its client area, since WM_CREATE runs OnCreate before CreateEx returns.
bool CFrameWnd::LoadFrame(UINT resourceId, DWORD style, HWND parent, CCreateContext* context) {
    if (module_ == nullptr) module_ = &ResourceModule();
    resourceId_ = resourceId;
    menu_ = module_->FindMenu(resourceId);
    accelerators_ = module_->FindAccelerators(resourceId);
    std::string title;
    module_->LoadString(resourceId, title);
    CreateParams p;
    p.text = PromptPart(title);
    // The frame starts hidden whatever the caller asks; InitialUpdateFrame shows it after the
    // layout and the views' first update.
    p.style = style & ~WS_VISIBLE;
    p.parent = parent;
    p.rect = {0, 0, 640, 480};
    if ((style & WS_CHILD) != 0 && parent != 0) {
        Window* host = Window::FromHandle(parent);
        // A child frame starts out filling its host's client area instead of taking the default
        // size.
        if (host != nullptr) p.rect = host->GetClientRect();
    }
    // WM_CREATE has no room for the context, so it travels in this member. It is cleared right
    // after, because the caller's context may not outlive the call.
    pendingContext_ = context;
    const bool created = CreateEx(p);
    pendingContext_ = nullptr;
    // Child frames publish no menu; the one looked up for them is dropped by
    // CMDIChildWnd::LoadFrame.
    if (created && menu_ != nullptr && (p.style & WS_CHILD) == 0) {
        std::vector<UiEntry> entries;
        FlattenMenu(menu_->popups, 0, entries);
        detail::PublishEntries(GetHwnd(), UiEventKind::Menu, 0, std::move(entries));
    }
    return created;
}

// The -1 makes WM_CREATE refuse the window, so a client area that can't be built makes LoadFrame
// fail.
int CFrameWnd::OnCreate(CCreateContext* context) { return OnCreateClient(context) ? 0 : -1; }

bool CFrameWnd::OnCreateClient(CCreateContext* context) {
    // A frame without a view class is valid and succeeds empty; once a class is named, failing to
    // create the view fails the frame.
    if (context != nullptr && context->viewClass != nullptr) return CreateView(context) != nullptr;
    return true;
}

CView* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (context == nullptr || context->viewClass == nullptr) return nullptr;
    CmdTarget* object = context->viewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (view == nullptr) {
        // The object is of another class, or null, for which delete does nothing.
        delete object;
        return nullptr;
    }
    if (!view->Create(*this, GetPaneRect(), id)) {
        delete view;  // no window: PostNcDestroy never runs for it
        return nullptr;
    }
    context->lastView = view;
    // The first view becomes active silently; it hears of it later, when ActivateFrame calls
    // SetActiveView.
    if (activeView_ == nullptr) activeView_ = view;
    return view;
}

void CFrameWnd::InitialUpdateFrame(bool makeVisible) {
    // Layout comes first, so that a view's OnInitialUpdate sees its final size.
    RecalcLayout();
    for (HWND h : std::vector<HWND>{GetDlgItemHwnd(AFX_IDW_PANE_FIRST)}) {
        if (h != 0) ::orva::ui::SendMessage(h, WM_INITIALUPDATE, 0, 0);
    }
    ActivateFrame();
    if (makeVisible) ShowWindow(SW_SHOW);
    // Comes after the show, because OnIdleUpdateCmdUI skips a toolbar that isn't visible.
    OnIdleUpdateCmdUI();
}

void CFrameWnd::ActivateFrame() {
    if (activeView_ != nullptr) SetActiveView(activeView_);
}

void CFrameWnd::SetActiveView(CView* view, bool notify) {
    CView* old = activeView_;
    // Stored before the calls below, so a handler that asks for the active view gets the new one.
    activeView_ = view;
    if (!notify) return;
    // Setting the same view again, as ActivateFrame does, sends the activation without a
    // deactivation before it.
    if (old != nullptr && old != view) old->OnActivateView(false, view, old);
    if (view != nullptr) view->OnActivateView(true, view, old);
}

std::vector<MenuItemState> CFrameWnd::OpenMenuPopup(int index) {
    std::vector<MenuItemState> out;
    if (menu_ == nullptr || index < 0 || index >= static_cast<int>(menu_->popups.size()))
        return out;
    // Sent before the states are asked for, so a handler can bring its data up to date first.
    SendMessage(WM_INITMENUPOPUP, 0, static_cast<LPARAM>(index));
    for (const MenuItem& item : menu_->popups[static_cast<std::size_t>(index)].items) {
        MenuItemState s;
        s.id = item.id;
        s.text = item.text;
        s.separator = (item.flags & MF_SEPARATOR) != 0;
        if (s.separator) {
            s.enabled = false;
        } else if ((item.flags & MF_POPUP) == 0) {
            const MenuItemState q = QueryCommand(item.id);
            // Both must agree: an item greyed in the menu resource stays greyed even when a
            // handler enables it.
            s.enabled = q.enabled && (item.flags & MF_GRAYED) == 0;
            s.checked = q.checked;
            if (!q.text.empty()) s.text = q.text;
        }
        out.push_back(s);
    }
    std::vector<UiEntry> entries;
    for (const MenuItemState& state : out) {
        UiEntry e;
        e.id = state.id;
        e.text = state.text;
        // Matches the depth FlattenMenu gives the direct items of a top-level popup; nested items
        // are not part of this list.
        e.depth = 1;
        e.separator = state.separator;
        e.enabled = state.enabled;
        e.checked = state.checked;
        entries.push_back(e);
    }
    detail::PublishEntries(GetHwnd(), UiEventKind::MenuStates, index, std::move(entries));
    return out;
}

// Asks the command route afresh, with nothing cached. As OnCmdMsg is overridden by the MDI frame,
// the active child's handlers answer first there.
MenuItemState CFrameWnd::QueryCommand(UINT id) {
    CCmdUI ui(id);
    ui.DoUpdate(*this, true);
    MenuItemState s;
    s.id = id;
    s.enabled = ui.enabled;
    s.checked = ui.checked;
    if (ui.textSet) s.text = ui.text;
    return s;
}

// Id 0 means no item is highlighted, which brings back the idle message.
void CFrameWnd::OnMenuSelect(UINT id) { SetMessageText(id == 0 ? AFX_IDS_IDLEMESSAGE : id); }

CToolBar* CFrameWnd::GetToolBar() const {
    return dynamic_cast<CToolBar*>(GetDlgItem(AFX_IDW_TOOLBAR));
}

CStatusBar* CFrameWnd::GetStatusBar() const {
    return dynamic_cast<CStatusBar*>(GetDlgItem(AFX_IDW_STATUS_BAR));
}

std::string CFrameWnd::LoadString(UINT id) const {
    std::string text;
    if (GetModule().LoadString(id, text)) return text;
    // The idle prompt has a built-in fallback; another id without a string gives an empty text,
    // which clears the message pane.
    return id == AFX_IDS_IDLEMESSAGE ? "Ready" : std::string();
}

void CFrameWnd::SetMessageText(const std::string& text) {
    if (CStatusBar* bar = GetStatusBar(); bar != nullptr && bar->GetCount() > 0)
        bar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) { SetMessageText(PromptPart(LoadString(id))); }

namespace {

// A bar takes its room when it is shown itself, whether or not its frame is
// on the screen yet (a frame lays out its bars before it is first shown).
bool BarShown(const Window* bar) { return bar != nullptr && (bar->GetStyle() & WS_VISIBLE) != 0; }

}  // namespace

Rect CFrameWnd::GetPaneRect() const {
    Rect r = GetClientRect();
    if (BarShown(GetToolBar())) r.top += kToolbarHeight;
    if (BarShown(GetStatusBar())) {
        r.bottom -= kStatusBarHeight;
    }
    // In a window too short for both bars the pane gets zero height instead of a negative one.
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Hidden bars are moved as well, so they are in place when shown again; GetPaneRect alone decides
// whether they take room from the pane.
void CFrameWnd::RecalcLayout() {
    const Rect client = GetClientRect();
    if (CToolBar* bar = GetToolBar()) bar->MoveWindow(Rect{0, 0, client.right, kToolbarHeight});
    if (CStatusBar* bar = GetStatusBar()) {
        bar->MoveWindow(Rect{0, client.bottom - kStatusBarHeight, client.right, client.bottom});
    }
    if (Window* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(GetPaneRect());
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    if (CToolBar* bar = GetToolBar(); bar != nullptr && bar->IsWindowVisible())
        bar->OnUpdateCmdUI(*this, true);
}

// Kept apart from the thread step so that an MDI frame can try its active child's view and map,
// then its own, and reach the thread just once at the end.
bool CFrameWnd::RouteInFrame(UINT id, CmdCode code, CCmdUI* cmdUI) {
    if (activeView_ != nullptr && activeView_->OnCmdMsg(id, code, cmdUI)) return true;
    return Window::OnCmdMsg(id, code, cmdUI);
}

bool CFrameWnd::RouteToThread(UINT id, CmdCode code, CCmdUI* cmdUI) {
    UiThread* thread = UiThread::Current();
    return thread != nullptr && thread->OnCmdMsg(id, code, cmdUI);
}

bool CFrameWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) {
    return RouteInFrame(id, code, cmdUI) || RouteToThread(id, code, cmdUI);
}

bool CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menus, accelerators and toolbar buttons: the command route.
    // (A disabled item is never chosen and a disabled accelerator never
    // sent; a command posted by code runs whatever its menu state.)
    if (lParam == 0) return OnCmdMsg(LoWord(wParam), CmdCode::Command, nullptr);
    // A nonzero lParam names a control, whose notification takes the base window's path.
    return Window::OnCommand(wParam, lParam);
}

bool CFrameWnd::PreTranslateMessage(MSG& msg) {
    if (msg.message != WM_KEYDOWN || accelerators_ == nullptr) return false;
    // Only keys meant for this frame or its descendants.
    if (msg.hwnd != GetHwnd() && !IsChild(msg.hwnd)) return false;
    for (const Accelerator& a : *accelerators_) {
        if (a.key != static_cast<UINT>(msg.wParam)) continue;
        // The modifiers held with the key are packed into lParam. They must match exactly, so
        // Ctrl+Shift+S does not fire an entry for Ctrl+S.
        const auto mods = static_cast<std::uint8_t>(
            (static_cast<std::uintptr_t>(msg.lParam) >> kKeyModifierShift) &
            (FSHIFT | FCONTROL | FALT));
        if ((a.flags & (FSHIFT | FCONTROL | FALT)) != mods) continue;
        // A command without a handler does nothing; the key is taken all the same.
        if (QueryCommand(a.command).enabled) {
            // The 1 in the high word marks an accelerator, and the zero lParam sends it down the
            // command route. The state was asked for just now, so it doesn't hang on the last idle
            // update.
            SendMessage(WM_COMMAND, MakeWParam(a.command, 1), 0);
        }
        return true;
    }
    return false;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            // The base goes first; if it refuses the window, no client area is built.
            if (Window::WindowProc(message, wParam, lParam) == -1) return -1;
            const int r = OnCreate(pendingContext_);
            // Waits for OnCreate, since the bars and the pane must exist before they can be
            // placed.
            if (r != -1) RecalcLayout();
            return r;
        }
        case WM_SIZE:
            RecalcLayout();
            break;
        case WM_MENUSELECT:
            OnMenuSelect(LoWord(wParam));
            return 0;
        case WM_SETMESSAGESTRING:
            SetMessageText(static_cast<UINT>(wParam));
            return 0;
        case WM_IDLEUPDATECMDUI:
            OnIdleUpdateCmdUI();
            return 0;
        default:
            break;
    }
    return Window::WindowProc(message, wParam, lParam);
}

// Frames own themselves like views: allocate with new and drop the pointer once the window is
// destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnBarCheck(UINT id) {
    if (Window* bar = GetDlgItem(id)) {
        // The command id is also the bar's child-window id. BarShown reads the bar's own style
        // bit, so the toggle works even while the frame is hidden.
        bar->ShowWindow(BarShown(bar) ? SW_HIDE : SW_SHOW);
        RecalcLayout();
    }
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* cmdUI) {
    Window* bar = GetDlgItem(cmdUI->m_nID);
    // A frame without this bar shows the menu item greyed and unchecked.
    cmdUI->Enable(bar != nullptr);
    cmdUI->SetCheck(BarShown(bar) ? 1 : 0);
}

// --- MDI ---------------------------------------------------------------------

ORVA_IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

ORVA_BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
OnCommandRangeEntry<&CMDIFrameWnd::OnWindowCommand>(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_HORZ),
    ORVA_END_MESSAGE_MAP()

        bool CMDIFrameWnd::OnCreateClient(CCreateContext* /*context*/) {
    // The client is a plain window with the pane's id, so RecalcLayout sizes it like a view. The
    // context is not used, as the views live in the child frames.
    auto client = std::make_unique<Window>();
    CreateParams p;
    p.style = WS_CHILD | WS_VISIBLE;
    p.rect = GetPaneRect();
    p.parent = GetHwnd();
    p.id = AFX_IDW_PANE_FIRST;
    if (!client->CreateEx(p)) return false;
    // The framework keeps the client's object with its window.
    detail::OwnedCore(client->GetHwnd())->defaultObject = std::move(client);
    PublishTabs();
    return true;
}

void CMDIFrameWnd::PublishTabs() const {
    const Window* client = GetClient();
    if (client == nullptr) return;
    std::vector<UiEntry> entries;
    int active = -1;
    // In the order of creation; a child being destroyed has left children_.
    for (HWND h : detail::ChildrenOf(client->GetHwnd())) {
        const auto it = std::find_if(children_.begin(), children_.end(),
                                     [h](const CMDIChildWnd* c) { return c->GetHwnd() == h; });
        if (it == children_.end()) continue;
        // Counts within `entries`, not children_, because the two are ordered differently and
        // windows may be skipped. It stays -1 when no child is active.
        if (*it == active_) active = static_cast<int>(entries.size());
        UiEntry e;
        e.id = h;
        e.text = (*it)->GetWindowText();
        entries.push_back(e);
    }
    detail::PublishEntries(client->GetHwnd(), UiEventKind::Tabs, active, std::move(entries));
}

Window* CMDIFrameWnd::GetClient() const { return GetDlgItem(AFX_IDW_PANE_FIRST); }

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return active_; }

// Does nothing for the child already active or one not in children_. Null deactivates without a
// successor.
void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
    if (child == active_ || (child != nullptr && std::find(children_.begin(), children_.end(),
                                                           child) == children_.end())) {
        return;
    }
    CMDIChildWnd* old = active_;
    active_ = child;
    if (child != nullptr) {
        std::erase(children_, child);
        // Keeps children_ with the most recently used first; MDINext, the arranging commands and
        // ChildDestroyed rely on this order.
        children_.insert(children_.begin(), child);
        child->BringWindowToTop();
    }
    const WPARAM deactivated = old != nullptr ? old->GetHwnd() : 0;
    const LPARAM activated = child != nullptr ? static_cast<LPARAM>(child->GetHwnd()) : 0;
    // The new state and the tabs are in place before either child hears of it. The old child is
    // told first, and both get the same pair of handles.
    PublishTabs();
    if (old != nullptr) old->SendMessage(WM_MDIACTIVATE, deactivated, activated);
    if (child != nullptr) child->SendMessage(WM_MDIACTIVATE, deactivated, activated);
}

void CMDIFrameWnd::MDINext() {
    // Takes the least recently used child, so repeated calls visit them all: A B C becomes C A B,
    // then B C A, then A B C again.
    if (children_.size() > 1) MDIActivate(children_.back());
}

void CMDIFrameWnd::MDICascade() {
    Window* client = GetClient();
    if (client == nullptr) return;
    const Rect area = client->GetClientRect();
    const int w = area.Width() * 2 / 3;
    const int h = area.Height() * 2 / 3;
    // The least recently active first, so the active child ends on top.
    int i = 0;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        // Minimised children are skipped without raising `i`, so they leave no gap in the cascade.
        if ((*it)->IsIconic()) continue;
        (*it)->MoveWindow(
            Rect{i * kCascadeStep, i * kCascadeStep, i * kCascadeStep + w, i * kCascadeStep + h});
        ++i;
    }
}

void CMDIFrameWnd::MDITile() {
    Window* client = GetClient();
    if (client == nullptr) return;
    const Rect area = client->GetClientRect();
    std::vector<CMDIChildWnd*> shown;
    for (CMDIChildWnd* c : children_) {
        if (!c->IsIconic()) shown.push_back(c);
    }
    // Also keeps the division below from dividing by zero.
    if (shown.empty()) return;
    // Full-width strips, the most recently used on top. The division rounds down: 500 pixels for
    // three children gives 166 each, with 2 left over at the bottom.
    const int h = area.Height() / static_cast<int>(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int top = static_cast<int>(i) * h;
        shown[i]->MoveWindow(Rect{0, top, area.Width(), top + h});
    }
}

// Lays minimised children in rows from the bottom left upwards, the least recently used first.
void CMDIFrameWnd::MDIIconArrange() {
    Window* client = GetClient();
    if (client == nullptr) return;
    const Rect area = client->GetClientRect();
    int x = 0;
    int y = area.bottom - kIconHeight;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (!(*it)->IsIconic()) continue;
        // The test for x > 0 lets an area narrower than one icon still take one per row, instead
        // of skipping the bottom row.
        if (x + kIconWidth > area.Width() && x > 0) {
            x = 0;
            y -= kIconHeight;
        }
        (*it)->MoveWindow(Rect{x, y, x + kIconWidth, y + kIconHeight});
        x += kIconWidth;
    }
}

void CMDIFrameWnd::OnWindowCommand(UINT id) {
    if (id == ID_WINDOW_CASCADE) MDICascade();
    if (id == ID_WINDOW_TILE_HORZ) MDITile();
    if (id == ID_WINDOW_ARRANGE) MDIIconArrange();
}

CMDIChildWnd* CMDIFrameWnd::CreateNewChild(const RuntimeClass* frameClass, UINT resourceId,
                                           CCreateContext* context) {
    if (frameClass == nullptr) return nullptr;
    CmdTarget* object = frameClass->CreateObject();
    auto* child = dynamic_cast<CMDIChildWnd*>(object);
    if (child == nullptr) {
        delete object;
        return nullptr;
    }
    child->SetModule(GetModule());
    if (!child->LoadFrame(resourceId, WS_CHILD | WS_OVERLAPPEDWINDOW, this, context)) {
        if (child->GetHwnd() == 0) delete child;
        return nullptr;
    }
    // Runs the child's first layout and view update, and activates it through its ActivateFrame.
    child->InitialUpdateFrame(true);
    return child;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    // Falls back to the main frame itself, so callers don't get null.
    return active_ != nullptr ? static_cast<CFrameWnd*>(active_) : this;
}

bool CMDIFrameWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) {
    // RouteInFrame stops short of the thread; otherwise the thread would get a command before the
    // main frame's own handlers.
    if (active_ != nullptr && active_->RouteInFrame(id, code, cmdUI)) return true;
    return CFrameWnd::OnCmdMsg(id, code, cmdUI);
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() { CFrameWnd::OnIdleUpdateCmdUI(); }

void CMDIFrameWnd::ChildCreated(CMDIChildWnd* child) {
    // Joins at the back as the least recently used; MDIActivate moves it to the front.
    children_.push_back(child);
    PublishTabs();
}

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* child) {
    // Removed first: its window still exists at this point, and PublishTabs leaves out windows
    // that are not in children_.
    std::erase(children_, child);
    if (active_ != child) {
        PublishTabs();
        return;
    }
    active_ = nullptr;
    // The next child takes over; it hears which window went.
    if (!children_.empty()) {
        // The front is the most recently used child that remains. It is set directly, not through
        // MDIActivate, so the child going away gets no deactivation message.
        CMDIChildWnd* next = children_.front();
        active_ = next;
        PublishTabs();
        next->SendMessage(WM_MDIACTIVATE, child->GetHwnd(), static_cast<LPARAM>(next->GetHwnd()));
    } else {
        PublishTabs();
    }
}

ORVA_IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

bool CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CMDIFrameWnd* parent,
                             CCreateContext* context) {
    if (parent == nullptr || parent->GetClient() == nullptr) return false;
    // Set before the window is created, so a WM_DESTROY during a failed creation can reach the
    // main frame; ChildDestroyed copes with a child it was never told about.
    mdiFrame_ = parent;
    if (module_ == nullptr) SetModule(parent->GetModule());
    if (!CFrameWnd::LoadFrame(resourceId, (style | WS_CHILD) & ~WS_VISIBLE,
                              parent->GetClient()->GetHwnd(), context)) {
        return false;
    }
    // Child frames take the main frame's menu; they have none of their own.
    menu_ = nullptr;
    // Cleared after the base has loaded them, which leaves keys to the main frame's accelerators.
    accelerators_ = nullptr;
    parent->ChildCreated(this);
    return true;
}

void CMDIChildWnd::MDIActivate() {
    if (mdiFrame_ != nullptr) mdiFrame_->MDIActivate(this);
}

// Goes through the main frame instead of SetActiveView; the view then hears of it through
// WM_MDIACTIVATE.
void CMDIChildWnd::ActivateFrame() { MDIActivate(); }

void CMDIChildWnd::OnMDIActivate(bool activate, CMDIChildWnd* activated,
                                 CMDIChildWnd* deactivated) {
    CView* view = GetActiveView();
    if (view == nullptr) return;
    CView* other = nullptr;
    // The peer is the other child in the switch, and its view may be null: the first child to be
    // activated has no predecessor.
    if (CMDIChildWnd* peer = activate ? deactivated : activated) other = peer->GetActiveView();
    if (activate) {
        view->OnActivateView(true, view, other);
    } else {
        view->OnActivateView(false, other, view);
    }
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MDIACTIVATE: {
            const HWND deactivated = static_cast<HWND>(wParam);
            const HWND activated = static_cast<HWND>(lParam);
            auto* off = dynamic_cast<CMDIChildWnd*>(Window::FromHandle(deactivated));
            auto* on = dynamic_cast<CMDIChildWnd*>(Window::FromHandle(activated));
            // Both children get the same message; each compares the activated handle with its own
            // to learn which side it is on.
            OnMDIActivate(activated == GetHwnd(), on, off);
            return 0;
        }
        case WM_DESTROY:
            // Done while the window handle is still valid, since ChildDestroyed passes it to the
            // next child.
            if (mdiFrame_ != nullptr) mdiFrame_->ChildDestroyed(this);
            break;
        default:
            break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

}  // namespace orva::ui

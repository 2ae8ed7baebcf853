// The wx thread, the mirror of the window tree, canvas panels and the host
// that answers message boxes with native dialogs.
#include "platform/ui/wx/wx_backend.h"

#include <wx/artprov.h>
#include <wx/aui/auibook.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/wx.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/canvas_pixels.h"
#include "platform/ui/wx/x11_screen.h"

namespace orva::ui::wx {

namespace {

bool IsCanvas(WindowKind kind, DWORD style, bool topLevel) {
    if (topLevel) {
        return true;  // the client area of frames and dialogs
    }
    switch (kind) {
        case WindowKind::Generic:
        case WindowKind::Dialog:
        case WindowKind::Trackbar:
            return true;
        case WindowKind::Static: {
            const DWORD type = style & SS_TYPEMASK;
            return type == SS_OWNERDRAW || type == SS_ICON;
        }
        case WindowKind::Button:
            return (style & BS_TYPEMASK) == BS_OWNERDRAW;
        default:
            return false;
    }
}

// --- Process state -------------------------------------------------------------

class Mirror;
void KeepOwnedInFront();

struct State {
    sys::CheckedMutex lock;
    std::vector<UiEvent> pending GUARDED_BY(lock);
    bool scheduled GUARDED_BY(lock) = false;
    std::unordered_map<HWND, std::shared_ptr<CanvasPixels>> canvases GUARDED_BY(lock);
    std::thread thread;
    std::thread::id wxThread;
    std::atomic<bool> running{false};
    Mirror* mirror = nullptr;  // wx thread
};

State& S() {
    static auto* state = new State();  // used during process exit
    return *state;
}

bool OnWxThread() { return std::this_thread::get_id() == S().wxThread; }

// Input goes to the owner thread's queue as a posted task, in order with
// its posted messages; the wx thread never waits for product code.
bool PostToOwner(HWND h, std::function<void()> call) {
    const ThreadId thread = GetWindowThreadId(h);
    return thread != 0 && PostTask(thread, std::move(call));
}

// --- Canvas panel --------------------------------------------------------------

class Canvas : public wxPanel {
public:
    Canvas(wxWindow* parent, HWND hwnd, WindowKind kind, std::shared_ptr<CanvasPixels> pixels,
           const wxPoint& pos, const wxSize& size)
        : wxPanel(parent, wxID_ANY, pos, size, wxWANTS_CHARS | wxBORDER_NONE),
          hwnd_(hwnd),
          kind_(kind),
          pixels_(std::move(pixels)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
        Bind(wxEVT_LEFT_DOWN, &Canvas::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &Canvas::OnMouse, this);
        Bind(wxEVT_LEFT_DCLICK, &Canvas::OnMouse, this);
        Bind(wxEVT_MOTION, &Canvas::OnMouse, this);
        Bind(wxEVT_KEY_DOWN, &Canvas::OnKey, this);
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        sys::CheckedLock hold(pixels_->lock);
        const int width = pixels_->width;
        const int height = pixels_->height;
        if (width <= 0 || height <= 0) {
            return;
        }
        // Only what is to be painted and on the screen goes to the X server.
        wxRect box = GetUpdateRegion().GetBox().Intersect(wxRect(0, 0, width, height));
        const wxRect screen(ScreenToClient(wxPoint(0, 0)), wxGetDisplaySize());
        box.Intersect(screen);
        if (box.IsEmpty()) {
            return;
        }
        if (box == wxRect(0, 0, width, height)) {
            // The image borrows the buffer; the bitmap is made per paint by wx.
            wxImage image(width, height, pixels_->rgb.data(), true);
            dc.DrawBitmap(wxBitmap(image), 0, 0);
            return;
        }
        wxImage part(box.width, box.height, false);
        const std::size_t row = static_cast<std::size_t>(box.width) * 3;
        for (int y = 0; y < box.height; ++y) {
            const std::size_t from = (static_cast<std::size_t>(box.y + y) * width + box.x) * 3;
            std::copy_n(pixels_->rgb.data() + from, row, part.GetData() + y * row);
        }
        dc.DrawBitmap(wxBitmap(part), box.x, box.y);
    }

    void OnMouse(wxMouseEvent& event) {
        const HWND h = hwnd_;
        const Point at{event.GetX(), event.GetY()};
        if (kind_ == WindowKind::Trackbar) {
            // The model turns the drag into its own scroll codes.
            if (event.LeftDown()) {
                dragging_ = true;
                PostToOwner(h, [h, at] { UserTrackThumbTo(h, at); });
            } else if (event.Dragging() && dragging_) {
                PostToOwner(h, [h, at] { UserTrackThumbTo(h, at); });
            } else if (event.LeftUp() && dragging_) {
                dragging_ = false;
                PostToOwner(h, [h] { UserReleaseThumb(h); });
            }
            return;
        }
        UINT message = WM_MOUSEMOVE;
        if (event.LeftDown()) {
            message = WM_LBUTTONDOWN;
            SetFocus();
        } else if (event.LeftUp()) {
            message = WM_LBUTTONUP;
        } else if (event.LeftDClick()) {
            message = WM_LBUTTONDBLCLK;
        }
        const WPARAM keys = event.LeftIsDown() ? 1 : 0;  // MK_LBUTTON
        PostInputMessage(h, message, keys, MakeLParam(at.x, at.y));
        event.Skip();
    }

    void OnKey(wxKeyEvent& event) {
        UINT vk = 0;
        switch (event.GetKeyCode()) {
            case WXK_LEFT:
                vk = VK_LEFT;
                break;
            case WXK_RIGHT:
                vk = VK_RIGHT;
                break;
            case WXK_UP:
                vk = VK_UP;
                break;
            case WXK_DOWN:
                vk = VK_DOWN;
                break;
            case WXK_PAGEUP:
                vk = VK_PRIOR;
                break;
            case WXK_PAGEDOWN:
                vk = VK_NEXT;
                break;
            case WXK_HOME:
                vk = VK_HOME;
                break;
            case WXK_END:
                vk = VK_END;
                break;
            case WXK_RETURN:
                vk = VK_RETURN;
                break;
            case WXK_ESCAPE:
                vk = VK_ESCAPE;
                break;
            case WXK_TAB:
                vk = VK_TAB;
                break;
            default: {
                const int code = event.GetKeyCode();
                if (code >= 0x20 && code < 0x7F) vk = static_cast<UINT>(code);
            }
        }
        if (vk != 0) {
            PostInputMessage(hwnd_, WM_KEYDOWN, vk, 1);
        } else {
            event.Skip();
        }
    }

    HWND hwnd_;
    WindowKind kind_;
    std::shared_ptr<CanvasPixels> pixels_;
    bool dragging_ = false;
};

// --- The mirror (wx thread) ----------------------------------------------------

// Native ids of menu items and tools: this plus the entry's index.
constexpr int kFirstCommand = wxID_HIGHEST + 1000;

struct Native {
    wxWindow* outer = nullptr;   // frame, dialog or widget
    wxWindow* client = nullptr;  // where children go (the canvas of a top-level window)
    WindowKind kind = WindowKind::Generic;
    DWORD style = 0;
    HWND parent = 0;
    bool topLevel = false;
    bool skipped = false;  // shown natively another way (message boxes)
    // A page of a native notebook: the notebook shows and sizes it.
    bool inTabs = false;
    // Top-level frames and tabbed MDI children tell the model of a user's resize.
    bool reportsSize = false;
    bool sizeBound = false;
    bool maximized = false;  // top-level: filling the screen's work area
    bool placed = false;     // owned dialogs: set over the owner at their first showing
    HWND owner = 0;          // top-level: the model's owner window
    wxPoint modelPos;        // top-level: the position the model gave last
    wxSize modelSize;                     // the size the model gave last
    std::vector<wxSize> requested;        // sizes asked of the native window lately
    std::vector<UINT> commands;           // menu bars: native id - kFirstCommand -> command
    std::vector<UiEntry> entries;         // toolbars and tab strips: the model's list
    std::vector<wxWindow*> placeholders;  // notebooks: pages the model has not made yet
    int activeTab = -1;                   // notebooks: the model's active page
    wxWindow* pageHost = nullptr;         // where this window's dialog children go
};

void ToOwner(HWND h, std::function<void(Window&)> call) {
    PostToOwner(h, [h, call = std::move(call)] {
        if (Window* w = Window::FromHandle(h)) {
            call(*w);
        }
    });
}

class Mirror {
public:
    ~Mirror() {
        for (auto& [hwnd, n] : natives_) {
            if (n.topLevel && n.outer != nullptr) {
                n.outer->Destroy();
            }
        }
    }

    void Apply(const UiEvent& e) {
        if (e.kind == UiEventKind::Create) {
            Create(e);
            return;
        }
        auto it = natives_.find(e.hwnd);
        if (it == natives_.end() || it->second.skipped) {
            if (e.kind == UiEventKind::Destroy) natives_.erase(e.hwnd);
            return;
        }
        Native& n = it->second;
        n.style = e.style;
        switch (e.kind) {
            case UiEventKind::Destroy:
                Destroy(e.hwnd, n);
                break;
            case UiEventKind::Text:
                SetText(n, e.text);
                if (n.inTabs) SetTabCaption(n, e.text);
                break;
            case UiEventKind::State:
                SetState(n, e);
                break;
            case UiEventKind::Geometry:
                n.modelSize = wxSize(e.rect.Width(), e.rect.Height());
                if (!n.inTabs) Place(n, e.rect);
                break;
            case UiEventKind::Show:
                if (n.inTabs) break;  // the notebook shows its selected page
                if (n.topLevel && e.value != 0) {
                    ShowTop(e.hwnd, n);
                } else {
                    n.outer->Show(e.value != 0);
                    if (n.topLevel) KeepOwnedInFront();
                }
                break;
            case UiEventKind::Menu:
                SetMenuBar(e.hwnd, n, e.entries);
                break;
            case UiEventKind::MenuStates:
                SetMenuStates(n, static_cast<int>(e.value), e.entries);
                break;
            case UiEventKind::Bar:
                SetToolbar(e.hwnd, n, e);
                break;
            case UiEventKind::Status:
                SetStatus(e.hwnd, n, e.entries);
                break;
            case UiEventKind::Tabs:
                SetTabs(e.hwnd, n, e);
                break;
            case UiEventKind::Enable:
                n.outer->Enable(e.value != 0);
                break;
            case UiEventKind::Items:
                SetItems(n, e.items);
                break;
            case UiEventKind::Range:
                SetRange(n, e);
                break;
            case UiEventKind::Paint:
                if (n.client != nullptr) {
                    n.client->RefreshRect(
                        wxRect(e.rect.left, e.rect.top, e.rect.Width(), e.rect.Height()), false);
                }
                break;
            default:
                break;
        }
    }

    wxWindow* Find(HWND h) const {
        auto it = natives_.find(h);
        return it == natives_.end() ? nullptr : it->second.outer;
    }

    // A model message box is shown as a native one: its mirror goes.
    void Skip(HWND h) {
        auto it = natives_.find(h);
        if (it == natives_.end()) {
            natives_[h].skipped = true;
            return;
        }
        wxWindow* outer = it->second.outer;
        const bool topLevel = it->second.topLevel;
        const HWND owner = it->second.owner;
        ForgetTree(outer);
        natives_[h] = Native{};
        natives_[h].skipped = true;
        natives_[h].owner = owner;
        if (topLevel && outer != nullptr) outer->Destroy();
    }

    // The native window of the owner of the top-level window `h`; null when none.
    wxWindow* OwnerOf(HWND h) const {
        auto it = natives_.find(h);
        return it == natives_.end() ? nullptr : Find(it->second.owner);
    }

    wxWindow* TopOf(HWND h) const {
        wxWindow* w = Find(h);
        return w == nullptr ? nullptr : wxGetTopLevelParent(w);
    }

private:
    void Create(const UiEvent& e) {
        const bool topLevel = (e.style & WS_CHILD) == 0;
        // A top-level window's native parent is its owner, which keeps it in
        // front and takes it along when it goes.
        const HWND up = topLevel ? e.owner : e.parent;
        wxWindow* parent = nullptr;
        if (up != 0) {
            auto p = natives_.find(up);
            if (p == natives_.end() || p->second.skipped) {
                if (!topLevel) {
                    natives_[e.hwnd].skipped = true;  // a child of something not shown
                    return;
                }
            } else {
                parent = topLevel ? p->second.outer : p->second.client;
                if (!topLevel && e.windowKind == WindowKind::Dialog &&
                    p->second.pageHost != nullptr) {
                    parent = p->second.pageHost;  // a property page
                }
            }
        }
        Native n;
        n.kind = e.windowKind;
        n.style = e.style;
        n.parent = e.parent;
        n.owner = topLevel ? e.owner : 0;
        n.topLevel = topLevel;
        n.modelPos = wxPoint(e.rect.left, e.rect.top);
        n.modelSize = wxSize(e.rect.Width(), e.rect.Height());
        const wxPoint pos(e.rect.left, e.rect.top);
        const wxSize size(std::max(1, e.rect.Width()), std::max(1, e.rect.Height()));
        if (topLevel) {
            wxTopLevelWindow* top = nullptr;
            if (e.windowKind == WindowKind::Dialog) {
                top = new wxDialog(parent, wxID_ANY, wxString::FromUTF8(e.text), pos, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
            } else {
                const bool sizable = (e.style & WS_THICKFRAME) != 0;
                top = new wxFrame(
                    parent, wxID_ANY, wxString::FromUTF8(e.text), pos, wxDefaultSize,
                    sizable ? wxDEFAULT_FRAME_STYLE
                            : wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
                n.reportsSize = sizable;
            }
            Request(n, size);
            top->SetClientSize(size);
            const HWND h = e.hwnd;
            top->Bind(wxEVT_CLOSE_WINDOW, [h](wxCloseEvent& event) {
                if (event.CanVeto()) {
                    event.Veto();  // the model decides
                    PostMessage(h, WM_CLOSE, 0, 0);
                }
            });
            n.outer = top;
            n.client = new Canvas(top, e.hwnd, e.windowKind, CanvasOf(e.hwnd), wxPoint(0, 0), size);
        } else if (IsCanvas(e.windowKind, e.style, false)) {
            n.outer = n.client =
                new Canvas(parent, e.hwnd, e.windowKind, CanvasOf(e.hwnd), pos, size);
        } else {
            n.outer = MakeWidget(parent, e, pos, size);
            n.client = n.outer;
        }
        n.outer->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        if ((e.style & WS_DISABLED) != 0) n.outer->Enable(false);
        const bool visible = (e.style & WS_VISIBLE) != 0;
        if (!topLevel) n.outer->Show(visible);
        Native& made = natives_[e.hwnd] = n;
        if (made.reportsSize) BindSize(e.hwnd, made);
        if (topLevel && visible) ShowTop(e.hwnd, made);
    }

    // --- A user's resize -----------------------------------------------------------

    // Notes a size asked of a top-level window (the last few are kept).
    static void Request(Native& n, const wxSize& size) {
        n.requested.push_back(size);
        if (n.requested.size() > 4) n.requested.erase(n.requested.begin());
    }

    void BindSize(HWND h, Native& n) {
        if (n.sizeBound) return;
        n.sizeBound = true;
        n.outer->Bind(wxEVT_SIZE, [this, h](wxSizeEvent& event) {
            event.Skip();
            ReportSize(h);
        });
        // The size it has already.
        wxTheApp->CallAfter([this, h] { ReportSize(h); });
    }

    // The one native size that reaches the model: a frame or a tabbed MDI
    // child resized by the user (or by its notebook) becomes a move of the
    // model's window, which sends WM_SIZE on the owner thread. Sizes GTK
    // gives before the window is on the screen, and late answers to the
    // model's own requests, are not the user's.
    void ReportSize(HWND h) {
        auto it = natives_.find(h);
        if (it == natives_.end() || it->second.outer == nullptr) return;
        Native& n = it->second;
        const wxSize size = n.topLevel ? n.outer->GetClientSize() : n.outer->GetSize();
        // A notebook sizes its pages whether or not they are selected.
        const bool onScreen = n.inTabs || n.outer->IsShownOnScreen();
        if (!onScreen || size.x < 2 || size.y < 2 || size == n.modelSize) {
            return;
        }
        if (n.topLevel &&
            std::find(n.requested.begin(), n.requested.end(), size) != n.requested.end()) {
            return;
        }
        n.modelSize = size;
        const int cx = size.x;
        const int cy = size.y;
        ToOwner(h, [cx, cy](Window& w) {
            if ((w.GetStyle() & WS_CHILD) != 0) {
                w.MoveWindow(Rect{0, 0, cx, cy});  // a tab fills its page
            } else {
                const Rect r = w.GetWindowRect();
                w.MoveWindow(Rect{r.left, r.top, r.left + cx, r.top + cy});
            }
        });
    }

    // --- Top-level windows on a screen without a window manager ------------------------

    // Shows a top-level window as a window manager would: maximised to the
    // screen's work area when the model's style says so, an owned dialog set
    // over the middle of its owner, and in front together with the windows it
    // owns. Under Xvfb nothing else places, sizes or stacks windows.
    void ShowTop(HWND h, Native& n) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(n.outer);
        if (top == nullptr) return;
        const bool maximize = (n.style & WS_MAXIMIZE) != 0 && dynamic_cast<wxFrame*>(top);
        if (maximize) {
            const int display = wxDisplay::GetFromWindow(top);
            const wxRect area =
                wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                    .GetClientArea();
            top->SetSize(area);
            top->Maximize(true);  // a running window manager keeps it so
        } else if (n.maximized) {
            top->Maximize(false);
            top->SetPosition(n.modelPos);
            top->SetClientSize(n.modelSize);
        }
        n.maximized = maximize;
        if (!n.placed && n.kind == WindowKind::Dialog && top->GetParent() != nullptr) {
            n.placed = true;
            top->CentreOnParent();
        }
        top->Show(true);
        RaiseWithOwned(top);
        if (n.reportsSize) {
            // Its size on the screen now, when it is the user's (or the screen's).
            wxTheApp->CallAfter([this, h] { ReportSize(h); });
        }
    }

    // Raises `top`, then the shown windows it owns above it.
    static void RaiseWithOwned(wxWindow* top) {
        top->Raise();
        RaiseOwned(top);
    }

public:
    // Puts the shown windows `top` owns above it (GTK brings a window to the
    // front when a modal dialog it was the parent of ends).
    static void RaiseOwned(wxWindow* top) {
        for (wxWindow* child : top->GetChildren()) {
            if (child->IsTopLevel() && child->IsShown()) RaiseWithOwned(child);
        }
    }

private:
    // --- Bars and strips -------------------------------------------------------------

    // Puts `widget` (made with the same parent) in the place of a canvas that
    // mirrored the window so far.
    void Replace(HWND h, Native& n, wxWindow* widget) {
        wxWindow* old = n.outer;
        widget->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        widget->SetSize(old->GetPosition().x, old->GetPosition().y, std::max(1, n.modelSize.x),
                        std::max(1, n.modelSize.y));
        widget->Show(old->IsShown());
        widget->Enable(old->IsThisEnabled());
        ForgetTree(old);
        old->Destroy();
        n.outer = n.client = widget;
        State& s = S();
        sys::CheckedLock hold(s.lock);
        s.canvases.erase(h);  // the model's drawing of it is not shown
    }

    static wxWindow* ParentOf(const Native& n) { return n.outer->GetParent(); }

    static wxString Label(const std::string& text) { return wxString::FromUTF8(text); }

    void SetMenuBar(HWND h, Native& n, const std::vector<UiEntry>& entries) {
        auto* frame = dynamic_cast<wxFrame*>(n.outer);
        if (frame == nullptr) return;
        n.commands.clear();
        auto* bar = new wxMenuBar();
        std::vector<wxMenu*> open;  // the popup of each depth
        for (const UiEntry& e : entries) {
            if (e.depth == 0) {
                open.clear();
                if (!e.popup) continue;  // a command on the bar itself is not shown
                open.push_back(new wxMenu());
                bar->Append(open.back(), Label(e.text));
                continue;
            }
            if (static_cast<std::size_t>(e.depth) > open.size()) continue;
            open.resize(static_cast<std::size_t>(e.depth));
            wxMenu* menu = open.back();
            if (e.separator) {
                menu->AppendSeparator();
            } else if (e.popup) {
                auto* sub = new wxMenu();
                menu->AppendSubMenu(sub, Label(e.text));
                open.push_back(sub);
            } else {
                const int id = kFirstCommand + static_cast<int>(n.commands.size());
                n.commands.push_back(e.id);
                wxMenuItem* item = menu->AppendCheckItem(id, Label(e.text));
                item->Check(e.checked != 0);
                item->Enable(e.enabled);
            }
        }
        wxMenuBar* old = frame->GetMenuBar();
        frame->SetMenuBar(bar);
        delete old;
        Request(n, n.modelSize);
        frame->SetClientSize(n.modelSize);  // the bar does not take the model's room
        if (!n.commands.empty() && old == nullptr) BindMenus(h, frame);
    }

    UINT CommandOf(HWND h, int nativeId) const {
        auto it = natives_.find(h);
        if (it == natives_.end()) return 0;
        const int index = nativeId - kFirstCommand;
        const auto& list = it->second.commands;
        return index >= 0 && index < static_cast<int>(list.size())
                   ? list[static_cast<std::size_t>(index)]
                   : 0;
    }

    // Menu input goes to the frame's thread as the model's own messages: the
    // chosen command as WM_COMMAND (when its update handler enables it), the
    // highlighted item as WM_MENUSELECT, an opened popup through the frame's
    // update handlers.
    void BindMenus(HWND h, wxFrame* frame) {
        frame->Bind(wxEVT_MENU, [this, h](wxCommandEvent& event) {
            const UINT id = CommandOf(h, event.GetId());
            if (id == 0) return;
            ToOwner(h, [id](Window& w) {
                auto* f = dynamic_cast<CFrameWnd*>(&w);
                if (f != nullptr && f->QueryCommand(id).enabled) {
                    w.PostMessage(WM_COMMAND, MakeWParam(id, 0), 0);
                }
            });
        });
        frame->Bind(wxEVT_MENU_OPEN, [h, frame](wxMenuEvent& event) {
            wxMenuBar* bar = frame->GetMenuBar();
            for (std::size_t i = 0; bar != nullptr && i < bar->GetMenuCount(); ++i) {
                if (bar->GetMenu(i) == event.GetMenu()) {
                    const int index = static_cast<int>(i);
                    ToOwner(h, [index](Window& w) {
                        if (auto* f = dynamic_cast<CFrameWnd*>(&w)) f->OpenMenuPopup(index);
                    });
                }
            }
        });
        frame->Bind(wxEVT_MENU_HIGHLIGHT, [this, h](wxMenuEvent& event) {
            PostMessage(h, WM_MENUSELECT, MakeWParam(CommandOf(h, event.GetMenuId()), 0), 0);
        });
        frame->Bind(wxEVT_MENU_CLOSE,
                    [h](wxMenuEvent&) { PostMessage(h, WM_MENUSELECT, MakeWParam(0, 0), 0); });
    }

    static void SetMenuStates(Native& n, int index, const std::vector<UiEntry>& entries) {
        auto* frame = dynamic_cast<wxFrame*>(n.outer);
        wxMenuBar* bar = frame != nullptr ? frame->GetMenuBar() : nullptr;
        if (bar == nullptr || index < 0 || index >= static_cast<int>(bar->GetMenuCount())) return;
        const wxMenuItemList& items = bar->GetMenu(static_cast<std::size_t>(index))->GetMenuItems();
        std::size_t i = 0;
        for (wxMenuItem* item : items) {
            if (i >= entries.size()) break;
            const UiEntry& e = entries[i++];
            if (item->IsSeparator() || item->IsSubMenu()) continue;
            if (item->IsEnabled() != e.enabled) item->Enable(e.enabled);
            if (item->IsCheckable() && item->IsChecked() != (e.checked != 0)) {
                item->Check(e.checked != 0);
            }
            if (!e.text.empty() && item->GetItemLabel() != Label(e.text)) {
                item->SetItemLabel(Label(e.text));
            }
        }
    }

    // The toolbar: the model's pictures and tooltips on native tools; a click
    // is the model's own button click on the owner thread.
    void SetToolbar(HWND h, Native& n, const UiEvent& e) {
        auto* bar = dynamic_cast<wxToolBar*>(n.outer);
        if (bar == nullptr) {
            bar = new wxToolBar(ParentOf(n), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
            bar->Bind(wxEVT_TOOL, [this, h](wxCommandEvent& event) { OnTool(h, event.GetId()); });
            Replace(h, n, bar);
        }
        bool same = n.entries.size() == e.entries.size();
        for (std::size_t i = 0; same && i < e.entries.size(); ++i) {
            same = n.entries[i].id == e.entries[i].id && n.entries[i].text == e.entries[i].text;
        }
        if (!same && e.picture && !e.entries.empty()) {
            const Surface& strip = *e.picture;
            const int w = strip.Width() / static_cast<int>(e.entries.size());
            const int height = strip.Height();
            bar->ClearTools();
            bar->SetToolBitmapSize(wxSize(w, height));
            for (std::size_t i = 0; i < e.entries.size(); ++i) {
                const UiEntry& entry = e.entries[i];
                if (entry.separator) {
                    bar->AddSeparator();
                    continue;
                }
                wxImage image(w, height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < w; ++x) {
                        const COLORREF c = strip.Pixel(static_cast<int>(i) * w + x, y);
                        image.SetRGB(x, y, static_cast<unsigned char>(GetRValue(c)),
                                     static_cast<unsigned char>(GetGValue(c)),
                                     static_cast<unsigned char>(GetBValue(c)));
                    }
                }
                bar->AddTool(kFirstCommand + static_cast<int>(i), wxString(), wxBitmap(image),
                             Label(entry.text), wxITEM_CHECK);
            }
            bar->Realize();
            bar->SetSize(std::max(1, n.modelSize.x), std::max(1, n.modelSize.y));
        }
        n.entries = e.entries;
        for (std::size_t i = 0; i < e.entries.size(); ++i) {
            if (e.entries[i].separator) continue;
            const int id = kFirstCommand + static_cast<int>(i);
            bar->EnableTool(id, e.entries[i].enabled);
            bar->ToggleTool(id, e.entries[i].checked != 0);
        }
    }

    void OnTool(HWND h, int nativeId) {
        auto it = natives_.find(h);
        if (it == natives_.end()) return;
        const int index = nativeId - kFirstCommand;
        const auto& list = it->second.entries;
        if (index < 0 || index >= static_cast<int>(list.size())) return;
        const UiEntry& entry = list[static_cast<std::size_t>(index)];
        // The model's state stays shown until the model changes it.
        if (auto* bar = dynamic_cast<wxToolBar*>(it->second.outer)) {
            bar->ToggleTool(nativeId, entry.checked != 0);
        }
        const UINT id = entry.id;
        ToOwner(h, [id](Window& w) {
            if (auto* t = dynamic_cast<CToolBar*>(&w)) t->ClickButton(id);
        });
    }

    // The status bar: the model's panes, the message pane taking the room
    // the indicators leave.
    void SetStatus(HWND h, Native& n, const std::vector<UiEntry>& entries) {
        auto* bar = dynamic_cast<wxStatusBar*>(n.outer);
        if (bar == nullptr) {
            bar = new wxStatusBar(ParentOf(n), wxID_ANY, wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END);
            Replace(h, n, bar);
        }
        const int count = static_cast<int>(entries.size());
        if (count == 0) return;
        if (bar->GetFieldsCount() != count) {
            std::vector<int> widths(entries.size(), 50);
            widths[0] = -1;
            bar->SetFieldsCount(count, widths.data());
        }
        for (int i = 0; i < count; ++i) {
            const wxString text = Label(entries[static_cast<std::size_t>(i)].text);
            if (bar->GetStatusText(i) != text) bar->SetStatusText(text, i);
        }
    }

    // A tab strip (a property sheet's, or an MDI frame's children) as a
    // native notebook whose pages are the model's page windows. A tab the
    // user picks is asked of the model, which may refuse; the notebook
    // follows the model's choice.
    void SetTabs(HWND h, Native& n, const UiEvent& e) {
        auto* book = dynamic_cast<wxBookCtrlBase*>(n.outer);
        if (book == nullptr) {
            auto owner = natives_.find(n.parent);
            const bool mdi =
                owner != natives_.end() && dynamic_cast<wxFrame*>(owner->second.outer) != nullptr;
            const auto changing = [this, h](wxBookCtrlEvent& event) { OnTabChanging(h, event); };
            const auto changed = [this, h](wxBookCtrlEvent&) {
                wxTheApp->CallAfter([this, h] { KeepTab(h); });  // not inside GTK's switch
            };
            if (mdi) {
                // MDI children: tabs with a close box, which asks the child
                // to close (the model may refuse). Tabs stay in the model's order.
                auto* tabs = new wxAuiNotebook(
                    ParentOf(n), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_ON_ALL_TABS);
                tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGING, changing);
                tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, changed);
                tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE,
                           [this, h](wxAuiNotebookEvent& event) { OnTabClose(h, event); });
                book = tabs;
            } else {
                book = new wxNotebook(ParentOf(n), wxID_ANY);
                book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, changing);
                book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, changed);
            }
            Replace(h, n, book);
            // The model publishes a strip before its pages exist: pages made
            // later go straight into the notebook (GTK does not take a
            // window moved there afterwards as a page). A sheet's pages are
            // dialogs beside the strip; an MDI frame's children are the
            // strip's own children.
            if (owner != natives_.end()) owner->second.pageHost = book;
        }
        std::vector<wxWindow*> want;
        for (std::size_t i = 0; i < e.entries.size(); ++i) {
            wxWindow* page = nullptr;
            auto it = natives_.find(static_cast<HWND>(e.entries[i].id));
            if (e.entries[i].id != 0 && it != natives_.end() && !it->second.skipped &&
                it->second.outer != nullptr && it->second.outer->GetParent() == book) {
                Native& p = it->second;
                p.inTabs = true;
                if (p.parent == h) {
                    // An MDI child fills its tab and hears of the tab's size.
                    p.reportsSize = true;
                    BindSize(static_cast<HWND>(e.entries[i].id), p);
                }
                page = p.outer;
            }
            if (page == nullptr) {
                if (n.placeholders.size() <= i) n.placeholders.resize(i + 1, nullptr);
                if (n.placeholders[i] == nullptr) n.placeholders[i] = new wxPanel(book);
                page = n.placeholders[i];
            }
            want.push_back(page);
        }
        bool same = book->GetPageCount() == want.size();
        for (std::size_t i = 0; same && i < want.size(); ++i) same = book->GetPage(i) == want[i];
        syncing_ = true;
        if (!same) {
            std::vector<wxWindow*> had;
            while (book->GetPageCount() > 0) {
                had.push_back(book->GetPage(0));
                book->RemovePage(0);
            }
            for (wxWindow* w : had) {
                if (std::find(want.begin(), want.end(), w) == want.end()) w->Hide();
            }
            for (std::size_t i = 0; i < want.size(); ++i) {
                // GTK skips pages whose widget it holds hidden (after a move).
                want[i]->Hide();
                want[i]->Show();
                book->AddPage(want[i], Label(e.entries[i].text), false);
            }
        } else {
            for (std::size_t i = 0; i < want.size(); ++i) {
                if (book->GetPageText(i) != Label(e.entries[i].text)) {
                    book->SetPageText(i, Label(e.entries[i].text));
                }
            }
        }
        n.entries = e.entries;
        n.activeTab = static_cast<int>(e.value);
        syncing_ = false;
        KeepTab(h);
    }

    // The notebook shows the model's active page, whatever GTK chose.
    void KeepTab(HWND h) {
        auto it = natives_.find(h);
        auto* book =
            it != natives_.end() ? dynamic_cast<wxBookCtrlBase*>(it->second.outer) : nullptr;
        const int active = book != nullptr ? it->second.activeTab : -1;
        if (active >= 0 && active < static_cast<int>(book->GetPageCount()) &&
            book->GetSelection() != active) {
            syncing_ = true;
            book->ChangeSelection(static_cast<std::size_t>(active));
            syncing_ = false;
        }
    }

    void OnTabChanging(HWND h, wxBookCtrlEvent& event) {
        if (syncing_) return;
        event.Veto();  // the model decides, and the notebook follows it
        wxTheApp->CallAfter([this, h] { KeepTab(h); });  // should GTK have switched anyway
        auto it = natives_.find(h);
        const int index = event.GetSelection();
        if (it == natives_.end() || index < 0 ||
            index >= static_cast<int>(it->second.entries.size())) {
            return;
        }
        const HWND page = static_cast<HWND>(it->second.entries[static_cast<std::size_t>(index)].id);
        ToOwner(h, [index, page](Window& w) {
            if (auto* sheet = dynamic_cast<CPropertySheet*>(w.GetParent())) {
                sheet->SetActivePage(index);
            } else if (auto* child = dynamic_cast<CMDIChildWnd*>(Window::FromHandle(page))) {
                child->MDIActivate();
            }
        });
    }

    // The close box of an MDI child's tab: the model's own WM_CLOSE to the
    // child, which closes it or refuses (e.g. after asking to save changes).
    void OnTabClose(HWND h, wxAuiNotebookEvent& event) {
        event.Veto();  // the tab goes when the model destroys the child
        auto it = natives_.find(h);
        const int index = event.GetSelection();
        if (it == natives_.end() || index < 0 ||
            index >= static_cast<int>(it->second.entries.size())) {
            return;
        }
        PostMessage(static_cast<HWND>(it->second.entries[static_cast<std::size_t>(index)].id),
                    WM_CLOSE, 0, 0);
    }

    static void SetTabCaption(Native& n, const std::string& text) {
        auto* book = dynamic_cast<wxBookCtrlBase*>(n.outer->GetParent());
        const int index = book != nullptr ? book->FindPage(n.outer) : wxNOT_FOUND;
        if (index != wxNOT_FOUND &&
            book->GetPageText(static_cast<std::size_t>(index)) != Label(text)) {
            book->SetPageText(static_cast<std::size_t>(index), Label(text));
        }
    }

    static std::shared_ptr<CanvasPixels> CanvasOf(HWND h) {
        State& s = S();
        sys::CheckedLock hold(s.lock);
        auto& c = s.canvases[h];
        if (!c) c = std::make_shared<CanvasPixels>();
        return c;
    }

    wxWindow* MakeWidget(wxWindow* parent, const UiEvent& e, const wxPoint& pos,
                         const wxSize& size) {
        const HWND h = e.hwnd;
        const wxString text = wxString::FromUTF8(e.text);
        auto click = [h](wxCommandEvent&) { PostToOwner(h, [h] { UserClick(h); }); };
        switch (e.windowKind) {
            case WindowKind::Static: {
                const DWORD type = e.style & SS_TYPEMASK;
                const long align = type == SS_CENTER  ? wxALIGN_CENTRE_HORIZONTAL
                                   : type == SS_RIGHT ? wxALIGN_RIGHT
                                                      : wxALIGN_LEFT;
                return new wxStaticText(parent, wxID_ANY, text, pos, size,
                                        align | wxST_NO_AUTORESIZE);
            }
            case WindowKind::Button: {
                const DWORD type = e.style & BS_TYPEMASK;
                const bool pushLike = (e.style & BS_PUSHLIKE) != 0;
                if (type == BS_GROUPBOX) {
                    return new wxStaticBox(parent, wxID_ANY, text, pos, size);
                }
                if (pushLike && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX ||
                                 type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)) {
                    auto* b = new wxToggleButton(parent, wxID_ANY, text, pos, size);
                    b->Bind(wxEVT_TOGGLEBUTTON, click);
                    return b;
                }
                if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == 5 || type == 6) {
                    auto* b = new wxCheckBox(parent, wxID_ANY, text, pos, size);
                    b->Bind(wxEVT_CHECKBOX, click);
                    return b;
                }
                if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                    auto* b = new wxRadioButton(parent, wxID_ANY, text, pos, size,
                                                (e.style & WS_GROUP) != 0 ? wxRB_GROUP : 0);
                    b->Bind(wxEVT_RADIOBUTTON, click);
                    return b;
                }
                auto* b = new wxButton(parent, wxID_ANY, text, pos, size);
                b->Bind(wxEVT_BUTTON, click);
                return b;
            }
            case WindowKind::Edit: {
                long style = 0;
                if ((e.style & ES_MULTILINE) != 0) style |= wxTE_MULTILINE;
                if ((e.style & ES_READONLY) != 0) style |= wxTE_READONLY;
                if ((e.style & ES_RIGHT) != 0) style |= wxTE_RIGHT;
                auto* t = new wxTextCtrl(parent, wxID_ANY, text, pos, size, style);
                t->Bind(wxEVT_TEXT, [h, t](wxCommandEvent&) {
                    // Typed text: the model takes it and sends EN_CHANGE.
                    const std::string value = t->GetValue().utf8_string();
                    ToOwner(h, [value](Window& w) {
                        if (w.GetWindowText() != value) w.SetWindowText(value);
                    });
                });
                return t;
            }
            case WindowKind::ComboBox: {
                auto select = [h](wxCommandEvent& ev) {
                    const int index = ev.GetSelection();
                    PostToOwner(h, [h, index] { UserSelect(h, index); });
                };
                const wxSize field(size.x, wxDefaultCoord);  // the field's own height
                if ((e.style & 0x3) == CBS_DROPDOWNLIST) {
                    auto* c = new wxChoice(parent, wxID_ANY, pos, field);
                    c->Bind(wxEVT_CHOICE, select);
                    return c;
                }
                auto* c = new wxComboBox(parent, wxID_ANY, text, pos, field);
                c->Bind(wxEVT_COMBOBOX, select);
                return c;
            }
            case WindowKind::ListBox: {
                auto* l = new wxListBox(parent, wxID_ANY, pos, size);
                l->Bind(wxEVT_LISTBOX, [h](wxCommandEvent& ev) {
                    const int index = ev.GetSelection();
                    PostToOwner(h, [h, index] { UserSelect(h, index); });
                });
                l->Bind(wxEVT_LISTBOX_DCLICK, [h](wxCommandEvent& ev) {
                    const int index = ev.GetSelection();
                    PostToOwner(h, [h, index] { UserDoubleClick(h, index); });
                });
                return l;
            }
            case WindowKind::UpDown: {
                auto* s =
                    new wxSpinButton(parent, wxID_ANY, pos, size,
                                     (e.style & UDS_HORZ) != 0 ? wxSP_HORIZONTAL : wxSP_VERTICAL);
                s->SetRange(-0x7FFFFFFF, 0x7FFFFFFF);
                s->Bind(wxEVT_SPIN_UP, [h](wxSpinEvent& ev) {
                    ev.Veto();  // the model's position is shown back
                    PostToOwner(h, [h] { UserScroll(h, SB_LINEUP, 0); });
                });
                s->Bind(wxEVT_SPIN_DOWN, [h](wxSpinEvent& ev) {
                    ev.Veto();
                    PostToOwner(h, [h] { UserScroll(h, SB_LINEDOWN, 0); });
                });
                return s;
            }
            case WindowKind::Progress:
                return new wxGauge(parent, wxID_ANY, 100, pos, size);
            default:
                return new wxPanel(parent, wxID_ANY, pos, size);
        }
    }

    void Destroy(HWND h, Native& n) {
        // Children go with their native parent; only top-level windows and
        // canvases need telling.
        wxWindow* outer = n.outer;
        if (n.inTabs && outer != nullptr) {
            if (auto* book = dynamic_cast<wxBookCtrlBase*>(outer->GetParent())) {
                const int index = book->FindPage(outer);
                syncing_ = true;
                if (index != wxNOT_FOUND) book->RemovePage(static_cast<std::size_t>(index));
                syncing_ = false;
            }
        }
        const bool topLevel = n.topLevel;
        ForgetTree(outer);
        natives_.erase(h);  // `n` goes with it
        if (outer != nullptr) outer->Destroy();
        if (topLevel) KeepOwnedInFront();
        State& s = S();
        sys::CheckedLock hold(s.lock);
        s.canvases.erase(h);
    }

    // Removes the entries of natives that wx destroys with `gone` (before it
    // goes, while their parents can still be walked).
    void ForgetTree(wxWindow* gone) {
        if (gone == nullptr) return;
        for (auto it = natives_.begin(); it != natives_.end();) {
            wxWindow* w = it->second.outer;
            bool inside = false;
            for (wxWindow* p = w == nullptr ? nullptr : w->GetParent(); p != nullptr;
                 p = p->GetParent()) {
                if (p == gone) inside = true;
            }
            if (inside) {
                it = natives_.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void Place(Native& n, const Rect& r) {
        const wxSize size(std::max(1, r.Width()), std::max(1, r.Height()));
        if (n.topLevel) {
            Request(n, size);
            // A maximised window stays where the screen puts it, and an owned
            // dialog where it was set over its owner, until the model moves it.
            const wxPoint pos(r.left, r.top);
            if (pos != n.modelPos && !n.maximized) n.outer->SetPosition(pos);
            n.modelPos = pos;
            n.outer->SetClientSize(size);
            n.client->SetSize(wxRect(wxPoint(0, 0), size));
        } else {
            n.outer->SetSize(r.left, r.top, size.x, FieldHeight(n.outer, size.y));
        }
    }

    // A drop-down combo box's rectangle includes its dropped list; on the
    // screen it keeps the height of its field, which it was made with.
    static int FieldHeight(wxWindow* w, int height) {
        if (dynamic_cast<wxChoice*>(w) == nullptr && dynamic_cast<wxComboBox*>(w) == nullptr) {
            return height;
        }
        return std::min(height, w->GetSize().y);
    }

    static void SetText(Native& n, const std::string& text) {
        const wxString value = wxString::FromUTF8(text);
        if (auto* t = dynamic_cast<wxTextCtrl*>(n.outer)) {
            if (t->GetValue() != value) t->ChangeValue(value);  // no echo: the caret stays
        } else if (auto* c = dynamic_cast<wxComboBox*>(n.outer)) {
            if (c->GetValue() != value) c->ChangeValue(value);
        } else if (n.outer->GetLabel() != value) {
            n.outer->SetLabel(value);
        }
    }

    static void SetState(Native& n, const UiEvent& e) {
        if (auto* c = dynamic_cast<wxCheckBox*>(n.outer)) {
            if (c->GetValue() != (e.value == 1)) c->SetValue(e.value == 1);
        } else if (auto* r = dynamic_cast<wxRadioButton*>(n.outer)) {
            if (e.value == 1 && !r->GetValue()) r->SetValue(true);
        } else if (auto* t = dynamic_cast<wxToggleButton*>(n.outer)) {
            if (t->GetValue() != (e.value == 1)) t->SetValue(e.value == 1);
        } else if (auto* ch = dynamic_cast<wxItemContainerImmutable*>(n.outer)) {
            if (e.windowKind == WindowKind::ComboBox || e.windowKind == WindowKind::ListBox) {
                const int sel = static_cast<int>(e.value);
                if (sel < static_cast<int>(ch->GetCount()) && ch->GetSelection() != sel) {
                    ch->SetSelection(sel < 0 ? wxNOT_FOUND : sel);
                }
            }
        }
    }

    static void SetItems(Native& n, const std::vector<std::string>& items) {
        auto* c = dynamic_cast<wxItemContainer*>(n.outer);
        if (c == nullptr) return;
        wxArrayString list;
        for (const auto& item : items) list.Add(wxString::FromUTF8(item));
        if (c->GetStrings() != list) c->Set(list);
    }

    static void SetRange(Native& n, const UiEvent& e) {
        if (auto* g = dynamic_cast<wxGauge*>(n.outer)) {
            const int span = std::max(1, e.rangeMax - e.rangeMin);
            if (g->GetRange() != span) g->SetRange(span);
            const int v = std::clamp(static_cast<int>(e.value) - e.rangeMin, 0, span);
            if (g->GetValue() != v) g->SetValue(v);
        } else if (auto* s = dynamic_cast<wxSpinButton*>(n.outer)) {
            if (s->GetValue() != static_cast<int>(e.value)) s->SetValue(static_cast<int>(e.value));
        }
    }

    std::unordered_map<HWND, Native> natives_;
    bool syncing_ = false;  // the mirror itself changes a notebook's pages
};

// Every shown window in front of its owner, after GTK may have raised an
// owner by itself (now, and once more after GTK's own handling of the event).
void KeepOwnedInFront() {
    const auto restack = [] {
        for (wxWindow* top : wxTopLevelWindows) {
            if (top->IsShown() && top->GetParent() == nullptr) Mirror::RaiseOwned(top);
        }
    };
    restack();
    wxTheApp->CallAfter(restack);
}

// --- Applying changes -----------------------------------------------------------

void Drain() {
    State& s = S();
    std::vector<UiEvent> batch;
    {
        sys::CheckedLock hold(s.lock);
        batch.swap(s.pending);
        s.scheduled = false;
    }
    if (s.mirror == nullptr) return;
    for (const UiEvent& e : batch) s.mirror->Apply(e);
}

class Observer : public UiObserver {
public:
    void OnUiEvent(const UiEvent& event) override {
        if (event.kind == UiEventKind::Posted || event.kind == UiEventKind::Focus ||
            event.kind == UiEventKind::ModalStart || event.kind == UiEventKind::ModalEnd) {
            return;
        }
        State& s = S();
        std::shared_ptr<CanvasPixels> canvas;
        if (event.kind == UiEventKind::Create &&
            IsCanvas(event.windowKind, event.style, (event.style & WS_CHILD) == 0)) {
            sys::CheckedLock hold(s.lock);
            auto& c = s.canvases[event.hwnd];
            if (!c) c = std::make_shared<CanvasPixels>();
        }
        if (event.kind == UiEventKind::Paint) {
            {
                sys::CheckedLock hold(s.lock);
                auto it = s.canvases.find(event.hwnd);
                if (it == s.canvases.end()) return;  // a native widget draws itself
                canvas = it->second;
            }
            CopyPainted(*event.surface, event.rect, *canvas);
        }
        bool schedule = false;
        {
            sys::CheckedLock hold(s.lock);
            s.pending.push_back(event);
            s.pending.back().surface = nullptr;
            schedule = !s.scheduled;
            s.scheduled = true;
        }
        if (schedule && s.running.load()) {
            wxTheApp->CallAfter(&Drain);
        }
    }
};

// Open native message boxes by the model's box (wx thread).
std::unordered_map<HWND, wxDialog*>& Boxes() {
    static auto* boxes = new std::unordered_map<HWND, wxDialog*>();
    return *boxes;
}

const char* ButtonLabel(int id) {
    switch (id) {
        case IDYES:
            return "&Yes";
        case IDNO:
            return "&No";
        case IDCANCEL:
            return "Cancel";
        default:
            return "OK";
    }
}

wxArtID IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return wxART_ERROR;
        case MB_ICONQUESTION:
            return wxART_QUESTION;
        case MB_ICONWARNING:
            return wxART_WARNING;
        case MB_ICONINFORMATION:
            return wxART_INFORMATION;
        default:
            return wxArtID();
    }
}

// A message box as a native dialog with the model's caption, text, icon and
// buttons. It is shown modeless: the model's own modal loop keeps the owner
// disabled, and the wx thread never blocks in a nested loop. A button (or the
// close box, as the box's cancel button) presses the model's button, so the
// answer reaches the asking thread through its own loop and filter.
class BoxDialog : public wxDialog {
public:
    BoxDialog(wxWindow* owner, const ModalWindowInfo& info)
        : wxDialog(owner, wxID_ANY, wxString::FromUTF8(info.caption), wxDefaultPosition,
                   wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
          hwnd_(info.hwnd),
          cancel_(info.cancelButton) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        const wxArtID icon = IconOf(info.type);
        if (!icon.empty()) {
            row->Add(new wxStaticBitmap(this, wxID_ANY,
                                        wxArtProvider::GetBitmap(icon, wxART_MESSAGE_BOX)),
                     0, wxALL, 10);
        }
        row->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(info.text)), 1,
                 wxALL | wxALIGN_CENTER_VERTICAL, 10);
        column->Add(row, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        for (int id : info.buttons) {
            auto* b = new wxButton(this, WxIdOf(id), ButtonLabel(id));
            b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Answer(id); });
            if (id == info.defaultButton) b->SetDefault();
            buttons->Add(b, 0, wxALL, 5);
        }
        column->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 5);
        SetSizerAndFit(column);
        CentreOnParent();  // on the screen when it has no owner
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (cancel_ == 0 && event.CanVeto()) {
                event.Veto();  // a box without a cancel button must be answered
                return;
            }
            Answer(cancel_ != 0 ? cancel_ : IDCANCEL);
        });
    }

    // Its owner may take it along (when the owner's window goes first).
    ~BoxDialog() override {
        auto it = Boxes().find(hwnd_);
        if (it != Boxes().end() && it->second == this) Boxes().erase(it);
    }

    static int WxIdOf(int id) {
        switch (id) {
            case IDYES:
                return wxID_YES;
            case IDNO:
                return wxID_NO;
            case IDCANCEL:
                return wxID_CANCEL;
            default:
                return wxID_OK;
        }
    }

    // Presses the model's button `id` and closes the native box.
    void Answer(int id) {
        if (answered_) return;
        answered_ = true;
        Boxes().erase(hwnd_);
        PressModalButton(hwnd_, id);
        Destroy();
    }

private:
    HWND hwnd_;
    int cancel_;
    bool answered_ = false;
};

// --- File dialogs --------------------------------------------------------------

// The panel's radio buttons inside the native dialog. GTK's file dialog
// keeps all its custom radio buttons in one group, so each group of the
// panel is a choice box under the panel's label of the group; preset as the
// panel set the buttons, read back when the user accepts.
class PanelHook : public wxFileDialogCustomizeHook {
public:
    explicit PanelHook(const std::vector<FileDialogRadio>& radios) {
        for (const FileDialogRadio& r : radios) {
            if (r.groupStart || groups_.empty()) groups_.push_back(Group{r.label, {}, {}, 0});
            Group& g = groups_.back();
            if (r.checked) g.chosen = static_cast<int>(g.buttons.size());
            g.buttons.push_back(r.hwnd);
            std::string text = r.text;
            std::erase(text, '&');
            g.texts.push_back(text);
        }
    }

    void AddCustomControls(wxFileDialogCustomize& customize) override {
        controls_.clear();
        for (const Group& g : groups_) {
            std::string label = g.label;
            std::erase(label, '&');
            if (!label.empty()) customize.AddStaticText(wxString::FromUTF8(label));
            std::vector<wxString> texts;
            for (const std::string& t : g.texts) texts.push_back(wxString::FromUTF8(t));
            wxFileDialogChoice* choice = customize.AddChoice(texts.size(), texts.data());
            choice->SetSelection(g.chosen);
            controls_.push_back(choice);
        }
    }

    void TransferDataFromCustomControls() override {
        for (std::size_t i = 0; i < controls_.size() && i < groups_.size(); ++i) {
            const int chosen = controls_[i]->GetSelection();
            if (chosen >= 0) groups_[i].chosen = chosen;
        }
    }

    // The buttons chosen, one per group.
    std::vector<HWND> Checked() const {
        std::vector<HWND> out;
        for (const Group& g : groups_) {
            if (g.chosen >= 0 && g.chosen < static_cast<int>(g.buttons.size())) {
                out.push_back(g.buttons[static_cast<std::size_t>(g.chosen)]);
            }
        }
        return out;
    }

    const std::vector<wxFileDialogChoice*>& Controls() const { return controls_; }

private:
    struct Group {
        std::string label;
        std::vector<HWND> buttons;
        std::vector<std::string> texts;
        int chosen = 0;
    };
    std::vector<Group> groups_;
    std::vector<wxFileDialogChoice*> controls_;
};

struct OpenFileDialog {
    wxFileDialog* dialog = nullptr;
    PanelHook* hook = nullptr;
};

// Open native file dialogs by the model's dialog (wx thread).
std::unordered_map<HWND, OpenFileDialog>& FileDialogs() {
    static auto* dialogs = new std::unordered_map<HWND, OpenFileDialog>();
    return *dialogs;
}

// The model's filters for GTK, whose patterns match case-sensitively: each
// pattern is offered as written, in lower and in upper case.
wxString Wildcard(const std::vector<std::pair<std::string, std::string>>& filters) {
    std::string out;
    for (const auto& [description, patterns] : filters) {
        std::vector<std::string> all;
        std::size_t start = 0;
        while (start <= patterns.size()) {
            const std::size_t end = std::min(patterns.find(';', start), patterns.size());
            const std::string one = patterns.substr(start, end - start);
            std::string lower = one;
            std::string upper = one;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& p : {one, lower, upper}) {
                if (!p.empty() && std::find(all.begin(), all.end(), p) == all.end())
                    all.push_back(p);
            }
            start = end + 1;
        }
        std::string joined;
        for (const std::string& p : all) joined += (joined.empty() ? "" : ";") + p;
        out += (out.empty() ? "" : "|") + description + "|" + joined;
    }
    return wxString::FromUTF8(out);
}

void ShowFileDialog(HWND hwnd, const FileDialogRequest& request);

// The model's file dialog `hwnd` as a native one, shown modal on the wx
// thread while the owner runs its own modal loop. The answer is played on
// the model's dialog on its thread; a name the model refuses (it says why)
// opens the native dialog again.
void ShowFileDialog(HWND hwnd, const FileDialogRequest& request) {
    long style = 0;
    if (request.open) {
        style = wxFD_OPEN | ((request.flags & OFN_FILEMUSTEXIST) != 0 ? wxFD_FILE_MUST_EXIST : 0);
    } else {
        style =
            wxFD_SAVE | ((request.flags & OFN_OVERWRITEPROMPT) != 0 ? wxFD_OVERWRITE_PROMPT : 0);
    }
    // Never wxFD_CHANGE_DIR: the process's current directory stays.
    const std::filesystem::path initial(request.fileName);
    wxFileDialog dialog(
        nullptr, wxString::FromUTF8(request.title), wxString::FromUTF8(request.folder),
        wxString::FromUTF8(initial.filename().string()), Wildcard(request.filters), style);
    if (!request.filters.empty()) dialog.SetFilterIndex(std::max(0, request.filterIndex - 1));
    PanelHook hook(request.radios);
    if (!request.radios.empty()) dialog.SetCustomizeHook(hook);
    FileDialogs()[hwnd] = OpenFileDialog{&dialog, &hook};
    const int result = dialog.ShowModal();
    FileDialogs().erase(hwnd);
    KeepOwnedInFront();
    if (result != wxID_OK) {
        PressModalButton(hwnd, IDCANCEL);
        return;
    }
    FileDialogAnswer answer;
    answer.path = dialog.GetPath().utf8_string();
    answer.filterIndex = dialog.GetFilterIndex() + 1;
    answer.checkedRadios = hook.Checked();
    std::error_code ec;
    answer.overwriteConfirmed =
        (style & wxFD_OVERWRITE_PROMPT) != 0 && std::filesystem::exists(answer.path, ec);
    PostToOwner(hwnd, [hwnd, answer] {
        if (AcceptFileDialog(hwnd, answer) || !IsWindow(hwnd)) return;
        FileDialogRequest again;
        if (DescribeFileDialog(hwnd, again)) {
            wxTheApp->CallAfter([hwnd, again] { ShowFileDialog(hwnd, again); });
        }
    });
}

class WxHost : public Host {
public:
    void OnModalWindow(const ModalWindowInfo& info) override {
        if (info.kind == ModalKind::FileDialog) {
            // On the owner thread, after the panel's OnInitDialog.
            FileDialogRequest request;
            if (!DescribeFileDialog(info.hwnd, request)) return;
            ScheduleDrain();
            wxTheApp->CallAfter([info, request] {
                State& st = S();
                if (st.mirror == nullptr) return;
                st.mirror->Skip(info.hwnd);
                ShowFileDialog(info.hwnd, request);
            });
            return;
        }
        if (info.kind != ModalKind::MessageBox) {
            return;  // dialogs show through the mirror
        }
        ScheduleDrain();
        wxTheApp->CallAfter([info] {
            State& st = S();
            if (st.mirror == nullptr) return;
            st.mirror->Skip(info.hwnd);
            auto* box = new BoxDialog(st.mirror->OwnerOf(info.hwnd), info);
            Boxes()[info.hwnd] = box;
            box->Show();
            box->Raise();
        });
    }

private:
    // Changes published so far are applied before a native dialog opens.
    static void ScheduleDrain() {
        State& s = S();
        sys::CheckedLock hold(s.lock);
        if (!s.scheduled) {
            s.scheduled = true;
            wxTheApp->CallAfter(&Drain);
        }
    }
};

class App : public wxApp {
public:
    bool OnInit() override {
        SetExitOnFrameDelete(false);
        wxImage::AddHandler(new wxPNGHandler());
        return true;
    }
    // The wx libraries may be unloaded with the module after the thread
    // ends (the wx clean-up is not run), taking the handler list with them.
    int OnExit() override {
        wxImage::CleanUpHandlers();
        return wxApp::OnExit();
    }
};

Observer& TheObserver() {
    static auto* observer = new Observer();
    return *observer;
}

WxHost& TheHost() {
    static auto* host = new WxHost();
    return *host;
}

// The screen as it is now. On X it is read from the server on the wx
// thread's connection: a screen DC reads through a surface GTK keeps for the
// process, and there every picture after the first showed the first one's
// content, so windows shown later never appeared in it.
wxImage ScreenImage() {
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11) {
        ScreenPixels pixels;
        if (!ReadScreen(static_cast<_XDisplay*>(info.dpy), pixels)) return wxImage();
        wxImage image(pixels.width, pixels.height, false);
        std::copy(pixels.rgb.begin(), pixels.rgb.end(), image.GetData());
        return image;
    }
    wxScreenDC screen;
    const wxSize size = screen.GetSize();
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

}  // namespace

bool RunOnWxThread(const std::function<void()>& call) {
    State& s = S();
    if (!s.running.load()) return false;
    if (OnWxThread()) {
        call();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    wxTheApp->CallAfter([call, done] {
        call();
        done->set_value();
    });
    finished.wait();
    return true;
}

void Flush() {
    RunOnWxThread([] { Drain(); });
}

void Repaint(HWND hwnd) {
    RunOnWxThread([hwnd] {
        Drain();
        if (wxWindow* w = NativeOf(hwnd)) {
            for (wxWindow* child : w->GetChildren()) child->Update();
            w->Update();
        }
    });
}

wxWindow* NativeOf(HWND hwnd) {
    State& s = S();
    return s.mirror == nullptr ? nullptr : s.mirror->Find(hwnd);
}

wxFileDialog* NativeFileDialog(HWND hwnd) {
    auto& open = FileDialogs();
    auto it = hwnd == 0 ? open.begin() : open.find(hwnd);
    return it == open.end() ? nullptr : it->second.dialog;
}

std::vector<wxFileDialogChoice*> NativeFileDialogChoices(HWND hwnd) {
    auto& open = FileDialogs();
    auto it = hwnd == 0 ? open.begin() : open.find(hwnd);
    return it == open.end() ? std::vector<wxFileDialogChoice*>{} : it->second.hook->Controls();
}

wxDialog* NativeMessageBox(HWND hwnd) {
    if (hwnd == 0) {
        return Boxes().empty() ? nullptr : Boxes().begin()->second;
    }
    auto it = Boxes().find(hwnd);
    return it == Boxes().end() ? nullptr : it->second;
}

}  // namespace orva::ui::wx

using orva::ui::wx::S;

extern "C" bool orva_ui_wx_start() {
    auto& s = orva::ui::wx::S();
    if (s.running.load()) return true;
    auto started = std::make_shared<std::promise<bool>>();
    auto ok = started->get_future();
    s.thread = std::thread([started] {
        auto& st = orva::ui::wx::S();
        st.wxThread = std::this_thread::get_id();
        wxApp::SetInstance(new orva::ui::wx::App());
        static char name[] = "orva";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
            started->set_value(false);
            return;
        }
        orva::ui::wx::Mirror mirror;
        st.mirror = &mirror;
        st.running.store(true);
        started->set_value(true);
        wxTheApp->OnRun();
        st.running.store(false);
        st.mirror = nullptr;
        wxTheApp->OnExit();
        // wxEntryCleanup would tear GTK down while other threads may still
        // publish; the process is ending anyway.
    });
    if (!ok.get()) {
        s.thread.join();
        return false;
    }
    orva::ui::AddObserver(&orva::ui::wx::TheObserver());
    // A host already installed (a script's, a test's) keeps answering.
    if (dynamic_cast<orva::ui::ConsoleHost*>(&orva::ui::CurrentHost()) != nullptr) {
        orva::ui::SetHost(&orva::ui::wx::TheHost());
    }
    return true;
}

extern "C" void orva_ui_wx_stop() {
    auto& s = orva::ui::wx::S();
    if (!s.thread.joinable()) return;
    orva::ui::RemoveObserver(&orva::ui::wx::TheObserver());
    if (&orva::ui::CurrentHost() == &orva::ui::wx::TheHost()) orva::ui::SetHost(nullptr);
    if (s.running.load()) {
        wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    }
    s.thread.join();
}

extern "C" bool orva_ui_wx_save_screen(const char* path) {
    bool saved = false;
    const std::string file = path == nullptr ? std::string() : std::string(path);
    orva::ui::wx::RunOnWxThread([&saved, &file] {
        // The picture shows every change published before the call, drawn.
        orva::ui::wx::Drain();
        for (wxWindow* top : wxTopLevelWindows) top->Update();
        const wxImage screen = orva::ui::wx::ScreenImage();
        saved = screen.IsOk() && screen.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    });
    return saved;
}

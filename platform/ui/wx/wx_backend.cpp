// The wx thread, the mirror of the window tree, canvas panels and the host
// that answers message boxes with native dialogs.
#include "platform/ui/wx/wx_backend.h"

#include <wx/artprov.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>
#include <wx/wx.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/canvas_pixels.h"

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
        if (pixels_->width <= 0 || pixels_->height <= 0) {
            return;
        }
        // The image borrows the buffer; the bitmap is made per paint by wx.
        wxImage image(pixels_->width, pixels_->height, pixels_->rgb.data(), true);
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }

    void OnMouse(wxMouseEvent& event) {
        const HWND h = hwnd_;
        const Point at{event.GetX(), event.GetY()};
        if (kind_ == WindowKind::Trackbar) {
            // The model turns the drag into its own scroll codes.
            if (event.LeftDown()) {
                dragging_ = true;
                InvokeOnOwner(h, [h, at] { UserTrackThumbTo(h, at); });
            } else if (event.Dragging() && dragging_) {
                InvokeOnOwner(h, [h, at] { UserTrackThumbTo(h, at); });
            } else if (event.LeftUp() && dragging_) {
                dragging_ = false;
                InvokeOnOwner(h, [h] { UserReleaseThumb(h); });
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

struct Native {
    wxWindow* outer = nullptr;   // frame, dialog or widget
    wxWindow* client = nullptr;  // where children go (the canvas of a top-level window)
    WindowKind kind = WindowKind::Generic;
    DWORD style = 0;
    bool topLevel = false;
    bool skipped = false;  // shown natively another way (message boxes)
};

void ToOwner(HWND h, std::function<void(Window&)> call) {
    InvokeOnOwner(h, [h, call = std::move(call)] {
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
                break;
            case UiEventKind::State:
                SetState(n, e);
                break;
            case UiEventKind::Geometry:
                Place(n, e.rect);
                break;
            case UiEventKind::Show:
                n.outer->Show(e.value != 0);
                if (n.topLevel && e.value != 0) n.outer->Raise();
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
        ForgetTree(outer);
        natives_[h] = Native{};
        natives_[h].skipped = true;
        if (topLevel && outer != nullptr) outer->Destroy();
    }

    wxWindow* TopOf(HWND h) const {
        wxWindow* w = Find(h);
        return w == nullptr ? nullptr : wxGetTopLevelParent(w);
    }

private:
    void Create(const UiEvent& e) {
        const bool topLevel = (e.style & WS_CHILD) == 0;
        wxWindow* parent = nullptr;
        if (e.parent != 0) {
            auto p = natives_.find(e.parent);
            if (p == natives_.end() || p->second.skipped) {
                if (!topLevel) {
                    natives_[e.hwnd].skipped = true;  // a child of something not shown
                    return;
                }
            } else {
                parent = topLevel ? p->second.outer : p->second.client;
            }
        }
        Native n;
        n.kind = e.windowKind;
        n.style = e.style;
        n.topLevel = topLevel;
        const wxPoint pos(e.rect.left, e.rect.top);
        const wxSize size(std::max(1, e.rect.Width()), std::max(1, e.rect.Height()));
        if (topLevel) {
            wxTopLevelWindow* top = nullptr;
            if (e.windowKind == WindowKind::Dialog) {
                top = new wxDialog(parent, wxID_ANY, wxString::FromUTF8(e.text), pos, wxDefaultSize,
                                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
            } else {
                top = new wxFrame(parent, wxID_ANY, wxString::FromUTF8(e.text), pos, wxDefaultSize);
            }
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
        n.outer->Show((e.style & WS_VISIBLE) != 0);
        natives_[e.hwnd] = n;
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
        auto click = [h](wxCommandEvent&) { InvokeOnOwner(h, [h] { UserClick(h); }); };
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
                    InvokeOnOwner(h, [h, index] { UserSelect(h, index); });
                };
                if ((e.style & 0x3) == CBS_DROPDOWNLIST) {
                    auto* c = new wxChoice(parent, wxID_ANY, pos, size);
                    c->Bind(wxEVT_CHOICE, select);
                    return c;
                }
                auto* c = new wxComboBox(parent, wxID_ANY, text, pos, size);
                c->Bind(wxEVT_COMBOBOX, select);
                return c;
            }
            case WindowKind::ListBox: {
                auto* l = new wxListBox(parent, wxID_ANY, pos, size);
                l->Bind(wxEVT_LISTBOX, [h](wxCommandEvent& ev) {
                    const int index = ev.GetSelection();
                    InvokeOnOwner(h, [h, index] { UserSelect(h, index); });
                });
                l->Bind(wxEVT_LISTBOX_DCLICK, [h](wxCommandEvent& ev) {
                    const int index = ev.GetSelection();
                    InvokeOnOwner(h, [h, index] { UserDoubleClick(h, index); });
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
                    InvokeOnOwner(h, [h] { UserScroll(h, SB_LINEUP, 0); });
                });
                s->Bind(wxEVT_SPIN_DOWN, [h](wxSpinEvent& ev) {
                    ev.Veto();
                    InvokeOnOwner(h, [h] { UserScroll(h, SB_LINEDOWN, 0); });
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
        ForgetTree(outer);
        natives_.erase(h);
        if (outer != nullptr) outer->Destroy();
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
            n.outer->SetPosition(wxPoint(r.left, r.top));
            n.outer->SetClientSize(size);
            n.client->SetSize(wxRect(wxPoint(0, 0), size));
        } else {
            n.outer->SetSize(r.left, r.top, size.x, size.y);
        }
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
};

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
        CentreOnScreen();
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (cancel_ == 0 && event.CanVeto()) {
                event.Veto();  // a box without a cancel button must be answered
                return;
            }
            Answer(cancel_ != 0 ? cancel_ : IDCANCEL);
        });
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

class WxHost : public Host {
public:
    void OnModalWindow(const ModalWindowInfo& info) override {
        if (info.kind != ModalKind::MessageBox) {
            return;  // dialogs and file dialogs show through the mirror
        }
        State& s = S();
        {
            // Changes published so far are applied before the box opens.
            sys::CheckedLock hold(s.lock);
            if (!s.scheduled) {
                s.scheduled = true;
                wxTheApp->CallAfter(&Drain);
            }
        }
        wxTheApp->CallAfter([info] {
            State& st = S();
            if (st.mirror == nullptr) return;
            st.mirror->Skip(info.hwnd);
            auto* box = new BoxDialog(nullptr, info);
            Boxes()[info.hwnd] = box;
            box->Show();
            box->Raise();
        });
    }
};

class App : public wxApp {
public:
    bool OnInit() override {
        SetExitOnFrameDelete(false);
        wxImage::AddHandler(new wxPNGHandler());
        return true;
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

wxWindow* NativeOf(HWND hwnd) {
    State& s = S();
    return s.mirror == nullptr ? nullptr : s.mirror->Find(hwnd);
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
    orva::ui::SetHost(&orva::ui::wx::TheHost());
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
        wxScreenDC screen;
        const wxSize size = screen.GetSize();
        wxBitmap bitmap(size.x, size.y, 24);
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        memory.SelectObject(wxNullBitmap);
        saved = bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    });
    return saved;
}

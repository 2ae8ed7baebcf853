// Windows: creation, destruction, message dispatch with reflection, state,
// geometry, focus, timers and the modal loop.
#include "platform/ui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/debug_output/debug_output.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/messaging.h"
#include "platform/ui/ui_thread.h"

namespace orva::ui {

// --- Message maps ------------------------------------------------------------

CmdTarget::~CmdTarget() = default;

const MessageMap* CmdTarget::GetThisMessageMap() {
    // The end of each chain: with no base function and no entries, it stops the walk in
    // FindMapEntry.
    static const MessageMap kRoot{nullptr, nullptr, 0};
    return &kRoot;
}

const MapEntry* FindMapEntry(const MessageMap* map, MapKind kind, UINT message, UINT code,
                             UINT id) {
    // The walk goes from the most derived class to its bases and returns the first match, so a
    // derived entry hides a base entry for the same message or id. Within one map the earlier
    // entry wins.
    for (; map != nullptr; map = map->base ? map->base() : nullptr) {
        for (std::size_t i = 0; i < map->count; ++i) {
            const MapEntry& e = map->entries[i];
            if (e.kind != kind) {
                continue;
            }
            bool match = false;
            switch (kind) {
                case MapKind::Message:
                case MapKind::ThreadMessage:
                    match = e.message == message;
                    break;
                case MapKind::Command:
                case MapKind::CommandRange:
                case MapKind::UpdateCommandUI:
                    // Both ends of the id range are included. The code plays no part here, so
                    // callers must check it themselves, as OnCommand does with code == 0.
                    match = id >= e.idFirst && id <= e.idLast;
                    break;
                case MapKind::Control:
                case MapKind::Notify:
                    match = e.code == code && id >= e.idFirst && id <= e.idLast;
                    break;
                case MapKind::Reflect:
                case MapKind::ReflectEx:
                    // For scroll messages the message alone decides, because OnChildNotify has no
                    // notification code to pass for them and hands over 0.
                    match = e.message == message &&
                            (message == WM_HSCROLL || message == WM_VSCROLL || e.code == code);
                    break;
            }
            if (match) {
                return &e;
            }
        }
    }
    return nullptr;
}

bool CmdTarget::DispatchMap(MapKind kind, UINT code, UINT id, MapCall& call) {
    const MapEntry* e = FindMapEntry(GetMessageMap(), kind, call.message, code, id);
    if (e == nullptr) {
        return false;
    }
    // The handler leaves its answer in call, so the caller reads call.result or call.handled
    // afterwards. The true returned here only says that an entry was found and run.
    e->call(*this, call);
    return true;
}

bool CmdTarget::OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) {
    const MessageMap* map = GetMessageMap();
    switch (code) {
        case CmdCode::Command: {
            MapCall call{WM_COMMAND, MakeWParam(id, 0), 0};
            // Single-command entries are searched through the whole class chain before range
            // entries, so a base class's single entry wins over a derived class's range.
            return DispatchMap(MapKind::Command, 0, id, call) ||
                   DispatchMap(MapKind::CommandRange, 0, id, call);
        }
        case CmdCode::UpdateUi: {
            MapCall call{0, MakeWParam(id, 0), reinterpret_cast<LPARAM>(cmdUI)};
            return DispatchMap(MapKind::UpdateCommandUI, 0, id, call);
        }
        case CmdCode::Probe:
            // A probe looks for the same entries as Command but runs none, so asking whether a
            // command has a handler has no side effects.
            return FindMapEntry(map, MapKind::Command, WM_COMMAND, 0, id) != nullptr ||
                   FindMapEntry(map, MapKind::CommandRange, WM_COMMAND, 0, id) != nullptr;
    }
    return false;
}

const RuntimeClass* CmdTarget::ThisClass() {
    static const RuntimeClass kClass{"CmdTarget", nullptr, nullptr};
    return &kClass;
}

const char* KindName(WindowKind kind) {
    switch (kind) {
        case WindowKind::Generic:
            return "window";
        case WindowKind::Dialog:
            return "dialog";
        case WindowKind::Static:
            return "static";
        case WindowKind::Button:
            return "button";
        case WindowKind::Edit:
            return "edit";
        case WindowKind::ComboBox:
            return "combobox";
        case WindowKind::ListBox:
            return "listbox";
        case WindowKind::UpDown:
            return "updown";
        case WindowKind::Trackbar:
            return "trackbar";
        case WindowKind::Progress:
            return "progress";
    }
    return "window";
}

// --- Core helpers ------------------------------------------------------------

namespace detail {

void AssertOwner(const WindowCore& core, const char* what) {
    ThreadQueue* q = CurrentQueueIfAny();
    // A thread that has no queue at all owns no window and fails this check too.
    if (q == nullptr || q->Id() != core.thread) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "orva ui: %s on window %u from a thread that does not own it", what,
                      core.hwnd);
        dbgout::Write(text);
        std::abort();
    }
}

WindowCore* OwnedCore(HWND hwnd) {
    ThreadQueue* q = CurrentQueueIfAny();
    if (q == nullptr) {
        // Null covers three cases for the caller: a thread without a queue, a handle with no
        // window, and a window that belongs to another thread.
        return nullptr;
    }
    auto core = FindWindow(hwnd);
    // The table keeps the core alive until the owner thread removes it, so
    // the owner thread may hold the raw pointer.
    return core && core->thread == q->Id() ? core.get() : nullptr;
}

Window* ObjectOf(HWND hwnd) {
    WindowCore* core = OwnedCore(hwnd);
    return core == nullptr ? nullptr : core->object;
}

LRESULT CallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = ObjectOf(hwnd);
    // A window that is gone, detached from its object or owned by another thread gets no call, and
    // the answer is 0.
    return w == nullptr ? 0 : w->WindowProc(message, wParam, lParam);
}

namespace {

// An event about the window as it is now.
UiEvent EventOf(const WindowCore& core, UiEventKind kind, long long value) {
    UiEvent e;
    e.kind = kind;
    e.hwnd = core.hwnd;
    // Looked up in the window table, so an event that should name the parent must be built before
    // the window is removed from there.
    e.parent = ParentOf(core.hwnd);
    e.owner = core.owner;
    e.thread = core.thread;
    e.id = core.id;
    e.value = value;
    e.windowKind = core.kind;
    e.style = core.style;
    e.rect = core.GetRect();
    return e;
}

}  // namespace

void PublishChange(const WindowCore& core, UiEventKind kind, long long value,
                   const std::string& text) {
    // Leaves early so that the text and list items are not copied when nobody listens.
    if (!HasObservers()) {
        return;
    }
    UiEvent e = EventOf(core, kind, value);
    e.text = text;
    if (kind == UiEventKind::Range) {
        e.rangeMin = core.ctl.rangeMin;
        e.rangeMax = core.ctl.rangeMax;
    } else if (kind == UiEventKind::Items) {
        e.items.reserve(core.ctl.items.size());
        for (const ListItem& item : core.ctl.items) {
            e.items.push_back(item.text);
        }
    }
    Publish(e);
}

void PublishEntries(HWND hwnd, UiEventKind kind, long long value, std::vector<UiEntry> entries,
                    std::shared_ptr<const Surface> picture) {
    // Quietly does nothing for handle 0, without observers, or when the calling thread does not
    // own the window.
    const WindowCore* core = hwnd != 0 && HasObservers() ? OwnedCore(hwnd) : nullptr;
    if (core == nullptr) {
        return;
    }
    UiEvent e = EventOf(*core, kind, value);
    e.entries = std::move(entries);
    e.picture = std::move(picture);
    Publish(e);
}

}  // namespace detail

namespace {

// Shared by the windows of all UI threads, hence atomic. Each new window takes the next number as
// its z-order value, starting with 1.
std::atomic<std::uint64_t> gCreateOrder{0};

}  // namespace

// --- Window ------------------------------------------------------------------

Window::Window() = default;

Window::~Window() {
    // By now the derived parts are gone, so the messages of this destruction reach Window's own
    // virtual functions and not overrides. A class that must handle WM_DESTROY itself has to be
    // destroyed earlier.
    if (hwnd_ != 0) {
        DestroyWindow();
    }
}

detail::WindowCore& Window::Core() const {
    // For calls that make no sense without a window: a missing one aborts here, while CoreIfAny
    // returns null. A call from the wrong thread aborts in both.
    detail::WindowCore* core = CoreIfAny();
    if (core == nullptr) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "orva ui: call on window object %p that has no window of this thread",
                      static_cast<const void*>(this));
        dbgout::Write(text);
        std::abort();
    }
    return *core;
}

detail::WindowCore* Window::CoreIfAny() const {
    if (hwnd_ == 0) {
        return nullptr;
    }
    // hwnd_ can be set while the table no longer holds the window, so a nonzero handle alone
    // proves nothing.
    auto core = detail::FindWindow(hwnd_);
    if (!core) {
        return nullptr;
    }
    detail::AssertOwner(*core, "a window call");
    return core.get();
}

Window* Window::FromHandle(HWND hwnd) { return detail::ObjectOf(hwnd); }

bool Window::PreCreateWindow(CreateParams& /*params*/) { return true; }

bool Window::CreateEx(const CreateParams& params) {
    if (hwnd_ != 0) {
        return false;
    }
    // A copy, so that PreCreateWindow can change the parameters without touching the caller's.
    CreateParams p = params;
    if (!PreCreateWindow(p)) {
        return false;
    }
    EnsureBackend();
    auto queue = detail::CurrentQueue();
    auto core = std::make_shared<detail::WindowCore>();
    core->queue = queue;
    core->thread = queue->Id();
    core->kind = p.kind;
    core->id = p.id;
    core->style = p.style;
    core->exStyle = p.exStyle;
    core->font = p.font;
    core->SetText(p.text);
    core->SetRect(p.rect);
    core->object = this;
    core->zOrder.store(++gCreateOrder);
    core->shown.store((p.style & WS_VISIBLE) != 0);
    // The same parent parameter means two things: with WS_CHILD it becomes the parent in the
    // window tree, without it only the owner. Position and visibility follow the tree and ignore
    // the owner.
    if (p.parent != 0 && (p.style & WS_CHILD) == 0) {
        core->owner = p.parent;
    }
    const HWND h = detail::AddWindow(core);
    if (p.parent != 0 && (p.style & WS_CHILD) != 0) {
        detail::LinkChild(p.parent, h);
    }
    // Set before WM_CREATE is sent, so its handler can already use this window, for example as the
    // parent of its controls.
    hwnd_ = h;
    detail::PublishChange(*core, UiEventKind::Create, static_cast<long long>(p.kind), p.text);
    // A handler that answers -1 refuses the creation. The window then goes through the normal
    // destruction, PostNcDestroy included, so an object that deletes itself there is gone when
    // false is returned.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return false;
    }
    core->created = true;
    if (IsWindowVisible()) {
        // A window that is on the screen from its creation paints once, as
        // one shown later does.
        ::orva::ui::InvalidateRect(h, nullptr, true);
    }
    return true;
}

void Window::SendDestroy(HWND h) {
    detail::WindowCore* core = detail::OwnedCore(h);
    if (core == nullptr) {
        // A child on another thread is destroyed by its own thread.
        InvokeOnOwner(h, [h] {
            if (Window* w = Window::FromHandle(h)) {
                w->DestroyWindow();
            }
        });
        return;
    }
    // Set before WM_DESTROY goes out, so a handler that calls DestroyWindow again gets false
    // instead of starting a second round.
    core->destroying = true;
    detail::CallWindowProc(h, WM_DESTROY, 0, 0);
    // WM_DESTROY travels from the top down: a parent hears it while its children still exist and
    // can still read their state.
    for (HWND child : detail::ChildrenOf(h)) {
        SendDestroy(child);
    }
}

void Window::FinishDestroy(HWND h) {
    // Holds the core through the rest of the function, because RemoveWindow takes it out of the
    // table while its fields are still needed.
    auto keep = detail::FindWindow(h);
    if (!keep || detail::OwnedCore(h) == nullptr) {
        return;
    }
    // The second pass runs from the bottom up, so each window gets WM_NCDESTROY after its children
    // on this thread are gone.
    for (HWND child : detail::ChildrenOf(h)) {
        FinishDestroy(child);
    }
    detail::CallWindowProc(h, WM_NCDESTROY, 0, 0);
    detail::ThreadQueue& q = *keep->queue;
    // The queue must keep nothing that names this handle, or timers, paints, focus and capture
    // would go on pointing at a window that no longer exists.
    q.KillTimersOf(h);
    q.RemovePaint(h);
    if (q.focus == h) {
        q.focus = 0;
    }
    if (q.capture == h) {
        q.capture = 0;
    }
    // Published while the window is still in the table, so the event can carry its parent.
    detail::PublishChange(*keep, UiEventKind::Destroy);
    Window* object = keep->object;
    // Unhooked before the removal. The local pointer is then used once, since PostNcDestroyFrom
    // may delete the object.
    keep->object = nullptr;
    detail::RemoveWindow(h);
    if (object != nullptr) {
        object->PostNcDestroyFrom(h);
    }
}

void Window::PostNcDestroyFrom(HWND h) {
    // Only the window this object is attached to at this moment may end it. For any other handle
    // the object stays as it is.
    if (hwnd_ != h) {
        return;
    }
    // Cleared first, so that an override of PostNcDestroy that deletes the object does not make
    // the destructor destroy the window again.
    hwnd_ = 0;
    if (UiThread* t = UiThread::Current(); t != nullptr && t->GetMainWnd() == this) {
        // The thread ends with its main window.
        t->SetMainWnd(nullptr);
        // Must come before PostNcDestroy, after which the object may no longer exist.
        PostQuitMessage(0);
    }
    PostNcDestroy();
}

bool Window::DestroyWindow() {
    detail::WindowCore* core = CoreIfAny();
    if (core == nullptr || core->destroying) {
        return false;
    }
    // Copied because hwnd_ is cleared on the way and the object itself may be deleted in
    // FinishDestroy. Nothing after that call may use a member.
    const HWND h = hwnd_;
    SendDestroy(h);
    FinishDestroy(h);
    return true;
}

void Window::PostNcDestroy() {}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::orva::ui::SendMessage(hwnd_, message, wParam, lParam);
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::orva::ui::PostMessage(hwnd_, message, wParam, lParam);
}

bool Window::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A WM_NOTIFY names its sender in the record that lParam points to, while commands and scroll
    // messages carry the handle in lParam itself. Callers check lParam for 0 first, as the record
    // is read unchecked.
    HWND child = message == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom
                                      : static_cast<HWND>(lParam);
    if (child == 0 || child == hwnd_) {
        return false;
    }
    // A sender owned by another thread gives null here, so its notification is not reflected and
    // stays with the parent.
    Window* w = FromHandle(child);
    return w != nullptr && w->OnChildNotify(message, wParam, lParam, result);
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        // Commands, notifications and scroll messages go through their own routes first. What
        // these leave unhandled falls to the message map and then to DefWindowProc, like other
        // messages.
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) {
                return 0;
            }
            break;
        case WM_NOTIFY:
            if (lParam != 0 && OnNotify(wParam, lParam, &result)) {
                return result;
            }
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (lParam != 0 && ReflectToChild(message, wParam, lParam, &result)) {
                return result;
            }
            break;
        default:
            break;
    }
    MapCall call{message, wParam, lParam};
    if (DispatchMap(MapKind::Message, 0, 0, call)) {
        return call.result;
    }
    return DefWindowProc(message, wParam, lParam);
}

bool Window::OnCommand(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The control that sent the command gets the first chance. If it takes it, the parent's own
    // map entries do not run.
    if (lParam != 0 && ReflectToChild(WM_COMMAND, wParam, lParam, &result)) {
        return true;
    }
    const UINT id = LoWord(wParam);
    const UINT code = HiWord(wParam);
    MapCall call{WM_COMMAND, wParam, lParam};
    if (DispatchMap(MapKind::Control, code, id, call)) {
        return true;
    }
    // Only code 0, as sent by a menu item or a button click, counts as a command. Other codes,
    // such as EN_CHANGE, can match only a Control entry.
    if (code == 0 && (DispatchMap(MapKind::Command, 0, id, call) ||
                      DispatchMap(MapKind::CommandRange, 0, id, call))) {
        return true;
    }
    return false;
}

bool Window::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (ReflectToChild(WM_NOTIFY, wParam, lParam, result)) {
        // Reflection has already filled in the result, which WindowProc returns to the sender.
        return true;
    }
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    MapCall call{WM_NOTIFY, wParam, lParam};
    if (DispatchMap(MapKind::Notify, hdr->code, hdr->idFrom, call)) {
        *result = call.result;
        return true;
    }
    return false;
}

bool Window::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    if (message == WM_COMMAND) {
        code = HiWord(wParam);
    } else if (message == WM_NOTIFY) {
        code = reinterpret_cast<const NMHDR*>(lParam)->code;
    }
    MapCall call{message, wParam, lParam};
    if (DispatchMap(MapKind::Reflect, code, 0, call)) {
        *result = call.result;
        return true;
    }
    if (DispatchMap(MapKind::ReflectEx, code, 0, call)) {
        *result = call.result;
        // A ReflectEx handler decides for itself: with handled false the parent goes on and tries
        // its own entries. A plain Reflect entry above ends the search in any case.
        return call.handled;
    }
    return false;
}

bool Window::PreTranslateMessage(MSG& /*msg*/) { return false; }

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    detail::WindowCore* core = CoreIfAny();
    if (core == nullptr) {
        return 0;
    }
    bool handled = false;
    // The behaviour specific to the window's kind comes first and can replace the defaults below,
    // WM_CLOSE included.
    const LRESULT r = detail::KindProc(*this, *core, message, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    switch (message) {
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_PAINT:
            // A window that does not paint must still drop its pending paint, or the request would
            // stay in the queue.
            core->queue->RemovePaint(hwnd_);
            return 0;
        case WM_ERASEBKGND:
            // Fills what the context lets through with the window's background.
            if (wParam != 0) {
                // wParam holds the address of the DC, as BeginPaint sends it. The pointer is good
                // only during the message, and filling the clip box keeps the fill within the part
                // to repaint.
                DC& dc = *reinterpret_cast<DC*>(wParam);
                dc.FillSolidRect(dc.GetClipBox(), BackgroundColor());
            }
            return 1;
        case WM_SETTEXT:
            SetWindowText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
            return 1;
        default:
            return 0;
    }
}

bool Window::SubclassDlgItem(UINT id, Window* parent) {
    if (parent == nullptr) {
        return false;
    }
    const HWND h = parent->GetDlgItemHwnd(id);
    return h != 0 && SubclassWindow(h);
}

bool Window::SubclassWindow(HWND hwnd) {
    detail::WindowCore* core = detail::OwnedCore(hwnd);
    if (core == nullptr || hwnd_ != 0) {
        // An object that already has a window cannot take a second one. The call succeeds only if
        // it is asked for the window it already holds.
        return core != nullptr && core->object == this;
    }
    Window* previous = core->object;
    if (previous != nullptr) {
        // The old object must forget the handle before it can be freed below, because its
        // destructor destroys any window it still names.
        previous->hwnd_ = 0;
    }
    core->object = this;
    hwnd_ = hwnd;
    // Frees the object the framework had supplied for this window once it has been replaced. An
    // object owned by someone else is only detached.
    if (core->defaultObject && core->defaultObject.get() == previous) {
        core->defaultObject.reset();
    }
    return true;
}

// --- State -------------------------------------------------------------------

WindowKind Window::GetKind() const { return Core().kind; }
UINT Window::GetDlgCtrlID() const { return Core().id; }
void Window::SetDlgCtrlID(UINT id) { Core().id = id; }
DWORD Window::GetStyle() const { return Core().style; }
DWORD Window::GetExStyle() const { return Core().exStyle; }

bool Window::ModifyStyle(DWORD remove, DWORD add) {
    detail::WindowCore& c = Core();
    const DWORD before = c.style;
    // Removal comes first, so a bit named in both masks ends up set: style 6 with remove 2 and add
    // 10 gives (6 & ~2) | 10 = 14.
    c.style = (c.style & ~remove) | add;
    if (c.style != before) {
        detail::PublishChange(c, UiEventKind::State, c.style);
    }
    return c.style != before;
}

bool Window::ModifyStyleEx(DWORD remove, DWORD add) {
    detail::WindowCore& c = Core();
    const DWORD before = c.exStyle;
    c.exStyle = (c.exStyle & ~remove) | add;
    return c.exStyle != before;
}

void Window::SetWindowText(const std::string& text) {
    detail::WindowCore& c = Core();
    c.SetText(text);
    detail::PublishChange(c, UiEventKind::Text, 0, text);
    if (c.kind == WindowKind::Edit) {
        // As on the platform, text set by the program is a change too.
        NotifyParent(EN_CHANGE);
    }
}

std::string Window::GetWindowText() const { return Core().Text(); }

bool Window::ShowWindow(int command) {
    detail::WindowCore& c = Core();
    const bool was = (c.style & WS_VISIBLE) != 0;
    // Every command except SW_HIDE counts as showing.
    const bool show = command != SW_HIDE;
    // A top-level window shown maximised keeps WS_MAXIMIZE until it is shown
    // normal or restored. The model has no screen: a real-window backend
    // fills the screen's work area and reports that size back.
    const DWORD maximized = c.style & WS_MAXIMIZE;
    if ((c.style & WS_CHILD) == 0 && command == SW_SHOWMAXIMIZED) {
        c.style |= WS_MAXIMIZE;
    } else if (command == SW_SHOWNORMAL || command == SW_RESTORE) {
        c.style &= ~WS_MAXIMIZE;
    }
    // A visible window whose maximised state changes gets an event here, because the block below
    // runs only when the visibility changes.
    if (show && was && (c.style & WS_MAXIMIZE) != maximized) {
        detail::PublishChange(c, UiEventKind::Show, 1);
    }
    if (was != show) {
        // The style is updated before WM_SHOWWINDOW, so a handler that asks for the visibility
        // gets the new answer.
        c.style = show ? (c.style | WS_VISIBLE) : (c.style & ~WS_VISIBLE);
        c.shown.store(show);
        WindowProc(WM_SHOWWINDOW, show ? 1 : 0, 0);
        if (show) {
            // Showing paints the window and its visible children.
            InvalidateTree(hwnd_);
        }
        detail::PublishChange(c, UiEventKind::Show, show ? 1 : 0);
    }
    return was;
}

void Window::InvalidateTree(HWND hwnd) {
    ::orva::ui::InvalidateRect(hwnd, nullptr, true);
    for (HWND child : detail::ChildrenOf(hwnd)) {
        auto core = detail::FindWindow(child);
        if (core && (core->style & WS_VISIBLE) != 0) {
            // A hidden child is skipped with all its descendants, as none of them can be seen.
            InvalidateTree(child);
        }
    }
}

bool Window::IsWindowVisible() const {
    // Visible when it and every parent up to the top level carry WS_VISIBLE.
    for (HWND h = hwnd_; h != 0;) {
        auto core = detail::FindWindow(h);
        if (!core || (core->style & WS_VISIBLE) == 0) {
            return false;
        }
        // The first window without WS_CHILD ends the walk, so a hidden owner does not hide the
        // dialogs it owns. A child whose parent chain runs out before such a window counts as not
        // visible.
        if ((core->style & WS_CHILD) == 0) {
            return true;
        }
        h = detail::ParentOf(h);
    }
    return false;
}

bool Window::EnableWindow(bool enable) {
    detail::WindowCore& c = Core();
    const bool wasDisabled = (c.style & WS_DISABLED) != 0;
    // Equal values mean a change is due, since one flag says disabled and the other asks for
    // enabled: disabled with enable true, or enabled with enable false. Otherwise no message is
    // sent.
    if (wasDisabled == enable) {
        c.style = enable ? (c.style & ~WS_DISABLED) : (c.style | WS_DISABLED);
        WindowProc(WM_ENABLE, enable ? 1 : 0, 0);
        detail::PublishChange(c, UiEventKind::Enable, enable ? 1 : 0);
        Invalidate(true);
    }
    // Tells whether the window was disabled before the call, not whether the call succeeded.
    return wasDisabled;
}

bool Window::IsWindowEnabled() const { return (Core().style & WS_DISABLED) == 0; }

void Window::SetFont(const FontDesc& font) {
    Core().font = font;
    detail::PublishChange(Core(), UiEventKind::State, Core().style, font.name);
}

FontDesc Window::GetFont() const { return Core().font; }

// --- Relations ---------------------------------------------------------------

Window* Window::GetParent() const {
    const HWND p = GetParentHwnd();
    return p == 0 ? nullptr : FromHandle(p);
}

HWND Window::GetParentHwnd() const {
    detail::WindowCore& c = Core();
    // For a child this is its tree parent. For a top-level window it is its owner, or 0 if it has
    // none.
    return (c.style & WS_CHILD) != 0 ? detail::ParentOf(hwnd_) : c.owner;
}

HWND Window::GetOwnerHwnd() const { return Core().owner; }

HWND Window::GetTopLevelHwnd() const {
    HWND h = hwnd_;
    for (;;) {
        // Follows only tree links, so a dialog with an owner is its own top level.
        const HWND p = detail::ParentOf(h);
        if (p == 0) {
            return h;
        }
        h = p;
    }
}

HWND Window::GetDlgItemHwnd(UINT id) const {
    // Called only for its check: it aborts without a window or on the wrong thread.
    Core();
    for (HWND child : detail::ChildrenOf(hwnd_)) {
        auto core = detail::FindWindow(child);
        // Searches direct children only, and the first one with the id wins when several share it.
        if (core && core->id == id) {
            return child;
        }
    }
    return 0;
}

Window* Window::GetDlgItem(UINT id) const { return FromHandle(GetDlgItemHwnd(id)); }

bool Window::IsChild(HWND hwnd) const {
    // Finds descendants at any depth. The walk starts at the parent of hwnd, so a window is not
    // its own child.
    for (HWND p = detail::ParentOf(hwnd); p != 0; p = detail::ParentOf(p)) {
        if (p == hwnd_) {
            return true;
        }
    }
    return false;
}

// --- Geometry ----------------------------------------------------------------

namespace {

Point ScreenOrigin(HWND h) {
    Point origin;
    while (h != 0) {
        auto core = detail::FindWindow(h);
        if (!core) {
            break;
        }
        const Rect r = core->GetRect();
        // Each rectangle is relative to its parent, so the screen origin is the sum up the tree: a
        // child at (10, 20) in a window at (100, 50) starts at (110, 70).
        origin.x += r.left;
        origin.y += r.top;
        h = detail::ParentOf(h);
    }
    return origin;
}

}  // namespace

Rect Window::GetWindowRect() const {
    const Rect r = Core().GetRect();
    const Point o = ScreenOrigin(hwnd_);
    return {o.x, o.y, o.x + r.Width(), o.y + r.Height()};
}

Rect Window::GetClientRect() const {
    const Rect r = Core().GetRect();
    return {0, 0, r.Width(), r.Height()};
}

void Window::MoveWindow(const Rect& rect) {
    detail::WindowCore& c = Core();
    const Rect before = c.GetRect();
    // Stored before WM_SIZE, so the handler already sees the new size through GetClientRect. An
    // unchanged rectangle sends no message and no event.
    c.SetRect(rect);
    if (before != rect) {
        WindowProc(WM_SIZE, 0, MakeLParam(rect.Width(), rect.Height()));
        detail::PublishChange(c, UiEventKind::Geometry);
    }
}

Point Window::ClientToScreen(Point p) const {
    Core();
    const Point o = ScreenOrigin(hwnd_);
    return {p.x + o.x, p.y + o.y};
}

Point Window::ScreenToClient(Point p) const {
    Core();
    const Point o = ScreenOrigin(hwnd_);
    return {p.x - o.x, p.y - o.y};
}

Rect Window::ClientToScreen(const Rect& r) const {
    const Point o = ClientToScreen(Point{0, 0});
    return r.Offset(o.x, o.y);
}

Rect Window::ScreenToClient(const Rect& r) const {
    const Point o = ClientToScreen(Point{0, 0});
    return r.Offset(-o.x, -o.y);
}

void Window::BringWindowToTop() { ::orva::ui::BringWindowToTop(hwnd_); }

// --- Focus, capture, timers, painting ----------------------------------------

HWND Window::SetFocus() {
    detail::WindowCore& c = Core();
    detail::ThreadQueue& q = *c.queue;
    const HWND old = q.focus;
    if (old == hwnd_) {
        return old;
    }
    // Changed before either message goes out, so GetFocus gives the new window even inside the old
    // one's WM_KILLFOCUS handler.
    q.focus = hwnd_;
    // Focus is kept per queue, so the window losing it is one of this same thread.
    if (old != 0) {
        detail::CallWindowProc(old, WM_KILLFOCUS, hwnd_, 0);
    }
    WindowProc(WM_SETFOCUS, old, 0);
    detail::PublishChange(c, UiEventKind::Focus, 1);
    return old;
}

HWND Window::GetFocus() {
    detail::ThreadQueue* q = detail::CurrentQueueIfAny();
    return q == nullptr ? 0 : q->focus;
}

void Window::SetCapture() { Core().queue->capture = hwnd_; }

void Window::ReleaseCapture() {
    if (detail::ThreadQueue* q = detail::CurrentQueueIfAny()) {
        q->capture = 0;
    }
}

HWND Window::GetCapture() {
    detail::ThreadQueue* q = detail::CurrentQueueIfAny();
    return q == nullptr ? 0 : q->capture;
}

UINT Window::SetTimer(UINT id, UINT elapseMillis) {
    Core().queue->SetTimer(hwnd_, id, elapseMillis);
    return id;
}

bool Window::KillTimer(UINT id) { return Core().queue->KillTimer(hwnd_, id); }

void Window::Invalidate(bool erase) { ::orva::ui::InvalidateRect(hwnd_, nullptr, erase); }

void Window::InvalidateRect(const Rect& rect, bool erase) {
    ::orva::ui::InvalidateRect(hwnd_, &rect, erase);
}

Surface& Window::GetSurface() {
    detail::WindowCore& c = Core();
    const Rect client = GetClientRect();
    // The surface is made or resized only when asked for, so a window that is never drawn keeps
    // the size it started with. Resizing passes the background colour for the fill.
    if (c.surface.Width() != client.Width() || c.surface.Height() != client.Height()) {
        c.surface.Resize(client.Width(), client.Height(), BackgroundColor());
    }
    return c.surface;
}

DC Window::GetDC() { return DC(GetSurface()); }

DC Window::BeginPaint(PaintStruct& ps) {
    detail::WindowCore& c = Core();
    Rect invalid;
    bool erase = false;
    if (!c.queue->PaintPending(hwnd_, &invalid, &erase)) {
        // BeginPaint outside a paint request gets an empty rectangle, so the DC clips away what is
        // drawn.
        invalid = Rect{};
    }
    // Withdrawn before the erase message and the drawing, so an invalidation made during painting
    // counts as a new request and is not lost.
    c.queue->RemovePaint(hwnd_);
    c.paintBegun = true;
    const Rect client = GetClientRect();
    // Clipped to the client area: with a 100 x 50 client, {-5, 10, 200, 60} becomes {0, 10, 100,
    // 50}. If nothing is left, the rectangle is normalised to all zeros.
    ps.rcPaint = {std::max(invalid.left, client.left), std::max(invalid.top, client.top),
                  std::min(invalid.right, client.right), std::min(invalid.bottom, client.bottom)};
    if (ps.rcPaint.IsEmpty()) {
        ps.rcPaint = Rect{};
    }
    ps.fErase = erase;
    DC dc(GetSurface(), ps.rcPaint);
    if (erase) {
        // Sent straight to WindowProc so that the address of the local dc stays valid for the
        // whole call.
        WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    }
    return dc;
}

void Window::EndPaint(const PaintStruct& /*ps*/) {}

COLORREF Window::BackgroundColor() const {
    return Core().kind == WindowKind::Generic ? GetSysColor(COLOR_WINDOW)
                                              : GetSysColor(COLOR_BTNFACE);
}

// --- Dialog-item helpers -----------------------------------------------------

namespace {

Window& ItemOrAbort(const Window& parent, UINT id) {
    // A control owned by another thread is not found either, because GetDlgItem returns only
    // objects of the calling thread.
    Window* w = parent.GetDlgItem(id);
    if (w == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "orva ui: no dialog item %u", id);
        dbgout::Write(text);
        std::abort();
    }
    return *w;
}

}  // namespace

void Window::SetDlgItemText(UINT id, const std::string& text) {
    ItemOrAbort(*this, id).SetWindowText(text);
}

std::string Window::GetDlgItemText(UINT id) const { return ItemOrAbort(*this, id).GetWindowText(); }

void Window::SetDlgItemInt(UINT id, int value, bool isSigned) {
    // Unsigned output reinterprets the bits of value, so -1 is written as 4294967295.
    SetDlgItemText(id,
                   isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned>(value)));
}

int Window::GetDlgItemInt(UINT id, bool* translated, bool isSigned) const {
    const std::string text = GetDlgItemText(id);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be a number: "12" passes, while "12a" and an empty text fail, and "-3"
    // passes only when signed. The result is 0 on failure, so only translated tells it from a real
    // 0.
    const bool ok = !text.empty() && end != nullptr && *end == '\0' && (isSigned || v >= 0);
    if (translated != nullptr) {
        *translated = ok;
    }
    return ok ? static_cast<int>(v) : 0;
}

LRESULT Window::SendDlgItemMessage(UINT id, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::orva::ui::SendMessage(GetDlgItemHwnd(id), message, wParam, lParam);
}

void Window::NotifyParent(UINT code) {
    detail::WindowCore& c = Core();
    // Uses the tree parent and not the owner, so a top-level window notifies nobody. The message
    // is sent, not posted, and the handle in lParam is what lets the parent reflect it back to
    // this control.
    const HWND parent = detail::ParentOf(hwnd_);
    if (parent != 0) {
        ::orva::ui::SendMessage(parent, WM_COMMAND, MakeWParam(c.id, code), hwnd_);
    }
}

// --- Modal loop --------------------------------------------------------------

int Window::RunModalLoop(bool showOnIdle) {
    detail::WindowCore& c = Core();
    const HWND h = hwnd_;
    detail::ThreadQueue& q = *c.queue;
    ++q.modalDepth;
    modalRunning_ = true;
    // Both fields are reset on entry, so an EndModalLoop called before the loop starts has no
    // effect. The -1 stays the result if the window is destroyed or WM_QUIT arrives.
    modalResult_ = -1;
    bool showPending = showOnIdle && (c.style & WS_VISIBLE) == 0;
    detail::PublishChange(c, UiEventKind::ModalStart, 0, c.Text());
    long idleCount = 0;
    MSG msg;
    // The window may be destroyed while a message is handled, but the loop goes on reading members
    // afterwards, so the object itself must outlive the loop.
    while (modalRunning_ && IsWindow(h)) {
        while (!PeekMessage(msg, false)) {
            if (showPending) {
                // A dialog created hidden shows when its loop first has nothing to do.
                showPending = false;
                ShowWindow(SW_SHOWNORMAL);
            }
            if (!RunIdle(idleCount++) || !modalRunning_) {
                break;
            }
        }
        // Showing the window or an idle step can end the loop or destroy the window. Without this
        // second check GetMessage would wait for a message that nobody needs any more.
        if (!modalRunning_ || !IsWindow(h)) {
            break;
        }
        if (!GetMessage(msg)) {
            // WM_QUIT ends this loop and, posted again, every loop around it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            modalResult_ = -1;
            break;
        }
        if (msg.hwnd == 0 && msg.message == WM_NULL) {
            continue;  // woken: the loop was ended from inside the fetch
        }
        if (!FilterMessage(msg)) {
            DispatchMessage(msg);
        }
        idleCount = 0;
    }
    modalRunning_ = false;
    // Clears a wake-up that was not used, so that it does not disturb the loop around this one.
    q.wakeLoop = false;
    --q.modalDepth;
    // Looked up again by the saved handle, because c may refer to a core that is gone. A destroyed
    // window gets no end event.
    if (auto core = detail::FindWindow(h)) {
        detail::PublishChange(*core, UiEventKind::ModalEnd, modalResult_);
    }
    return modalResult_;
}

void Window::EndModalLoop(int result) {
    // Stored even when the loop has already been told to end, so with two calls before the loop
    // returns the later result wins.
    modalResult_ = result;
    if (modalRunning_) {
        // Clearing modalRunning_ alone would not be noticed by a loop waiting inside GetMessage,
        // so it is woken as well. Core() also ties this call to the owner thread.
        Core().queue->wakeLoop = true;
    }
    modalRunning_ = false;
}

}  // namespace orva::ui

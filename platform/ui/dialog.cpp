/*
 * Turns dialog templates into live windows, runs them modally or modelessly, and moves values
 * between controls and program variables. DoModal and Create resolve a template and pass it to
 * CreateFromTemplate, which builds the window and its controls before OnInitDialog loads the data.
 * Keys and clicks reach OnCommand as WM_COMMAND, where OnOK or OnCancel lead to EndDialog. The
 * members result_ and ended_ carry the outcome back to DoModal. During an exchange, DataExchange
 * holds the direction and the last prepared control, and a failed check unwinds by exception to
 * UpdateData.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/messaging.h"
#include "platform/ui/ui_thread.h"

namespace orva::ui {

namespace {

// Thrown by DataExchange::Fail and caught by UpdateData; never leaves the library.
struct ExchangeFailed {};

// The screen the headless framework centres on.
constexpr Rect kScreen{0, 0, 1280, 1024};

HWND DefaultOwner() {
    UiThread* t = UiThread::Current();
    if (t == nullptr || t->GetMainWnd() == nullptr) {
        return 0;
    }
    return t->GetMainWnd()->GetHwnd();
}

bool IsPushButton(const detail::WindowCore& core) {
    const DWORD type = core.style & BS_TYPEMASK;
    return core.kind == WindowKind::Button && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

}  // namespace

Dialog::Dialog() = default;

Dialog::Dialog(UINT templateId, Window* parent)
    : templateId_(templateId), parent_(parent != nullptr ? parent->GetHwnd() : 0) {}

Dialog::Dialog(const Module& module, UINT templateId, Window* parent)
    : module_(&module),
      templateId_(templateId),
      parent_(parent != nullptr ? parent->GetHwnd() : 0) {}

Dialog::~Dialog() {
    if (GetHwnd() != 0) {
        DestroyWindow();
    }
}

const DialogTemplate* Dialog::ResolveTemplate() const {
    // A run-time template wins over module and id. It is held by pointer, so it has to stay alive
    // as long as this dialog may resolve it again.
    if (runtimeTemplate_ != nullptr) {
        return runtimeTemplate_;
    }
    const Module& module = module_ != nullptr ? *module_ : ResourceModule();
    return module.FindDialog(templateId_);
}

bool Dialog::CreateFromTemplate(const DialogTemplate& dialog, HWND parent) {
    ended_ = false;
    result_ = 0;
    CreateParams p;
    p.kind = WindowKind::Dialog;
    p.text = dialog.caption;
    // Created hidden whatever the template asks, so the controls exist and OnInitDialog has run
    // before the window can appear; the template's own WS_VISIBLE is consulted at the end.
    p.style = dialog.style & ~WS_VISIBLE;
    p.exStyle = dialog.exStyle;
    p.font = dialog.font;
    p.parent = parent;
    Rect r = MapDialogRect(dialog.x, dialog.y, dialog.cx, dialog.cy);
    if ((dialog.style & DS_CENTER) != 0 && (dialog.style & WS_CHILD) == 0) {
        const int x = (kScreen.Width() - r.Width()) / 2;
        const int y = (kScreen.Height() - r.Height()) / 2;
        // Offset takes a shift, not a position, hence the subtractions. A 400 by 300 pixel dialog
        // gets x = (1280 - 400) / 2 = 440 and y = (1024 - 300) / 2 = 362.
        r = r.Offset(x - r.left, y - r.top);
    }
    p.rect = r;
    if (!CreateEx(p)) {
        return false;
    }
    for (const DialogItem& item : dialog.items) {
        std::unique_ptr<Window> control = MakeControlObject(item.kind);
        CreateParams c;
        c.kind = item.kind;
        c.text = item.text;
        c.style = item.style | WS_CHILD;
        c.exStyle = item.exStyle;
        c.rect = MapDialogRect(item.x, item.y, item.cx, item.cy);
        c.parent = GetHwnd();
        c.id = item.id;
        c.font = dialog.font;
        // The window's core takes ownership of the control object, so it outlives this loop. A
        // control that cannot be created is dropped with its unique_ptr, and the remaining items
        // are still built.
        if (control->CreateEx(c)) {
            detail::OwnedCore(control->GetHwnd())->defaultObject = std::move(control);
        }
    }
    if (OnInitDialog()) {
        // Focus to the first usable tab stop.
        for (HWND h : detail::ChildrenOf(GetHwnd())) {
            detail::WindowCore* c = detail::OwnedCore(h);
            if (c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_DISABLED) == 0 &&
                (c->style & WS_VISIBLE) != 0 && c->object != nullptr) {
                c->object->SetFocus();
                break;
            }
        }
    }
    // OnInitDialog may have destroyed the window or called EndDialog. Without the ended_ test, a
    // dialog that ended itself there would be shown again.
    if (GetHwnd() != 0 && (dialog.style & WS_VISIBLE) != 0 && !ended_) {
        ShowWindow(SW_SHOW);
    }
    return GetHwnd() != 0;
}

INT_PTR Dialog::DoModal() {
    const DialogTemplate* dialog = ResolveTemplate();
    if (dialog == nullptr) {
        return -1;
    }
    const HWND owner = parent_ != 0 ? parent_ : DefaultOwner();
    Window* ownerWindow = owner != 0 ? Window::FromHandle(owner) : nullptr;
    // Disabling a child would leave the rest of its top-level window open to input, so the
    // top-level window is used instead.
    if (ownerWindow != nullptr && (ownerWindow->GetStyle() & WS_CHILD) != 0) {
        ownerWindow = Window::FromHandle(ownerWindow->GetTopLevelHwnd());
    }
    // Only an owner that was enabled is disabled here, and only then enabled again. A second modal
    // dialog over the same owner therefore leaves it disabled for the first one.
    const bool disableOwner = ownerWindow != nullptr && ownerWindow->IsWindowEnabled();
    if (disableOwner) {
        ownerWindow->EnableWindow(false);
    }
    int result = -1;
    if (CreateFromTemplate(*dialog, owner)) {
        // EndDialog called from OnInitDialog has already set result_, so the loop is skipped and
        // that value is returned.
        if (!ended_) {
            ModalWindowInfo info = DescribeModal();
            info.hwnd = GetHwnd();
            info.thread = CurrentThreadId();
            CurrentHost().OnModalWindow(info);
            const int loopResult = RunModalLoop(true);
            if (!ended_) {
                result_ = loopResult;  // WM_QUIT ended the loop
            }
        }
        result = result_;
    }
    if (disableOwner && Window::FromHandle(owner) != nullptr) {
        ownerWindow->EnableWindow(true);
    }
    if (GetHwnd() != 0) {
        DestroyWindow();
    }
    return result;
}

ModalWindowInfo Dialog::DescribeModal() const {
    ModalWindowInfo info;
    info.kind = ModalKind::Dialog;
    info.caption = GetWindowText();
    info.defaultButton = static_cast<int>(GetDefID());
    info.cancelButton = IDCANCEL;
    return info;
}

bool Dialog::Create(Window* parent) {
    const DialogTemplate* dialog = ResolveTemplate();
    // A null parent keeps the handle set earlier by the constructor or SetParentHwnd. Unlike
    // DoModal, there is no fallback to the main window and no owner is disabled.
    if (parent != nullptr) {
        parent_ = parent->GetHwnd();
    }
    return dialog != nullptr && CreateFromTemplate(*dialog, parent_);
}

bool Dialog::Create(UINT templateId, Window* parent) {
    templateId_ = templateId;
    return Create(parent);
}

bool Dialog::CreateIndirect(const DialogTemplate& dialog, Window* parent) {
    // The template is not copied and stays set after the call, so the caller keeps it alive and
    // later calls to Create use it again.
    runtimeTemplate_ = &dialog;
    return Create(parent);
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::EndDialog(int result) {
    // Both fields are set before the loop is told to stop, because DoModal reads ended_ to decide
    // whether result_ or the loop's own value counts.
    result_ = result;
    ended_ = true;
    if (InModalLoop()) {
        EndModalLoop(result);
    } else if (GetHwnd() != 0) {
        ShowWindow(SW_HIDE);  // a modeless dialog is hidden, as on the platform
    }
}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    // Fail throws to skip the rest of DoDataExchange, however deep the call. Members stored before
    // the failing control keep their new values; other exceptions pass through.
    try {
        DoDataExchange(dx);
    } catch (const ExchangeFailed&) {
        return false;
    }
    return true;
}

void Dialog::DoDataExchange(DataExchange& /*dx*/) {}

bool Dialog::PreTranslateMessage(MSG& msg) { return IsDialogMessage(msg); }

UINT Dialog::GetDefID() const {
    if (defId_ != 0) {
        return defId_;
    }
    for (HWND h : detail::ChildrenOf(GetHwnd())) {
        detail::WindowCore* c = detail::OwnedCore(h);
        if (c != nullptr && c->kind == WindowKind::Button &&
            (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            return c->id;
        }
    }
    return IDOK;
}

bool Dialog::IsDialogMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.hwnd != GetHwnd() && !IsChild(msg.hwnd))) {
        return false;
    }
    switch (msg.wParam) {
        case VK_ESCAPE:
            SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                        static_cast<LPARAM>(GetDlgItemHwnd(IDCANCEL)));
            return true;
        case VK_RETURN: {
            UINT id = GetDefID();
            // A focused push button overrides the default: with focus on Cancel, Enter sends
            // IDCANCEL. Check boxes and radio buttons fail IsPushButton, so on them Enter still
            // uses the default.
            if (detail::WindowCore* focus = detail::OwnedCore(GetFocus());
                focus != nullptr && IsChild(focus->hwnd) && IsPushButton(*focus)) {
                id = focus->id;
            }
            const HWND button = GetDlgItemHwnd(id);
            if (detail::WindowCore* c = detail::OwnedCore(button);
                c != nullptr && (c->style & WS_DISABLED) != 0) {
                return true;  // a disabled default button: nothing happens
            }
            SendMessage(WM_COMMAND, MakeWParam(id, BN_CLICKED), static_cast<LPARAM>(button));
            return true;
        }
        case VK_TAB: {
            std::vector<HWND> stops;
            for (HWND h : detail::ChildrenOf(GetHwnd())) {
                detail::WindowCore* c = detail::OwnedCore(h);
                if (c != nullptr && (c->style & WS_TABSTOP) != 0 && (c->style & WS_DISABLED) == 0 &&
                    (c->style & WS_VISIBLE) != 0) {
                    stops.push_back(h);
                }
            }
            if (!stops.empty()) {
                auto it = std::find(stops.begin(), stops.end(), GetFocus());
                // Wraps round in child order: with stops A, B, C, focus on C goes to A. Focus on
                // none of the stops also leads to the first.
                const HWND next =
                    (it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1);
                GotoDlgCtrl(Window::FromHandle(next));
            }
            return true;
        }
        default:
            return false;
    }
}

bool Dialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The base class gets the command first, so if it handles IDOK or IDCANCEL, OnOK and OnCancel
    // are not called.
    if (Window::OnCommand(wParam, lParam)) {
        return true;
    }
    if (HiWord(wParam) != BN_CLICKED) {
        return false;
    }
    switch (LoWord(wParam)) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            return false;
    }
}

void Dialog::GotoDlgCtrl(Window* control) {
    if (control == nullptr) {
        return;
    }
    control->SetFocus();
    if (control->GetKind() == WindowKind::Edit) {
        static_cast<Edit*>(control)->SetSel(0, -1);
    }
}

// --- Data exchange -----------------------------------------------------------

Window& DataExchange::PrepareCtrl(UINT id) {
    Window* w = dialog.GetDlgItem(id);
    if (w == nullptr) {
        Fail("The dialog has no control " + std::to_string(id) + ".");
    }
    // Recorded only once the control is found: for a missing id, Fail returns the focus to the
    // control prepared before it, if there is one.
    last_ = w->GetHwnd();
    return *w;
}

void DataExchange::Fail(const std::string& message) {
    AppMessageBox(message, MB_OK | MB_ICONWARNING, dialog.GetHwnd());
    if (Window* w = Window::FromHandle(last_)) {
        dialog.GotoDlgCtrl(w);
    }
    throw ExchangeFailed{};
}

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool ParseWhole(const std::string& text, long long& out) {
    const std::string t = Trim(text);
    if (t.empty()) {
        return false;
    }
    char* end = nullptr;
    // Overflow is reported only through errno, which has to be cleared beforehand. strtoll stops
    // at the first character it cannot use, so *end must be the terminator: "42" passes, "4x" and
    // "-" fail.
    errno = 0;
    out = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

void DdxText(DataExchange& dx, UINT id, int& value) {
    Window& w = dx.PrepareCtrl(id);
    if (!dx.saveAndValidate) {
        w.SetWindowText(std::to_string(value));
        return;
    }
    long long v = 0;
    // Parsing in long long lets 3000000000 arrive intact and be refused by the range test instead
    // of being cut down by the cast. Fail does not return, so value keeps its old content.
    if (!ParseWhole(w.GetWindowText(), v) || v < INT32_MIN || v > INT32_MAX) {
        dx.Fail("Enter an integer.");
    }
    value = static_cast<int>(v);
}

void DdxText(DataExchange& dx, UINT id, unsigned& value) {
    Window& w = dx.PrepareCtrl(id);
    if (!dx.saveAndValidate) {
        w.SetWindowText(std::to_string(value));
        return;
    }
    long long v = 0;
    if (!ParseWhole(w.GetWindowText(), v) || v < 0 || v > UINT32_MAX) {
        dx.Fail("Enter an integer.");
    }
    value = static_cast<unsigned>(v);
}

void DdxText(DataExchange& dx, UINT id, double& value) {
    Window& w = dx.PrepareCtrl(id);
    if (!dx.saveAndValidate) {
        char text[64];
        // Fifteen significant digits survive a decimal round trip through a double and hide binary
        // noise, so 0.1 shows as 0.1.
        std::snprintf(text, sizeof text, "%.*g", 15, value);
        w.SetWindowText(text);
        return;
    }
    const std::string t = Trim(w.GetWindowText());
    char* end = nullptr;
    const double v = t.empty() ? 0.0 : std::strtod(t.c_str(), &end);
    // The empty test comes first because end is still null for empty text and must not be
    // dereferenced.
    if (t.empty() || *end != '\0') {
        dx.Fail("Enter a number.");
    }
    value = v;
}

void DdxText(DataExchange& dx, UINT id, std::string& value) {
    Window& w = dx.PrepareCtrl(id);
    if (dx.saveAndValidate) {
        value = w.GetWindowText();
    } else {
        w.SetWindowText(value);
    }
}

void DdxCheck(DataExchange& dx, UINT id, int& value) {
    Window& w = dx.PrepareCtrl(id);
    if (w.GetKind() != WindowKind::Button) {
        return;
    }
    auto& button = static_cast<Button&>(w);
    if (dx.saveAndValidate) {
        value = button.GetCheck();
    } else {
        button.SetCheck(value);
    }
}

void DdxRadio(DataExchange& dx, UINT firstId, int& value) {
    dx.PrepareCtrl(firstId);
    const HWND first = dx.dialog.GetDlgItemHwnd(firstId);
    std::vector<HWND> siblings = detail::ChildrenOf(dx.dialog.GetHwnd());
    auto it = std::find(siblings.begin(), siblings.end(), first);
    int index = 0;
    if (dx.saveAndValidate) {
        value = -1;
    }
    for (; it != siblings.end(); ++it, ++index) {
        detail::WindowCore* c = detail::OwnedCore(*it);
        // The first button may itself carry WS_GROUP, so only a later control with that style ends
        // the group.
        if (c == nullptr || (index > 0 && (c->style & WS_GROUP) != 0)) {
            break;
        }
        if (c->kind != WindowKind::Button) {
            continue;
        }
        auto& button = static_cast<Button&>(*c->object);
        if (dx.saveAndValidate) {
            if (button.GetCheck() == BST_CHECKED) {
                value = index;
            }
        } else {
            button.SetCheck(index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void DdxControl(DataExchange& dx, UINT id, Window& control) {
    // An object that already has a window is left alone, so repeated exchanges attach it only
    // once. PrepareCtrl comes first so that a missing id ends in Fail before any attachment is
    // tried.
    if (control.GetHwnd() == 0) {
        dx.PrepareCtrl(id);
        control.SubclassDlgItem(id, &dx.dialog);
    }
}

namespace {

template <typename T>
void CheckWholeRange(DataExchange& dx, T value, T minimum, T maximum) {
    // Both bounds are allowed, and nothing is checked when loading controls. Call it straight
    // after the matching Ddx function, as Fail puts the focus on the control prepared last.
    if (dx.saveAndValidate && (value < minimum || value > maximum)) {
        dx.Fail("Enter an integer between " + std::to_string(minimum) + " and " +
                std::to_string(maximum) + ".");
    }
}

}  // namespace

void DdvMinMaxInt(DataExchange& dx, int value, int minimum, int maximum) {
    CheckWholeRange(dx, value, minimum, maximum);
}

void DdvMinMaxUInt(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum) {
    CheckWholeRange(dx, value, minimum, maximum);
}

void DdvMinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
    if (dx.saveAndValidate && (value < minimum || value > maximum)) {
        char text[128];
        std::snprintf(text, sizeof text, "Enter a number between %g and %g.", minimum, maximum);
        dx.Fail(text);
    }
}

}  // namespace orva::ui

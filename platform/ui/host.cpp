// The host, the observers and message boxes.
#include "platform/ui/host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/debug_output/debug_output.h"
#include "platform/sys/checked_mutex.h"
#include "platform/ui/constants.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messaging.h"

namespace orva::ui {

UiObserver::~UiObserver() = default;
Host::~Host() = default;

namespace {

// The observer list and the title have separate locks, so reading the title never waits for a
// running Publish. `count` repeats the list's size and is updated under `lock`, which lets
// HasObservers answer without locking.
struct Observers {
    sys::CheckedMutex lock;
    std::vector<UiObserver*> list GUARDED_BY(lock);
    std::atomic<int> count{0};
    sys::CheckedMutex titleLock;
    std::string title GUARDED_BY(titleLock) = "Orva";
};

Observers& State() {
    static auto* state = new Observers();  // threads may publish during exit
    return *state;
}

std::atomic<Host*> gHost{nullptr};

ConsoleHost& DefaultHost() {
    static auto* host = new ConsoleHost();
    return *host;
}

}  // namespace

// The list keeps the bare pointer and doesn't own it, so the observer must be removed before it is
// destroyed. One added twice is told of each event twice.
void AddObserver(UiObserver* observer) {
    Observers& s = State();
    sys::CheckedLock hold(s.lock);
    s.list.push_back(observer);
    s.count.store(static_cast<int>(s.list.size()));
}

// Drops every entry of this observer, even if it was added more than once; an unknown one changes
// nothing. As Publish holds the same lock, no other thread is still inside its OnUiEvent when this
// returns.
void RemoveObserver(UiObserver* observer) {
    Observers& s = State();
    sys::CheckedLock hold(s.lock);
    std::erase(s.list, observer);
    s.count.store(static_cast<int>(s.list.size()));
}

bool HasObservers() { return State().count.load() > 0; }

// Calls the observers in the order they were added, on the publishing thread and with the lock
// held. A slow observer therefore holds up other publishers as well as adding and removing.
void Publish(const UiEvent& event) {
    Observers& s = State();
    sys::CheckedLock hold(s.lock);
    for (UiObserver* o : s.list) {
        o->OnUiEvent(event);
    }
}

// Returns the host set before, null if it was the default one, so a caller can put it back later.
// Null selects the default host again. Ownership stays with the caller.
Host* SetHost(Host* host) { return gHost.exchange(host); }

Host& CurrentHost() {
    Host* h = gHost.load();
    return h != nullptr ? *h : DefaultHost();
}

// Posts the click instead of sending it, so the window handles it in its own message loop and not
// inside this call. The result says whether posting worked, not that the window has closed.
bool PressModalButton(HWND window, int id) {
    return PostMessage(window, WM_COMMAND, MakeWParam(static_cast<UINT>(id), BN_CLICKED), 0);
}

// Answers for a user who isn't there: a message box gets its default button, so a Yes/No box
// without MB_DEFBUTTON2 yields IDYES. Plain dialogs are left open for other code to end.
void ConsoleHost::OnModalWindow(const ModalWindowInfo& info) {
    if (info.kind == ModalKind::Dialog) {
        return;
    }
    dbgout::Write(info.caption + ": " + info.text);
    // Nobody can type a file name here: file dialogs are cancelled.
    PressModalButton(info.hwnd,
                     info.kind == ModalKind::FileDialog ? info.cancelButton : info.defaultButton);
}

void SetAppTitle(const std::string& title) {
    Observers& s = State();
    sys::CheckedLock hold(s.titleLock);
    s.title = title;
}

std::string AppTitle() {
    Observers& s = State();
    sys::CheckedLock hold(s.titleLock);
    return s.title;
}

// --- Message boxes -----------------------------------------------------------

namespace {

inline constexpr UINT kMessageTextId = 0xFFFF;
inline constexpr UINT kMessageIconId = 20;

struct BoxButtons {
    std::vector<int> ids;
    int cancel;  // what Escape or the close box gives; 0 when nothing
};

BoxButtons ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, IDCANCEL}, IDCANCEL};
        case MB_YESNOCANCEL:
            return {{IDYES, IDNO, IDCANCEL}, IDCANCEL};
        case MB_YESNO:
            return {{IDYES, IDNO}, 0};
        default:
            // With a single OK button, closing the box also counts as OK.
            return {{IDOK}, IDOK};
    }
}

const char* ButtonText(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDYES:
            return "&Yes";
        case IDNO:
            return "&No";
        default:
            return "";
    }
}

class MessageBoxDialog : public Dialog {
public:
    explicit MessageBoxDialog(ModalWindowInfo info)
        : info_(std::move(info)), cancel_(info_.cancelButton) {}

protected:
    ModalWindowInfo DescribeModal() const override { return info_; }

public:
    bool OnCommand(WPARAM wParam, LPARAM /*lParam*/) override {
        const int id = static_cast<int>(LoWord(wParam));
        if (HiWord(wParam) != BN_CLICKED) {
            return false;
        }
        // IDCANCEL may arrive without a Cancel button on the box. An OK box turns it into IDOK; a
        // Yes/No box has cancel 0, so the command is swallowed and the box stays open. Where
        // Cancel exists, it falls through and ends the box like any other button.
        if (id == IDCANCEL && cancel_ != IDCANCEL) {
            if (cancel_ != 0) {
                EndDialog(cancel_);
            }
            return true;
        }
        EndDialog(id);
        return true;
    }

private:
    // Must stay declared before cancel_: members are initialised in declaration order, and cancel_
    // reads from info_ after the argument has been moved into it.
    ModalWindowInfo info_;
    int cancel_;
};

}  // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    EnsureBackend();
    const BoxButtons buttons = ButtonsOf(type);
    // The second button is the default only where there is one; an OK box ignores MB_DEFBUTTON2.
    const int defIndex = (type & MB_DEFBUTTON2) != 0 && buttons.ids.size() > 1 ? 1 : 0;
    // Size from the text: 4 dialog units a character, 8 a line.
    int lines = 1;
    int longest = 0;
    int current = 0;
    for (char c : text) {
        if (c == '\n') {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    const int textWidth = std::clamp(longest * 4, 60, 400);
    const int textHeight = lines * 8;
    const int iconWidth = (type & MB_ICONMASK) != 0 ? 30 : 0;
    const int buttonsWidth = static_cast<int>(buttons.ids.size()) * 55;
    // The wider of text and button row decides, plus a margin of 7 on both sides. "Saved" with OK
    // gives text 20, raised to 60, and width 74; with Yes, No and Cancel the row needs 165, so the
    // width is 179.
    const int width = std::max(iconWidth + textWidth + 14, buttonsWidth + 14);
    DialogTemplate t;
    t.caption = caption;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = width;
    t.cy = textHeight + 40;
    if (iconWidth != 0) {
        t.items.push_back(
            {kMessageIconId, WindowKind::Static, {}, SS_ICON | WS_VISIBLE, 7, 7, 21, 20});
    }
    t.items.push_back({kMessageTextId, WindowKind::Static, text, SS_LEFT | WS_VISIBLE,
                       7 + iconWidth, 7, textWidth, textHeight});
    // Each button takes 55 units, 50 of them its own width. In the 179 wide box above they start
    // at 7, 62 and 117.
    int x = (width - buttonsWidth) / 2;
    for (std::size_t i = 0; i < buttons.ids.size(); ++i) {
        // WS_GROUP on the first button alone makes the row one group for the arrow keys.
        const DWORD style = (static_cast<int>(i) == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                            WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
        t.items.push_back({static_cast<UINT>(buttons.ids[i]), WindowKind::Button,
                           ButtonText(buttons.ids[i]), style, x, textHeight + 18, 50, 14});
        x += 55;
    }

    ModalWindowInfo info;
    info.kind = ModalKind::MessageBox;
    info.caption = caption;
    info.text = text;
    info.type = type;
    info.buttons = buttons.ids;
    info.defaultButton = buttons.ids[static_cast<std::size_t>(defIndex)];
    info.cancelButton = buttons.cancel;
    MessageBoxDialog box(std::move(info));
    // The dialog gets the template's address, so `t` has to live until DoModal returns.
    box.SetTemplate(&t);
    box.SetParentHwnd(owner);
    box.SetDefID(static_cast<UINT>(buttons.ids[static_cast<std::size_t>(defIndex)]));

    return static_cast<int>(box.DoModal());
}

int AppMessageBox(const std::string& text, UINT type, HWND owner) {
    return MessageBox(owner, text, AppTitle(), type);
}

}  // namespace orva::ui

// The process-wide host: who answers modal windows (message boxes now, file
// dialogs later), and the observers that see every change of the window tree.
//
// Hosts: the console host (caption and text on stderr, the default button is
// pressed), the scripted host of the tests (orva_ui_testing), and later the
// real-window backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/types.h"
#include "platform/ui/window.h"

namespace orva::ui {

enum class UiEventKind : std::uint8_t {
    Create,
    Destroy,
    Text,
    State,  // style bits, check state, selection
    Geometry,
    Show,
    Enable,
    Items,  // list items of combo and list boxes
    Range,  // range or position of up-down, trackbar, progress bar
    ModalStart,
    ModalEnd,
    Posted,  // a message posted to a window (hwnd) or a thread (hwnd 0)
    Focus,
    Paint,  // the owner painted `rect` of the window's surface (`surface`)
    // Bars and strips, each with its whole list in `entries`:
    Menu,        // a frame's menu bar, popups and their items in order (`depth`)
    MenuStates,  // popup `value` opened: its items as the update handlers left them
    Bar,         // toolbar buttons with their tooltips, states and `picture`s
    Status,      // status bar panes with their texts
    Tabs,        // a tab strip: captions, the page windows (`id`), `value` the active one
};

class Surface;

// One entry of a menu, a toolbar, a status bar or a tab strip.
struct UiEntry {
    UINT id = 0;       // command id; for tabs, the page's window (0: not made yet)
    std::string text;  // item text, tooltip, pane text or caption
    int depth = 0;     // menus: 0 for the popups of the bar, 1 for their items ...
    bool popup = false;
    bool separator = false;
    bool enabled = true;
    int checked = 0;
};

struct UiEvent {
    UiEventKind kind = UiEventKind::Create;
    HWND hwnd = 0;
    HWND parent = 0;
    HWND owner = 0;  // a top-level window's owner (0: none)
    ThreadId thread = 0;
    UINT id = 0;       // control id
    UINT message = 0;  // Posted: the message
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text;
    long long value = 0;  // Show/Enable: 0 or 1; State: the style or check; Range: the position
    // Filled for every window change, so a mirror needs nothing else: the
    // window's kind, style and rectangle (parent's client coordinates, screen
    // for top-level windows) as they are after the change.
    WindowKind windowKind = WindowKind::Generic;
    DWORD style = 0;
    Rect rect;
    int rangeMin = 0;  // Range: the range
    int rangeMax = 0;
    std::vector<std::string> items;    // Items: the whole list
    const Surface* surface = nullptr;  // Paint: valid during the call only
    std::vector<UiEntry> entries;      // Menu, MenuStates, Bar, Status, Tabs
    // Bar: the buttons' pictures side by side, one slot of equal width per entry.
    std::shared_ptr<const Surface> picture;
};

// Sees every change as it happens, on the thread that made it; must be
// thread-safe and must not call back into the framework.
class ORVA_UI_API UiObserver {
public:
    virtual ~UiObserver();
    virtual void OnUiEvent(const UiEvent& event) = 0;
};

ORVA_UI_API void AddObserver(UiObserver* observer);
ORVA_UI_API void RemoveObserver(UiObserver* observer);
ORVA_UI_API void Publish(const UiEvent& event);
ORVA_UI_API bool HasObservers();

enum class ModalKind : std::uint8_t { MessageBox, Dialog, FileDialog };

struct ModalWindowInfo {
    ModalKind kind = ModalKind::MessageBox;
    HWND hwnd = 0;
    ThreadId thread = 0;
    std::string caption;
    std::string text;
    UINT type = 0;             // message box kind and icon bits
    std::vector<int> buttons;  // ids of its buttons, in order
    int defaultButton = 0;
    int cancelButton = 0;  // the button Escape presses (0 when none)
};

class ORVA_UI_API Host {
public:
    virtual ~Host();
    // A modal window is open on the calling thread, before its loop runs.
    // The host answers it with PressModalButton, now or later, from any
    // thread. For dialogs the call only informs: the dialog runs on.
    virtual void OnModalWindow(const ModalWindowInfo& info) = 0;
};

// Presses button `id` of a modal window; any thread. Queued as a posted
// command, so the window's loop still takes it through its filter.
ORVA_UI_API bool PressModalButton(HWND window, int id);

// Installs the host; nullptr restores the console host. Returns the previous.
ORVA_UI_API Host* SetHost(Host* host);
ORVA_UI_API Host& CurrentHost();

// Writes caption and text of a message box to stderr and presses its default
// button; file dialogs are cancelled.
class ORVA_UI_API ConsoleHost : public Host {
public:
    void OnModalWindow(const ModalWindowInfo& info) override;
};

// Shows a message box on the calling thread and runs its modal loop (the
// thread's message filter keeps running). `type` is MB_OK, MB_YESNO ... with
// an icon bit. Returns the pressed button (IDOK, IDYES ...).
ORVA_UI_API int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type);
// The framework's own messages (range checks) use this caption.
ORVA_UI_API void SetAppTitle(const std::string& title);
ORVA_UI_API std::string AppTitle();
ORVA_UI_API int AppMessageBox(const std::string& text, UINT type, HWND owner = 0);

// --- Real windows -----------------------------------------------------------
// libOrvaUi.so shows its windows for real through the module libOrvaUiWx.so
// (loaded from its own folder) when ORVA_UI is "wx", or when ORVA_UI is unset
// and DISPLAY is set; ORVA_UI=headless keeps the process headless. The choice
// is made once, at the first window or message box.

// Loads and starts the backend when the environment asks for it; true when
// real windows are shown. Called by the framework itself; safe from any thread.
ORVA_UI_API bool EnsureBackend();
// "wx" once the backend runs, else "headless".
ORVA_UI_API const char* BackendName();
// Stops the backend's thread (also run at process exit); idempotent.
ORVA_UI_API void Shutdown();
// Writes the screen as a PNG (real windows only); false when headless.
ORVA_UI_API bool SaveScreenPng(const std::string& path);

}  // namespace orva::ui

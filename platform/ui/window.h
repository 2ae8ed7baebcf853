// Windows: objects with a handle, an id, a kind, styles, text, state and a
// rectangle, owned by the UI thread that created them.
//
// Thread rules. These work from any thread (free functions in messaging.h):
// PostMessage, SendMessage, PostThreadMessage, InvalidateRect,
// BringWindowToTop, IsWindow and GetWindowTextOf. Every member function of
// Window runs on the thread that owns the window and aborts with a message
// when called from another.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/message_map.h"
#include "platform/ui/surface.h"
#include "platform/ui/types.h"

namespace orva::ui {

namespace detail {
struct WindowCore;
}

enum class WindowKind : std::uint8_t {
    Generic,
    Dialog,
    Static,
    Button,
    Edit,
    ComboBox,
    ListBox,
    UpDown,
    Trackbar,
    Progress,
};

ORVA_UI_API const char* KindName(WindowKind kind);

struct PaintStruct {
    Rect rcPaint;  // the invalid rectangle, clipped to the client area
    bool fErase = false;
};

struct CreateParams {
    WindowKind kind = WindowKind::Generic;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    Rect rect;        // in the parent's client coordinates (screen for top-level windows)
    HWND parent = 0;  // parent (WS_CHILD) or owner (top-level)
    UINT id = 0;
    FontDesc font;
};

class ORVA_UI_API Window : public CmdTarget {
public:
    Window();
    // A window still alive is destroyed here (on its owner thread), with the
    // base classes' handlers only: destroy windows before their objects go.
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window; false when PreCreateWindow or WM_CREATE refused.
    bool CreateEx(const CreateParams& params);
    virtual bool PreCreateWindow(CreateParams& params);
    bool DestroyWindow();

    HWND GetHwnd() const { return hwnd_; }
    // The object handling the window on the calling thread; null for windows of
    // other threads and for unknown handles.
    static Window* FromHandle(HWND hwnd);

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's part of the message filter; true when it took the message.
    virtual bool PreTranslateMessage(MSG& msg);
    // WM_COMMAND and WM_NOTIFY after reflection; true when handled.
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification reflected from the parent (WM_COMMAND, WM_NOTIFY,
    // WM_HSCROLL, WM_VSCROLL); true ends it at this control.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Runs after the window is gone; an object may delete itself here.
    virtual void PostNcDestroy();

    // Binds this object to the template item `id` of `parent`, taking over
    // the framework's object for it.
    bool SubclassDlgItem(UINT id, Window* parent);
    // Binds this object to an existing window of this thread.
    bool SubclassWindow(HWND hwnd);

    // State.
    WindowKind GetKind() const;
    UINT GetDlgCtrlID() const;
    void SetDlgCtrlID(UINT id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    bool ModifyStyle(DWORD remove, DWORD add);
    bool ModifyStyleEx(DWORD remove, DWORD add);
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    bool ShowWindow(int command);  // returns whether it was visible
    bool IsWindowVisible() const;
    bool EnableWindow(bool enable);  // returns whether it was disabled
    bool IsWindowEnabled() const;
    void SetFont(const FontDesc& font);
    FontDesc GetFont() const;

    // Relations.
    Window* GetParent() const;
    HWND GetParentHwnd() const;
    HWND GetOwnerHwnd() const;
    HWND GetTopLevelHwnd() const;
    Window* GetDlgItem(UINT id) const;
    HWND GetDlgItemHwnd(UINT id) const;
    bool IsChild(HWND hwnd) const;

    // Geometry, in pixels.
    Rect GetWindowRect() const;         // on the screen
    Rect GetClientRect() const;         // origin 0, 0
    void MoveWindow(const Rect& rect);  // parent's client coordinates
    void MoveWindow(int x, int y, int cx, int cy) { MoveWindow(Rect{x, y, x + cx, y + cy}); }
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    Rect ClientToScreen(const Rect& r) const;
    Rect ScreenToClient(const Rect& r) const;
    void BringWindowToTop();

    // Focus and mouse capture (per thread).
    HWND SetFocus();
    static HWND GetFocus();
    void SetCapture();
    static void ReleaseCapture();
    static HWND GetCapture();

    // Timers on the suite clock; a due timer gives one WM_TIMER.
    UINT SetTimer(UINT id, UINT elapseMillis);
    bool KillTimer(UINT id);

    // Painting. A paint request (Invalidate, or InvalidateRect from any
    // thread) gives one WM_PAINT on the owner thread when nothing else is
    // queued; requests before it merge. BeginPaint sends WM_ERASEBKGND first
    // when erasing was asked for, and gives a context clipped to the invalid
    // rectangle; the window is valid afterwards. Hidden windows do not paint.
    void Invalidate(bool erase = true);
    void InvalidateRect(const Rect& rect, bool erase = true);
    DC BeginPaint(PaintStruct& ps);
    void EndPaint(const PaintStruct& ps);
    DC GetDC();
    // The client area's pixels, sized to the client rectangle.
    Surface& GetSurface();
    // The background that WM_ERASEBKGND paints by default.
    virtual COLORREF BackgroundColor() const;

    // Dialog-item helpers.
    void SetDlgItemText(UINT id, const std::string& text);
    std::string GetDlgItemText(UINT id) const;
    void SetDlgItemInt(UINT id, int value, bool isSigned = true);
    int GetDlgItemInt(UINT id, bool* translated = nullptr, bool isSigned = true) const;
    void CheckDlgButton(UINT id, int check);
    int IsDlgButtonChecked(UINT id) const;
    void CheckRadioButton(UINT first, UINT last, UINT checked);
    LRESULT SendDlgItemMessage(UINT id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Runs a modal loop on this window until EndModalLoop; returns its result
    // (-1 after WM_QUIT, which is posted again). The owner is disabled
    // meanwhile; a hidden window is shown when the loop is first idle.
    int RunModalLoop(bool showOnIdle = true);
    void EndModalLoop(int result);
    bool InModalLoop() const { return modalRunning_; }

protected:
    detail::WindowCore& Core() const;
    detail::WindowCore* CoreIfAny() const;
    // Sends a WM_COMMAND notification of this control to its parent.
    void NotifyParent(UINT code);

private:
    void PostNcDestroyFrom(HWND hwnd);
    static void SendDestroy(HWND hwnd);
    static void InvalidateTree(HWND hwnd);
    static void FinishDestroy(HWND hwnd);
    bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    HWND hwnd_ = 0;
    bool modalRunning_ = false;
    int modalResult_ = 0;
};

// Creates a framework object of the kind's control class (for template items).
ORVA_UI_API std::unique_ptr<Window> MakeControlObject(WindowKind kind);

}  // namespace orva::ui

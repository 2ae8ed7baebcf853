// Frames, views and bars: the document-window layer the capture application
// is written on.
//
// - CFrameWnd: a frame window with a menu bar (state only), a toolbar docked
//   on top, a status bar and a view filling the rest. LoadFrame(id, ...)
//   loads the frame bundle `id` of its module (menu, toolbar, accelerators,
//   title string) and creates the view a creation context names.
// - Command routing: the active view, then its frame (the active child frame
//   of an MDI frame first), then the main frame, then the thread object.
// - Update-UI: when a popup opens (OpenMenuPopup) its items ask their
//   update handlers for enabled, checked and text; toolbar buttons do the
//   same in the thread's idle step. Items without any handler are disabled.
// - Accelerators of commands without a handler do nothing. Headless there is
//   no keyboard state: a key-down carries its modifier keys (FSHIFT,
//   FCONTROL, FALT) in bits 24-31 of its lParam.
// - The status bar shows a highlighted item's prompt (the string-table entry
//   of its id up to "\n") and "Ready" when no item is highlighted.
// - Frames and views delete themselves when their window is gone, as created
//   objects of the framework: create them with new.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/module.h"
#include "platform/ui/window.h"

namespace orva::ui {

// Styles and ids of frames and bars.
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0040;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_GRIPPER = 0x00400000;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;
inline constexpr UINT ID_INDICATOR_CAPS = 0xE041;
inline constexpr UINT ID_INDICATOR_NUM = 0xE042;
inline constexpr UINT ID_INDICATOR_SCRL = 0xE043;
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800;
inline constexpr UINT ID_VIEW_STATUS_BAR = 0xE801;
inline constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
inline constexpr UINT ID_WINDOW_CASCADE = 0xE132;
inline constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
inline constexpr int MM_TEXT = 1;
inline constexpr int kKeyModifierShift = 24;
// Heights of the bars in pixels.
inline constexpr int kToolbarHeight = 26;
inline constexpr int kStatusBarHeight = 20;

class CFrameWnd;
class CView;

// The state one update handler sets for a menu item or toolbar button.
class ORVA_UI_API CCmdUI {
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check = 1) { checked = check; }
    void SetText(const std::string& value) {
        text = value;
        textSet = true;
    }
    // Asks `target`'s route for the state; without an update handler the
    // item is enabled when a command handler exists, else disabled.
    void DoUpdate(CmdTarget& target, bool disableIfNoHandler);

    UINT m_nID;
    bool enabled = true;
    int checked = 0;
    bool textSet = false;
    std::string text;
};

struct MenuItemState {
    UINT id = 0;
    std::string text;
    bool separator = false;
    bool enabled = true;
    int checked = 0;
};

// Names the view class a frame creates in its client area.
struct CCreateContext {
    const RuntimeClass* viewClass = nullptr;
    CView* lastView = nullptr;  // set to the view created
};

// --- Bars --------------------------------------------------------------------

class ORVA_UI_API CToolBar : public Window {
public:
    struct Button {
        UINT id = 0;
        bool enabled = true;
        int checked = 0;
    };

    // `style` mixes window styles with bar styles (CBRS_*).
    bool CreateEx(Window* parent, DWORD toolbarStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, UINT id = AFX_IDW_TOOLBAR);
    // Loads the buttons of toolbar resource `id` (the parent frame's module
    // unless given); false when there is none.
    bool LoadToolBar(UINT id, const Module* module = nullptr);
    DWORD GetBarStyle() const { return barStyle_; }
    void SetBarStyle(DWORD style) { barStyle_ = style; }
    DWORD GetToolBarStyle() const { return toolbarStyle_; }
    void EnableDocking(DWORD sides) { docking_ = sides; }
    DWORD GetDocking() const { return docking_; }

    int GetCount() const { return static_cast<int>(buttons_.size()); }
    UINT GetItemID(int index) const;
    Button GetButton(int index) const;
    Rect GetItemRect(int index) const;
    // The tooltip of a button: the string-table entry after "\n".
    std::string GetTooltip(UINT id) const;
    // Runs the update handlers of the buttons through `target`.
    void OnUpdateCmdUI(CmdTarget& target, bool disableIfNoHandler);
    // A user's click: the command goes to the owning frame when enabled.
    bool ClickButton(UINT id);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();
    void PublishButtons();

    DWORD toolbarStyle_ = 0;
    DWORD barStyle_ = 0;
    DWORD docking_ = 0;
    const Module* module_ = nullptr;
    const ToolbarTemplate* template_ = nullptr;
    std::vector<Button> buttons_;
    std::shared_ptr<const Surface> pictures_;
};

class ORVA_UI_API CStatusBar : public Window {
public:
    bool Create(Window* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    // Panes in order; ID_SEPARATOR is the message pane.
    bool SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(panes_.size()); }
    UINT GetItemID(int index) const;
    std::string GetPaneText(int index) const;
    void SetPaneText(int index, const std::string& text);
    DWORD GetBarStyle() const { return barStyle_; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pane {
        UINT id = 0;
        std::string text;
    };
    void Paint();
    void PublishPanes();

    DWORD barStyle_ = 0;
    std::vector<Pane> panes_;
};

// --- Views -------------------------------------------------------------------

class ORVA_UI_API CView : public Window {
    ORVA_DECLARE_DYNAMIC(CView)
public:
    // Creates the view window as child `id` of `frame`'s client area.
    virtual bool Create(CFrameWnd& frame, const Rect& rect, UINT id = AFX_IDW_PANE_FIRST);
    virtual void OnDraw(DC* dc);
    virtual void OnPrepareDC(DC* dc);
    virtual void OnInitialUpdate();
    virtual void OnActivateView(bool activate, CView* activateView, CView* deactiveView);
    CFrameWnd* GetParentFrame() const;

    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
};

class ORVA_UI_API CScrollView : public CView {
    ORVA_DECLARE_DYNAMIC(CScrollView)
public:
    // Page and line sizes of 0 take a tenth of the total and of the page.
    void SetScrollSizes(int mapMode, Size total, Size page = {}, Size line = {});
    Size GetTotalSize() const { return total_; }
    Size GetPageSize() const { return page_; }
    Size GetLineSize() const { return line_; }
    int GetMapMode() const { return mapMode_; }
    Point GetScrollPosition() const { return pos_; }
    Point GetDeviceScrollPosition() const { return pos_; }
    // Clamped to 0 ... total - client on each axis; invalidates on a change.
    void ScrollToPosition(Point p);
    // The largest position on each axis (0 where everything fits).
    Point GetScrollLimit() const;

    void OnPrepareDC(DC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnScroll(bool vertical, UINT code, int thumb);

    int mapMode_ = MM_TEXT;
    Size total_;
    Size page_;
    Size line_;
    Point pos_;
};

// --- Frames ------------------------------------------------------------------

class ORVA_UI_API CFrameWnd : public Window {
    ORVA_DECLARE_DYNCREATE(CFrameWnd)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Resources come from this module (the resource module in force when
    // the frame loads, unless set).
    void SetModule(const Module& module) { module_ = &module; }
    const Module& GetModule() const;

    // Loads frame bundle `resourceId` and creates the window; `parent` may
    // belong to another thread. False when creation failed.
    virtual bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           HWND parent = 0, CCreateContext* context = nullptr);
    // WM_CREATE: creates the client (OnCreateClient); -1 fails the creation.
    virtual int OnCreate(CCreateContext* context);
    virtual bool OnCreateClient(CCreateContext* context);
    CView* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    // Runs the views' OnInitialUpdate, activates the frame (ActivateFrame)
    // and shows it.
    void InitialUpdateFrame(bool makeVisible = true);
    // Makes the view the active one and tells it; an MDI child activates
    // itself in its MDI frame instead.
    virtual void ActivateFrame();
    UINT GetResourceId() const { return resourceId_; }

    CView* GetActiveView() const { return activeView_; }
    void SetActiveView(CView* view, bool notify = true);
    // The active frame: this frame, or an MDI frame's active child.
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // Menu bar (state only).
    const MenuTemplate* GetMenuTemplate() const { return menu_; }
    // Opens popup `index` of the menu bar: its items' update handlers run
    // and their states are returned.
    std::vector<MenuItemState> OpenMenuPopup(int index);
    // The user highlights item `id` (0: none, the menu closed).
    void OnMenuSelect(UINT id);
    // The state the update handlers give command `id` now.
    MenuItemState QueryCommand(UINT id);

    CToolBar* GetToolBar() const;
    CStatusBar* GetStatusBar() const;
    void SetMessageText(const std::string& text);
    void SetMessageText(UINT id);
    // The text of string `id` of the module ("Ready" for the idle message).
    std::string LoadString(UINT id) const;
    void RecalcLayout();
    // The client area left between the bars (the view's or MDI client's place).
    Rect GetPaneRect() const;
    // The idle step: toolbar states follow their update handlers.
    virtual void OnIdleUpdateCmdUI();

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) override;
    bool PreTranslateMessage(MSG& msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    // The route inside this frame: the active view, then the frame's map.
    bool RouteInFrame(UINT id, CmdCode code, CCmdUI* cmdUI);

protected:
    // The thread object's map, the end of every route.
    static bool RouteToThread(UINT id, CmdCode code, CCmdUI* cmdUI);

    void OnBarCheck(UINT id);
    void OnUpdateControlBarMenu(CCmdUI* cmdUI);

    const Module* module_ = nullptr;
    UINT resourceId_ = 0;
    const MenuTemplate* menu_ = nullptr;
    const std::vector<Accelerator>* accelerators_ = nullptr;
    CView* activeView_ = nullptr;
    CCreateContext* pendingContext_ = nullptr;
};

class CMDIChildWnd;

class ORVA_UI_API CMDIFrameWnd : public CFrameWnd {
    ORVA_DECLARE_DYNCREATE(CMDIFrameWnd)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    bool OnCreateClient(CCreateContext* context) override;
    // The window that holds the child frames.
    Window* GetClient() const;
    CMDIChildWnd* MDIGetActive() const;
    // Activates `child`: WM_MDIACTIVATE to the deactivated child, then to the
    // activated one (wParam the deactivated window, lParam the activated).
    void MDIActivate(CMDIChildWnd* child);
    void MDINext();
    std::vector<CMDIChildWnd*> GetChildren() const { return children_; }
    // Position rules: cascade steps by kCascadeStep; tile stacks the
    // children in full-width strips; arrange icons lines the minimised ones
    // up along the bottom.
    void MDICascade();
    void MDITile();
    void MDIIconArrange();
    static constexpr int kCascadeStep = 24;
    static constexpr int kIconWidth = 160;
    static constexpr int kIconHeight = 24;
    // Creates a child frame of `frameClass` from frame bundle `resourceId`
    // with a view of `context`'s class, activated and shown.
    CMDIChildWnd* CreateNewChild(const RuntimeClass* frameClass, UINT resourceId,
                                 CCreateContext* context = nullptr);

    CFrameWnd* GetActiveFrame() override;
    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* cmdUI) override;
    void OnIdleUpdateCmdUI() override;

private:
    friend class CMDIChildWnd;
    void ChildCreated(CMDIChildWnd* child);
    void ChildDestroyed(CMDIChildWnd* child);
    void OnWindowCommand(UINT id);
    // The children as tabs for whoever shows them natively.
    void PublishTabs() const;

    std::vector<CMDIChildWnd*> children_;  // most recently active first
    CMDIChildWnd* active_ = nullptr;
};

class ORVA_UI_API CMDIChildWnd : public CFrameWnd {
    ORVA_DECLARE_DYNCREATE(CMDIChildWnd)
public:
    // Creates the child frame in `parent`'s client area; InitialUpdateFrame
    // activates it.
    virtual bool LoadFrame(UINT resourceId, DWORD style, CMDIFrameWnd* parent,
                           CCreateContext* context);
    using CFrameWnd::LoadFrame;
    CMDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
    void MDIActivate();
    void MDIDestroy() { DestroyWindow(); }
    void ActivateFrame() override;
    // Minimised children are lined up by MDIIconArrange.
    void MDIMinimize(bool minimized = true) { minimized_ = minimized; }
    bool IsIconic() const { return minimized_; }
    // WM_MDIACTIVATE: the view is told it was activated or deactivated.
    virtual void OnMDIActivate(bool activate, CMDIChildWnd* activated, CMDIChildWnd* deactivated);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CMDIFrameWnd* mdiFrame_ = nullptr;
    bool minimized_ = false;
};

}  // namespace orva::ui

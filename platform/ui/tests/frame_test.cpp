// Frames: a test application with a frame bundle. Menu items and toolbar
// buttons follow their update handlers (none: disabled), the status bar shows
// prompts and "Ready", commands route view -> child frame -> main frame ->
// thread, accelerators without handlers do nothing, MDI children made from
// runtime classes get their activation messages in order, and a frame whose
// parent belongs to another thread works.
#include "platform/ui/frame.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// One id names the menu, toolbar, title string and accelerator table, and LoadFrame gets them all
// through it.
constexpr UINT kBundle = 128;
constexpr UINT kSnap = 32771;
constexpr UINT kOpen = 32772;
constexpr UINT kSave = 32773;
constexpr UINT kInfo = 32781;
constexpr UINT kExit = 32787;
constexpr UINT kSum = 32790;
constexpr UINT kNew = 0xE100;  // a standard command nobody handles
constexpr UINT kKeyN = 'N';
constexpr UINT kKeyO = 'O';

// What every object of the application writes down.
std::vector<std::string>& Log() {
    // The list has no lock. The frame's thread writes it, so tests read or clear it once that
    // thread has finished the work, after a drained queue or a call that waited for it.
    static std::vector<std::string> log;
    return log;
}

class TestView : public CView {
    ORVA_DECLARE_DYNCREATE(TestView)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    void OnSnap() { Log().push_back("view snap"); }
    // An activation is logged by the view that becomes active, while a deactivation is logged
    // whichever view comes next. Using the parent frame's title makes the order of several
    // children readable.
    void OnActivateView(bool activate, CView* activateView, CView*) override {
        if (activateView == this || !activate) {
            Log().push_back(std::string(activate ? "activate " : "deactivate ") +
                            GetParentFrame()->GetWindowText());
        }
    }
    void OnInitialUpdate() override { Log().push_back("initial update"); }
};
ORVA_IMPLEMENT_DYNCREATE(TestView, CView)
ORVA_BEGIN_MESSAGE_MAP(TestView, CView)
OnCommandEntry<&TestView::OnSnap>(kSnap), ORVA_END_MESSAGE_MAP()

    // The title the next child frame takes when it is created.
    std::string& NextTitle() {
    // Child frames are made from their runtime class, which passes no constructor arguments, so
    // the title travels through this variable. It is set right before each creation.
    static std::string title;
    return title;
}

class ChildFrame : public CMDIChildWnd {
    ORVA_DECLARE_DYNCREATE(ChildFrame)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    int OnCreate(CCreateContext* context) override {
        // The title is set before the base class runs, so that whatever is logged from then on
        // already carries it.
        SetWindowText(NextTitle());
        return CMDIChildWnd::OnCreate(context);
    }
    // The view handles the same command and comes first in the route, so "child snap" must not
    // show up in the log while a view is active.
    void OnSnap() { Log().push_back("child snap"); }
    void OnSave() { Log().push_back("child save " + GetWindowText()); }
};
ORVA_IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)
ORVA_BEGIN_MESSAGE_MAP(ChildFrame, CMDIChildWnd)
OnCommandEntry<&ChildFrame::OnSnap>(kSnap), OnCommandEntry<&ChildFrame::OnSave>(kSave),
    ORVA_END_MESSAGE_MAP()

        class MainFrame : public CMDIFrameWnd {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    bool PreCreateWindow(CreateParams& params) override {
        // LoadFrame is called with this style, and removing it here shows that the hook's change
        // reaches the created window.
        params.style &= ~FWS_ADDTOTITLE;
        return CMDIFrameWnd::PreCreateWindow(params);
    }
    int OnCreate(CCreateContext* context) override {
        // The base class comes first, and any failure returns -1, which refuses the frame. The
        // toolbar stays in a local pointer until it is loaded, so a failed one is freed and
        // toolbar_ stays empty.
        if (CMDIFrameWnd::OnCreate(context) == -1) return -1;
        auto toolbar = std::make_unique<CToolBar>();
        if (!toolbar->CreateEx(
                this, TBSTYLE_FLAT,
                WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY) ||
            !toolbar->LoadToolBar(kBundle)) {
            return -1;
        }
        toolbar_ = std::move(toolbar);
        // The separator makes the first pane, where prompts and "Ready" appear; the other three
        // show key states. The count of 4 passed below must match this array.
        static constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                               ID_INDICATOR_SCRL};
        if (!status_.Create(this) || !status_.SetIndicators(kIndicators, 4)) return -1;
        return 0;
    }
    void OnOpen() { Log().push_back("main open"); }
    void OnSave() { Log().push_back("main save"); }
    // This handler alone decides whether Snap is enabled and checked. The command itself is
    // carried out by the view or the child frame, not by the main frame.
    void OnUpdateSnap(CCmdUI* ui) {
        ui->Enable(snapAllowed);
        ui->SetCheck(snapAllowed ? 1 : 0);
    }
    void OnExit() { Log().push_back("main exit"); }

    // Used on the frame's thread, so tests change it through OnFrame.
    bool snapAllowed = false;

private:
    std::unique_ptr<CToolBar> toolbar_;
    CStatusBar status_;
};
ORVA_BEGIN_MESSAGE_MAP(MainFrame, CMDIFrameWnd)
OnCommandEntry<&MainFrame::OnOpen>(kOpen), OnCommandEntry<&MainFrame::OnSave>(kSave),
    OnUpdateCommandUIEntry<&MainFrame::OnUpdateSnap>(kSnap),
    OnCommandEntry<&MainFrame::OnExit>(kExit),
    ORVA_END_MESSAGE_MAP()

        class AppThread : public FnThread {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    using FnThread::FnThread;
    void OnSum() { Log().push_back("thread sum"); }
};
ORVA_BEGIN_MESSAGE_MAP(AppThread, FnThread)
OnCommandEntry<&AppThread::OnSum>(kSum), ORVA_END_MESSAGE_MAP()

                                             void RegisterBundle(Module& m) {
    // The tests address menus and items by position, separators included: in "&File" the item at
    // index 1 is New and the one at index 2 is the separator. Moving an entry means changing those
    // indexes too.
    m.AddMenu(kBundle,
              MenuTemplate{{
                  MenuItem::Popup(
                      "&File", {MenuItem::Command("&Open", kOpen), MenuItem::Command("&New", kNew),
                                MenuItem::Separator(), MenuItem::Command("E&xit", kExit)}),
                  MenuItem::Popup("&Acquire", {MenuItem::Command("Snap", kSnap),
                                               MenuItem::Command("Sum Exposures", kSum)}),
                  MenuItem::Popup("&View", {MenuItem::Command("&Toolbar", ID_VIEW_TOOLBAR),
                                            MenuItem::Command("&Status Bar", ID_VIEW_STATUS_BAR),
                                            MenuItem::Separator(),
                                            MenuItem::Command("Image Info", kInfo, MF_GRAYED)}),
              }});
    // The button order gives the indexes used later: 0 is Open, 1 is Save and 2 is Snap.
    m.AddToolbar(kBundle, ToolbarTemplate{16, 16, {kOpen, kSave, kSnap}, {}});
    m.AddString(kBundle, "Tessmar");
    // The text before the line break is the status bar prompt, and the text after it is the
    // tooltip.
    m.AddString(kSnap, "Snap (capture) an image\nSnap");
    m.AddString(kOpen, "Open an image\nOpen Image");
    // Ctrl+N leads to a command without a handler on purpose, to show that such a key does
    // nothing.
    m.AddAccelerators(kBundle,
                      {{FVIRTKEY | FCONTROL, kKeyN, kNew}, {FVIRTKEY | FCONTROL, kKeyO, kOpen}});
}

class FrameTest : public UiTest {
protected:
    FrameTest() : module_("app") {
        RegisterBundle(module_);
        Log().clear();
        // This runs on the new thread. The module is set before LoadFrame because the bundle is
        // looked up in it, and returning false reports a failed start.
        thread_ = std::make_unique<AppThread>([this](FnThread& self) {
            auto* frame = new MainFrame;
            frame->SetModule(module_);
            if (!frame->LoadFrame(kBundle, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return false;
            self.SetMainWnd(frame);
            frame->ShowWindow(SW_SHOW);
            frame_ = frame->GetHwnd();
            return true;
        });
        // Fatal assertions cannot be used in a constructor, so this is an EXPECT.
        EXPECT_TRUE(thread_->CreateThread());
        // frame_ is written by the other thread, so it must not be read before the start is known
        // to be complete.
        WaitStarted(*thread_);
        driver_.DrainQueues();
    }
    ~FrameTest() override {
        // Closing the main window ends its thread. That is waited for here, before the members go,
        // so the module outlives each window that uses it.
        PostMessage(frame_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Ended(*thread_));
    }

    // Runs `fn` on the frame's thread with the frame object.
    void OnFrame(const std::function<void(MainFrame&)>& fn) {
        // The handle is turned into an object on the thread that owns the window. The call waits
        // for fn, which is why callers can capture locals by reference and read them straight
        // afterwards.
        InvokeOnOwner(frame_, [&] { fn(*static_cast<MainFrame*>(Window::FromHandle(frame_))); });
    }
    ChildFrame* NewChild(const std::string& title) {
        ChildFrame* child = nullptr;
        OnFrame([&](MainFrame& f) {
            // The context tells the new frame which view class to create. It is a local variable,
            // needed only until CreateNewChild returns.
            CCreateContext context{ORVA_RUNTIME_CLASS(TestView)};
            NextTitle() = title;
            child = static_cast<ChildFrame*>(
                f.CreateNewChild(ORVA_RUNTIME_CLASS(ChildFrame), kBundle, &context));
        });
        return child;
    }
    // Lets the frame's thread run its idle step.
    void Idle() {
        // Nothing handles this message. It only wakes the loop, which then runs out of messages
        // and takes its idle step.
        PostMessage(frame_, WM_APP + 99, 0, 0);
        driver_.DrainQueues();
    }

    Module module_;
    std::unique_ptr<AppThread> thread_;
    HWND frame_ = 0;
};

TEST_F(FrameTest, MenusAndToolbarFollowTheirUpdateHandlers) {
    // Opening a menu runs the update handlers for its items, so the states returned are current.
    // Toolbar buttons are different: they wait for the idle step.
    const std::vector<MenuItemState> file = driver_.OpenMenu(frame_, 0);
    ASSERT_EQ(file.size(), 4u);
    EXPECT_TRUE(file[0].enabled) << "Open has a handler";
    EXPECT_FALSE(file[1].enabled) << "New has none";
    EXPECT_TRUE(file[2].separator);
    std::vector<MenuItemState> acquire = driver_.OpenMenu(frame_, 1);
    // Snap has an update handler, which disables it while snapAllowed is false.
    EXPECT_FALSE(acquire[0].enabled);
    EXPECT_EQ(acquire[0].checked, 0);
    EXPECT_TRUE(acquire[1].enabled) << "the thread handles Sum";
    const std::vector<MenuItemState> view = driver_.OpenMenu(frame_, 2);
    EXPECT_TRUE(view[0].enabled);
    EXPECT_EQ(view[0].checked, 1) << "the toolbar is shown";
    EXPECT_FALSE(view[3].enabled) << "greyed in the resource";

    Idle();
    // The button is copied on the frame's thread, so the checks work on a snapshot that does not
    // change under them.
    auto button = [&](int index) {
        CToolBar::Button b;
        OnFrame([&](MainFrame& f) { b = f.GetToolBar()->GetButton(index); });
        return b;
    };
    EXPECT_TRUE(button(0).enabled);
    EXPECT_FALSE(button(2).enabled);
    // A disabled button refuses the click.
    EXPECT_FALSE(driver_.ClickToolbar(frame_, kSnap));
    OnFrame([](MainFrame& f) { f.snapAllowed = true; });
    acquire = driver_.OpenMenu(frame_, 1);
    EXPECT_TRUE(acquire[0].enabled);
    EXPECT_EQ(acquire[0].checked, 1);
    EXPECT_FALSE(button(2).enabled) << "toolbar states change in the idle step";
    Idle();
    EXPECT_TRUE(button(2).enabled);
    EXPECT_EQ(button(2).checked, 1);
    std::string tip;
    OnFrame([&](MainFrame& f) { tip = f.GetToolBar()->GetTooltip(kSnap); });
    EXPECT_EQ(tip, "Snap");

    // Hiding the toolbar through its command.
    EXPECT_TRUE(driver_.Command(frame_, ID_VIEW_TOOLBAR));
    driver_.DrainQueues();
    // The command toggles the toolbar, so the item that was checked before is now unchecked.
    EXPECT_EQ(driver_.OpenMenu(frame_, 2)[0].checked, 0);
}

TEST_F(FrameTest, StatusBarShowsPromptsThenReady) {
    auto pane = [&] {
        std::string text;
        OnFrame([&](MainFrame& f) { text = f.GetStatusBar()->GetPaneText(0); });
        return text;
    };
    int panes = 0;
    OnFrame([&](MainFrame& f) { panes = f.GetStatusBar()->GetCount(); });
    EXPECT_EQ(panes, 4);
    driver_.MenuSelect(frame_, kSnap);
    driver_.DrainQueues();
    EXPECT_EQ(pane(), "Snap (capture) an image");
    // Selecting item 0 stands for leaving the menu, which brings "Ready" back.
    driver_.MenuSelect(frame_, 0);
    driver_.DrainQueues();
    EXPECT_EQ(pane(), "Ready");
    EXPECT_EQ(GetWindowTextOf(frame_), "Tessmar");
    DWORD style = 0;
    OnFrame([&](MainFrame& f) { style = f.GetStyle(); });
    EXPECT_EQ(style & FWS_ADDTOTITLE, 0u) << "the creation hook removed it";
}

TEST_F(FrameTest, CommandsRouteFromViewToChildToMainToThread) {
    ASSERT_NE(NewChild("Snap 1"), nullptr);
    driver_.DrainQueues();
    Log().clear();
    struct Case {
        UINT id;
        const char* handler;
    };
    // Each command ends at a different level of the route. Save has handlers in both the child and
    // the main frame, and the child, asked first, must be the only one to log it.
    for (const Case& c : {Case{kSnap, "view snap"}, Case{kSave, "child save Snap 1"},
                          Case{kOpen, "main open"}, Case{kSum, "thread sum"}}) {
        SCOPED_TRACE(c.handler);
        Log().clear();
        // Without this, OnUpdateSnap would keep the Snap command disabled.
        OnFrame([](MainFrame& f) { f.snapAllowed = true; });
        EXPECT_TRUE(driver_.Command(frame_, c.id));
        driver_.DrainQueues();
        EXPECT_EQ(Log(), std::vector<std::string>{c.handler});
    }
    // Accelerators: a handled command runs, one without a handler does nothing.
    Log().clear();
    // Of the three keys just one may log something: Ctrl+N has no handler, Ctrl+O opens, and O
    // without Ctrl does not match the table.
    driver_.KeyChord(frame_, kKeyN, FCONTROL);
    driver_.KeyChord(frame_, kKeyO, FCONTROL);
    driver_.KeyChord(frame_, kKeyO, 0);
    driver_.DrainQueues();
    EXPECT_EQ(Log(), std::vector<std::string>{"main open"});
}

// The frame laid out its bars while it was hidden (in its creation): the
// client area lies between them all the same, and takes a hidden bar's room.
TEST_F(FrameTest, ClientAreaLiesBetweenTheBarsOfAFrameLaidOutBeforeItShowed) {
    Rect frame;
    Rect pane;
    // Both rectangles are taken in one call on the frame's thread and expressed in the frame's
    // client coordinates, so they can be compared directly.
    const auto measure = [&] {
        OnFrame([&](MainFrame& f) {
            frame = f.GetClientRect();
            pane = f.ScreenToClient(f.GetClient()->GetWindowRect());
        });
    };
    measure();
    EXPECT_EQ(pane, (Rect{0, kToolbarHeight, frame.right, frame.bottom - kStatusBarHeight}));
    EXPECT_TRUE(driver_.Command(frame_, ID_VIEW_TOOLBAR));
    driver_.DrainQueues();
    measure();
    // With the toolbar hidden the top moves from kToolbarHeight to 0, while the bottom still
    // leaves room for the status bar.
    EXPECT_EQ(pane, (Rect{0, 0, frame.right, frame.bottom - kStatusBarHeight}));
}

// Shown maximised, a top-level window carries WS_MAXIMIZE (a real-window
// backend fills the screen with it) until it is shown normal or restored;
// a change of it on a shown window is published as a showing.
TEST_F(FrameTest, ShownMaximisedCarriesTheMaximisedStyleUntilRestored) {
    struct Case {
        int command;
        bool maximized;
        bool published;
    };
    // The rows depend on their order, since each starts from the state the previous one left.
    // SW_SHOW on a maximised window changes nothing and so publishes nothing, and neither does
    // maximising it a second time.
    const Case cases[] = {
        {SW_SHOWMAXIMIZED, true, true},  {SW_SHOW, true, false},
        {SW_SHOWMAXIMIZED, true, false}, {SW_RESTORE, false, true},
        {SW_SHOWMAXIMIZED, true, true},  {SW_SHOWNORMAL, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each row, so that the showings counted below come from this command alone.
        driver_.Log().Clear();
        DWORD style = 0;
        OnFrame([&](MainFrame& f) {
            f.ShowWindow(c.command);
            style = f.GetStyle();
        });
        EXPECT_EQ((style & WS_MAXIMIZE) != 0, c.maximized);
        int shows = 0;
        for (const UiEvent& e : driver_.Log().Events()) {
            // Events of other windows and of other kinds are skipped; what remains must match the
            // row's count exactly.
            if (e.hwnd != frame_ || e.kind != UiEventKind::Show) continue;
            ++shows;
            EXPECT_EQ(e.value, 1);
            EXPECT_EQ((e.style & WS_MAXIMIZE) != 0, c.maximized);
        }
        EXPECT_EQ(shows, c.published ? 1 : 0);
    }
    // A child window is never maximised this way.
    DWORD childStyle = 0;
    OnFrame([&](MainFrame& f) {
        f.GetClient()->ShowWindow(SW_SHOWMAXIMIZED);
        childStyle = f.GetClient()->GetStyle();
    });
    EXPECT_EQ(childStyle & WS_MAXIMIZE, 0u);
}

TEST_F(FrameTest, MdiChildrenActivateInOrder) {
    ChildFrame* first = NewChild("one");
    ASSERT_NE(first, nullptr);
    // The new view gets its initial update before it is activated.
    EXPECT_EQ(Log(), (std::vector<std::string>{"initial update", "activate one"}));
    Log().clear();
    ChildFrame* second = NewChild("two");
    ASSERT_NE(second, nullptr);
    // The old child is deactivated before the new one is activated, but only after the new view
    // has had its initial update.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"initial update", "deactivate one", "activate two"}));
    CMDIChildWnd* active = nullptr;
    OnFrame([&](MainFrame& f) { active = f.MDIGetActive(); });
    EXPECT_EQ(active, second);

    // Cascade, tile and arrange as position rules.
    Rect firstRect, secondRect, client;
    auto rects = [&] {
        OnFrame([&](MainFrame& f) {
            client = f.GetClient()->GetClientRect();
            firstRect = f.GetClient()->ScreenToClient(first->GetWindowRect());
            secondRect = f.GetClient()->ScreenToClient(second->GetWindowRect());
        });
    };
    driver_.Command(frame_, ID_WINDOW_CASCADE);
    driver_.DrainQueues();
    rects();
    EXPECT_EQ(firstRect.left, 0);
    // The active child is placed last and so gets the second step, while the other one starts at
    // 0.
    EXPECT_EQ(secondRect.left, CMDIFrameWnd::kCascadeStep) << "the active child last, on top";
    driver_.Command(frame_, ID_WINDOW_TILE_HORZ);
    driver_.DrainQueues();
    rects();
    // Here the active child comes first: it takes the upper half over the full width, and the
    // other child starts at half the height.
    EXPECT_EQ(secondRect, (Rect{0, 0, client.Width(), client.Height() / 2}));
    EXPECT_EQ(firstRect.top, client.Height() / 2);
    OnFrame([&](MainFrame&) { first->MDIMinimize(); });
    driver_.Command(frame_, ID_WINDOW_ARRANGE);
    driver_.DrainQueues();
    rects();
    // A minimised child is arranged as an icon in the lower left corner of the client area,
    // kIconWidth wide and kIconHeight high.
    EXPECT_EQ(firstRect, (Rect{0, client.bottom - CMDIFrameWnd::kIconHeight,
                               CMDIFrameWnd::kIconWidth, client.bottom}));

    // Closing the active child activates the next.
    Log().clear();
    PostMessage(second->GetHwnd(), WM_CLOSE, 0, 0);
    driver_.DrainQueues();
    // Only the activation of the remaining child is logged; the closing view gets no deactivation
    // entry.
    EXPECT_EQ(Log(), (std::vector<std::string>{"activate one"}));
    OnFrame([&](MainFrame& f) { active = f.MDIGetActive(); });
    EXPECT_EQ(active, first);
}

TEST_F(UiTest, FrameWhoseParentBelongsToAnotherThread) {
    Module module("plug-in");
    RegisterBundle(module);
    Log().clear();
    // The host window lives on this thread; the frame on a UI thread of its own.
    Window host;
    CreateParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.rect = {0, 0, 300, 200};
    ASSERT_TRUE(host.CreateEx(p));
    // Atomic, because the frame's thread stores it and this thread reads it.
    std::atomic<HWND> frameHwnd{0};
    FnThread thread([&](FnThread& self) {
        auto* frame = new CFrameWnd;
        frame->SetModule(module);
        CCreateContext context{ORVA_RUNTIME_CLASS(TestView)};
        if (!frame->LoadFrame(kBundle, WS_OVERLAPPEDWINDOW, host.GetHwnd(), &context)) return false;
        // LoadFrame creates the view from the context, and this call then gives it its initial
        // update and activation, which appear in the log in that order.
        frame->InitialUpdateFrame(true);
        self.SetMainWnd(frame);
        frameHwnd = frame->GetHwnd();
        return true;
    });
    ASSERT_TRUE(thread.CreateThread());
    WaitStarted(thread);
    driver_.DrainQueues();
    ASSERT_NE(frameHwnd.load(), 0u);
    EXPECT_EQ(GetWindowThreadId(frameHwnd), thread.GetThreadId());
    // The activation entry shows the bundle's title string, since a plain frame takes its title
    // from there.
    EXPECT_EQ(Log(), (std::vector<std::string>{"initial update", "activate Tessmar"}));
    Log().clear();
    // There is no update handler for Snap in this frame, so the view's command handler is enough
    // to keep it enabled.
    EXPECT_TRUE(driver_.Command(frameHwnd, kSnap));
    driver_.DrainQueues();
    EXPECT_EQ(Log(), std::vector<std::string>{"view snap"});
    PostMessage(frameHwnd, WM_CLOSE, 0, 0);
    // The frame's thread must have ended before the host window, its parent, is destroyed.
    EXPECT_TRUE(Ended(thread));
    host.DestroyWindow();
}

}  // namespace
}  // namespace orva::ui::test

// Property sheets: pages created on first activation, kill-active before
// set-active, pages added after creation, the destroy path of a modeless
// sheet that deletes itself, modal OK and Cancel; wizards: per-page buttons,
// the page caption as title, Next refused by a page that stays, Finish.
#include "platform/ui/property_sheet.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Drives property sheets and wizards and compares the order of page events with an expected log.
// Pages append to one log owned by the fixture, so events from different pages and from the sheet
// itself keep their relative order. A page's window is created when the page is first activated,
// and the page being left is told before the next one is set. Modal sheets block in DoModal, so
// their button presses come from a handler registered beforehand.
constexpr UINT kEdit = 1001;

// The caption does triple duty: it is the page's tab text, its prefix in the log and, in a wizard,
// the window title.
DialogTemplate PageTemplate(const char* caption) {
    return DialogTemplate{caption,
                          WS_CHILD | WS_CAPTION,
                          0,
                          {},
                          0,
                          0,
                          200,
                          100,
                          {{kEdit, WindowKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 12}}};
}

// Pages write what happens to them into one log.
class LoggedPage : public CPropertyPage {
public:
    // The log is kept by reference and must outlive the page.
    LoggedPage(const Module& module, UINT id, std::vector<std::string>& log)
        : CPropertyPage(module, id), log_(log) {}
    bool OnInitDialog() override {
        log_.push_back(GetCaption() + " init");
        return CPropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        log_.push_back(GetCaption() + " set");
        // Buttons are set on each activation, so a wizard shows those of the current page. An
        // ordinary sheet has no such buttons and is left alone.
        if (GetSheet()->IsWizard()) GetSheet()->SetWizardButtons(buttons);
        return CPropertyPage::OnSetActive();
    }
    bool OnKillActive() override {
        log_.push_back(GetCaption() + " kill");
        return CPropertyPage::OnKillActive();
    }
    // Returning -1 keeps the wizard on this page, and 0 lets it go on.
    LRESULT OnWizardNext() override { return stay ? -1 : 0; }
    void OnOK() override { log_.push_back(GetCaption() + " ok"); }
    void OnCancel() override { log_.push_back(GetCaption() + " cancel"); }

    DWORD buttons = PSWIZB_NEXT;
    bool stay = false;

private:
    std::vector<std::string>& log_;
};

class SheetTest : public UiTest {
protected:
    SheetTest() : module_("sheets") {
        // The numbers 130 to 132 map to template indexes 0 to 2, so 131 is "Exposure".
        for (UINT id : {130u, 131u, 132u}) module_.AddDialog(id, templates_[id - 130]);
    }
    const DialogTemplate templates_[3] = {PageTemplate("Basic"), PageTemplate("Exposure"),
                                          PageTemplate("Info")};
    Module module_;
    std::vector<std::string> log_;
};

// A modeless settings sheet as the frames use it: pages chosen at
// construction, WM_CLOSE destroys it, its destroy handling leaves the active
// page, and it deletes itself once its window is gone.
class SettingsSheet : public CPropertySheet {
public:
    // The pages are given the parameter log, not the member log_, which is declared after them and
    // so is not yet bound when they are constructed. The info page is constructed but not added,
    // which leaves it for tests that add a page later.
    SettingsSheet(const Module& module, std::vector<std::string>& log, bool withExposure,
                  bool* deleted)
        : CPropertySheet("Camera Settings"),
          basic(module, 130, log),
          exposure(module, 131, log),
          info(module, 132, log),
          log_(log),
          deleted_(deleted) {
        AddPage(&basic);
        if (withExposure) AddPage(&exposure);
    }
    ~SettingsSheet() override { *deleted_ = true; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The active page is told before the base class handles the destruction. An empty sheet
        // has no active page, hence the null check.
        if (message == WM_DESTROY) {
            log_.push_back("sheet destroy");
            if (CPropertyPage* page = GetActivePage()) page->OnKillActive();
        }
        return CPropertySheet::WindowProc(message, wParam, lParam);
    }
    // The sheet must come from new, and no pointer to it may be used after its window is
    // destroyed.
    void PostNcDestroy() override { delete this; }

    LoggedPage basic;
    LoggedPage exposure;
    LoggedPage info;

private:
    std::vector<std::string>& log_;
    bool* deleted_;
};

TEST_F(SheetTest, ModelessSheetCreatesPagesWhenFirstShownAndDeletesItself) {
    bool deleted = false;
    auto* sheet = new SettingsSheet(module_, log_, true, &deleted);
    ASSERT_TRUE(sheet->Create());
    // The handle is saved because the sheet object no longer exists when the end of the test
    // checks that the window is gone.
    const HWND hwnd = sheet->GetHwnd();
    EXPECT_EQ(log_, (std::vector<std::string>{"Basic init", "Basic set"}));
    EXPECT_EQ(sheet->exposure.GetHwnd(), 0u) << "not activated yet";
    // No OK, Cancel or Apply on a modeless sheet.
    EXPECT_EQ(sheet->GetDlgItem(IDOK), nullptr);
    EXPECT_EQ(sheet->GetDlgItem(ID_APPLY_NOW), nullptr);

    log_.clear();
    ASSERT_TRUE(sheet->SetActivePage(1));
    // Leaving comes first, then the one-time creation of the new page, then its activation. Going
    // back to page 0 below logs no second "Basic init", because its window was only hidden.
    EXPECT_EQ(log_, (std::vector<std::string>{"Basic kill", "Exposure init", "Exposure set"}));
    EXPECT_FALSE(sheet->basic.IsWindowVisible());
    EXPECT_TRUE(sheet->exposure.IsWindowVisible());
    EXPECT_TRUE(sheet->exposure.IsChild(sheet->exposure.GetDlgItemHwnd(kEdit)));
    log_.clear();
    ASSERT_TRUE(sheet->SetActivePage(0));
    EXPECT_EQ(log_, (std::vector<std::string>{"Exposure kill", "Basic set"})) << "created once";

    // A page added after creation gets a tab at the end.
    sheet->AddPage(&sheet->info);
    EXPECT_EQ(sheet->GetTabs(), (std::vector<std::string>{"Basic", "Exposure", "Info"}));

    log_.clear();
    ASSERT_TRUE(PostMessage(hwnd, WM_CLOSE, 0, 0));
    driver_.DrainQueues();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(deleted);
    // The page is left through the sheet's own WM_DESTROY handling, so "sheet destroy" comes
    // before "Basic kill".
    EXPECT_EQ(log_, (std::vector<std::string>{"sheet destroy", "Basic kill"}));
}

TEST_F(SheetTest, PagesAddedByConditionAndAnEmptySheet) {
    bool deleted = false;
    auto* sheet = new SettingsSheet(module_, log_, false, &deleted);
    EXPECT_EQ(sheet->GetTabs(), (std::vector<std::string>{"Basic"}));
    // Removing the only page before creation gives a sheet with no pages, which can still be
    // created.
    sheet->RemovePage(&sheet->basic);
    ASSERT_TRUE(sheet->Create());
    EXPECT_EQ(sheet->GetActivePage(), nullptr);
    EXPECT_TRUE(log_.empty());
    // With no page active, the added page becomes the active one at once.
    sheet->AddPage(&sheet->info);
    EXPECT_EQ(sheet->GetActivePage(), &sheet->info) << "the first page added is shown";
    sheet->DestroyWindow();
    EXPECT_TRUE(deleted);
}

// OK leaves the active page before confirming it, while Cancel does not leave it at all. The Info
// page is never activated, so it logs nothing in either case.
TEST_F(SheetTest, ModalSheetEndsWithOkOrCancel) {
    struct Case {
        const char* name;
        UINT press;
        INT_PTR result;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"OK", IDOK, IDOK, {"Basic init", "Basic set", "Basic kill", "Basic ok"}},
        {"Cancel", IDCANCEL, IDCANCEL, {"Basic init", "Basic set", "Basic cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        CPropertySheet sheet("Options");
        LoggedPage basic(module_, 130, log_);
        LoggedPage info(module_, 132, log_);
        sheet.AddPage(&basic);
        sheet.AddPage(&info);
        // Registered before DoModal, which does not return until the dialog ends. The handler may
        // capture the loop's locals by reference because they live past that call.
        host_.OnDialog("Options", [&](HWND hwnd) {
            EXPECT_NE(FindDlgItem(hwnd, ID_APPLY_NOW), 0u);
            PressModalButton(hwnd, static_cast<int>(c.press));
        });
        EXPECT_EQ(sheet.DoModal(), c.result);
        EXPECT_EQ(log_, c.log);
    }
}

TEST_F(SheetTest, WizardFollowsItsPages) {
    CPropertySheet wizard("Sum Exposures");
    wizard.SetWizardMode();
    LoggedPage number(module_, 130, log_);
    LoggedPage progress(module_, 131, log_);
    progress.buttons = PSWIZB_BACK | PSWIZB_FINISH;
    // Makes the first page refuse Next until the handler clears the flag.
    number.stay = true;
    wizard.AddPage(&number);
    wizard.AddPage(&progress);
    struct Seen {
        std::string title;
        bool back = false, next = false, finishShown = false, nextShown = false;
    };
    std::vector<Seen> seen;
    // Records the title and button states at one moment. They are stored and checked after
    // DoModal, when the dialog no longer exists.
    auto look = [&](HWND hwnd) {
        Seen s;
        s.title = GetWindowTextOf(hwnd);
        const ControlSnapshot back = driver_.Read(hwnd, ID_WIZBACK);
        const ControlSnapshot next = driver_.Read(hwnd, ID_WIZNEXT);
        const ControlSnapshot finish = driver_.Read(hwnd, ID_WIZFINISH);
        s.back = back.enabled;
        s.next = next.enabled;
        s.nextShown = (next.style & WS_VISIBLE) != 0;
        s.finishShown = (finish.style & WS_VISIBLE) != 0;
        seen.push_back(s);
    };
    // The dialog is matched by the first page's caption, not by "Sum Exposures", since a wizard
    // takes its title from the current page.
    host_.OnDialog("Basic", [&](HWND hwnd) {
        look(hwnd);
        // Next is refused by the page, which stays.
        PressModalButton(hwnd, ID_WIZNEXT);
        // The next look is posted as a task so that the press is handled first. The handle is
        // captured by value because the handler's parameter is gone when the task runs; the test's
        // locals last until DoModal returns.
        PostTask(CurrentThreadId(), [&, hwnd] {
            look(hwnd);
            number.stay = false;
            PressModalButton(hwnd, ID_WIZNEXT);
            PostTask(CurrentThreadId(), [&, hwnd] {
                look(hwnd);
                PressModalButton(hwnd, ID_WIZFINISH);
            });
        });
    });
    // Finish ends the wizard with its own button number, not IDOK.
    EXPECT_EQ(wizard.DoModal(), ID_WIZFINISH);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Basic");
    EXPECT_FALSE(seen[0].back);
    EXPECT_TRUE(seen[0].next);
    EXPECT_TRUE(seen[0].nextShown);
    EXPECT_FALSE(seen[0].finishShown);
    EXPECT_EQ(seen[1].title, "Basic");
    EXPECT_EQ(seen[2].title, "Exposure");
    EXPECT_TRUE(seen[2].back);
    EXPECT_FALSE(seen[2].nextShown);
    EXPECT_TRUE(seen[2].finishShown);
    // "Basic kill" appears once although Next was pressed twice, so a refused Next does not leave
    // the page. Finish then confirms both pages in page order, including Basic, which is no longer
    // active.
    EXPECT_EQ(log_,
              (std::vector<std::string>{"Basic init", "Basic set", "Basic kill", "Exposure init",
                                        "Exposure set", "Basic ok", "Exposure ok"}));
}

TEST_F(SheetTest, WizardCancelEndsWithCancel) {
    CPropertySheet wizard("Sum Exposures");
    wizard.SetWizardMode();
    LoggedPage number(module_, 130, log_);
    wizard.AddPage(&number);
    host_.OnDialog("Basic", [](HWND hwnd) { PressModalButton(hwnd, IDCANCEL); });
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace orva::ui::test

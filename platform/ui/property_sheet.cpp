/*
 * Runs a dialog whose pages are child dialogs, either behind a tab strip or as the steps of a
 * wizard. DoModal and Create first build a template sized to the largest page, and OnInitDialog
 * then shows the start page. Page windows are created when first shown and hidden afterwards, so a
 * page without a window is one the user has not visited. Button clicks go through OnCommand to
 * PressButton, which asks the active page before it applies, steps or closes. The sheet holds
 * plain pointers to its pages and does not own them.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>

#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal/window_core.h"

namespace orva::ui {

namespace {

// Layout in dialog units: the tab strip above the pages, buttons below.
constexpr int kMargin = 7;
constexpr int kTabHeight = 14;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
// One margin above the buttons and one below: 14 + 2 * 7 = 28 units.
constexpr int kButtonRow = kButtonHeight + 2 * kMargin;
// The smallest page area; larger page templates widen it in BuildTemplate.
constexpr int kDefaultPageWidth = 212;
constexpr int kDefaultPageHeight = 114;

// The fallback is looked up at each call, so a page without a module follows later changes of the
// resource module.
const Module& PageModule(const Module* module) {
    return module != nullptr ? *module : ResourceModule();
}

}  // namespace

// --- Pages -------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId, const std::string& caption)
    : pageModule_(nullptr), templateId_(templateId), caption_(caption) {}

CPropertyPage::CPropertyPage(const Module& module, UINT templateId, const std::string& caption)
    : pageModule_(&module), templateId_(templateId), caption_(caption) {}

std::string CPropertyPage::GetCaption() const {
    if (!caption_.empty()) return caption_;
    const DialogTemplate* t = PageModule(pageModule_).FindDialog(templateId_);
    return t != nullptr ? t->caption : std::string();
}

bool CPropertyPage::OnSetActive() { return true; }
// A false result keeps the user on the page: SetActivePage, OK and Apply all stop there.
bool CPropertyPage::OnKillActive() { return UpdateData(true); }
bool CPropertyPage::OnApply() {
    SetModified(false);
    return true;
}
// Returning false keeps the sheet open when Cancel is pressed.
bool CPropertyPage::OnQueryCancel() { return true; }
void CPropertyPage::OnOK() { SetModified(false); }
void CPropertyPage::OnCancel() {}
// For Back and Next, 0 means the neighbouring page, -1 means stay, and another value is the
// template id of the page to go to; Step interprets it.
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
bool CPropertyPage::OnWizardFinish() { return true; }
// Takes no message, so keys travel on up the pre-translate chain to the sheet.
bool CPropertyPage::PreTranslateMessage(MSG& /*msg*/) { return false; }

// --- Sheets ------------------------------------------------------------------

CPropertySheet::CPropertySheet(const std::string& caption, Window* parent, UINT selectPage)
    : caption_(caption), parentWindow_(parent), start_(static_cast<int>(selectPage)) {}

// Pages are often members of a derived sheet and gone by now: not touched.
CPropertySheet::~CPropertySheet() = default;

// Null and pages already added are ignored. The page must stay alive while it is in the list,
// since the sheet calls it through this pointer.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page == nullptr || GetPageIndex(page) >= 0) return;
    page->sheet_ = this;
    pages_.push_back(page);
    // An open sheet with no active page shows its first page at once.
    if (GetHwnd() != 0 && active_ < 0) SetActivePage(0);
    PublishTabs();
}

// Shows a neighbour before destroying the active page, without asking OnKillActive, so removal
// cannot be refused. With A, B and C and A active, ShowPage(1) makes B active at index 1; erasing
// A moves B to index 0, and active_ is lowered to match.
void CPropertySheet::RemovePage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    if (index == active_) {
        active_ = -1;
        if (pages_.size() > 1) ShowPage(index == 0 ? 1 : 0);
    }
    if (page->GetHwnd() != 0) page->DestroyWindow();
    page->sheet_ = nullptr;
    pages_.erase(pages_.begin() + index);
    if (active_ > index) --active_;
    PublishTabs();
}

// Answers null for -1 too, which is how GetActivePage reports that no page is active.
CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

std::vector<std::string> CPropertySheet::GetTabs() const {
    std::vector<std::string> tabs;
    for (const CPropertyPage* page : pages_) tabs.push_back(page->GetCaption());
    return tabs;
}

void CPropertySheet::SetTitle(const std::string& caption) {
    caption_ = caption;
    // A wizard's title follows its active page, so there the new caption is only stored.
    if (GetHwnd() != 0 && !wizard_) SetWindowText(caption);
}

bool CPropertySheet::SetActivePage(int index) {
    // Before the window exists, only the start page is recorded and no page is called.
    if (GetHwnd() == 0) {
        if (GetPage(index) == nullptr) return false;
        start_ = index;
        return true;
    }
    if (GetPage(index) == nullptr) return false;
    if (index == active_) return true;
    if (CPropertyPage* old = GetActivePage()) {
        // Asked before anything changes, so a refusal leaves the old page visible and active.
        if (!old->OnKillActive()) return false;
        if (old->GetHwnd() != 0) old->ShowWindow(SW_HIDE);
    }
    return ShowPage(index);
}

Rect CPropertySheet::PageArea() const {
    const int top = wizard_ ? kMargin : kMargin + kTabHeight;
    return Rect{kMargin, top, kMargin, top};  // left and top; the size comes from the page
}

// Does not hide the previous page or ask it for permission; SetActivePage does both before calling
// here.
bool CPropertySheet::ShowPage(int index) {
    CPropertyPage* page = GetPage(index);
    if (page == nullptr) return false;
    active_ = index;
    if (page->GetHwnd() == 0) {
        const DialogTemplate* t = PageModule(page->pageModule_).FindDialog(page->templateId_);
        if (t == nullptr) return false;
        // Works on a copy kept in the page, because the registered template is shared and must not
        // change.
        page->child_ = *t;
        // Drops the top-level window bits and adds WS_CHILD so the page sits inside the sheet.
        // WS_VISIBLE goes as well: the page appears through ShowWindow below.
        page->child_.style =
            (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) |
            WS_CHILD;
        const Rect area = PageArea();
        page->child_.x = area.left;
        page->child_.y = area.top;
        if (!page->CreateIndirect(page->child_, this)) return false;
    }
    page->ShowWindow(SW_SHOW);
    // Comes after creation so that the entry of a new page carries its window handle.
    PublishTabs();
    page->OnSetActive();
    if (wizard_) UpdateWizardTitle();
    return true;
}

void CPropertySheet::PublishTabs() const {
    if (wizard_ || GetHwnd() == 0) return;
    std::vector<UiEntry> entries;
    for (const CPropertyPage* page : pages_) {
        UiEntry e;
        // 0 for a page that has not been shown yet.
        e.id = page->GetHwnd();
        e.text = page->GetCaption();
        entries.push_back(e);
    }
    detail::PublishEntries(GetDlgItemHwnd(kSheetTabControl), UiEventKind::Tabs, active_,
                           std::move(entries));
}

void CPropertySheet::UpdateWizardTitle() {
    if (CPropertyPage* page = GetActivePage()) SetWindowText(page->GetCaption());
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
    // Kept even when there is no window yet; OnInitDialog applies the stored flags.
    wizardButtons_ = flags;
    if (GetHwnd() == 0 || !wizard_) return;
    // Next and Finish share one place, so exactly one of them is shown. PSWIZB_DISABLEDFINISH
    // shows Finish greyed, and PSWIZB_FINISH shows it enabled.
    const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    if (Window* back = GetDlgItem(ID_WIZBACK)) back->EnableWindow((flags & PSWIZB_BACK) != 0);
    if (Window* next = GetDlgItem(ID_WIZNEXT)) {
        next->EnableWindow((flags & PSWIZB_NEXT) != 0);
        next->ShowWindow(finish ? SW_HIDE : SW_SHOW);
    }
    if (Window* done = GetDlgItem(ID_WIZFINISH)) {
        done->EnableWindow((flags & PSWIZB_FINISH) != 0);
        done->ShowWindow(finish ? SW_SHOW : SW_HIDE);
    }
}

// Lays out the whole sheet in dialog units. With tabs and the default page size the width is 212 +
// 14 = 226 and the height 21 + 114 + 28 = 163, where 21 is the margin plus the tab strip.
void CPropertySheet::BuildTemplate(bool modal, DWORD style, DWORD exStyle) {
    int cx = kDefaultPageWidth;
    int cy = kDefaultPageHeight;
    for (const CPropertyPage* page : pages_) {
        if (const DialogTemplate* t = PageModule(page->pageModule_).FindDialog(page->templateId_)) {
            cx = std::max(cx, t->cx);
            cy = std::max(cy, t->cy);
        }
    }
    const Rect area = PageArea();
    const int width = cx + 2 * kMargin;
    const int height = area.top + cy + kButtonRow;
    template_ =
        DialogTemplate{wizard_ ? std::string() : caption_,
                       style != 0 ? style : (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME),
                       exStyle,
                       FontDesc{"MS Shell Dlg", 8, 400},
                       0,
                       0,
                       width,
                       height,
                       {}};
    if (!wizard_) {
        template_.items.push_back({kSheetTabControl, WindowKind::Generic, "",
                                   WS_VISIBLE | WS_TABSTOP, kMargin, kMargin, cx, cy + kTabHeight});
    }
    std::vector<std::pair<UINT, std::string>> buttons;
    if (wizard_) {
        buttons = {{ID_WIZBACK, "< &Back"},
                   {ID_WIZNEXT, "&Next >"},
                   {ID_WIZFINISH, "Finish"},
                   {IDCANCEL, "Cancel"}};
    } else if (modal || modelessButtons_) {
        buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}};
    }
    // Aligns the row to the right margin, with gaps of 4 units. Three buttons in a width of 226
    // start at 226 - 7 - 3 * 54 + 4 = 61, then 115 and 169, and the last ends at 219.
    int x = width - kMargin - static_cast<int>(buttons.size()) * (kButtonWidth + 4) + 4;
    const int y = height - kMargin - kButtonHeight;
    for (const auto& [id, text] : buttons) {
        DWORD buttonStyle = WS_VISIBLE | WS_TABSTOP;
        if (id == IDOK || id == ID_WIZNEXT) buttonStyle |= BS_DEFPUSHBUTTON;
        template_.items.push_back(
            {id, WindowKind::Button, text, buttonStyle, x, y, kButtonWidth, kButtonHeight});
        if (id != ID_WIZNEXT) x += kButtonWidth + 4;  // Finish takes Next's place
    }
    // Passes the address of a member, so template_ must not be rebuilt while the dialog is open.
    SetTemplate(&template_);
    SetParentHwnd(parentWindow_ != nullptr ? parentWindow_->GetHwnd() : 0);
}

INT_PTR CPropertySheet::DoModal() {
    // Set before the dialog runs, because WindowProc reads it to decide who handles WM_CLOSE.
    modal_ = true;
    BuildTemplate(true, 0, 0);
    const INT_PTR result = Dialog::DoModal();
    modal_ = false;
    // Leaves no page marked active, so the same sheet can be run again.
    active_ = -1;
    return result;
}

bool CPropertySheet::Create(Window* parent, DWORD style, DWORD exStyle) {
    // A null parent keeps the one given to the constructor.
    if (parent != nullptr) parentWindow_ = parent;
    modal_ = false;
    BuildTemplate(
        false, style != 0 ? style | WS_VISIBLE : (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE),
        exStyle);
    return Dialog::Create(parentWindow_);
}

bool CPropertySheet::OnInitDialog() {
    Dialog::OnInitDialog();
    if (wizard_) {
        SetDefID(ID_WIZNEXT);
        SetWizardButtons(wizardButtons_);
    }
    PublishTabs();  // the strip before its pages
    // A start page out of range is moved to the nearest valid one: 5 with three pages becomes 2.
    // The empty check is needed because clamp requires its lower bound not to exceed the upper.
    if (!pages_.empty()) ShowPage(std::clamp(start_, 0, GetPageCount() - 1));
    return true;
}

// Tells only visited pages, and does so before EndDialog so that their controls still exist.
// Wizard Finish counts as OK here.
void CPropertySheet::Finish(int result) {
    for (CPropertyPage* page : pages_) {
        if (page->GetHwnd() == 0) continue;
        if (result == IDCANCEL) {
            page->OnCancel();
        } else {
            page->OnOK();
        }
    }
    EndDialog(result);
}

// Moving past either end gives an index that SetActivePage rejects, so the sheet stays where it
// is. An answer that matches no template id leaves target at -1 with the same effect; if several
// pages share the id, the last one wins.
void CPropertySheet::Step(bool forward) {
    CPropertyPage* page = GetActivePage();
    if (page == nullptr) return;
    const LRESULT answer = forward ? page->OnWizardNext() : page->OnWizardBack();
    if (answer == -1) return;
    int target = active_ + (forward ? 1 : -1);
    if (answer != 0) {
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i) {
            if (pages_[static_cast<std::size_t>(i)]->templateId_ == static_cast<UINT>(answer))
                target = i;
        }
    }
    // The page is still asked through OnKillActive, so it can refuse even after allowing the step.
    SetActivePage(target);
}

void CPropertySheet::PressButton(UINT id) {
    CPropertyPage* page = GetActivePage();
    switch (id) {
        case IDOK:
            if (page == nullptr || page->OnKillActive()) Finish(IDOK);
            break;
        case IDCANCEL:
            if (page == nullptr || page->OnQueryCancel()) Finish(IDCANCEL);
            break;
        case ID_APPLY_NOW:
            // Only the active page is checked here; pages the user left through SetActivePage
            // passed the same check on leaving. OnApply then runs for each visited page, and its
            // result is not used.
            if (page == nullptr || page->OnKillActive()) {
                for (CPropertyPage* p : pages_) {
                    if (p->GetHwnd() != 0) p->OnApply();
                }
            }
            break;
        case ID_WIZBACK:
        case ID_WIZNEXT:
            if (wizard_) Step(id == ID_WIZNEXT);
            break;
        case ID_WIZFINISH:
            // Finishing depends on OnWizardFinish alone; OnKillActive is not called.
            if (wizard_ && page != nullptr && page->OnWizardFinish()) Finish(ID_WIZFINISH);
            break;
        default:
            break;
    }
}

bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Handlers found by the base class come first and can replace the standard action of a button.
    if (Window::OnCommand(wParam, lParam)) return true;
    const UINT id = LoWord(wParam);
    if (HiWord(wParam) != BN_CLICKED) return false;
    switch (id) {
        case IDOK:
        case IDCANCEL:
        case ID_APPLY_NOW:
        case ID_WIZBACK:
        case ID_WIZNEXT:
        case ID_WIZFINISH:
            // A disabled wizard button (Enter on the default) does nothing.
            if (Window* button = GetDlgItem(id); button != nullptr && !button->IsWindowEnabled())
                return true;
            PressButton(id);
            return true;
        default:
            return false;
    }
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A modeless sheet is destroyed directly, without asking its pages; a modal one leaves closing
    // to Dialog.
    if (message == WM_CLOSE && !modal_) {
        DestroyWindow();
        return 0;
    }
    // The object may be deleted once the window is gone.
    if (message == WM_NCDESTROY) active_ = -1;
    return Dialog::WindowProc(message, wParam, lParam);
}

ModalWindowInfo CPropertySheet::DescribeModal() const {
    ModalWindowInfo info = Dialog::DescribeModal();
    // Read from the window because in a wizard the title is the active page's caption, not
    // caption_.
    info.caption = GetWindowText();
    info.defaultButton = wizard_ ? static_cast<int>(ID_WIZNEXT) : IDOK;
    return info;
}

}  // namespace orva::ui

// Property sheets and pages, modal or modeless, and wizards.
//
// - Pages can be added before and after the sheet's window exists; tabs
//   follow the order of adding.
// - A page's window (a child of the sheet, from its dialog template) is
//   created when the page is first activated, so its OnInitDialog runs then.
//   The old page's OnKillActive runs before the new page's OnSetActive; a
//   page that refuses to be left (OnKillActive false) stays.
// - A modal sheet has OK, Cancel and Apply; a modeless sheet has none unless
//   asked (SetModelessButtons). WM_CLOSE on a modeless sheet destroys it; its
//   PostNcDestroy may delete the object. While the sheet handles WM_DESTROY
//   its pages still exist and GetActivePage gives the active one.
// - Wizard mode: Back, Next, Finish and Cancel, enabled per page with
//   SetWizardButtons; the active page's caption is the sheet's title;
//   OnWizardNext/OnWizardBack answer 0 (the neighbour), -1 (stay) or a page's
//   template id; OnWizardFinish false keeps the wizard open. DoModal returns
//   ID_WIZFINISH or IDCANCEL.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace orva::ui {

inline constexpr UINT ID_APPLY_NOW = 0x3021;
inline constexpr UINT ID_WIZBACK = 0x3023;
inline constexpr UINT ID_WIZNEXT = 0x3024;
inline constexpr UINT ID_WIZFINISH = 0x3025;
inline constexpr UINT kSheetTabControl = 0x3020;

inline constexpr DWORD PSWIZB_BACK = 0x1;
inline constexpr DWORD PSWIZB_NEXT = 0x2;
inline constexpr DWORD PSWIZB_FINISH = 0x4;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

class CPropertySheet;

class ORVA_UI_API CPropertyPage : public Dialog {
public:
    explicit CPropertyPage(UINT templateId, const std::string& caption = {});
    CPropertyPage(const Module& module, UINT templateId, const std::string& caption = {});

    // The tab text (the template's caption unless given).
    std::string GetCaption() const;
    UINT GetTemplateId() const { return templateId_; }
    CPropertySheet* GetSheet() const { return sheet_; }

    // Activation: true lets the page be shown / left.
    virtual bool OnSetActive();
    // The default moves the controls' data into the members.
    virtual bool OnKillActive();
    virtual bool OnApply();
    virtual bool OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual bool OnWizardFinish();

    void SetModified(bool changed = true) { modified_ = changed; }
    bool IsModified() const { return modified_; }

    // The sheet takes the dialog keys.
    bool PreTranslateMessage(MSG& msg) override;

private:
    friend class CPropertySheet;
    const Module* pageModule_;
    UINT templateId_;
    std::string caption_;
    CPropertySheet* sheet_ = nullptr;
    DialogTemplate child_;
    bool modified_ = false;
};

class ORVA_UI_API CPropertySheet : public Dialog {
public:
    explicit CPropertySheet(const std::string& caption, Window* parent = nullptr,
                            UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return active_; }
    bool SetActivePage(int index);
    bool SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    // The tab texts in order.
    std::vector<std::string> GetTabs() const;

    void SetTitle(const std::string& caption);
    std::string GetTitle() const { return caption_; }

    void SetWizardMode() { wizard_ = true; }
    bool IsWizard() const { return wizard_; }
    void SetWizardButtons(DWORD flags);
    DWORD GetWizardButtons() const { return wizardButtons_; }
    // Presses a button of the sheet (IDOK, IDCANCEL, ID_APPLY_NOW, ID_WIZ*).
    void PressButton(UINT id);
    // Modeless sheets show OK, Cancel and Apply only when asked before Create.
    void SetModelessButtons(bool show) { modelessButtons_ = show; }

    INT_PTR DoModal();
    // Modeless, with the default sheet styles unless given.
    bool Create(Window* parent = nullptr, DWORD style = 0, DWORD exStyle = 0);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    ModalWindowInfo DescribeModal() const override;

private:
    void BuildTemplate(bool modal, DWORD style, DWORD exStyle);
    bool ShowPage(int index);
    void UpdateWizardTitle();
    // The tab strip's captions and pages, for whoever shows it natively.
    void PublishTabs() const;
    void Finish(int result);
    void Step(bool forward);
    Rect PageArea() const;

    std::string caption_;
    Window* parentWindow_;
    std::vector<CPropertyPage*> pages_;
    int start_;
    int active_ = -1;
    bool wizard_ = false;
    bool modelessButtons_ = false;
    bool modal_ = false;
    DWORD wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
    DialogTemplate template_;
};

}  // namespace orva::ui

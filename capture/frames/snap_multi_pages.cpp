/*
 * Runs the two pages of a summing wizard: one takes the number of images, the other shows the run.
 * Each page's template is registered with the capture module under the id its constructor passes
 * on. Pressing Next checks the count and sends kWmaSumStart to the sheet, which then decides about
 * the page change. The progress page only binds its bar and text, public members that other code
 * can update. The last count passes from one wizard to the next through a shared atomic.
 */
#include "capture/frames/snap_multi_pages.h"

#include <atomic>

#include "capture/capture_module.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

constexpr std::uint32_t kMaxCount = 65535;
// Starts at 1, the lowest count the number page accepts. It outlives the pages: the constructor
// reads it and the destructor writes it back.
std::atomic<std::uint32_t> g_lastCount{1};

const ui::DialogTemplate kNumTemplate{
    "Summing Snap",
    ui::WS_CHILD | ui::WS_CAPTION | ui::DS_SETFONT,
    0,
    ui::FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    235,
    100,
    {{0, ui::WindowKind::Static, "Number of images to sum:", ui::SS_LEFT | ui::WS_VISIBLE, 7, 9, 90,
      8},
     {kIdcSumCount, ui::WindowKind::Edit, "",
      ui::ES_NUMBER | ui::ES_AUTOHSCROLL | ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_BORDER, 100, 7,
      50, 12},
     {kIdcShowAverage, ui::WindowKind::Button, "Display Average Image (Sum divided by num Imgs)",
      ui::BS_AUTOCHECKBOX | ui::WS_VISIBLE | ui::WS_TABSTOP, 7, 30, 220, 10},
     {kIdcSaveRaw, ui::WindowKind::Button, "Save As 32 Bit Raw File",
      ui::BS_AUTOCHECKBOX | ui::WS_VISIBLE | ui::WS_TABSTOP, 7, 45, 220, 10},
     {kIdcSaveText, ui::WindowKind::Button, "Save As 32 Bit ASCII File",
      ui::BS_AUTOCHECKBOX | ui::WS_VISIBLE | ui::WS_TABSTOP, 7, 60, 220, 10}}};
// Has to stay below kNumTemplate, since namespace-scope objects in one source file are initialised
// in order of definition.
const ui::DialogRegistration kNumRegistration{CaptureModule(), kIddSnapNum, kNumTemplate};

const ui::DialogTemplate kProgTemplate{"Dialog",
                                       ui::WS_CHILD | ui::WS_CAPTION | ui::DS_SETFONT,
                                       0,
                                       ui::FontDesc{"MS Sans Serif", 8, 400},
                                       0,
                                       0,
                                       235,
                                       100,
                                       {{kIdcSumProgress, ui::WindowKind::Progress, "",
                                         ui::WS_VISIBLE | ui::WS_BORDER, 5, 30, 225, 10},
                                        {kIdcSumText, ui::WindowKind::Static, "Image x of y",
                                         ui::SS_LEFT | ui::WS_VISIBLE, 5, 15, 225, 8}}};
const ui::DialogRegistration kProgRegistration{CaptureModule(), kIddSnapProg, kProgTemplate};

}  // namespace

CDlgSnapNum::CDlgSnapNum() : ui::CPropertyPage(CaptureModule(), kIddSnapNum), count(g_lastCount) {}

CDlgSnapNum::~CDlgSnapNum() { g_lastCount = count; }

void CDlgSnapNum::DoDataExchange(ui::DataExchange& dx) {
    // The transfer comes first because the range check reads count. An entry of 0 or 65536 fails
    // the check, so OnWizardNext sends nothing.
    ui::DdxText(dx, kIdcSumCount, count);
    ui::DdvMinMaxUInt(dx, count, 1, kMaxCount);
}

bool CDlgSnapNum::OnSetActive() {
    GetSheet()->SetWizardButtons(ui::PSWIZB_NEXT);
    return ui::CPropertyPage::OnSetActive();
}

ui::LRESULT CDlgSnapNum::OnWizardNext() {
    // The wizard changes pages itself once the job may start.
    if (UpdateData(true)) ui::SendMessage(GetSheet()->GetHwnd(), kWmaSumStart, kIddSnapNum, 0);
    // Returning -1 holds the current page whether or not the input was valid.
    return -1;
}

CDlgSnapProg::CDlgSnapProg() : ui::CPropertyPage(CaptureModule(), kIddSnapProg) {}

bool CDlgSnapProg::OnInitDialog() {
    ui::CPropertyPage::OnInitDialog();
    // The controls are bound after the base call, once the dialog's child windows exist.
    progress.SubclassDlgItem(kIdcSumProgress, this);
    text.SubclassDlgItem(kIdcSumText, this);
    return true;
}

bool CDlgSnapProg::OnSetActive() {
    // No flags means neither Back nor Next is enabled while the frames are summed.
    GetSheet()->SetWizardButtons(0);
    return ui::CPropertyPage::OnSetActive();
}

}  // namespace orva::capture

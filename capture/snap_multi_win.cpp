/*
 * Drives a summing job on the session's worker from a wizard on the GUI thread. The job is handed
 * over when the sheet opens, then blocks in OnBegin on start_ until kWmaSumStart supplies the
 * number of exposures or a cancel releases it. From then on the job only posts messages to hwnd_,
 * and WindowProc turns them into progress, saved results and the end of the dialog.
 */
#include "capture/snap_multi_win.h"

#include <cstdio>

#include "capture/camera_session.h"
#include "platform/ui/constants.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

// Same number as the snapshot dialog's kWmaJobEnd; WindowProc swallows it before the base class
// sees it.
constexpr ui::UINT kWmaSumIgnored = 32799;

struct SaveKindText {
    const char* ext;
    const char* name;
    const char* filter;
    const char* title;
};
constexpr SaveKindText kRawFile{
    "raw", "*.raw", "RAW type Files (*.raw)|*.raw|All Files (*.*)|*.*||", " RAW file name! "};
constexpr SaveKindText kTextFile{"txt", "*.txt", "ASCII Files (*.txt)|*.txt|All Files (*.*)|*.*||",
                                 " ASCII file name! "};

}  // namespace

// The job and the pages keep only a reference to the wizard here, since start_, session_ and hwnd_
// are constructed after them.
CAlgSnapMultiWin::CAlgSnapMultiWin(std::shared_ptr<CCameraSession> session,
                                   std::uint32_t targetBufferId, ui::Window* parent)
    : ui::CPropertySheet("Sum Exposures", parent),
      job_(*this, targetBufferId),
      num_(*this),
      prog_(*this),
      session_(std::move(session)) {
    SetWizardMode();
    AddPage(&num_);
    AddPage(&prog_);
}

CAlgSnapMultiWin::~CAlgSnapMultiWin() {
    // A job still waiting for the start is let go before it is gone.
    job_.Cancel();
    // Without this, a worker blocked in OnBegin would never return.
    start_.Set();
    if (begun_ && session_) session_->Engine().StopWorker();
}

bool CAlgSnapMultiWin::OnInitDialog() {
    ui::CPropertySheet::OnInitDialog();
    // Stored before the job is handed over, because the worker posts to this handle.
    hwnd_ = GetHwnd();
    num_.CheckDlgButton(kIdcShowAverage, 1);
    begun_ = session_ && session_->BeginSnap(&job_);
    // A refused job never reports: the wizard ends at once.
    if (!begun_) EndDialog(ui::IDCANCEL);
    return true;
}

void CAlgSnapMultiWin::CancelJob() {
    // Cancel comes before the event, so a job woken from its wait is already cancelled.
    job_.Cancel();
    start_.Set();
}

// Returning false keeps the sheet open; kWmaSumEnd closes it once the job has reported.
bool CAlgSnapMultiWin::NumPage::OnQueryCancel() {
    wizard_.CancelJob();
    return false;
}

bool CAlgSnapMultiWin::ProgPage::OnQueryCancel() {
    wizard_.CancelJob();
    return false;
}

// Called by the job, so it only posts: the controls and the save dialogs are left to the GUI
// thread.
void CAlgSnapMultiWin::SumJob::OnDone() { ui::PostMessage(wizard_.hwnd_, kWmaSumDone, 0, 0); }

void CAlgSnapMultiWin::SumJob::OnExposing(std::uint32_t exposure) {
    ui::PostMessage(wizard_.hwnd_, kWmaSumExposing, exposure, 0);
}

void CAlgSnapMultiWin::SumJob::OnEnd() { ui::PostMessage(wizard_.hwnd_, kWmaSumEnd, 0, 0); }

ui::LRESULT CAlgSnapMultiWin::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
        case kWmaSumStart: {
            // Only the low 16 bits count: 65537 would become 1.
            const std::uint16_t count = static_cast<std::uint16_t>(num_.count);
            // Must precede start_.Set(), which lets the job run on with this number.
            job_.SetRequested(count);
            SetActivePage(&prog_);
            prog_.progress.SetRange32(0, count);
            start_.Set();
            return 0;
        }
        case kWmaSumExposing: {
            char text[40];
            // With 2 of 5 summed the text reads "Exposing 3 of 5" while the bar stands at 2. The
            // longest text, with 65535 twice, is 23 characters and fits.
            std::snprintf(text, sizeof text, "Exposing %hu of %hu",
                          static_cast<unsigned short>(job_.Summed() + 1),
                          static_cast<unsigned short>(job_.Requested()));
            prog_.text.SetWindowText(text);
            prog_.progress.SetPos(job_.Summed());
            return 0;
        }
        case kWmaSumDone:
            OnDone();
            return 0;
        case kWmaSumEnd:
            EndDialog(stored_ ? ui::IDOK : ui::IDCANCEL);
            return 0;
        case kWmaSumIgnored:
            return 0;
        default:
            break;
    }
    return ui::CPropertySheet::WindowProc(message, wParam, lParam);
}

void CAlgSnapMultiWin::OnDone() {
    if (num_.IsDlgButtonChecked(kIdcShowAverage) && job_.StoreAverage()) stored_ = true;
    if (num_.IsDlgButtonChecked(kIdcSaveRaw)) SaveSums(true);
    if (num_.IsDlgButtonChecked(kIdcSaveText)) SaveSums(false);
}

void CAlgSnapMultiWin::SaveSums(bool raw) {
    const SaveKindText& kind = raw ? kRawFile : kTextFile;
    ui::CFileDialog dialog(false, kind.ext, kind.name,
                           ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT, kind.filter, this);
    dialog.GetOFN().title = kind.title;
    // Leaving the dialog skips this file alone, without a message; a checked text file is still
    // offered after the raw one.
    if (dialog.DoModal() != ui::IDOK) return;
    // The full path the dialog gives: the current directory plays no part.
    const std::string path = dialog.GetPathName();
    const bool written = raw ? WriteRawSums(path, job_.Sums()) : WriteTextSums(path, job_.Sums());
    if (!written)
        ui::MessageBox(GetHwnd(), "Could not save the file!", "File Save Error", ui::MB_OK);
}

}  // namespace orva::capture

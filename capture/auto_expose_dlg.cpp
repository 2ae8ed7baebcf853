/*
 * Runs the auto-expose job behind a dialog and carries its notifications over to the dialog's
 * thread. OnInitDialog starts the job; its begin and end arrive as posted messages in WindowProc,
 * its texts as posted tasks. The destructor stops the worker if the job was accepted.
 */
#include "capture/auto_expose_dlg.h"

#include <utility>

#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "capture/snapshot.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

// The OK button lacks WS_VISIBLE: it stays hidden until WindowProc shows it after a failure.
const ui::DialogTemplate kAutoExposeTemplate{
    "Auto Expose",
    ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_CENTER | ui::DS_SETFONT,
    0,
    ui::FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    187,
    55,
    {{kIdcAutoExposeText, ui::WindowKind::Static, "", ui::SS_LEFT | ui::WS_VISIBLE, 6, 7, 175, 20},
     {ui::IDOK, ui::WindowKind::Button, "OK", ui::BS_DEFPUSHBUTTON | ui::WS_TABSTOP, 38, 34, 50,
      14},
     {ui::IDCANCEL, ui::WindowKind::Button, "Cancel", ui::WS_VISIBLE | ui::WS_TABSTOP, 98, 34, 50,
      14}}};
const ui::DialogRegistration kAutoExposeRegistration{CaptureModule(), kIddAutoExpose,
                                                     kAutoExposeTemplate};

}  // namespace

CDlgAutoExpose::CDlgAutoExpose(std::shared_ptr<CCameraSession> session, ui::Window* parent)
    : ui::Dialog(CaptureModule(), kIddAutoExpose, parent),
      job_(*this),
      session_(std::move(session)) {}

CDlgAutoExpose::~CDlgAutoExpose() {
    // begun_ is true only with a session that accepted the job, so a null session_ is not used
    // here.
    if (begun_) session_->Engine().StopWorker();
}

bool CDlgAutoExpose::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The handle and thread id must be stored before BeginSnap, because the job's notifications
    // use them to post.
    hwnd_ = GetHwnd();
    thread_ = ui::CurrentThreadId();
    // A refused job never reports: the dialog ends at once.
    begun_ = session_ && session_->BeginSnap(&job_);
    if (!begun_) EndDialog(ui::IDCANCEL);
    return true;
}

void CDlgAutoExpose::PostText(std::string text) {
    // The task owns its text and looks the window up by handle when it runs, so a dialog closed
    // meanwhile is skipped.
    ui::PostTask(thread_, [hwnd = hwnd_, text = std::move(text)] {
        if (ui::Window* w = ui::Window::FromHandle(hwnd))
            w->SetDlgItemText(kIdcAutoExposeText, text);
    });
}

void CDlgAutoExpose::ExposeJob::OnBegin() { ui::PostMessage(dialog_.hwnd_, kWmaJobBegin, 0, 0); }

void CDlgAutoExpose::ExposeJob::OnEnd(bool success) {
    ui::PostMessage(dialog_.hwnd_, kWmaJobEnd, 0, success ? 1 : 0);
}

void CDlgAutoExpose::ExposeJob::OnAreaTooSmall() {
    dialog_.PostText("The selected area is too small.  Please select a larger area and try again.");
}

void CDlgAutoExpose::ExposeJob::OnFailed() {
    dialog_.PostText("Auto expose failed: the selected area is too dark or too light.");
}

ui::LRESULT CDlgAutoExpose::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == kWmaJobBegin) {
        ShowWindow(ui::SW_SHOW);
        return 0;
    }
    if (message == kWmaJobEnd) {
        // Success closes the dialog at once; after a failure it stays open so that the user can
        // read the text.
        if (lParam != 0)
            EndDialog(ui::IDOK);
        else if (ui::Window* ok = GetDlgItem(ui::IDOK))
            ok->ShowWindow(ui::SW_SHOW);
        return 0;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

}  // namespace orva::capture

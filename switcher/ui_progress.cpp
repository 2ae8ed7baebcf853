/*
 * Shows a modal progress window on one thread and lets another close it, even before it exists.
 * Initialise registers the template and the picture with the program's module and has to come
 * before a dialog is run; CreateDialog then hands out a host whose RunModal stays in DoModal until
 * the window closes. The closing thread and the window meet in the lock-guarded hwnd_ and
 * closeRequested_.
 */
#include "switcher/ui_progress.h"

#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"
#include "platform/ui/module.h"
#include "switcher/resources.h"

namespace orva::switcher {
namespace {

const ui::DialogTemplate kTemplate{
    "",
    ui::WS_POPUP | ui::WS_BORDER | ui::DS_CENTER | ui::DS_SETFONT | kDsSysModal | kDsSetForeground,
    0,
    ui::FontDesc{"MS Shell Dlg", 8, 400},
    0,
    0,
    206,
    45,
    {{kProgressTextId, ui::WindowKind::Static, "", ui::SS_LEFT | ui::WS_VISIBLE, 15, 17, 157, 8},
     {kProgressPictureId, ui::WindowKind::Static, "", ui::SS_OWNERDRAW | ui::WS_VISIBLE, 179, 7, 20,
      20}}};

class UiDialogHost final : public ProgressDialogHost {
public:
    explicit UiDialogHost(UiProgressUi& ui) : ui_(ui) {}

    void RunModal(const std::string& text) override {
        if (ui_.beforeCreate) ui_.beforeCreate();
        window_.text = text;
        window_.onCreated = ui_.onCreated;
        window_.DoModal();
    }
    void SendClose() override {
        window_.RequestClose();
        ++ui_.closesSent;
    }

private:
    UiProgressUi& ui_;
    ProgressWindow window_;
};

}  // namespace

const ui::DialogTemplate& ProgressTemplate() { return kTemplate; }

ProgressWindow::ProgressWindow() : ui::Dialog(ui::ProgramModule(), kProgressDialogTemplate) {}

void ProgressWindow::DoDataExchange(ui::DataExchange& dx) {
    ui::DdxText(dx, kProgressTextId, text);
    ui::DdxControl(dx, kProgressPictureId, picture);
}

bool ProgressWindow::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // Topmost, without moving or sizing it.
    ModifyStyleEx(0, ui::WS_EX_TOPMOST);
    picture.ShowWindow(ui::SW_SHOW);
    picture.UnLoad();
    if (picture.Load(kBusyPicture)) picture.Draw();
    if (onCreated) onCreated(*this);
    bool closeNow = false;
    {
        // Storing the handle and reading the flag under one lock pairs with RequestClose, which
        // sets the flag and reads the handle: whichever side comes second sees the other's write,
        // so an early close is not lost.
        sys::CheckedLock lock(lock_);
        hwnd_ = GetHwnd();
        closeNow = closeRequested_;
    }
    // A close that came before the window existed.
    if (closeNow) PostMessage(ui::WM_CLOSE);
    return true;
}

void ProgressWindow::RequestClose() {
    ui::HWND hwnd = 0;
    {
        sys::CheckedLock lock(lock_);
        closeRequested_ = true;
        hwnd = hwnd_;
    }
    // Outside the lock, because SendMessage waits for the window's thread to handle the message.
    if (hwnd != 0) ui::SendMessage(hwnd, ui::WM_CLOSE, 0, 0);
}

bool UiProgressUi::Initialise() {
    if (failInitialise) return false;
    ui::Module& module = ui::ProgramModule();
    // The module is shared by the whole program, so a second Initialise finds the template and
    // adds nothing.
    if (module.FindDialog(kProgressDialogTemplate) == nullptr) {
        module.AddDialog(kProgressDialogTemplate, kTemplate);
        const auto gif = FindResource(kBusyPicture, "GIF");
        module.AddResource(kBusyPicture, "GIF", std::vector<std::uint8_t>(gif.begin(), gif.end()));
    }
    return true;
}

std::unique_ptr<ProgressDialogHost> UiProgressUi::CreateDialog() {
    return std::make_unique<UiDialogHost>(*this);
}

}  // namespace orva::switcher

// The progress window on the application framework (platform/ui): dialog
// template 101 with the progress text (control 1001) and the busy picture
// (control 1002, resource 103), run modally on the progress thread and closed
// from the main thread with WM_CLOSE.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/dialog.h"
#include "platform/ui/picture_ex.h"
#include "switcher/progress_dialog.h"

namespace orva::switcher {

inline constexpr ui::UINT kProgressTextId = 1001;
inline constexpr ui::UINT kProgressPictureId = 1002;
// Dialog styles the framework's constants do not name.
inline constexpr ui::DWORD kDsSysModal = 0x0002;
inline constexpr ui::DWORD kDsSetForeground = 0x0200;

// Template 101.
const ui::DialogTemplate& ProgressTemplate();

// The dialog: its text exchanged with control 1001, the picture subclassed on
// control 1002.
class ProgressWindow : public ui::Dialog {
public:
    ProgressWindow();
    std::string text;
    ui::CPictureEx picture{ui::ProgramModule()};

    // Runs once the window exists, before it is shown (tests).
    std::function<void(ProgressWindow&)> onCreated;

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    // A close for the window: sent as WM_CLOSE when the window exists, else
    // kept and acted on as soon as it does. Any thread.
    void RequestClose();

private:
    sys::CheckedMutex lock_;
    ui::HWND hwnd_ GUARDED_BY(lock_) = 0;
    bool closeRequested_ GUARDED_BY(lock_) = false;
};

// The framework for the program: registers template 101 and resource 103 with
// the program's module.
class UiProgressUi final : public ProgressUi {
public:
    bool Initialise() override;
    std::unique_ptr<ProgressDialogHost> CreateDialog() override;

    // Tests: an initialisation that fails; a hook on every created window.
    bool failInitialise = false;
    std::function<void(ProgressWindow&)> onCreated;
    std::function<void()> beforeCreate;
    std::atomic<int> closesSent{0};
};

}  // namespace orva::switcher

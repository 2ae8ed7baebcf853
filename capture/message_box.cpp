/*
 * Sends each message box either to the installed handler or, when there is none, to the window
 * framework; the choice is made anew at every call.
 */
#include "capture/message_box.h"

#include <string>
#include <utility>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"

namespace orva::capture {

namespace {

// Guards g_handler, which may be replaced while another thread shows a box.
sys::CheckedMutex g_lock;
MessageBoxHandler g_handler GUARDED_BY(g_lock);

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    sys::CheckedLock hold(g_lock);
    return std::exchange(g_handler, std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
    // The handler is called on a copy, outside the lock, so it may itself show a box or install
    // another handler without deadlock.
    MessageBoxHandler handler;
    {
        sys::CheckedLock hold(g_lock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, icon);
    const ui::UINT iconBits = icon == BoxIcon::Warning ? ui::MB_ICONWARNING
                              : icon == BoxIcon::Error ? ui::MB_ICONERROR
                                                       : ui::MB_ICONINFORMATION;
    ui::MessageBox(0, std::string(text), std::string(caption), ui::MB_OK | iconBits);
    return kBoxOk;
}

}  // namespace orva::capture

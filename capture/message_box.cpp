#include "capture/message_box.h"

#include <string>
#include <utility>

#include "platform/debug_output/debug_output.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture {

namespace {

sys::CheckedMutex g_lock;
MessageBoxHandler g_handler GUARDED_BY(g_lock);

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    sys::CheckedLock hold(g_lock);
    return std::exchange(g_handler, std::move(handler));
}

int ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon) {
    MessageBoxHandler handler;
    {
        sys::CheckedLock hold(g_lock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, icon);
    dbgout::Write("Tessmar: " + std::string(caption) + ": " + std::string(text));
    return kBoxOk;
}

}  // namespace orva::capture

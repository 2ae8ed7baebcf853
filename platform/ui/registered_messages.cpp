/*
 * Gives names process-wide message numbers, and posts messages to the top-level windows while
 * logging each broadcast. Both name maps are filled under one lock, so a number can be turned back
 * into its name. The broadcast log has its own lock and grows until cleared.
 */
#include "platform/ui/registered_messages.h"

#include <map>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/messaging.h"

namespace orva::ui {
namespace {

struct MessageNames {
    sys::CheckedMutex lock;
    std::map<std::string, UINT> byName GUARDED_BY(lock);
    std::map<UINT, std::string> byNumber GUARDED_BY(lock);
    UINT next GUARDED_BY(lock) = kFirstRegisteredMessage;
};

MessageNames& Names() {
    static auto* names = new MessageNames();  // never destroyed: other statics may post late
    return *names;
}

struct Log {
    sys::CheckedMutex lock;
    std::vector<BroadcastRecord> records GUARDED_BY(lock);
};

Log& Broadcasts() {
    static auto* log = new Log();
    return *log;
}

}  // namespace

UINT RegisterWindowMessage(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    MessageNames& n = Names();
    sys::CheckedLock hold(n.lock);
    auto it = n.byName.find(name);
    if (it != n.byName.end()) {
        return it->second;
    }
    // The last number is still usable. After it new names get 0, while names already registered
    // keep theirs.
    if (n.next > kLastRegisteredMessage) {
        return 0;
    }
    const UINT number = n.next++;
    n.byName.emplace(name, number);
    n.byNumber.emplace(number, name);
    return number;
}

std::string RegisteredMessageName(UINT message) {
    MessageNames& n = Names();
    sys::CheckedLock hold(n.lock);
    auto it = n.byNumber.find(message);
    return it == n.byNumber.end() ? std::string{} : it->second;
}

int PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam) {
    int taken = 0;
    // The handles are a snapshot, so a window may be gone before its turn; only accepted posts
    // count. The log lock is taken after the posting, and a broadcast nobody took is logged too.
    for (HWND h : detail::TopLevelWindows()) {
        if (PostMessage(h, message, wParam, lParam)) {
            ++taken;
        }
    }
    Log& log = Broadcasts();
    sys::CheckedLock hold(log.lock);
    log.records.push_back({message, wParam, lParam, taken});
    return taken;
}

std::vector<BroadcastRecord> BroadcastLog() {
    Log& log = Broadcasts();
    sys::CheckedLock hold(log.lock);
    return log.records;
}

void ClearBroadcastLog() {
    Log& log = Broadcasts();
    sys::CheckedLock hold(log.lock);
    log.records.clear();
}

}  // namespace orva::ui

// Thread queues and the process's thread and window tables.
#include "platform/ui/internal/queue.h"

#include <algorithm>

#include "platform/sys/clock.h"
#include "platform/ui/constants.h"
#include "platform/ui/internal/window_core.h"

namespace orva::ui::detail {
namespace {

// A running count of queue events. Reading it twice and comparing the values shows whether
// anything was noted in between.
std::atomic<std::uint64_t> gActivity{0};

// The table holds weak pointers, so it never keeps a queue alive; the owning thread's tQueue does
// that. Ids count up from 1, so an ended thread's id is not handed to the next one.
struct ThreadTable {
    sys::CheckedMutex lock;
    std::unordered_map<ThreadId, std::weak_ptr<ThreadQueue>> queues GUARDED_BY(lock);
    ThreadId next GUARDED_BY(lock) = 1;
};

ThreadTable& Threads() {
    static auto* table = new ThreadTable();  // never destroyed: threads may outlive statics
    return *table;
}

// The parents and children maps hold the same links seen from both ends, so they are changed
// together under the one lock. Handles count up from 0x10000, which leaves 0 free to mean no
// window.
struct WindowTable {
    sys::CheckedMutex lock;
    std::unordered_map<HWND, std::shared_ptr<WindowCore>> windows GUARDED_BY(lock);
    std::unordered_map<HWND, HWND> parents GUARDED_BY(lock);
    std::unordered_map<HWND, std::vector<HWND>> children GUARDED_BY(lock);
    HWND next GUARDED_BY(lock) = 0x10000;
};

WindowTable& Windows() {
    static auto* table = new WindowTable();
    return *table;
}

// Ends the queue of a plain thread (one that is no UiThread) when the thread
// goes away: its windows are forgotten and its pending sends answered.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Windows leave the table before Die answers the pending sends. The queue's table entry stays
    // behind, but its weak pointer expires, so lookups skip it. After EndCurrentQueue the pointer
    // is null and nothing is left to do.
    ~QueueHolder() {
        if (queue) {
            for (HWND h : WindowsOfThread(queue->Id())) {
                RemoveWindow(h);
            }
            queue->Die();
        }
    }
};

thread_local QueueHolder tQueue;

std::uint64_t NowMicros() { return sys::CurrentClock().NowMicros(); }

}  // namespace

std::uint64_t Activity() { return gActivity.load(); }
void NoteActivity() { gActivity.fetch_add(1); }

// Makes the queue on the thread's first call. The test needs no lock because tQueue is
// thread-local; the table lock covers the id and the entry.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!tQueue.queue) {
        ThreadTable& t = Threads();
        sys::CheckedLock hold(t.lock);
        const ThreadId id = t.next++;
        tQueue.queue = std::make_shared<ThreadQueue>(id);
        t.queues[id] = tQueue.queue;
    }
    return tQueue.queue;
}

ThreadQueue* CurrentQueueIfAny() { return tQueue.queue.get(); }

// Gives null both for an id that was never used and for a queue whose thread has let go of it.
std::shared_ptr<ThreadQueue> FindQueue(ThreadId id) {
    ThreadTable& t = Threads();
    sys::CheckedLock hold(t.lock);
    auto it = t.queues.find(id);
    return it == t.queues.end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<ThreadQueue>> AllQueues() {
    ThreadTable& t = Threads();
    sys::CheckedLock hold(t.lock);
    std::vector<std::shared_ptr<ThreadQueue>> out;
    for (auto& [id, weak] : t.queues) {
        if (auto q = weak.lock()) {
            out.push_back(std::move(q));
        }
    }
    return out;
}

// The entry goes first, so no new lookup finds the queue while it dies. Threads that already hold
// a pointer to it get false from Post and Send. The table lock is released before Die takes the
// queue's own lock.
void EndCurrentQueue() {
    if (!tQueue.queue) {
        return;
    }
    {
        ThreadTable& t = Threads();
        sys::CheckedLock hold(t.lock);
        t.queues.erase(tQueue.queue->Id());
    }
    tQueue.queue->Die();
    tQueue.queue.reset();
}

// --- ThreadQueue ---------------------------------------------------------

bool ThreadQueue::Post(PostedItem item) {
    {
        sys::CheckedLock hold(lock_);
        // Die sets dead_ and clears the lists under this same lock, so an item is either accepted
        // before that and dropped there, or refused here.
        if (dead_) {
            return false;
        }
        item.msg.time = sys::TickCountMillis();
        posted_.push_back(std::move(item));
        NoteActivity();
    }
    wake_.NotifyAll();
    return true;
}

bool ThreadQueue::PostInput(const MSG& msg) {
    {
        sys::CheckedLock hold(lock_);
        if (dead_) {
            return false;
        }
        input_.push_back(msg);
        input_.back().time = sys::TickCountMillis();
        NoteActivity();
    }
    wake_.NotifyAll();
    return true;
}

bool ThreadQueue::Send(const std::shared_ptr<SentItem>& item) {
    {
        sys::CheckedLock hold(lock_);
        if (dead_) {
            return false;
        }
        sent_.push_back(item);
        NoteActivity();
    }
    wake_.NotifyAll();
    return true;
}

// Passing through the lock closes a gap: a waiter tests its condition under lock_, so by now it
// has either yet to test and will see the new state, or is already asleep and gets the
// notification.
void ThreadQueue::Wake() {
    { sys::CheckedLock hold(lock_); }
    wake_.NotifyAll();
}

// Quitting is a flag and not a queued message, so Fetch reports it only once sends, posts and
// input are used up. A second call before that replaces the code.
void ThreadQueue::Quit(int code) {
    {
        sys::CheckedLock hold(lock_);
        quit_ = true;
        quitCode_ = code;
        NoteActivity();
    }
    wake_.NotifyAll();
}

// The result is written before done, so whoever sees done set can read it. With a sender, done
// changes under the sender's lock, or the wake-up could fall between its test and its sleep in
// WaitDelivering.
void ThreadQueue::Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
    item->result = result;
    if (item->sender) {
        sys::CheckedLock hold(item->sender->lock_);
        item->done.store(true);
        NoteActivity();
        item->sender->wake_.NotifyAll();
    } else {
        item->done.store(true);
    }
}

std::uint64_t ThreadQueue::NextDueLocked() {
    // With no timers the answer is the largest 64-bit value, which Fetch turns into an endless
    // wait.
    std::uint64_t next = ~std::uint64_t{0};
    for (const TimerEntry& t : timers_) {
        next = std::min(next, t.dueMicros);
    }
    return next;
}

// Must cover the same sources as Fetch. One missing here would let Fetch sleep through it; one
// that Fetch cannot serve would make it loop without sleeping.
bool ThreadQueue::ReadyLocked(std::uint64_t now) {
    return !sent_.empty() || !posted_.empty() || !input_.empty() || quit_ || PaintReadyLocked() ||
           NextDueLocked() <= now;
}

namespace {

// Runs without lock_ held, as the handler may post or send to this same queue. An item whose
// window is not found is still completed, with 0, so that its sender does not wait forever.
void DeliverItem(const std::shared_ptr<SentItem>& item) {
    LRESULT result = 0;
    if (item->task) {
        item->task();
    } else if (OwnedCore(item->msg.hwnd) != nullptr) {
        result =
            CallWindowProc(item->msg.hwnd, item->msg.message, item->msg.wParam, item->msg.lParam);
    }
    ThreadQueue::Complete(item, result);
}

}  // namespace

// Each item is taken off before it runs, so a handler that gets here again cannot deliver it
// twice. Items that arrive meanwhile are picked up by the next round.
void ThreadQueue::DeliverSent() {
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            sys::CheckedLock hold(lock_);
            if (sent_.empty()) {
                return;
            }
            item = std::move(sent_.front());
            sent_.pop_front();
        }
        DeliverItem(item);
    }
}

// Keeps answering incoming sends while it waits; otherwise two threads sending to each other would
// block for good. The predicate runs with lock_ held.
void ThreadQueue::WaitDelivering(const std::function<bool()>& pred) {
    for (;;) {
        DeliverSent();
        sys::CheckedLock hold(lock_);
        if (pred()) {
            return;
        }
        // A send may have slipped in after DeliverSent. Going round again releases the lock so
        // that it can be delivered.
        if (!sent_.empty()) {
            continue;
        }
        wake_.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return pred() || !sent_.empty(); });
    }
}

// Serves one source per round, in the order sent items, posted items, input, quit, paint, timers.
// Sent items and tasks are run here and not returned, even when remove is false; the loop then
// looks again until it has a message or, without wait, finds nothing.
FetchResult ThreadQueue::Fetch(MSG& out, bool wait, bool remove) {
    for (;;) {
        std::shared_ptr<SentItem> sent;
        std::function<void()> task;
        {
            sys::CheckedLock hold(lock_);
            const std::uint64_t now = NowMicros();
            if (!sent_.empty()) {
                sent = std::move(sent_.front());
                sent_.pop_front();
            } else if (!posted_.empty()) {
                if (posted_.front().task) {
                    // Only moved out here; it runs further down, after the lock is released.
                    task = std::move(posted_.front().task);
                    posted_.pop_front();
                } else {
                    out = posted_.front().msg;
                    if (remove) {
                        posted_.pop_front();
                    }
                    return FetchResult::Message;
                }
            } else if (!input_.empty()) {
                out = input_.front();
                if (remove) {
                    input_.pop_front();
                }
                return FetchResult::Message;
            } else if (quit_) {
                out = MSG{0, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, sys::TickCountMillis()};
                if (remove) {
                    quit_ = false;
                }
                return FetchResult::Message;
            } else if (TakePaintLocked(out)) {
                return FetchResult::Message;
            } else if (NextDueLocked() <= now) {
                auto due = std::min_element(timers_.begin(), timers_.end(),
                                            [](const TimerEntry& a, const TimerEntry& b) {
                                                return a.dueMicros < b.dueMicros;
                                            });
                out = MSG{due->hwnd, WM_TIMER, due->id, 0, sys::TickCountMillis()};
                if (remove) {
                    // One message however long the gap: timers coalesce.
                    due->dueMicros = now + due->periodMicros;
                }
                return FetchResult::Message;
            } else if (!wait) {
                return FetchResult::Empty;
            } else {
                // Set only around the sleep, so Quiet can tell an idle thread from one that is
                // running a handler.
                waiting_ = true;
                const std::uint64_t next = NextDueLocked();
                // Rounds up to whole milliseconds: 1500 microseconds wait 2, and 400 wait 1 where
                // rounding down would give 0 and a busy loop. The subtraction cannot wrap, since a
                // timer due by now was served above.
                const std::uint64_t timeoutMillis =
                    next == ~std::uint64_t{0} ? sys::kInfinite : (next - now + 999) / 1000;
                wake_.WaitFor(hold, timeoutMillis,
                              [&]() NO_THREAD_SAFETY_ANALYSIS { return ReadyLocked(NowMicros()); });
                waiting_ = false;
                continue;
            }
        }
        NoteActivity();
        if (sent) {
            DeliverItem(sent);
        } else if (task) {
            task();
        }
        // After a send or task has run, a set wakeLoop makes a waiting Fetch return a blank
        // message, which gives the calling loop control again. Clearing it makes this happen once;
        // a call without wait leaves it set.
        if (wakeLoop && wait) {
            wakeLoop = false;
            out = MSG{};
            return FetchResult::Message;
        }
    }
}

bool ThreadQueue::Empty() {
    sys::CheckedLock hold(lock_);
    return !ReadyLocked(NowMicros());
}

void ThreadQueue::SetTimer(HWND hwnd, UINT id, std::uint64_t periodMillis) {
    {
        sys::CheckedLock hold(lock_);
        // A period of 0 becomes 1 millisecond, as a timer with no period would be due at every
        // look.
        const std::uint64_t period = std::max<std::uint64_t>(periodMillis, 1) * 1000;
        const std::uint64_t due = NowMicros() + period;
        for (TimerEntry& t : timers_) {
            if (t.hwnd == hwnd && t.id == id) {
                // Setting an existing timer again changes its period and restarts it from now; it
                // does not add a second one.
                t.periodMicros = period;
                t.dueMicros = due;
                return;
            }
        }
        timers_.push_back({hwnd, id, period, due});
    }
    wake_.NotifyAll();
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT id) {
    sys::CheckedLock hold(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) {
        return false;
    }
    timers_.erase(it);
    return true;
}

// Unlike KillTimer, this also drops WM_TIMER messages already posted for the window.
void ThreadQueue::KillTimersOf(HWND hwnd) {
    sys::CheckedLock hold(lock_);
    std::erase_if(timers_, [&](const TimerEntry& t) { return t.hwnd == hwnd; });
    std::erase_if(posted_, [&](const PostedItem& p) {
        return !p.task && p.msg.hwnd == hwnd && p.msg.message == WM_TIMER;
    });
}

bool ThreadQueue::PaintReadyLocked() {
    for (auto& [hwnd, request] : paint_) {
        // FindWindow takes the window table's lock while lock_ is held, so code holding the table
        // lock must not go on to take a queue's lock.
        auto core = FindWindow(hwnd);
        if (core && core->shown.load()) {
            return true;
        }
    }
    return false;
}

// The request stays in paint_ after the message is handed out, so WM_PAINT comes again until
// RemovePaint is called.
bool ThreadQueue::TakePaintLocked(MSG& out) {
    for (auto it = paint_.begin(); it != paint_.end();) {
        auto core = FindWindow(it->first);
        if (!core) {
            it = paint_.erase(it);  // an invalidation that raced with the window's end
            continue;
        }
        if (core->shown.load()) {
            out = MSG{it->first, WM_PAINT, 0, 0, sys::TickCountMillis()};
            return true;
        }
        ++it;  // hidden windows do not paint
    }
    return false;
}

void ThreadQueue::AddPaint(HWND hwnd, const Rect& rect, bool erase) {
    {
        sys::CheckedLock hold(lock_);
        if (dead_) {
            return;
        }
        auto [it, added] = paint_.try_emplace(hwnd, PaintRequest{rect, erase});
        if (!added) {
            // A second invalidation before the paint merges into it.
            Rect& r = it->second.rect;
            // The result is the bounding box, which may cover ground neither had: {0, 0, 10, 10}
            // with {20, 5, 30, 15} gives {0, 0, 30, 15}.
            r = {std::min(r.left, rect.left), std::min(r.top, rect.top),
                 std::max(r.right, rect.right), std::max(r.bottom, rect.bottom)};
            it->second.erase = it->second.erase || erase;
        }
        NoteActivity();
    }
    wake_.NotifyAll();
}

void ThreadQueue::RemovePaint(HWND hwnd) {
    sys::CheckedLock hold(lock_);
    paint_.erase(hwnd);
}

// Only looks, and counts hidden windows too. Either pointer may be null.
bool ThreadQueue::PaintPending(HWND hwnd, Rect* rect, bool* erase) {
    sys::CheckedLock hold(lock_);
    auto it = paint_.find(hwnd);
    if (it == paint_.end()) {
        return false;
    }
    if (rect != nullptr) {
        *rect = it->second.rect;
    }
    if (erase != nullptr) {
        *erase = it->second.erase;
    }
    return true;
}

void ThreadQueue::Die() {
    std::deque<std::shared_ptr<SentItem>> pending;
    {
        sys::CheckedLock hold(lock_);
        dead_ = true;
        pending.swap(sent_);
        posted_.clear();
        input_.clear();
        timers_.clear();
        paint_.clear();
        NoteActivity();
    }
    // Done after lock_ is released, because Complete takes the sender's lock, and the sender may
    // be this very queue.
    for (auto& item : pending) {
        Complete(item, 0);
    }
    wake_.NotifyAll();
}

bool ThreadQueue::Dead() {
    sys::CheckedLock hold(lock_);
    return dead_;
}

bool ThreadQueue::Quiet() {
    sys::CheckedLock hold(lock_);
    // An item can arrive before the sleeping thread has woken to clear waiting_, so readiness is
    // tested as well.
    return dead_ || (waiting_ && !ReadyLocked(NowMicros()));
}

// --- Window table --------------------------------------------------------

std::shared_ptr<WindowCore> FindWindow(HWND hwnd) {
    if (hwnd == 0) {
        return nullptr;
    }
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? nullptr : it->second;
}

HWND AddWindow(const std::shared_ptr<WindowCore>& core) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    const HWND hwnd = t.next++;
    // Set before the table entry exists, so nobody can find a core without its handle.
    core->hwnd = hwnd;
    t.windows[hwnd] = core;
    return hwnd;
}

void RemoveWindow(HWND hwnd) {
    std::shared_ptr<WindowCore> core;  // released outside the lock
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    auto it = t.windows.find(hwnd);
    if (it != t.windows.end()) {
        core = std::move(it->second);
        t.windows.erase(it);
    }
    auto p = t.parents.find(hwnd);
    if (p != t.parents.end()) {
        std::erase(t.children[p->second], hwnd);
        t.parents.erase(p);
    }
    t.children.erase(hwnd);
}

// Adds to the end, so ChildrenOf keeps linking order. An earlier parent's list is not touched;
// call UnlinkChild first when moving a child.
void LinkChild(HWND parent, HWND child) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    t.parents[child] = parent;
    t.children[parent].push_back(child);
}

void UnlinkChild(HWND parent, HWND child) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    t.parents.erase(child);
    std::erase(t.children[parent], child);
}

std::vector<HWND> ChildrenOf(HWND parent) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    auto it = t.children.find(parent);
    // A copy, so the caller can walk it while windows are linked or removed.
    return it == t.children.end() ? std::vector<HWND>{} : it->second;
}

HWND ParentOf(HWND hwnd) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    auto it = t.parents.find(hwnd);
    return it == t.parents.end() ? 0 : it->second;
}

std::vector<HWND> WindowsOfThread(ThreadId id) {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    std::vector<HWND> out;
    for (auto& [h, core] : t.windows) {
        if (core->thread == id) {
            out.push_back(h);
        }
    }
    // The map has no order; sorting by handle gives the order of creation.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<HWND> TopLevelWindows() {
    WindowTable& t = Windows();
    sys::CheckedLock hold(t.lock);
    std::vector<HWND> out;
    for (auto& [h, core] : t.windows) {
        if (t.parents.find(h) == t.parents.end()) {
            out.push_back(h);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orva::ui::detail

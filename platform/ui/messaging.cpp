// Posting, sending and taking messages; the message filter.
#include "platform/ui/messaging.h"

#include <algorithm>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/internal/workers.h"
#include "platform/ui/ui_thread.h"

namespace orva::ui {

using detail::CurrentQueue;
using detail::CurrentQueueIfAny;
using detail::FindQueue;
using detail::FindWindow;

namespace {

// Asks for the queue without making one. A thread that has no queue owns no window, so the answer
// for it is false.
bool OwnedByCaller(const detail::WindowCore& core) {
    detail::ThreadQueue* q = CurrentQueueIfAny();
    return q != nullptr && q->Id() == core.thread;
}

// Both callers come here only after the queue has accepted the message, so a refused post is not
// reported. The receiving thread may already have taken the message when observers hear of it.
void PublishPosted(HWND hwnd, ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HasObservers()) {
        UiEvent e;
        e.kind = UiEventKind::Posted;
        e.hwnd = hwnd;
        e.thread = thread;
        e.message = message;
        e.wParam = wParam;
        e.lParam = lParam;
        Publish(e);
    }
}

// Source of the stacking order. Each raise stores the next number, so after two raises the windows
// hold 1 and 2, and the later one ranks higher.
std::atomic<std::uint64_t> gZOrder{0};

}  // namespace

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto core = FindWindow(hwnd);
    if (!core) {
        return false;
    }
    if (!core->queue->Post({MSG{hwnd, message, wParam, lParam, 0}, {}})) {
        return false;
    }
    PublishPosted(hwnd, core->thread, message, wParam, lParam);
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto core = FindWindow(hwnd);
    if (!core) {
        return 0;
    }
    // On the owner's own thread the procedure runs at once, ahead of anything queued and without
    // passing the message filter.
    if (OwnedByCaller(*core)) {
        return detail::CallWindowProc(hwnd, message, wParam, lParam);
    }
    auto item = std::make_shared<detail::SentItem>();
    item->msg = MSG{hwnd, message, wParam, lParam, 0};
    item->sender = CurrentQueue();
    if (!core->queue->Send(item)) {
        return 0;
    }
    // Drops this reference before the wait, so a window destroyed meanwhile is not kept alive by
    // its sender.
    core.reset();
    // Messages sent to this thread are delivered during the wait. Two threads sending to each
    // other therefore both get on, but handlers of this thread's windows can run before this call
    // returns.
    item->sender->WaitDelivering([&] { return item->done.load(); });
    return item->result;
}

// The message carries window 0, which DispatchMessage drops, so in PumpMessage only the thread
// object's filter can act on it.
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    auto q = FindQueue(thread);
    if (!q || !q->Post({MSG{0, message, wParam, lParam, 0}, {}})) {
        return false;
    }
    PublishPosted(0, thread, message, wParam, lParam);
    return true;
}

bool IsWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr; }

std::string GetWindowTextOf(HWND hwnd) {
    auto core = FindWindow(hwnd);
    return core ? core->Text() : std::string();
}

ThreadId GetWindowThreadId(HWND hwnd) {
    auto core = FindWindow(hwnd);
    return core ? core->thread : 0;
}

bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase) {
    auto core = FindWindow(hwnd);
    if (!core) {
        return false;
    }
    // The whole client area, clipped to it when the paint begins.
    constexpr int kWhole = 1 << 30;
    // This only records the request, so true does not mean that anything has been painted yet.
    core->queue->AddPaint(hwnd, rect != nullptr ? *rect : Rect{0, 0, kWhole, kWhole}, erase);
    return true;
}

bool BringWindowToTop(HWND hwnd) {
    auto core = FindWindow(hwnd);
    if (!core) {
        return false;
    }
    core->zOrder.store(++gZOrder);
    return true;
}

// Goes to the separate input list and, unlike PostMessage, tells the observers nothing.
bool PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto core = FindWindow(hwnd);
    return core && core->queue->PostInput(MSG{hwnd, message, wParam, lParam, 0});
}

bool InvokeOnThread(ThreadId thread, std::function<void()> call) {
    detail::ThreadQueue* mine = CurrentQueueIfAny();
    if (mine != nullptr && mine->Id() == thread) {
        call();
        return true;
    }
    auto target = FindQueue(thread);
    if (!target) {
        return false;
    }
    auto item = std::make_shared<detail::SentItem>();
    // A thread that ends answers its pending sends without running them. `done` alone would look
    // like success, so this flag tells whether the call really ran. Capturing it by reference
    // works because this frame waits for the item to finish.
    bool ran = false;
    item->task = [&] {
        call();
        ran = true;
    };
    item->sender = CurrentQueue();
    if (!target->Send(item)) {
        return false;
    }
    target.reset();
    item->sender->WaitDelivering([&] { return item->done.load(); });
    return ran;
}

// Thread id 0 stands for an unknown window.
bool InvokeOnOwner(HWND hwnd, std::function<void()> call) {
    const ThreadId thread = GetWindowThreadId(hwnd);
    return thread != 0 && InvokeOnThread(thread, std::move(call));
}

bool UpdateWindow(HWND hwnd) {
    return InvokeOnOwner(hwnd, [hwnd] {
        // Looked up on the owner thread, since the window may have gone before the call got there.
        // A hidden window keeps its request for later. The result is true even when there was
        // nothing to paint.
        const detail::WindowCore* core = detail::OwnedCore(hwnd);
        if (core == nullptr || !core->shown.load() ||
            !core->queue->PaintPending(hwnd, nullptr, nullptr))
            return;
        DispatchMessage(MSG{hwnd, WM_PAINT, 0, 0, sys::TickCountMillis()});
    });
}

// Does not wait. The call runs inside the target thread's fetch, so neither the filter nor
// DispatchMessage sees it.
bool PostTask(ThreadId thread, std::function<void()> call) {
    auto q = FindQueue(thread);
    return q && q->Post({MSG{}, std::move(call)});
}

// Makes the caller's queue if it has none, so other threads can post to the returned id.
ThreadId CurrentThreadId() { return CurrentQueue()->Id(); }

void PostQuitMessage(int code) { CurrentQueue()->Quit(code); }

bool GetMessage(MSG& msg) {
    // The fetch can also return an empty message after a modal loop was ended inside it. That
    // counts as true here, so the loop gets to check its state.
    CurrentQueue()->Fetch(msg, true, true);
    return msg.message != WM_QUIT;
}

// Even without waiting, the fetch delivers sent messages and runs posted calls, so handlers may
// run although the answer is false.
bool PeekMessage(MSG& msg, bool remove) {
    return CurrentQueue()->Fetch(msg, false, remove) == detail::FetchResult::Message;
}

// Asks the target window first, then its parents. For an edit in a dialog that is the edit, then
// the dialog, where the walk ends for lack of WS_CHILD. It also stops at a window of another
// thread.
bool WalkPreTranslateTree(MSG& msg) {
    for (HWND h = msg.hwnd; h != 0;) {
        detail::WindowCore* core = detail::OwnedCore(h);
        if (core == nullptr) {
            return false;
        }
        if (core->object != nullptr && core->object->PreTranslateMessage(msg)) {
            return true;
        }
        if ((core->style & WS_CHILD) == 0) {
            return false;  // the top-level window ends the chain
        }
        h = detail::ParentOf(h);
    }
    return false;
}

bool FilterMessage(MSG& msg) {
    detail::ThreadQueue* q = CurrentQueue().get();
    // A thread object decides alone; the walk up the windows is the fallback for threads without
    // one.
    if (q->thread != nullptr) {
        return q->thread->PreTranslateMessage(msg);
    }
    return msg.hwnd != 0 && WalkPreTranslateTree(msg);
}

LRESULT DispatchMessage(const MSG& msg) {
    if (msg.hwnd == 0 || detail::OwnedCore(msg.hwnd) == nullptr) {
        if (msg.message == WM_PAINT) {
            // An invalidation that raced with the window's destruction.
            CurrentQueue()->RemovePaint(msg.hwnd);
        }
        return 0;
    }
    Rect painted;
    if (msg.message == WM_PAINT && HasObservers()) {
        bool erase = false;
        // Read before the procedure runs, because painting may clear the pending rectangle.
        detail::OwnedCore(msg.hwnd)->queue->PaintPending(msg.hwnd, &painted, &erase);
    }
    if (msg.message == WM_PAINT) detail::OwnedCore(msg.hwnd)->paintBegun = false;
    const LRESULT result = detail::CallWindowProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (msg.message == WM_PAINT) {
        // A window that did not validate itself is valid after its paint; one
        // that did keeps what it invalidated while it painted.
        if (detail::WindowCore* core = detail::OwnedCore(msg.hwnd)) {
            // A request left behind would bring the same WM_PAINT again.
            if (!core->paintBegun) core->queue->RemovePaint(msg.hwnd);
            if (HasObservers()) {
                // Hands the painted pixels to the observers (the real-window
                // backend copies them out during the call).
                UiEvent e;
                e.kind = UiEventKind::Paint;
                e.hwnd = msg.hwnd;
                e.thread = core->thread;
                e.id = core->id;
                e.windowKind = core->kind;
                e.style = core->style;
                e.rect = painted;
                e.surface = &core->surface;
                Publish(e);
            }
        }
    }
    return result;
}

bool PumpMessage() {
    MSG msg;
    if (!GetMessage(msg)) {
        // Queues the quit again for the enclosing loop. If a nested loop takes code 3, the outer
        // one then finds 3 too and also ends.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (!FilterMessage(msg)) {
        DispatchMessage(msg);
    }
    return true;
}

bool RunIdle(long count) {
    detail::ThreadQueue* q = CurrentQueue().get();
    return q->thread != nullptr && q->thread->OnIdle(count);
}

struct ScopedUiClock::Impl {
    explicit Impl(sys::Clock& clock) : scoped(clock) {}
    sys::ScopedClock scoped;
};

// Waking the queues after the change makes blocked threads work out their timer waits by the new
// clock.
ScopedUiClock::ScopedUiClock(sys::Clock& clock) : impl_(new Impl(clock)) { WakeAllQueues(); }

ScopedUiClock::~ScopedUiClock() {
    // The clock must be restored before the wake, or threads could compute their waits from the
    // one going away.
    delete impl_;
    WakeAllQueues();
}

void WakeAllQueues() {
    for (auto& q : detail::AllQueues()) {
        q->Wake();
    }
}

namespace detail {
namespace {

struct WorkerTable {
    sys::CheckedMutex lock;
    std::vector<BackgroundWorker*> workers GUARDED_BY(lock);
};

WorkerTable& Workers() {
    static auto* table = new WorkerTable();  // never destroyed: workers may outlive statics
    return *table;
}

}  // namespace

void AddWorker(BackgroundWorker* worker) {
    WorkerTable& t = Workers();
    sys::CheckedLock hold(t.lock);
    t.workers.push_back(worker);
}

// Takes the same lock as the busy check, so once this returns no Busy call on the worker is
// running and it may be destroyed. The table does not own its workers.
void RemoveWorker(BackgroundWorker* worker) {
    WorkerTable& t = Workers();
    sys::CheckedLock hold(t.lock);
    std::erase(t.workers, worker);
}

bool AnyWorkerBusy() {
    WorkerTable& t = Workers();
    sys::CheckedLock hold(t.lock);
    // Busy runs under the table's lock, so it must not add or remove workers.
    return std::any_of(t.workers.begin(), t.workers.end(),
                       [](const BackgroundWorker* w) { return w->Busy(); });
}

}  // namespace detail

// The count is read before anything is examined. If it reads 40 and a queue already passed as
// quiet then gets a post, the next reading is higher, and the caller knows this answer is stale.
bool OtherQueuesQuiet(std::uint64_t* activity) {
    *activity = detail::Activity();
    if (detail::AnyWorkerBusy()) {
        return false;
    }
    detail::ThreadQueue* mine = CurrentQueueIfAny();
    for (auto& q : detail::AllQueues()) {
        // The caller's own queue is skipped: it is busy running this check and would never look
        // quiet.
        if (q.get() != mine && !q->Quiet()) {
            return false;
        }
    }
    return true;
}

}  // namespace orva::ui

// The message queue of one UI thread, and the process-wide tables of threads
// and windows. Internal to the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/types.h"

namespace orva::ui {
class Window;
class UiThread;
}  // namespace orva::ui

namespace orva::ui::detail {

class ThreadQueue;
struct WindowCore;

// A message sent to another thread, or a call run there; the sender waits for
// `done` on its own queue's condition.
struct SentItem {
    MSG msg{};
    std::function<void()> task;  // set for InvokeOnThread calls
    LRESULT result = 0;
    std::atomic<bool> done{false};
    std::shared_ptr<ThreadQueue> sender;  // null when nobody waits
};

struct PostedItem {
    MSG msg{};
    std::function<void()> task;  // set for PostTask calls
};

struct TimerEntry {
    HWND hwnd = 0;
    UINT id = 0;
    std::uint64_t periodMicros = 0;
    std::uint64_t dueMicros = 0;
};

// What Fetch found.
enum class FetchResult { Message, Empty };

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    explicit ThreadQueue(ThreadId id) : id_(id) {}

    ThreadId Id() const { return id_; }

    // From any thread. False once the queue's thread has ended.
    bool Post(PostedItem item) EXCLUDES(lock_);
    bool PostInput(const MSG& msg) EXCLUDES(lock_);
    bool Send(const std::shared_ptr<SentItem>& item) EXCLUDES(lock_);
    void Wake() EXCLUDES(lock_);

    // Owner thread only.
    void Quit(int code) EXCLUDES(lock_);
    // Takes the next message in the platform's order (sent messages and
    // calls are delivered inside, posted calls run inside). With `wait`,
    // blocks until there is one; with `remove` false, leaves it queued.
    FetchResult Fetch(MSG& out, bool wait, bool remove) EXCLUDES(lock_);
    // True while no message of any kind is ready to be taken.
    bool Empty() EXCLUDES(lock_);
    // Delivers every pending sent message and call (used while this thread
    // waits in a send of its own).
    void DeliverSent() EXCLUDES(lock_);
    // Waits on this queue until pred() holds, delivering messages sent to
    // this thread meanwhile.
    void WaitDelivering(const std::function<bool()>& pred) EXCLUDES(lock_);

    void SetTimer(HWND hwnd, UINT id, std::uint64_t periodMillis) EXCLUDES(lock_);
    bool KillTimer(HWND hwnd, UINT id) EXCLUDES(lock_);
    void KillTimersOf(HWND hwnd) EXCLUDES(lock_);

    // Paint requests (any thread).
    void AddPaint(HWND hwnd, const Rect& rect, bool erase) EXCLUDES(lock_);
    void RemovePaint(HWND hwnd) EXCLUDES(lock_);
    bool PaintPending(HWND hwnd, Rect* rect, bool* erase) EXCLUDES(lock_);

    // The thread ends: pending sends are answered 0, posts fail from now on.
    void Die() EXCLUDES(lock_);
    bool Dead() EXCLUDES(lock_);

    // For DrainQueues: the thread waits in its loop with nothing to take.
    bool Quiet() EXCLUDES(lock_);

    // Completes a sent item with its result and wakes its sender.
    static void Complete(const std::shared_ptr<SentItem>& item, LRESULT result);

    // Owner-thread state (never touched by other threads).
    HWND focus = 0;
    HWND capture = 0;
    UiThread* thread = nullptr;
    int modalDepth = 0;
    // A modal loop was ended from inside a fetch (a posted task or a sent
    // message): the fetch returns an empty message so the loop sees it.
    bool wakeLoop = false;

private:
    bool ReadyLocked(std::uint64_t now) REQUIRES(lock_);
    std::uint64_t NextDueLocked() REQUIRES(lock_);

    const ThreadId id_;
    sys::CheckedMutex lock_;
    sys::CheckedCondition wake_;
    std::deque<std::shared_ptr<SentItem>> sent_ GUARDED_BY(lock_);
    std::deque<PostedItem> posted_ GUARDED_BY(lock_);
    std::deque<MSG> input_ GUARDED_BY(lock_);
    bool quit_ GUARDED_BY(lock_) = false;
    int quitCode_ GUARDED_BY(lock_) = 0;
    struct PaintRequest {
        Rect rect;
        bool erase = false;
    };
    // Takes the first paint request of a shown window; drops those of
    // windows that are gone.
    bool TakePaintLocked(MSG& out) REQUIRES(lock_);
    bool PaintReadyLocked() REQUIRES(lock_);
    std::map<HWND, PaintRequest> paint_ GUARDED_BY(lock_);
    std::vector<TimerEntry> timers_ GUARDED_BY(lock_);
    bool dead_ GUARDED_BY(lock_) = false;
    bool waiting_ GUARDED_BY(lock_) = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The calling thread's queue if it has one.
ThreadQueue* CurrentQueueIfAny();
// The queue of a live thread.
std::shared_ptr<ThreadQueue> FindQueue(ThreadId id);
// Every live queue.
std::vector<std::shared_ptr<ThreadQueue>> AllQueues();
// Ends the calling thread's queue now (a UI thread's end).
void EndCurrentQueue();
// Counts every post, send and delivery: DrainQueues sees whether anything
// moved between two looks.
std::uint64_t Activity();
void NoteActivity();

// The process's window table.
std::shared_ptr<WindowCore> FindWindow(HWND hwnd);
HWND AddWindow(const std::shared_ptr<WindowCore>& core);
void RemoveWindow(HWND hwnd);
// Parent links live under the table's lock, since a parent may belong to
// another thread than its children.
void LinkChild(HWND parent, HWND child);
void UnlinkChild(HWND parent, HWND child);
std::vector<HWND> ChildrenOf(HWND parent);
HWND ParentOf(HWND hwnd);
// Windows owned by the given thread.
std::vector<HWND> WindowsOfThread(ThreadId id);
// Windows that are no child of another window, in creation order.
std::vector<HWND> TopLevelWindows();

}  // namespace orva::ui::detail

// Helpers of the library that work on threads of their own (the animated
// picture's player). They count as busy while work is due on the clock, so
// waiting for every UI thread to be idle also waits for what they post.
#pragma once

namespace orva::ui::detail {

class BackgroundWorker {
public:
    virtual ~BackgroundWorker() = default;
    // True while the worker has due work it has not finished; must not call
    // back into the framework.
    virtual bool Busy() const = 0;
};

void AddWorker(BackgroundWorker* worker);
void RemoveWorker(BackgroundWorker* worker);
bool AnyWorkerBusy();

}  // namespace orva::ui::detail

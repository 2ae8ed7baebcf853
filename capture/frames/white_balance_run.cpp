// The white-balance job of the library, reporting to the dialog's events.
#include "capture/frames/white_balance_run.h"

#include "capture/alg/white_balance.h"

namespace orva::capture {

namespace {

// Adapts the library job to the dialog's interface: each callback is passed straight on, on the
// thread that made it, with its arguments unchanged.
class EventsRun final : public CAlgWhiteBalance {
public:
    explicit EventsRun(CWhiteBalanceEvents& events) : events_(events) {}
    void OnBegin() override { events_.OnBegin(); }
    void OnEnd(bool success) override { events_.OnEnd(success); }
    void OnStatus(const char* text) override { events_.OnStatus(text); }
    void OnAreaTooSmall() override { events_.OnAreaTooSmall(); }
    void OnNoSelection() override { events_.OnNoSelection(); }
    void OnTooDark(bool redLow, bool greenLow, bool blueLow) override {
        events_.OnTooDark(redLow, greenLow, blueLow);
    }
    void OnFailed() override { events_.OnFailed(); }

private:
    // Not owned: the events object must outlive the run. The dialog passes itself here and also
    // owns the run.
    CWhiteBalanceEvents& events_;
};

}  // namespace

// The caller owns the result and sees only CAlgBase.
std::unique_ptr<CAlgBase> MakeWhiteBalanceRun(CWhiteBalanceEvents& events) {
    return std::make_unique<EventsRun>(events);
}

}  // namespace orva::capture

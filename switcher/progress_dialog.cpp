#include "switcher/progress_dialog.h"

#include "platform/sys/wait.h"

namespace orva::switcher {
class HeadlessDialog final : public ProgressDialogHost {
public:
    explicit HeadlessDialog(HeadlessProgressUi& ui) : ui_(ui) {}
    void RunModal(const std::string&) override {
        if (ui_.beforeCreate) ui_.beforeCreate();
        closed_.Wait();
    }
    void SendClose() override {
        closed_.Set();
        ++ui_.closesSent_;
    }

private:
    HeadlessProgressUi& ui_;
    // Manual reset: a close sent before the dialog runs is kept.
    sys::Event closed_{sys::Event::Mode::ManualReset, false};
};

std::unique_ptr<ProgressDialogHost> HeadlessProgressUi::CreateDialog() {
    return std::make_unique<HeadlessDialog>(*this);
}

ProgressDialog::ProgressDialog(std::unique_ptr<ProgressDialogHost> host) : host_(std::move(host)) {}

ProgressDialog::~ProgressDialog() { Close(); }

bool ProgressDialog::Start(const std::string& text) {
    if (started_) return false;
    text_ = text;
    host_->Starting(text_);
    started_ = thread_.Start([this] { Worker(); });
    return started_;
}

void ProgressDialog::Worker() {
    if (!allow_.load()) return;
    if (beforeShownMark_) beforeShownMark_();
    // The shown mark, ordered against a close by the semaphore. A close that
    // took the semaphore first has cleared the allow flag: the window is then
    // not shown, where it would otherwise run with nobody left to close it.
    semaphore_.Wait(kSemaphoreWaitMillis);
    const bool show = allow_.load();
    if (show) shown_.store(true);
    semaphore_.Release();
    if (show) host_->RunModal(text_);
}

void ProgressDialog::Close() {
    if (!started_) return;
    started_ = false;
    semaphore_.Wait(kSemaphoreWaitMillis);
    if (!shown_.load()) {
        allow_.store(false);  // the thread ends without showing the window
    } else {
        host_->SendClose();
    }
    semaphore_.Release();
    while (thread_.Wait(0) == sys::WaitResult::TimedOut) sys::Sleep(kEndPollMillis);
    host_->Ended();
}

}  // namespace orva::switcher

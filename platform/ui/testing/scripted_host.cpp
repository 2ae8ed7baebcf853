/*
 * Matches modal windows against a list of expectations and presses their buttons. Each window that
 * opens comes in through OnModalWindow, which records it, takes the first unmet expectation that
 * fits, and then answers the window, queues an action or leaves it open. A message box left open
 * goes on a list that WaitForModal polls. One mutex guards the expectations and both window lists,
 * and it is released before a button is pressed or a task is posted.
 */
#include "platform/ui/testing/scripted_host.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/messaging.h"

namespace orva::ui::testing {

ScriptedHost::ScriptedHost() : previous_(SetHost(this)) {}

ScriptedHost::~ScriptedHost() {
    // Done first, so that new modal windows go to the previous host before the expectations are
    // judged.
    SetHost(previous_);
    sys::CheckedLock hold(lock_);
    for (const Expectation& e : expectations_) {
        if (!e.met) {
            ADD_FAILURE() << "expected modal window \"" << e.caption << "\" (" << e.text
                          << ") never opened";
        }
    }
}

ScriptedHost& ScriptedHost::ExpectMessageBox(const std::string& caption, const std::string& text,
                                             int press) {
    sys::CheckedLock hold(lock_);
    expectations_.push_back({ModalKind::MessageBox, caption, text, press, {}});
    return *this;
}

ScriptedHost& ScriptedHost::ExpectMessageBoxLater(const std::string& caption,
                                                  const std::string& text) {
    sys::CheckedLock hold(lock_);
    expectations_.push_back({ModalKind::MessageBox, caption, text, 0, {}});
    return *this;
}

ScriptedHost& ScriptedHost::OnDialog(const std::string& caption, std::function<void(HWND)> action) {
    sys::CheckedLock hold(lock_);
    expectations_.push_back({ModalKind::Dialog, caption, {}, 0, std::move(action)});
    return *this;
}

ScriptedHost& ScriptedHost::ExpectFileDialog(const std::string& caption,
                                             std::function<void(HWND)> script) {
    sys::CheckedLock hold(lock_);
    expectations_.push_back({ModalKind::FileDialog, caption, {}, 0, std::move(script)});
    return *this;
}

void ScriptedHost::OnModalWindow(const ModalWindowInfo& info) {
    Expectation* match = nullptr;
    int press = 0;
    std::function<void(HWND)> action;
    {
        sys::CheckedLock hold(lock_);
        seen_.push_back(info);
        for (Expectation& e : expectations_) {
            // An empty caption fits any window of the kind, and an empty text is found in any
            // string. An expectation is used up by one match, so two equal boxes need two
            // expectations.
            if (!e.met && e.kind == info.kind && (e.caption.empty() || e.caption == info.caption) &&
                info.text.find(e.text) != std::string::npos) {
                match = &e;
                break;
            }
        }
        // match points into a vector that may grow once the lock is released. So press and action
        // are copied here, and afterwards match is only compared with null.
        if (match != nullptr) {
            match->met = true;
            press = match->press;
            action = match->action;
            if (info.kind == ModalKind::MessageBox && press == 0) {
                open_.push_back(info);
            }
        }
    }
    // A plain dialog needs no expectation, whereas an unmatched file dialog falls through to be
    // reported and cancelled.
    if (info.kind == ModalKind::Dialog ||
        (info.kind == ModalKind::FileDialog && match != nullptr)) {
        if (action) {
            const HWND hwnd = info.hwnd;
            PostTask(info.thread, [action, hwnd] { action(hwnd); });
        }
        return;  // dialogs run on; the test drives them
    }
    if (match == nullptr) {
        ADD_FAILURE() << "unexpected modal window \"" << info.caption << "\": " << info.text;
        press = info.cancelButton != 0 ? info.cancelButton : info.defaultButton;
    }
    // Still 0 for a box added by ExpectMessageBoxLater, which therefore stays open.
    if (press != 0) {
        PressModalButton(info.hwnd, press);
    }
}

HWND ScriptedHost::WaitForModal(const std::string& caption, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    sys::CheckedLock hold(lock_);
    for (;;) {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (it->caption == caption) {
                const HWND h = it->hwnd;
                // Taken off the list, so a second wait for the same caption finds the next box.
                open_.erase(it);
                return h;
            }
        }
        // Checked after the search, so even a limit of zero looks through the list once.
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "no modal window \"" << caption << "\" opened";
            return 0;
        }
        // Real-time polling: the waits of the UI threads may run on a
        // virtual clock that nobody advances here.
        hold.Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hold.Lock();
    }
}

std::vector<ModalWindowInfo> ScriptedHost::Seen() const {
    sys::CheckedLock hold(lock_);
    return seen_;
}

}  // namespace orva::ui::testing

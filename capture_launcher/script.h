// The launcher's headless mode: a script of steps run against the capture
// application's windows while it runs, with the script answering the modal
// windows it shows. Each step prints one line of transcript; the first step
// that fails ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/host.h"

namespace orva::launcher {

struct ScriptStep {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

// Splits a script into steps: one a line, words separated by blanks, a
// double-quoted run is one word, '#' starts a comment line. False with a
// message naming the line for an unknown step or a wrong number of words.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// The button a script names: "OK", "Cancel", "Yes", "No", "Retry", "Abort",
// "Ignore" or a number; 0 when unknown.
int ButtonId(std::string_view name);

class ScriptRun : public ui::Host, public ui::UiObserver {
public:
    // Installs itself as the ui's host and observer; the launcher creates it
    // before it loads the library, which shares the ui with it.
    // Relative paths of the steps are taken in outFolder.
    ScriptRun(std::vector<ScriptStep> steps, std::ostream& transcript, std::string outFolder);
    ~ScriptRun() override;
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Runs the steps on a thread of their own.
    void Start();
    // Stops waiting steps and joins the thread (after the application ended).
    void Finish() EXCLUDES(lock_);
    // True when every step ran and succeeded.
    bool Succeeded() const EXCLUDES(lock_);

    void OnModalWindow(const ui::ModalWindowInfo& info) override EXCLUDES(lock_);
    void OnUiEvent(const ui::UiEvent& event) override EXCLUDES(lock_);

private:
    struct WindowInfo {
        ui::HWND parent = 0;
        ui::UINT id = 0;
        std::string title;
        std::vector<std::string> formerTitles;  // a window keeps answering to them
    };
    struct Answer {
        std::string pattern;
        int button = 0;
    };
    // The answer to the next open or save dialog: the path and, for a save,
    // the radio buttons of its panel to click first.
    struct FileAnswer {
        bool open = false;
        std::string path;
        std::vector<ui::UINT> radios;
        std::string description;
    };

    void Run() EXCLUDES(lock_);
    // The outcome text of one step; empty when it succeeded.
    std::string RunStep(const ScriptStep& step) EXCLUDES(lock_);
    // The window with this title ("main": the application's main window),
    // waiting for it up to the real-time limit; 0 when none came.
    ui::HWND WaitWindow(const std::string& title) EXCLUDES(lock_);
    ui::HWND FindWindow(const std::string& title) const REQUIRES(lock_);
    // The descendant of `top` with control id `id` (0: none).
    ui::HWND FindDescendant(ui::HWND top, ui::UINT id) const REQUIRES(lock_);
    // The view of a frame window: its pane child (0: none).
    ui::HWND FindView(ui::HWND frame) const REQUIRES(lock_);
    // wait-frames: waits until the view of `title` has painted `count`
    // frames of a non-empty output; the outcome, or the line that tells
    // what was drawn in `drawn`.
    std::string WaitFrames(int count, const std::string& title, std::string& drawn) EXCLUDES(lock_);
    // Runs on the dialog's thread: clicks the radios, then answers.
    void AnswerFile(ui::HWND dialog, const FileAnswer& answer) EXCLUDES(lock_);
    void ChooseCamera(ui::HWND dialog, int index) EXCLUDES(lock_);
    void Fail(const std::string& line) EXCLUDES(lock_);
    void Print(const std::string& line) EXCLUDES(lock_);
    void CloseEverything() EXCLUDES(lock_);
    std::string OutPath(const std::string& path) const;

    std::vector<ScriptStep> steps_;
    std::ostream& transcript_;
    std::string outFolder_;
    ui::Host* previousHost_ = nullptr;
    std::thread thread_;

    mutable sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    std::map<ui::HWND, WindowInfo> windows_ GUARDED_BY(lock_);
    ui::HWND mainWindow_ GUARDED_BY(lock_) = 0;
    std::vector<Answer> answers_ GUARDED_BY(lock_);
    std::vector<FileAnswer> fileAnswers_ GUARDED_BY(lock_);
    std::vector<int> cameraChoices_ GUARDED_BY(lock_);
    std::map<ui::HWND, std::uint64_t> paints_ GUARDED_BY(lock_);
    bool stopping_ GUARDED_BY(lock_) = false;
    bool failed_ GUARDED_BY(lock_) = false;
    bool completed_ GUARDED_BY(lock_) = false;
};

}  // namespace orva::launcher

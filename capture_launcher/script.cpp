/*
 * Turns script text into steps and plays them against the running user interface from a thread of
 * its own. ParseScript checks verbs and word counts before anything runs. ScriptRun then registers
 * as host and observer of the ui: OnUiEvent keeps a table of windows, titles and paints that
 * waiting steps look at, and OnModalWindow answers boxes from queues filled by earlier steps, so
 * an answer step has to come before the command that opens its box. lock_ guards this shared state
 * and changed_ wakes the waiters. Start launches the thread, Finish stops and joins it, and
 * Succeeded gives the verdict.
 */
#include "capture_launcher/script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>

#include "platform/ui/compose.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/messaging.h"

namespace orva::launcher {
namespace {

// The title of the capture application's main window.
constexpr std::string_view kMainTitle = "Tessmar";
// A hang guard for the steps that wait, not a timing check.
constexpr std::uint64_t kStepLimitMillis = 30000;

// How often the steps that wait look again at what only the window's own
// thread can read (a view's output size).
constexpr std::uint64_t kPollMillis = 20;

// The capture application's windows that the steps drive, as its user does:
// the camera chooser and its list, and the save dialog's panel buttons.
constexpr std::string_view kChooserCaption = "Select Camera";
constexpr ui::UINT kCameraList = 1060;
// Ties a choice as written in a script to the control id of its button and to the phrase the
// transcript prints for it.
struct RadioWord {
    std::string_view word;
    ui::UINT id;
    std::string_view description;
};
constexpr std::array<RadioWord, 5> kSaveRadios = {{
    {"kind=raw", 1055, "raw data"},
    {"kind=adjusted", 1056, "adjusted colour"},
    {"kind=displayed", 1057, "as displayed"},
    {"align=lsb", 1120, "LSB aligned"},
    {"align=msb", 1121, "MSB aligned"},
}};

// The result points into the constant table, so it stays valid for the whole run; an unknown word
// gives null.
const RadioWord* FindRadio(std::string_view word) {
    for (const RadioWord& r : kSaveRadios) {
        if (r.word == word) return &r;
    }
    return nullptr;
}

// The limits count the words after the verb.
struct StepRule {
    std::string_view verb;
    std::size_t minArgs, maxArgs;
};

// The limits here may be wider than what a step accepts: "command" parses with up to eight words,
// but RunStep fails it above two. A new verb needs an entry here, with the array size raised, and
// a branch in RunStep.
constexpr std::array<StepRule, 12> kSteps = {{
    {"command", 1, 8},
    {"wait-window", 1, 1},
    {"wait-frames", 2, 2},
    {"expect-title", 2, 2},
    {"answer-message", 2, 2},
    {"answer-save", 3, 3},
    {"answer-open", 1, 1},
    {"choose-camera", 1, 1},
    {"save-surface", 2, 2},
    {"close", 1, 1},
    {"screenshot", 1, 1},
    {"screenshot-screen", 1, 1},
}};

// A quote switches quoting on or off and is not kept, and it does not end a word: "two words"x
// gives the one word two wordsx. There is no escape for a quote itself. The result is false when a
// quote is still open at the end of the line.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Set at the quote itself, so an argument written as "" counts as an empty word
            // instead of vanishing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            // The carriage return is among the separators, so files with CR LF line ends give the
            // same words.
            if (inWord) words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return !quoted;
}

// The whole text has to be the number: from_chars stops after 12 in "12x", and the pointer check
// then rejects it. A value too large for int fails as well, while a minus sign is accepted, so
// callers check the range. On false, out may already have been changed.
bool ParseNumber(std::string_view text, int& out) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

}  // namespace

// Stops at the first bad line with error set; the steps before it remain in the list, so the list
// is to be used only when the result is true.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Steps over the newline as well. For "a\nb" the first pass finds it at 1 and removes 2
        // characters; the second finds none and removes the rest, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        std::vector<std::string> words;
        // Comment lines are split as well, so an open quote in one is reported like in a step.
        if (!SplitWords(line, words)) {
            error = "line " + std::to_string(number) + ": a quote is not closed";
            return false;
        }
        if (words.empty() || words.front().front() == '#') continue;
        const StepRule* rule = nullptr;
        for (const auto& r : kSteps) {
            if (r.verb == words.front()) rule = &r;
        }
        if (rule == nullptr) {
            error = "line " + std::to_string(number) + ": unknown step \"" + words.front() + "\"";
            return false;
        }
        ScriptStep step{number, words.front(), {words.begin() + 1, words.end()}};
        if (step.args.size() < rule->minArgs || step.args.size() > rule->maxArgs) {
            error = "line " + std::to_string(number) + ": wrong number of words for " + step.verb;
            return false;
        }
        // The save dialog's choices are checked here, before anything runs.
        if (step.verb == "answer-save") {
            // Starts at 1 because the first argument is the path.
            for (std::size_t i = 1; i < step.args.size(); ++i) {
                if (FindRadio(step.args[i]) == nullptr) {
                    error = "line " + std::to_string(number) + ": unknown choice \"" +
                            step.args[i] + "\"";
                    return false;
                }
            }
        }
        steps.push_back(std::move(step));
    }
    return true;
}

// The names match in this exact case; other text must be a number above 0, for buttons with ids of
// their own. So "1001" gives 1001, while "yes" and "-3" give 0, which callers read as unknown.
int ButtonId(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, int>, 7> kButtons = {{
        {"OK", ui::IDOK},
        {"Cancel", ui::IDCANCEL},
        {"Abort", ui::IDABORT},
        {"Retry", ui::IDRETRY},
        {"Ignore", ui::IDIGNORE},
        {"Yes", ui::IDYES},
        {"No", ui::IDNO},
    }};
    for (const auto& [text, id] : kButtons) {
        if (text == name) return id;
    }
    int id = 0;
    return ParseNumber(name, id) && id > 0 ? id : 0;
}

// From here on the ui calls back into this object, so it must stay in place until the destructor
// has unregistered it.
ScriptRun::ScriptRun(std::vector<ScriptStep> steps, std::ostream& transcript, std::string outFolder)
    : steps_(std::move(steps)), transcript_(transcript), outFolder_(std::move(outFolder)) {
    previousHost_ = ui::SetHost(this);
    ui::AddObserver(this);
}

// The script thread is joined first because it uses the members; then the registrations are undone
// in the reverse order of the constructor.
ScriptRun::~ScriptRun() {
    Finish();
    ui::RemoveObserver(this);
    ui::SetHost(previousHost_);
}

// To be called at most once: assigning to a std::thread that is still joinable ends the program.
void ScriptRun::Start() {
    thread_ = std::thread([this] { Run(); });
}

// The lock is released before the join, since the script thread needs it to see stopping_ and
// would otherwise never end. A second call, as from the destructor after an explicit Finish, finds
// nothing to join.
void ScriptRun::Finish() {
    {
        sys::CheckedLock hold(lock_);
        stopping_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
}

// Both flags matter: completed_ stays false when the run was stopped before its last step, and
// failed_ can be set by a dialog task although the steps themselves went well.
bool ScriptRun::Succeeded() const {
    sys::CheckedLock hold(lock_);
    return completed_ && !failed_;
}

// Takes lock_ itself, so callers let go of it first. The flush keeps the transcript complete up to
// the last line should the process die.
void ScriptRun::Print(const std::string& line) {
    sys::CheckedLock hold(lock_);
    transcript_ << line << '\n';
    transcript_.flush();
}

void ScriptRun::OnUiEvent(const ui::UiEvent& event) {
    {
        sys::CheckedLock hold(lock_);
        switch (event.kind) {
            case ui::UiEventKind::Create:
                windows_[event.hwnd] = WindowInfo{event.parent, event.id, event.text, {}};
                // The main window is recognised once, by its title at creation and its lack of a
                // parent. After that it is known by its handle, so a later title change does not
                // lose it.
                if (event.parent == 0 && event.text == kMainTitle) mainWindow_ = event.hwnd;
                break;
            case ui::UiEventKind::Text:
                if (auto it = windows_.find(event.hwnd); it != windows_.end()) {
                    // Old titles are kept so that a script can go on using the name it first knew
                    // a window by.
                    it->second.formerTitles.push_back(std::move(it->second.title));
                    it->second.title = event.text;
                }
                break;
            case ui::UiEventKind::Destroy:
                // Both tables are cleared, so a new window that got the same handle would not
                // inherit the old one's paint count.
                windows_.erase(event.hwnd);
                paints_.erase(event.hwnd);
                if (mainWindow_ == event.hwnd) mainWindow_ = 0;
                break;
            case ui::UiEventKind::Paint:
                // Checked first because the operator below would create an entry for a window that
                // is not in the table. Events that change nothing return without waking the
                // waiters.
                if (windows_.count(event.hwnd) == 0) return;
                ++paints_[event.hwnd];
                break;
            default:
                return;
        }
    }
    changed_.NotifyAll();
}

// Handles three kinds of box: dialogs, where a queued choice serves the camera chooser, file
// dialogs, and message boxes for the rest. A queued answer is removed when it is taken, so it
// serves one box.
void ScriptRun::OnModalWindow(const ui::ModalWindowInfo& info) {
    const ui::HWND hwnd = info.hwnd;
    if (info.kind == ui::ModalKind::Dialog) {
        int choice = 0;
        {
            sys::CheckedLock hold(lock_);
            if (info.caption == kChooserCaption && !cameraChoices_.empty()) {
                choice = cameraChoices_.front();
                cameraChoices_.erase(cameraChoices_.begin());
            }
        }
        // 0 can stand for "nothing queued" because the choose-camera step refuses numbers below 1.
        // The dialog is then just noted in the transcript and left open.
        if (choice == 0) {
            Print("dialog \"" + info.caption + "\"");
            return;
        }
        Print("dialog \"" + info.caption + "\": camera " + std::to_string(choice));
        // Scripts count cameras from 1 and the list counts rows from 0, so camera 2 becomes row 1.
        // The work is posted to the dialog's thread instead of being done inside this callback.
        ui::PostTask(info.thread, [this, hwnd, choice] { ChooseCamera(hwnd, choice - 1); });
        return;
    }
    if (info.kind == ui::ModalKind::FileDialog) {
        // The open dialog has the file-must-exist check; a save dialog has not.
        const bool open = info.caption == "Open";
        std::optional<FileAnswer> answer;
        {
            sys::CheckedLock hold(lock_);
            for (auto it = fileAnswers_.begin(); it != fileAnswers_.end(); ++it) {
                // Open and save answers share one queue but are matched by kind, so an answer
                // waiting for a save dialog does not block one for an open dialog.
                if (it->open == open) {
                    answer = std::move(*it);
                    fileAnswers_.erase(it);
                    break;
                }
            }
        }
        if (!answer) {
            Print("file dialog \"" + info.caption + "\": cancelled");
            ui::PressModalButton(hwnd, ui::IDCANCEL);
            return;
        }
        ui::PostTask(info.thread, [this, hwnd, a = std::move(*answer)] { AnswerFile(hwnd, a); });
        return;
    }
    int press = 0;
    {
        sys::CheckedLock hold(lock_);
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            // The pattern may occur anywhere in the caption or the text, and the oldest matching
            // answer wins. An empty pattern matches whichever box comes next, so specific answers
            // belong before it.
            if (info.caption.find(it->pattern) != std::string::npos ||
                info.text.find(it->pattern) != std::string::npos) {
                press = it->button;
                answers_.erase(it);
                break;
            }
        }
    }
    // An unexpected box gets its default button, as the console host does.
    if (press == 0) press = info.defaultButton != 0 ? info.defaultButton : ui::IDOK;
    Print("message \"" + info.caption + "\": " + info.text + " -> " + std::to_string(press));
    ui::PressModalButton(hwnd, press);
}

// Meant for tasks that run on a dialog's thread, apart from the step that queued the answer. It
// spoils the final result but does not stop the script.
void ScriptRun::Fail(const std::string& line) {
    Print(line);
    sys::CheckedLock hold(lock_);
    failed_ = true;
}

// The radio choices are made before the path is handed over. A failure at either point cancels the
// dialog, so the application is not left waiting in it.
void ScriptRun::AnswerFile(ui::HWND dialog, const FileAnswer& answer) {
    for (const ui::UINT id : answer.radios) {
        ui::HWND radio = 0;
        {
            sys::CheckedLock hold(lock_);
            // The lock covers just the lookup. It is free again before the click, because an event
            // raised by the click would enter OnUiEvent, which takes it.
            radio = FindDescendant(dialog, id);
        }
        if (radio == 0 || !ui::UserClick(radio)) {
            Fail("save dialog: failed: its button " + std::to_string(id) +
                 " is missing or disabled");
            ui::PressModalButton(dialog, ui::IDCANCEL);
            return;
        }
    }
    const std::string kind = answer.open ? "open dialog: " : "save dialog: ";
    Print(kind + answer.path + answer.description);
    if (!ui::AnswerFileDialog(dialog, answer.path)) {
        Fail(kind + "failed: the dialog did not take " + answer.path);
        ui::PressModalButton(dialog, ui::IDCANCEL);
    }
}

// The index counts from 0, and the message adds 1 to show the number the script used.
void ScriptRun::ChooseCamera(ui::HWND dialog, int index) {
    const ui::HWND list = ui::FindDlgItem(dialog, kCameraList);
    if (list == 0 || !ui::UserDoubleClick(list, index)) {
        Fail("camera chooser: failed: there is no camera " + std::to_string(index + 1));
        ui::PressModalButton(dialog, ui::IDCANCEL);
    }
}

// Climbs from each window with this id through its parents until it meets top, so nested panels
// are covered. A parent missing from the table ends the climb. The caller holds lock_.
ui::HWND ScriptRun::FindDescendant(ui::HWND top, ui::UINT id) const {
    for (const auto& [hwnd, window] : windows_) {
        if (window.id != id) continue;
        for (ui::HWND up = window.parent; up != 0;) {
            if (up == top) return hwnd;
            const auto it = windows_.find(up);
            up = it == windows_.end() ? 0 : it->second.parent;
        }
    }
    return 0;
}

// Looks at direct children alone; 0 means the window has no such pane. The caller holds lock_.
ui::HWND ScriptRun::FindView(ui::HWND frame) const {
    for (const auto& [hwnd, window] : windows_) {
        if (window.parent == frame && window.id == ui::AFX_IDW_PANE_FIRST) return hwnd;
    }
    return 0;
}

// The order matters: the word "main" and the main title come first, then current titles, then
// former ones. A new window that takes over a title is thus found before the one that used to bear
// it. The caller holds lock_.
ui::HWND ScriptRun::FindWindow(const std::string& title) const {
    if (title == "main") return mainWindow_;
    if (title == kMainTitle && mainWindow_ != 0) return mainWindow_;
    for (const auto& [hwnd, window] : windows_) {
        if (window.title == title) return hwnd;
    }
    // A window whose title changed (a snapshot saved under a file name).
    for (const auto& [hwnd, window] : windows_) {
        for (const auto& former : window.formerTitles) {
            if (former == title) return hwnd;
        }
    }
    return 0;
}

// Gives 0 when the time runs out or the run is stopped before the window shows up.
ui::HWND ScriptRun::WaitWindow(const std::string& title) {
    sys::CheckedLock hold(lock_);
    ui::HWND found = 0;
    changed_.WaitFor(hold, kStepLimitMillis, [&]() NO_THREAD_SAFETY_ANALYSIS {
        found = FindWindow(title);
        return found != 0 || stopping_;
    });
    return found;
}

// An empty result means success, and drawn is filled just in that case; otherwise the result is
// the reason for the failure.
std::string ScriptRun::WaitFrames(int count, const std::string& title, std::string& drawn) {
    const ui::HWND window = WaitWindow(title);
    if (window == 0) return "no window \"" + title + "\"";
    ui::HWND view = 0;
    {
        sys::CheckedLock hold(lock_);
        view = FindView(window);
    }
    if (view == 0) return "the window \"" + title + "\" has no view";
    // The view's scroll size is the size of the output it draws (0 x 0
    // before the first frame); only its own thread may read it.
    const auto outputSize = [view] {
        ui::Size size;
        // Called without lock_, because the view's thread may itself be waiting for it in
        // OnUiEvent. The handle is looked up again over there, since the window can be gone by
        // then.
        ui::InvokeOnOwner(view, [view, &size] {
            ui::Window* w = ui::Window::FromHandle(view);
            if (w != nullptr && w->IsKindOf(ORVA_RUNTIME_CLASS(ui::CScrollView)))
                size = static_cast<ui::CScrollView*>(w)->GetTotalSize();
        });
        return size;
    };
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMillis);
    // A view starts with a scroll size of its own; the paints before its
    // size changes to the first output's drew no frame, so the count starts
    // at the paint that changed it. A view whose size never changes (it
    // drew before the step looked, or the output has that very size) counts
    // its paints once a few more than asked have come.
    constexpr std::uint64_t kPaintsWithoutFrame = 3;
    // The reference for noticing that the first output has changed the view's size.
    const ui::Size initial = outputSize();
    std::optional<std::uint64_t> base;
    ui::Size size = initial;
    for (;;) {
        std::uint64_t painted = 0;
        {
            sys::CheckedLock hold(lock_);
            if (stopping_) return "the application ended";
            if (windows_.count(view) == 0) return "the view closed";
            painted = paints_[view];
        }
        size = outputSize();
        // The paint that changed the size counts as the first frame. If the change is seen at
        // paint 3, base is 2, and two frames are reached at paint 4. The test for 0 keeps the
        // unsigned subtraction from wrapping.
        if (!base && (size.cx != initial.cx || size.cy != initial.cy))
            base = painted == 0 ? 0 : painted - 1;
        // With 5 frames asked for and no change of size, counting starts at 8 paints; base 0 then
        // meets the goal at once and 8 frames are reported.
        if (!base && painted >= static_cast<std::uint64_t>(count) + kPaintsWithoutFrame) base = 0;
        if (base && painted - *base >= static_cast<std::uint64_t>(count)) {
            drawn = title + ": " + std::to_string(painted - *base) + " frames of " +
                    std::to_string(size.cx) + " x " + std::to_string(size.cy) + " drawn";
            return {};
        }
        // Tested after the count, so frames that arrive in the last round still make the step
        // succeed.
        if (std::chrono::steady_clock::now() > limit) {
            return base ? "only " + std::to_string(painted - *base) + " frames were drawn"
                        : "no frame was drawn";
        }
        sys::CheckedLock hold(lock_);
        // The condition is stopping_ alone, so paints do not cut the pause short; the loop looks
        // again after it.
        changed_.WaitFor(hold, kPollMillis, [&]() NO_THREAD_SAFETY_ANALYSIS { return stopping_; });
    }
}

// With the folder /tmp/run, a.png becomes /tmp/run/a.png, while a path that starts with a slash is
// used as it stands.
std::string ScriptRun::OutPath(const std::string& path) const {
    if (path.empty() || path.front() == '/' || outFolder_.empty()) return path;
    return outFolder_ + "/" + path;
}

// The message is posted, so the script thread does not wait for the window to close. Without a
// main window there is nothing to do.
void ScriptRun::CloseEverything() {
    ui::HWND main = 0;
    {
        sys::CheckedLock hold(lock_);
        main = mainWindow_;
    }
    if (main != 0) ui::PostMessage(main, ui::WM_CLOSE, 0, 0);
}

// Returns an empty string on success, else the reason for the transcript. The arguments are
// indexed without a check, relying on the counts in kSteps; steps built in code have to keep to
// them too.
std::string ScriptRun::RunStep(const ScriptStep& step) {
    const auto& a = step.args;
    if (step.verb == "wait-window") {
        return WaitWindow(a[0]) != 0 ? std::string() : "no window \"" + a[0] + "\" came";
    }
    if (step.verb == "command") {
        int id = 0;
        // WM_COMMAND carries the command id in the low 16 bits of WPARAM. A larger number would
        // spill into the notification code: 65536 would arrive as command 0.
        if (a.size() > 2 || !ParseNumber(a[0], id) || id <= 0 || id > 0xFFFF)
            return "this build takes commands by number, with a window to send them to";
        // The main window routes a command to its active child; a window
        // named after the number gets it directly.
        const ui::HWND target = WaitWindow(a.size() == 2 ? a[1] : "main");
        if (target == 0)
            return a.size() == 2 ? "no window \"" + a[1] + "\"" : "there is no main window";
        // Success means that the message was queued, not that the command has run, so a script
        // that needs its effect has to wait for it.
        return ui::PostMessage(target, ui::WM_COMMAND, static_cast<ui::WPARAM>(id), 0)
                   ? std::string()
                   : "the window did not take the command";
    }
    if (step.verb == "expect-title") {
        const ui::HWND window = WaitWindow(a[0]);
        if (window == 0) return "no window \"" + a[0] + "\"";
        // A title that a command in flight sets is waited for.
        sys::CheckedLock hold(lock_);
        std::string title;
        // The window is followed by its handle, so a rename during the wait does not lose it. The
        // wait also ends when the window is destroyed, as its title cannot change any more.
        changed_.WaitFor(hold, kStepLimitMillis, [&]() NO_THREAD_SAFETY_ANALYSIS {
            const auto it = windows_.find(window);
            title = it == windows_.end() ? std::string() : it->second.title;
            return title == a[1] || it == windows_.end() || stopping_;
        });
        return title == a[1] ? std::string() : "its title is \"" + title + "\"";
    }
    if (step.verb == "answer-message") {
        // Resolved now, so a misspelt button fails this step and not the box that comes later.
        const int button = ButtonId(a[1]);
        if (button == 0) return "unknown button \"" + a[1] + "\"";
        sys::CheckedLock hold(lock_);
        answers_.push_back(Answer{a[0], button});
        return {};
    }
    if (step.verb == "close") {
        const ui::HWND window = WaitWindow(a[0]);
        if (window == 0) return "no window \"" + a[0] + "\"";
        ui::PostMessage(window, ui::WM_CLOSE, 0, 0);
        return {};
    }
    if (step.verb == "save-surface") {
        const ui::HWND window = WaitWindow(a[0]);
        if (window == 0) return "no window \"" + a[0] + "\"";
        // A frame window's picture is its view's surface.
        ui::HWND view = 0;
        {
            sys::CheckedLock hold(lock_);
            view = FindView(window);
        }
        const ui::HWND pictured = view != 0 ? view : window;
        // A change the window has been told of (a snapshot stored just before
        // its title changed) is painted before the picture is taken.
        ui::UpdateWindow(pictured);
        const std::string path = OutPath(a[1]);
        if (!ui::SaveWindowPng(pictured, path)) return "cannot write " + path;
        Print("wrote " + path);
        return {};
    }
    if (step.verb == "wait-frames") {
        int count = 0;
        if (!ParseNumber(a[0], count) || count <= 0) return "the count is not a number above 0";
        std::string drawn;
        std::string outcome = WaitFrames(count, a[1], drawn);
        if (outcome.empty()) Print(drawn);
        return outcome;
    }
    if (step.verb == "answer-save" || step.verb == "answer-open") {
        FileAnswer answer;
        // Both verbs share this branch: answer-open has a path and nothing else, so the loop adds
        // no buttons and the description stays empty.
        answer.open = step.verb == "answer-open";
        answer.path = OutPath(a[0]);
        std::string described;
        for (std::size_t i = 1; i < a.size(); ++i) {
            const RadioWord* found = FindRadio(a[i]);
            if (found == nullptr) return "unknown choice \"" + a[i] + "\"";
            answer.radios.push_back(found->id);
            // For kind=raw and align=lsb this builds " (raw data" and then ", LSB aligned"; the
            // bracket is closed after the loop.
            described += (described.empty() ? " (" : ", ") + std::string(found->description);
        }
        if (!described.empty()) answer.description = described + ")";
        sys::CheckedLock hold(lock_);
        fileAnswers_.push_back(std::move(answer));
        return {};
    }
    if (step.verb == "choose-camera") {
        int number = 0;
        if (!ParseNumber(a[0], number) || number <= 0) return "cameras are counted from 1";
        sys::CheckedLock hold(lock_);
        cameraChoices_.push_back(number);
        return {};
    }
    if (step.verb == "screenshot") {
        const ui::HWND main = WaitWindow("main");
        if (main == 0) return "there is no main window";
        const std::string path = OutPath(a[0]);
        if (!ui::SaveWindowPng(main, path)) return "cannot write " + path;
        Print("wrote " + path);
        return {};
    }
    if (step.verb == "screenshot-screen") {
        const std::string path = OutPath(a[0]);
        if (std::string(ui::BackendName()) != "wx") return "the screen needs real windows";
        if (!ui::SaveScreenPng(path)) return "cannot write " + path;
        Print("wrote " + path);
        return {};
    }
    // A verb added to kSteps ends up here until it has a branch above.
    return "not available in this build";
}

// The body of the script thread. Steps run strictly one after another, and the first failure ends
// the script.
void ScriptRun::Run() {
    for (const auto& step : steps_) {
        {
            sys::CheckedLock hold(lock_);
            // Leaves completed_ false, so a run cut short before its last step does not count as a
            // success.
            if (stopping_) return;
        }
        const std::string outcome = RunStep(step);
        const std::string head =
            "[" + std::to_string(step.line) + "] " + step.verb + " " + Joined(step.args);
        if (!outcome.empty()) {
            Print(head + ": failed: " + outcome);
            {
                sys::CheckedLock hold(lock_);
                failed_ = true;
            }
            // The program's main thread is still waiting for the interface to end, so the
            // application is asked to close; otherwise the failed run would stay open.
            CloseEverything();
            return;
        }
        Print(head + ": ok");
    }
    sys::CheckedLock hold(lock_);
    // Reached when no step has failed. The application is not closed here, so a script that should
    // end the program needs a step that does it.
    completed_ = true;
}

}  // namespace orva::launcher

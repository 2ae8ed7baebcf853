#include "capture_launcher/script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "platform/ui/compose.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"

namespace orva::launcher {
namespace {

// The title of the capture application's main window.
constexpr std::string_view kMainTitle = "Tessmar";
// A hang guard for the steps that wait, not a timing check.
constexpr std::uint64_t kStepLimitMillis = 30000;

struct StepRule {
    std::string_view verb;
    std::size_t minArgs, maxArgs;
};

constexpr std::array<StepRule, 11> kSteps = {{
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
}};

bool SplitWords(std::string_view line, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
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

bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    steps.clear();
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        std::vector<std::string> words;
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
        steps.push_back(std::move(step));
    }
    return true;
}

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

ScriptRun::ScriptRun(std::vector<ScriptStep> steps, std::ostream& transcript, std::string outFolder)
    : steps_(std::move(steps)), transcript_(transcript), outFolder_(std::move(outFolder)) {
    previousHost_ = ui::SetHost(this);
    ui::AddObserver(this);
}

ScriptRun::~ScriptRun() {
    Finish();
    ui::RemoveObserver(this);
    ui::SetHost(previousHost_);
}

void ScriptRun::Start() {
    thread_ = std::thread([this] { Run(); });
}

void ScriptRun::Finish() {
    {
        sys::CheckedLock hold(lock_);
        stopping_ = true;
    }
    changed_.NotifyAll();
    if (thread_.joinable()) thread_.join();
}

bool ScriptRun::Succeeded() const {
    sys::CheckedLock hold(lock_);
    return completed_ && !failed_;
}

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
                windows_[event.hwnd] = WindowInfo{event.parent, event.text};
                if (event.parent == 0 && event.text == kMainTitle) mainWindow_ = event.hwnd;
                break;
            case ui::UiEventKind::Text:
                if (auto it = windows_.find(event.hwnd); it != windows_.end())
                    it->second.title = event.text;
                break;
            case ui::UiEventKind::Destroy:
                windows_.erase(event.hwnd);
                if (mainWindow_ == event.hwnd) mainWindow_ = 0;
                break;
            default:
                return;
        }
    }
    changed_.NotifyAll();
}

void ScriptRun::OnModalWindow(const ui::ModalWindowInfo& info) {
    if (info.kind == ui::ModalKind::Dialog) {
        Print("dialog \"" + info.caption + "\"");
        return;
    }
    int press = 0;
    {
        sys::CheckedLock hold(lock_);
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (info.kind == ui::ModalKind::MessageBox &&
                (info.caption.find(it->pattern) != std::string::npos ||
                 info.text.find(it->pattern) != std::string::npos)) {
                press = it->button;
                answers_.erase(it);
                break;
            }
        }
    }
    if (info.kind == ui::ModalKind::FileDialog) {
        Print("file dialog \"" + info.caption + "\": cancelled");
        ui::PressModalButton(info.hwnd, ui::IDCANCEL);
        return;
    }
    // An unexpected box gets its default button, as the console host does.
    if (press == 0) press = info.defaultButton != 0 ? info.defaultButton : ui::IDOK;
    Print("message \"" + info.caption + "\": " + info.text + " -> " + std::to_string(press));
    ui::PressModalButton(info.hwnd, press);
}

ui::HWND ScriptRun::FindWindow(const std::string& title) const {
    if (title == "main") return mainWindow_;
    if (title == kMainTitle && mainWindow_ != 0) return mainWindow_;
    for (const auto& [hwnd, window] : windows_) {
        if (window.title == title) return hwnd;
    }
    return 0;
}

ui::HWND ScriptRun::WaitWindow(const std::string& title) {
    sys::CheckedLock hold(lock_);
    ui::HWND found = 0;
    changed_.WaitFor(hold, kStepLimitMillis, [&]() NO_THREAD_SAFETY_ANALYSIS {
        found = FindWindow(title);
        return found != 0 || stopping_;
    });
    return found;
}

std::string ScriptRun::OutPath(const std::string& path) const {
    if (path.empty() || path.front() == '/' || outFolder_.empty()) return path;
    return outFolder_ + "/" + path;
}

void ScriptRun::CloseEverything() {
    ui::HWND main = 0;
    {
        sys::CheckedLock hold(lock_);
        main = mainWindow_;
    }
    if (main != 0) ui::PostMessage(main, ui::WM_CLOSE, 0, 0);
}

std::string ScriptRun::RunStep(const ScriptStep& step) {
    const auto& a = step.args;
    if (step.verb == "wait-window") {
        return WaitWindow(a[0]) != 0 ? std::string() : "no window \"" + a[0] + "\" came";
    }
    if (step.verb == "command") {
        int id = 0;
        if (a.size() != 1 || !ParseNumber(a[0], id) || id <= 0 || id > 0xFFFF)
            return "this build takes commands by number";
        const ui::HWND main = WaitWindow("main");
        if (main == 0) return "there is no main window";
        return ui::PostMessage(main, ui::WM_COMMAND, static_cast<ui::WPARAM>(id), 0)
                   ? std::string()
                   : "the main window did not take the command";
    }
    if (step.verb == "expect-title") {
        const ui::HWND window = WaitWindow(a[0]);
        if (window == 0) return "no window \"" + a[0] + "\"";
        const std::string title = ui::GetWindowTextOf(window);
        return title == a[1] ? std::string() : "its title is \"" + title + "\"";
    }
    if (step.verb == "answer-message") {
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
        const std::string path = OutPath(a[1]);
        return ui::SaveWindowPng(window, path) ? "" : "cannot write " + path;
    }
    if (step.verb == "screenshot") {
        const ui::HWND main = WaitWindow("main");
        if (main == 0) return "there is no main window";
        const std::string path = OutPath(a[0]);
        if (!ui::SaveWindowPng(main, path)) return "cannot write " + path;
        Print("wrote " + path);
        return {};
    }
    return "not available in this build";
}

void ScriptRun::Run() {
    for (const auto& step : steps_) {
        {
            sys::CheckedLock hold(lock_);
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
            CloseEverything();
            return;
        }
        Print(head + ": ok");
    }
    sys::CheckedLock hold(lock_);
    completed_ = true;
}

}  // namespace orva::launcher

// TessmarApp: the stand-alone capture application.
//
//   TessmarApp                 runs it in windows (needs a window system)
//   TessmarApp --script FILE [--out DIR]
//                              runs it headless, driven by a script of steps;
//                              the files the steps write go to DIR
//   TessmarApp [--script FILE] --screenshot PNG
//                              in real windows: writes the screen as PNG after
//                              the script's last step (before a closing Exit),
//                              or right after start-up without a script, then
//                              exits
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_launcher/launcher.h"
#include "capture_launcher/script.h"
#include "platform/ui/host.h"

namespace {

// Real windows need the framework's window backend, which starts when a
// display exists (or ORVA_UI=wx) and its module loads.
bool HasWindowSystem() { return orva::ui::EnsureBackend(); }

int Usage() {
    std::cerr << "TessmarApp needs a window system to show its windows (and for --screenshot).\n"
                 "Without one it can run a script headless: TessmarApp --script FILE\n";
    return orva::launcher::kExitNoWindows;
}

// The application's Exit command (File > Exit).
constexpr const char* kExitCommand = "32787";

// Adds the screenshot step: before a last step that exits the application
// (the windows are gone after it), else at the end; without a script the
// run waits for the main window, takes the screenshot and exits.
void AddScreenshot(std::vector<orva::launcher::ScriptStep>& steps, const std::string& png,
                   bool scripted) {
    namespace launcher = orva::launcher;
    const int line = steps.empty() ? 1 : steps.back().line + 1;
    // The path is the caller's, not one in the output folder.
    const launcher::ScriptStep shot{
        line, "screenshot-screen", {std::filesystem::absolute(png).string()}};
    if (!scripted) {
        steps = {{0, "wait-window", {"main"}}, shot, {0, "command", {kExitCommand}}};
        return;
    }
    const bool exits = !steps.empty() && steps.back().verb == "command" &&
                       steps.back().args.size() == 1 && steps.back().args[0] == kExitCommand;
    steps.insert(exits ? steps.end() - 1 : steps.end(), shot);
}

}  // namespace

int main(int argc, char** argv) {
    namespace launcher = orva::launcher;
    const char* scriptPath = nullptr;
    const char* screenshot = nullptr;
    std::string outFolder = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            // Absolute: a native file dialog would take a relative path in
            // its own folder, not the current one.
            outFolder = std::filesystem::absolute(argv[++i]).string();
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            return Usage();
        }
    }
    if (screenshot != nullptr && !HasWindowSystem()) return Usage();
    if (scriptPath == nullptr && screenshot == nullptr) {
        if (!HasWindowSystem()) return Usage();
        const int code = launcher::TessmarApp().TessmarAppInitInstance();
        orva::ui::Shutdown();  // the window thread ends before the process does
        return code;
    }

    std::vector<launcher::ScriptStep> steps;
    if (scriptPath != nullptr) {
        std::ifstream file(scriptPath, std::ios::binary);
        if (!file) {
            std::cerr << "TessmarApp: cannot read the script " << scriptPath << "\n";
            return launcher::kExitScriptFailed;
        }
        std::ostringstream text;
        text << file.rdbuf();
        std::string error;
        if (!launcher::ParseScript(text.str(), steps, error)) {
            std::cerr << "TessmarApp: " << scriptPath << ": " << error << "\n";
            return launcher::kExitScriptFailed;
        }
    }
    if (screenshot != nullptr) AddScreenshot(steps, screenshot, scriptPath != nullptr);
    // The host is set before the library is loaded: both share the ui.
    launcher::ScriptRun run(std::move(steps), std::cout, outFolder);  // program output
    launcher::TessmarApp app;
    app.OnShown([&run] { run.Start(); });
    const int code = app.TessmarAppInitInstance();
    run.Finish();
    orva::ui::Shutdown();
    const int result = code != launcher::kExitRan ? code
                       : run.Succeeded()          ? launcher::kExitRan
                                                  : launcher::kExitScriptFailed;
    std::cout << "TessmarApp: exit " << result << "\n";  // program output
    return result;
}

// TessmarApp: the stand-alone capture application.
//
//   TessmarApp                 runs it in windows (needs a window system)
//   TessmarApp --script FILE [--out DIR]
//                              runs it headless, driven by a script of steps;
//                              the files the steps write go to DIR
#include <cstring>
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
    std::cerr << "TessmarApp needs a window system to show its windows.\n"
                 "Without one it can run a script headless: TessmarApp --script FILE\n";
    return orva::launcher::kExitNoWindows;
}

}  // namespace

int main(int argc, char** argv) {
    namespace launcher = orva::launcher;
    const char* scriptPath = nullptr;
    std::string outFolder = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outFolder = argv[++i];
        } else {
            return Usage();
        }
    }
    if (scriptPath == nullptr) {
        if (!HasWindowSystem()) return Usage();
        return launcher::TessmarApp().TessmarAppInitInstance();
    }

    std::ifstream file(scriptPath, std::ios::binary);
    if (!file) {
        std::cerr << "TessmarApp: cannot read the script " << scriptPath << "\n";
        return launcher::kExitScriptFailed;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<launcher::ScriptStep> steps;
    std::string error;
    if (!launcher::ParseScript(text.str(), steps, error)) {
        std::cerr << "TessmarApp: " << scriptPath << ": " << error << "\n";
        return launcher::kExitScriptFailed;
    }
    // The host is set before the library is loaded: both share the ui.
    launcher::ScriptRun run(std::move(steps), std::cout, outFolder);  // program output
    launcher::TessmarApp app;
    app.OnShown([&run] { run.Start(); });
    const int code = app.TessmarAppInitInstance();
    run.Finish();
    const int result = code != launcher::kExitRan ? code
                       : run.Succeeded()          ? launcher::kExitRan
                                                  : launcher::kExitScriptFailed;
    std::cout << "TessmarApp: exit " << result << "\n";  // program output
    return result;
}

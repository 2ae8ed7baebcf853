// The launcher against stand-in capture libraries: where it looks for the
// library, the texts it shows, the exports and version it insists on, and
// the program's exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_launcher/launcher.h"
#include "capture_launcher/script.h"
#include "common/testing/scoped_cwd.h"
#include "common/testing/temp_dir.h"
#include "platform/registry/registry.h"
#include "platform/ui/constants.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/scripted_host.h"

namespace fs = std::filesystem;
namespace launcher = orva::launcher;
namespace reg = orva::reg;

namespace {

fs::path dir_path(const orva::testing::TempDir& dir, const fs::directory_entry& entry) {
    return dir.path() / entry.path().filename();
}

std::string Fake(const std::string& variant) {
    return std::string(LAUNCHER_FAKES_DIR) + "/" + variant;
}

struct LoadCase {
    const char* name;
    const char* own;       // fake variant in the launcher's folder, "" for none
    const char* registry;  // "-": no key; "": a key naming an empty folder; else a variant
    bool loads;
    int exitCode;
    const char* caption;  // the message box, "" for none
    std::vector<std::string> texts;
};

class LauncherLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LauncherLoad, FindsChecksAndStartsTheLibrary) {
    const LoadCase& c = GetParam();
    orva::testing::TempDir dir;
    reg::ScopedStore store(dir.File("registry"));
    const std::string empty = dir.File("empty");
    fs::create_directory(empty);
    if (std::string(c.registry) != "-") {
        reg::Key key;
        ASSERT_EQ(reg::Key::Create(reg::Hive::LocalMachine, launcher::kInstallKey, key),
                  reg::Status::Ok);
        const std::string folder = *c.registry ? Fake(c.registry) : empty;
        ASSERT_EQ(key.SetString(launcher::kInstallValue, folder), reg::Status::Ok);
    }
    // A library in the current directory is never taken.
    orva::testing::ScopedCwd cwd(Fake("ok"));
    const std::string own = *c.own ? Fake(c.own) : empty;

    orva::ui::testing::ScriptedHost host;
    if (*c.caption) {
        std::string text = c.texts.empty() ? "" : c.texts.front();
        host.ExpectMessageBox(c.caption, text, orva::ui::IDOK);
    }
    launcher::TessmarApp app(own);
    EXPECT_EQ(app.TessmarAppInitInstance(), c.exitCode);
    const auto seen = host.Seen();
    ASSERT_EQ(seen.size(), *c.caption ? 1U : 0U);
    if (*c.caption) {
        EXPECT_EQ(seen[0].type, orva::ui::MB_OK | orva::ui::MB_ICONERROR);
        for (const auto& t : c.texts) {
            std::string want = t;
            for (std::size_t at; (at = want.find("EMPTY")) != std::string::npos;)
                want.replace(at, 5, empty);
            EXPECT_NE(seen[0].text.find(want), std::string::npos) << seen[0].text << "\n" << want;
        }
        EXPECT_EQ(
            seen[0].text.rfind("The Tessmar Application is part of the Tessmar Suite.\n\n", 0), 0U);
        EXPECT_NE(seen[0].text.find("web at www.corvanta.com."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherLoad,
    ::testing::Values(
        // Its own folder first: the registry (naming a refused library) is not read.
        LoadCase{"OwnFolder", "ok", "old", true, launcher::kExitRan, "", {}},
        LoadCase{"NoneAndNoKey",
                 "",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"Unfortunately, some required files could not be found.  The suite\n"}},
        LoadCase{"KeyNamesAFolderWithoutIt",
                 "",
                 "",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"One of these two required files could not be found:\n\n",
                  "EMPTY/libTessmarCore.so\nEMPTY/libOrvaDriver.so\n"}},
        LoadCase{"InstalledFolderFromTheKey", "", "ok", true, launcher::kExitRan, "", {}},
        LoadCase{"OldVersion",
                 "old",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Incompatible file versions",
                 {"The version of this component is incompatible with other files\n"}},
        LoadCase{"AnExportMissing",
                 "nowait",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Incompatible file versions",
                 {"incompatible"}},
        LoadCase{"LoadFails",
                 "noload",
                 "-",
                 false,
                 launcher::kExitNoLibrary,
                 "Trouble loading Tessmar DLLs",
                 {"One of these two required files could not be found:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself, copied beside a stand-in library and the ui.
class LauncherProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& from : {std::string(TESSMAR_APP_PATH), std::string(ORVA_UI_PATH),
                                 Fake("ok") + "/libTessmarCore.so"})
            fs::copy_file(from, dir_.path() / fs::path(from).filename());
    }
    // The exit code and everything the program wrote.
    int Run(const std::string& arguments, std::string& output) {
        const std::string command = "ORVA_REGISTRY_FILE=" + dir_.File("registry") + " " +
                                    dir_.File("TessmarApp") + " " + arguments + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    orva::testing::TempDir dir_;
};

TEST_F(LauncherProgram, WithoutAWindowSystemOrScriptItSaysSoAndExits2) {
    std::string output;
    EXPECT_EQ(Run("", output), launcher::kExitNoWindows);
    EXPECT_NE(output.find("needs a window system"), std::string::npos) << output;
    EXPECT_NE(output.find("--script FILE"), std::string::npos) << output;
}

TEST_F(LauncherProgram, AnEmptyScriptRunsUntilTheMainWindowCloses) {
    std::ofstream(dir_.File("empty.script")) << "# nothing to do\n";
    std::string output;
    EXPECT_EQ(Run("--script " + dir_.File("empty.script"), output), launcher::kExitRan) << output;
    EXPECT_NE(output.find("TessmarApp: exit 0"), std::string::npos) << output;
}

TEST_F(LauncherProgram, AScriptThatCannotBeReadEndsWith3) {
    std::ofstream(dir_.File("bad.script")) << "wait-window\n";
    std::string output;
    EXPECT_EQ(Run("--script " + dir_.File("bad.script"), output), launcher::kExitScriptFailed);
    EXPECT_NE(output.find("line 1: wrong number of words for wait-window"), std::string::npos)
        << output;
    EXPECT_EQ(Run("--script " + dir_.File("missing.script"), output), launcher::kExitScriptFailed);
}

// The demonstration script through the real capture library, management
// layer and FireWire child against a simulated camera.
TEST(LauncherDemo, RunsLivePreviewAndEndsWhenTheMainWindowCloses) {
    orva::testing::TempDir dir;
    for (const auto& entry : fs::directory_iterator(TESSMAR_E2E_DIR)) {
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), dir_path(dir, entry));
    }
    fs::copy_file(TESSMAR_APP_PATH, dir.path() / "TessmarApp");
    fs::copy_file(TESSMAR_CORE_PATH, dir.path() / "libTessmarCore.so");
    std::ofstream(dir.File("cameras.conf")) << "[camera]\nnode = 0\nmodel = 13\n";
    const std::string out = dir.File("out");
    fs::create_directory(out);
    const std::string command = "ORVA_SIM_CONFIG=" + dir.File("cameras.conf") +
                                " ORVA_REGISTRY_FILE=" + dir.File("registry") +
                                " ORVA_DEBUG_OUTPUT=none " + dir.File("TessmarApp") + " --script " +
                                TESSMAR_DEMO_SCRIPT + " --out " + out + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), launcher::kExitRan) << output;
    for (const char* line :
         {"wait-window Tessmar: ok", "command 32774: ok", "screenshot preview.png: ok",
          "close Tessmar: ok", "TessmarApp: exit 0"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    orva::ui::Surface preview;
    EXPECT_TRUE(orva::ui::LoadPng(out + "/preview.png", preview));
    // The camera was closed and its settings saved beside the library.
    std::ifstream settings(dir.File("settings.ini"));
    std::string first;
    std::getline(settings, first);
    EXPECT_EQ(first.front(), '[') << first;
}

TEST(LauncherScript, ParsesStepsWordsAndQuotes) {
    std::vector<launcher::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(launcher::ParseScript(
        "# comment\n\nwait-window Tessmar\r\nanswer-message \"Save changes?\" Yes\n"
        "answer-save /tmp/a.tif kind=displayed align=msb\n",
        steps, error))
        << error;
    ASSERT_EQ(steps.size(), 3U);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].args, std::vector<std::string>{"Tessmar"});
    EXPECT_EQ(steps[1].args, (std::vector<std::string>{"Save changes?", "Yes"}));
    EXPECT_EQ(steps[2].args.size(), 3U);

    struct Bad {
        const char* text;
        const char* error;
    };
    for (const Bad& bad : {Bad{"jump 3\n", "line 1: unknown step \"jump\""},
                           Bad{"\nclose\n", "line 2: wrong number of words for close"},
                           Bad{"close \"main\n", "line 1: a quote is not closed"}}) {
        EXPECT_FALSE(launcher::ParseScript(bad.text, steps, error)) << bad.text;
        EXPECT_EQ(error, bad.error);
    }
    EXPECT_EQ(launcher::ButtonId("Yes"), orva::ui::IDYES);
    EXPECT_EQ(launcher::ButtonId("7"), 7);
    EXPECT_EQ(launcher::ButtonId("Maybe"), 0);
}

}  // namespace

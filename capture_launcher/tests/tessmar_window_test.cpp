// The capture application in real windows under a display (Xvfb in the
// suite), on the simulated camera: the program's screenshot option, and the
// application run in-process, with its native windows looked at through the
// backend. Skips without a display or without the backend module.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <wx/aui/auibook.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/notebook.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_launcher/launcher.h"
#include "capture_launcher/script.h"
#include "capture_launcher/tests/run_command.h"
#include "common/testing/temp_dir.h"
#include "platform/sys/checked_mutex.h"
#include "platform/ui/constants.h"
#include "platform/ui/frame.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/wx_backend.h"

namespace fs = std::filesystem;
namespace launcher = orva::launcher;
namespace ui = orva::ui;

namespace {

constexpr ui::UINT kCmdSaveAs = 32773;
constexpr ui::UINT kCmdLivePreview = 32774;
constexpr ui::UINT kCmdExit = 32787;
// The save panel's radio buttons.
constexpr ui::UINT kRadioRaw = 1055;  // raw, adjusted, displayed follow
constexpr ui::UINT kRadioLsb = 1120;
constexpr ui::UINT kRadioMsb = 1121;

bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// A folder with the capture library, the driver stack and a configuration
// of one simulated mono camera, as the launcher finds them installed.
struct Installation {
    Installation() {
        for (const auto& entry : fs::directory_iterator(TESSMAR_E2E_DIR)) {
            if (entry.path().extension() == ".so")
                fs::copy_file(entry.path(), dir.path() / entry.path().filename());
        }
        fs::copy_file(TESSMAR_APP_PATH, dir.path() / "TessmarApp");
        fs::copy_file(TESSMAR_CORE_PATH, dir.path() / "libTessmarCore.so");
        fs::copy_file(ORVA_UI_WX_PATH, dir.path() / "libOrvaUiWx.so");
        std::ofstream(dir.File("cameras.conf")) << "[camera]\nnode = 0\nmodel = 13\n";
        fs::create_directory(dir.File("out"));
    }
    std::string Environment() const {
        return "ORVA_SIM_CONFIG=" + dir.File("cameras.conf") +
               " ORVA_REGISTRY_FILE=" + dir.File("registry") + " ORVA_DEBUG_OUTPUT=none ";
    }
    orva::testing::TempDir dir;
};

// `TessmarApp ARGUMENTS` in the installation: the exit code and the output.
int RunProgram(const Installation& where, const std::string& arguments, std::string& output) {
    const std::string command = where.Environment() + "ORVA_UI=wx " + where.dir.File("TessmarApp") +
                                " " + arguments + " 2>&1";
    return launcher::testing::RunCommand(command, output);
}

TEST(TessmarScreenshot, WrittenAfterTheScriptOrRightAfterStartUp) {
    if (!HasDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)";
    struct Case {
        const char* name;
        std::string script;  // "" for none
        const char* lastLine;
    };
    const Case cases[] = {
        {"demo", std::string("--script ") + TESSMAR_DEMO_SCRIPT, "command 32787: ok"},
        {"no script", "", "command 32787: ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation where;
        const std::string shot = where.dir.File("shot.png");
        std::string output;
        EXPECT_EQ(RunProgram(where,
                             c.script + " --out " + where.dir.File("out") + " --screenshot " + shot,
                             output),
                  launcher::kExitRan)
            << output;
        // The screenshot comes before the closing Exit.
        const auto shotAt = output.find("screenshot-screen " + shot + ": ok");
        ASSERT_NE(shotAt, std::string::npos) << output;
        EXPECT_NE(output.find(c.lastLine, shotAt), std::string::npos) << output;
        ui::Surface screen;
        ASSERT_TRUE(ui::LoadPng(shot, screen));
        EXPECT_GT(screen.Width(), 0);
    }
}

// Keeps the windows of the run: titles, parents, control ids.
class Windows : public ui::UiObserver {
public:
    Windows() { ui::AddObserver(this); }
    ~Windows() override { ui::RemoveObserver(this); }
    void OnUiEvent(const ui::UiEvent& event) override {
        {
            orva::sys::CheckedLock hold(lock_);
            if (event.kind == ui::UiEventKind::Create) {
                windows_[event.hwnd] = {event.parent, event.id, event.text};
            } else if (event.kind == ui::UiEventKind::Text && windows_.count(event.hwnd) != 0) {
                windows_[event.hwnd].title = event.text;
            } else if (event.kind == ui::UiEventKind::Destroy) {
                windows_.erase(event.hwnd);
            }
        }
        changed_.NotifyAll();
    }
    // The top-level or child window titled `title`; waits for it.
    ui::HWND Titled(const std::string& title) {
        return Wait([&]() NO_THREAD_SAFETY_ANALYSIS {
            for (const auto& [hwnd, w] : windows_)
                if (w.title == title) return hwnd;
            return ui::HWND{0};
        });
    }
    // The view of the frame window `frame`.
    ui::HWND ViewOf(ui::HWND frame) {
        return Wait([&]() NO_THREAD_SAFETY_ANALYSIS {
            for (const auto& [hwnd, w] : windows_)
                if (w.parent == frame && w.id == ui::AFX_IDW_PANE_FIRST) return hwnd;
            return ui::HWND{0};
        });
    }

    // The control with id `id` (the latest made), and its parent.
    ui::HWND Control(ui::UINT id, ui::HWND& parent) {
        const ui::HWND found = Wait([&]() NO_THREAD_SAFETY_ANALYSIS {
            ui::HWND last = 0;
            for (const auto& [hwnd, w] : windows_)
                if (w.id == id) last = hwnd;
            return last;
        });
        orva::sys::CheckedLock hold(lock_);
        parent = windows_[found].parent;
        return found;
    }

private:
    struct Info {
        ui::HWND parent = 0;
        ui::UINT id = 0;
        std::string title;
    };
    template <class Find>
    ui::HWND Wait(Find find) {
        orva::sys::CheckedLock hold(lock_);
        ui::HWND found = 0;
        changed_.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return (found = find()) != 0; });
        return found;
    }

    orva::sys::CheckedMutex lock_;
    orva::sys::CheckedCondition changed_;
    std::map<ui::HWND, Info> windows_ GUARDED_BY(lock_);
};

// How long the X server and GTK may take to apply a change in their own
// time: a deadline that only a stuck server reaches, however busy the machine.
constexpr std::chrono::seconds kPatience{10};

// Retries `check` on the wx thread until it holds or kPatience has passed
// (at least one try); the last try's result.
bool Eventually(const std::function<bool()>& check) {
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (bool first = true; !held && (first || std::chrono::steady_clock::now() < deadline);
         first = false) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ui::wx::Flush();
        ui::wx::RunOnWxThread([&] { held = check(); });
    }
    return held;
}

template <class T>
T* FindNative(wxWindow* root) {
    if (root == nullptr) return nullptr;
    if (auto* found = dynamic_cast<T*>(root)) return found;
    for (wxWindow* child : root->GetChildren()) {
        if (auto* found = FindNative<T>(child)) return found;
    }
    return nullptr;
}

// The capture library in this process, in real windows: the launcher's
// script steps drive it, while the backend answers its modal windows.
class TessmarInWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) GTEST_SKIP() << "no display (run under xvfb-run)";
        setenv("ORVA_UI", "wx", 1);
        if (!ui::EnsureBackend()) GTEST_SKIP() << "libOrvaUiWx.so did not load or start";
        setenv("ORVA_SIM_CONFIG", where_.dir.File("cameras.conf").c_str(), 1);
        setenv("ORVA_REGISTRY_FILE", where_.dir.File("registry").c_str(), 1);
        setenv("ORVA_DEBUG_OUTPUT", "none", 1);
    }

    Installation where_;
    Windows windows_;
};

TEST_F(TessmarInWindows, MainWindowPreviewCameraSettingsAndSaveAsAreNative) {
    ui::Host& nativeHost = ui::CurrentHost();
    std::vector<launcher::ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(
        launcher::ParseScript("wait-window Tessmar\n"
                              "command 32774\n"
                              "wait-window \"Camera Settings\"\n"
                              "wait-frames 10 Preview\n"
                              "command 32771\n"
                              "wait-window \"Snap 1\"\n",
                              steps, error))
        << error;
    std::ostringstream transcript;
    launcher::ScriptRun run(std::move(steps), transcript, where_.dir.File("out"));
    ui::SetHost(&nativeHost);  // the script only drives; modal windows are native
    launcher::TessmarApp app(where_.dir.path().string());
    app.OnShown([&run] { run.Start(); });
    int code = -1;
    std::thread gui([&] { code = app.TessmarAppInitInstance(); });
    // However the test ends, Exit ends the application and its thread.
    struct Ending {
        std::function<void()> end;
        ~Ending() { end(); }
    } ending{[&] {
        if (!gui.joinable()) return;
        if (const ui::HWND m = windows_.Titled("Tessmar"))
            ui::PostMessage(m, ui::WM_COMMAND, kCmdExit, 0);
        gui.join();
        run.Finish();
    }};

    const ui::HWND main = windows_.Titled("Tessmar");
    const ui::HWND sheet = windows_.Titled("Camera Settings");
    const ui::HWND preview = windows_.Titled("Preview");
    const ui::HWND snap = windows_.Titled("Snap 1");
    const ui::HWND view = windows_.ViewOf(preview);

    // The main window: native menus, nine toolbar buttons and "Ready".
    EXPECT_TRUE(Eventually([&] {
        auto* top = dynamic_cast<wxFrame*>(ui::wx::NativeOf(main));
        if (top == nullptr || top->GetMenuBar() == nullptr) return false;
        wxMenuBar* bar = top->GetMenuBar();
        std::vector<std::string> menus;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            menus.push_back(bar->GetMenuLabelText(i).ToStdString());
        return menus == std::vector<std::string>{"File", "Acquire", "View", "Window", "Help"};
    }));
    EXPECT_TRUE(Eventually([&] {
        auto* bar = FindNative<wxToolBar>(ui::wx::NativeOf(main));
        if (bar == nullptr) return false;
        int buttons = 0;
        for (size_t i = 0; i < bar->GetToolsCount(); ++i)
            buttons += bar->GetToolByPos(static_cast<int>(i))->IsSeparator() ? 0 : 1;
        return buttons == 9;
    }));
    // The idle message shows once a menu has been opened and closed.
    ui::wx::RunOnWxThread([&] {
        auto* top = static_cast<wxFrame*>(ui::wx::NativeOf(main));
        wxMenuEvent open(wxEVT_MENU_OPEN, 0, top->GetMenuBar()->GetMenu(0));
        top->ProcessWindowEvent(open);
        wxMenuEvent close(wxEVT_MENU_CLOSE, 0, top->GetMenuBar()->GetMenu(0));
        top->ProcessWindowEvent(close);
    });
    std::string statusText;
    EXPECT_TRUE(Eventually([&] {
        auto* status = FindNative<wxStatusBar>(ui::wx::NativeOf(main));
        statusText = status != nullptr ? status->GetStatusText(0).ToStdString() : "(none)";
        return statusText == "Ready";
    })) << statusText;

    // Camera Settings: a native notebook with the sheet's five tabs.
    EXPECT_TRUE(Eventually([&] {
        auto* book = FindNative<wxNotebook>(ui::wx::NativeOf(sheet));
        if (book == nullptr) return false;
        std::vector<std::string> tabs;
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            tabs.push_back(book->GetPageText(i).ToStdString());
        return tabs ==
               std::vector<std::string>{"Basic", "Exposure", "Color Balance", "Advanced", "Info"};
    }));

    // Without a window manager the backend does its work: the main window
    // fills the screen's work area (and the model hears of that size), the
    // tabs of its children stand clear of the bars, and the settings sheet
    // it owns stands over the middle of it.
    wxRect area;
    wxRect top;
    EXPECT_TRUE(Eventually([&] {
        area = wxDisplay(0u).GetClientArea();
        top = ui::wx::NativeOf(main)->GetScreenRect();
        return top == area;
    })) << top.width
        << "x" << top.height << " on " << area.width << "x" << area.height;
    wxSize nativeClient;
    ui::Rect modelRect;
    EXPECT_TRUE(Eventually([&] {
        nativeClient = ui::wx::NativeOf(main)->GetClientSize();
        ui::InvokeOnOwner(main, [&] { modelRect = ui::Window::FromHandle(main)->GetWindowRect(); });
        return modelRect.Width() == nativeClient.x && modelRect.Height() == nativeClient.y;
    })) << modelRect.Width()
        << "x" << modelRect.Height();
    ui::wx::RunOnWxThread([&] {
        auto* tabs = FindNative<wxAuiNotebook>(ui::wx::NativeOf(main));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->GetPageCount(), 2u);
        EXPECT_EQ(tabs->GetPageText(0), "Preview");
        EXPECT_EQ(tabs->GetPageText(1), "Snap 1");
        const wxRect strip = tabs->GetScreenRect();
        EXPECT_FALSE(
            strip.Intersects(FindNative<wxToolBar>(ui::wx::NativeOf(main))->GetScreenRect()));
        EXPECT_FALSE(
            strip.Intersects(FindNative<wxStatusBar>(ui::wx::NativeOf(main))->GetScreenRect()));
        const wxRect settings = ui::wx::NativeOf(sheet)->GetScreenRect();
        EXPECT_TRUE(top.Contains(settings));
        EXPECT_TRUE(settings.Contains(top.GetPosition() + top.GetSize() / 2));
    });

    // The Preview tab shows the view's own pixels. Live preview stops, so
    // the picture holds still; the preview tab comes to the front.
    ASSERT_TRUE(ui::PostMessage(main, ui::WM_COMMAND, kCmdLivePreview, 0));
    ui::Surface model;
    ui::Surface shot;
    wxPoint origin;
    wxRect covered;  // the settings sheet stands over part of the screen
    const std::string path = where_.dir.File("screen.png");
    const auto matches = [&](int x, int y) {
        return covered.Contains(origin.x + x, origin.y + y) ||
               shot.Pixel(origin.x + x, origin.y + y) == model.Pixel(x, y);
    };
    std::vector<std::pair<int, int>> samples;
    bool same = false;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (bool first = true; !same && (first || std::chrono::steady_clock::now() < deadline);
         first = false) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ui::InvokeOnOwner(view, [&] { model = ui::Window::FromHandle(view)->GetSurface(); });
        ui::wx::Repaint(view);
        ui::wx::RunOnWxThread([&] {
            auto* book = FindNative<wxAuiNotebook>(ui::wx::NativeOf(main));
            if (book != nullptr && book->GetSelection() != 0) book->ChangeSelection(0);
            wxWindow* canvas = ui::wx::NativeOf(view);
            if (canvas != nullptr) {
                canvas->Update();
                origin = canvas->GetScreenPosition();
            }
            wxWindow* settings = ui::wx::NativeOf(sheet);
            covered = settings != nullptr ? settings->GetScreenRect() : wxRect();
        });
        ASSERT_TRUE(ui::SaveScreenPng(path));
        ASSERT_TRUE(ui::LoadPng(path, shot));
        samples.clear();
        for (int y = 3; y < model.Height() && origin.y + y < shot.Height(); y += 47)
            for (int x = 5; x < model.Width() && origin.x + x < shot.Width(); x += 53)
                samples.emplace_back(x, y);
        same = samples.size() > 4;
        for (const auto& [x, y] : samples) same = same && matches(x, y);
    }
    EXPECT_GT(samples.size(), 4u);
    for (const auto& [x, y] : samples) EXPECT_TRUE(matches(x, y)) << x << "," << y;
    // The sheet stands in front of the preview: under it, the screen shows
    // the sheet (its white areas match the pattern's white stripes).
    int under = 0;
    int showingPreview = 0;
    for (int y = 3; y < model.Height(); y += 7) {
        for (int x = 5; x < model.Width(); x += 11) {
            if (!covered.Contains(origin.x + x, origin.y + y)) continue;
            ++under;
            if (shot.Pixel(origin.x + x, origin.y + y) == model.Pixel(x, y)) ++showingPreview;
        }
    }
    EXPECT_GT(under, 100);
    EXPECT_LT(showingPreview * 2, under) << showingPreview << " of " << under;

    // Save As on "Snap 1": the native file dialog, its panel's radios preset
    // as the product set them; the user picks raw data, most significant
    // bit aligned.
    ASSERT_TRUE(ui::PostMessage(snap, ui::WM_COMMAND, kCmdSaveAs, 0));
    ASSERT_TRUE(Eventually([] { return ui::wx::NativeFileDialog(0) != nullptr; }));
    // The panel's radios in the model: the kinds, then the alignments.
    ui::HWND panel = 0;
    windows_.Control(kRadioLsb, panel);
    int kind = -1;
    int align = -1;
    ASSERT_TRUE(ui::InvokeOnOwner(panel, [&] {
        const ui::Window* p = ui::Window::FromHandle(panel);
        for (int i = 0; i < 3; ++i)
            if (p->IsDlgButtonChecked(kRadioRaw + static_cast<ui::UINT>(i)) != 0) kind = i;
        align = p->IsDlgButtonChecked(kRadioMsb) != 0 ? 0 : 1;
    }));
    ASSERT_GE(kind, 0);
    const std::string saved = where_.dir.File("out/raw.tif");
    ui::wx::RunOnWxThread([&] {
        wxFileDialog* native = ui::wx::NativeFileDialog(0);
        ASSERT_NE(native, nullptr);
        const auto groups = ui::wx::NativeFileDialogChoices(0);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0]->GetSelection(), kind);
        EXPECT_EQ(groups[1]->GetSelection(), align);
        groups[0]->SetSelection(0);  // raw data
        groups[1]->SetSelection(0);  // most significant bit aligned
        native->SetPath(wxString::FromUTF8(saved));
    });
    // GTK moves to the folder in its own time.
    EXPECT_TRUE(Eventually(
        [&] { return ui::wx::NativeFileDialog(0)->GetPath() == wxString::FromUTF8(saved); }));
    ui::wx::RunOnWxThread([&] {
        wxFileDialog* native = ui::wx::NativeFileDialog(0);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(native);
        native->ProcessWindowEvent(ok);
    });
    // The title follows the saved file; then Exit closes without a question.
    EXPECT_NE(windows_.Titled("raw.tif"), 0u);
    std::string files;
    for (const auto& e : fs::recursive_directory_iterator(where_.dir.path()))
        files += e.path().string() + "\n";
    EXPECT_TRUE(fs::exists(saved)) << files;
    TIFF* tif = TIFFOpen(saved.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFClose(tif);
    EXPECT_EQ(bits, 16) << "raw data of a camera deeper than 8 bits";

    ending.end();
    EXPECT_TRUE(run.Succeeded()) << transcript.str();
    EXPECT_EQ(code, launcher::kExitRan);
}

}  // namespace

/*
 * Sets the registry file and the settings folder before it makes the UI driver, and ends the GUI
 * thread object before that driver goes. A test describes its cameras first, because Win() creates
 * the thread object on first use and later calls return the same one. DropWin lets a test end that
 * object early, and the destructor calls it again without harm.
 */
#include "capture/tests/runtime_fixture.h"

#include <fstream>

#include "capture/settings_file.h"
#include "capture/tests/session_fixture.h"

namespace orva::capture::testing {

RuntimeTest::RuntimeTest() {
    registry_ =
        std::make_unique<orva::testing::ScopedEnv>("ORVA_REGISTRY_FILE", dir_.File("registry"));
    SetSettingsFolderForTesting(dir_.path().string());
    driver_ = std::make_unique<ui::testing::Driver>(false);
}

RuntimeTest::~RuntimeTest() {
    DropWin();
    driver_.reset();
    SetSettingsFolderForTesting({});
}

void RuntimeTest::UseCameras(const std::vector<std::string>& cameras) {
    std::string config;
    int node = 0;
    for (const std::string& camera : cameras) config += CameraSection(camera, node++);
    const std::string path = dir_.File("cameras.conf");
    std::ofstream(path) << config;
    // The old override is destroyed first; a plain assignment would destroy it after the new one
    // had set the variable.
    simConfig_.reset();
    simConfig_ = std::make_unique<orva::testing::ScopedEnv>("ORVA_SIM_CONFIG", path);
}

CTessmarWin& RuntimeTest::Win() {
    if (!win_) win_ = std::make_unique<CTessmarWin>();
    return *win_;
}

void RuntimeTest::DropWin() {
    if (!win_) return;
    // Closing is asked only of a running GUI, but the wait comes in both cases, so the thread has
    // ended before its object is deleted.
    if (win_->IsGuiRunning()) win_->CloseGui();
    win_->WaitForGuiEnd();
    win_.reset();
}

std::vector<ui::UiEvent> RuntimeTest::EventsOf(ui::UiEventKind kind, ui::UINT id) const {
    std::vector<ui::UiEvent> out;
    for (const ui::UiEvent& e : driver_->Log().Events())
        if (e.kind == kind && e.id == id) out.push_back(e);
    return out;
}

}  // namespace orva::capture::testing

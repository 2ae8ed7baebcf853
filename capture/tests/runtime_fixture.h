// End-to-end set-up of the capture library's runtime: simulated cameras
// described by the test, the settings file and registry in a folder of their
// own, a scripted UI host that answers message boxes and dialogs, and the GUI
// thread object (which loads the Orva driver) made on demand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/tessmar_win.h"
#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture::testing {

// Waits in real time (a hang guard, not a timing check) until done() holds.
template <typename Pred>
bool Eventually(Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest();
    ~RuntimeTest() override;

    // Describes the cameras (one text of [camera] keys per camera).
    void UseCameras(const std::vector<std::string>& cameras);
    // The GUI thread object over the cameras described.
    CTessmarWin& Win();
    void DropWin();
    // The events of a control id of the recorder, of one kind.
    std::vector<ui::UiEvent> EventsOf(ui::UiEventKind kind, ui::UINT id) const;

    orva::testing::TempDir dir_;
    std::unique_ptr<orva::testing::ScopedEnv> simConfig_;
    orva::testing::ScopedEnv debugOutput_{"ORVA_DEBUG_OUTPUT", "none"};
    std::unique_ptr<orva::testing::ScopedEnv> registry_;
    ui::testing::ScriptedHost host_;
    std::unique_ptr<ui::testing::Driver> driver_;
    std::unique_ptr<CTessmarWin> win_;
};

}  // namespace orva::capture::testing

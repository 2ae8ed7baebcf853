// The real-window backend leaves a host installed before it started in
// charge (a script's answers, a test's expectations); its own answers
// native dialogs only in place of the console host. A process of its own,
// as the backend starts once per process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/host.h"

namespace orva::ui {
namespace {

class KeptHost : public Host {
public:
    void OnModalWindow(const ModalWindowInfo& /*info*/) override {}
};

TEST(WxHost, AHostInstalledBeforeTheBackendStartsKeepsAnswering) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display (run under xvfb-run)";
    KeptHost kept;
    Host* before = SetHost(&kept);
    setenv("ORVA_UI", "wx", 1);
    if (!EnsureBackend()) {
        SetHost(before);
        GTEST_SKIP() << "libOrvaUiWx.so did not load or start";
    }
    EXPECT_EQ(&CurrentHost(), &kept);
    Shutdown();
    EXPECT_EQ(&CurrentHost(), &kept);
    SetHost(before);
}

}  // namespace
}  // namespace orva::ui

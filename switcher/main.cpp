// The switcher program: the process's own command line and path, and the
// window framework, to the flow.
#include "platform/process/process.h"
#include "switcher/switcher.h"
#include "switcher/ui_progress.h"

int main() {
    orva::switcher::UiProgressUi ui;
    orva::switcher::SwitcherEnvironment environment;
    environment.programPath = orva::process::CurrentProgramPath();
    environment.ui = &ui;
    return orva::switcher::RunSwitcher(orva::process::CurrentCommandLine(), environment);
}

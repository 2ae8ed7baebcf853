// The switcher program: the process's own command line and path to the flow.
#include "platform/process/process.h"
#include "switcher/switcher.h"

int main() {
    orva::switcher::SwitcherEnvironment environment;
    environment.programPath = orva::process::CurrentProgramPath();
    return orva::switcher::RunSwitcher(orva::process::CurrentCommandLine(), environment);
}

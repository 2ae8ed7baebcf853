// A simulated command interpreter. Tests place it in the system folder of the
// simulated machine as "cmd.exe". It understands one command line only,
// "/c NET START <service>": it starts the service in the machine file named
// by ORVA_SIM_DEVTREE and exits 0, or 2 when the machine knows no such
// service. Any other command line exits 1. It never runs a real shell.
#include <cstdlib>
#include <string>

#include "sim/devtree/machine_file.h"

int main(int argc, char** argv) {
    namespace dt = orva::sim::devtree;
    if (argc != 5 || std::string(argv[1]) != "/c" || std::string(argv[2]) != "NET" ||
        std::string(argv[3]) != "START") {
        return 1;
    }
    const char* path = std::getenv(dt::kMachineFileVariable);
    if (path == nullptr || *path == '\0') return 1;
    std::uint32_t result = 1;
    if (!dt::UpdateMachineFile(
            path, [&](dt::DeviceTree& tree) { result = tree.StartService(argv[4]); })) {
        return 1;
    }
    return result == 0 ? 0 : 2;
}

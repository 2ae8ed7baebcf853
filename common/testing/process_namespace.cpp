// Gives every test program its own namespace for shared objects.
//
// CTest runs each test case as its own process and runs several at once. The
// cameras-in-use table and the other named objects are shared between
// processes by design, so two test processes listing the same simulated
// cameras would otherwise see each other's claims. Each test process works
// under "orvatest-<pid>" (unless ORVA_SHM_NAMESPACE is already set) and
// removes its objects when it ends.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string& OwnNamespace() {
    static std::string space;
    return space;
}

// Removes this process's objects, also those of the narrower namespaces
// ("orvatest-<pid>-N", "orvatest-hal-<pid>-N") that single tests open.
void RemoveOwnObjects() {
    const std::string pid = std::to_string(::getpid());
    const std::string prefixes[] = {OwnNamespace() + ".", OwnNamespace() + "-",
                                    "orvatest-hal-" + pid + "-"};
    DIR* dir = ::opendir("/dev/shm");
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        for (const std::string& prefix : prefixes) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                ::shm_unlink(("/" + name).c_str());
                break;
            }
        }
    }
    ::closedir(dir);
}

const bool kInstalled = [] {
    const char* configured = std::getenv("ORVA_SHM_NAMESPACE");
    if (configured != nullptr && *configured != '\0') return false;
    OwnNamespace() = "orvatest-" + std::to_string(::getpid());
    ::setenv("ORVA_SHM_NAMESPACE", OwnNamespace().c_str(), 1);
    std::atexit(RemoveOwnObjects);
    return true;
}();

}  // namespace

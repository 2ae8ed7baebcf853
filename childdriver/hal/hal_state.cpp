/*
 * Keeps the last-camera flag in an atomic and reads the driver mode from the registry afresh on
 * each call.
 */
#include "childdriver/hal/hal_state.h"

#include <atomic>
#include <cstdint>

#include "platform/registry/registry.h"

namespace hal {
namespace {

constexpr const char* kOrvaKey = "SOFTWARE\\Corvanta\\Orva";
constexpr const char* kDriverModeValue = "FireWireDriverMode";
constexpr std::uint32_t kKeepFireApi = 1;

// Starts false, so HAL_Close runs no unload until something has set the flag.
std::atomic<bool> gLastCamera{false};

}  // namespace

void SetLastCameraFlag(bool value) { gLastCamera.store(value); }

bool LastCameraFlag() { return gLastCamera.load(); }

bool DriverModeKeepsFireApi() {
    namespace reg = orva::reg;
    reg::Key key;
    if (reg::Key::Open(reg::Hive::LocalMachine, kOrvaKey, key) != reg::Status::Ok) return false;
    std::uint32_t mode = 0;
    // The value is compared only after a successful query.
    return key.QueryDword(kDriverModeValue, mode) == reg::Status::Ok && mode == kKeepFireApi;
}

}  // namespace hal

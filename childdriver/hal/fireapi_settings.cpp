/*
 * Looks the packet count up in the registry and falls back to the default on any failure, so the
 * caller gets a usable count and no error.
 */
#include "childdriver/hal/fireapi_settings.h"

#include "platform/fireapi/fireapi.h"
#include "platform/registry/registry.h"

namespace hal::fireapi {
namespace {

constexpr const char* kOrvaKey = "SOFTWARE\\Corvanta\\Orva";
constexpr const char* kPacketsPerRequestValue = "MaxPacketsPerRequest";

}  // namespace

std::uint32_t PacketsPerRequest() {
    namespace reg = orva::reg;
    reg::Key key;
    std::uint32_t value = 0;
    // The short circuit keeps QueryDword off a key that did not open.
    if (reg::Key::Open(reg::Hive::LocalMachine, kOrvaKey, key) != reg::Status::Ok ||
        key.QueryDword(kPacketsPerRequestValue, value) != reg::Status::Ok) {
        return kDefaultPacketsPerRequest;
    }
    if (value == 0 || value > C1394_MAX_PACKETS_PER_REQUEST) return kDefaultPacketsPerRequest;
    return value;
}

}  // namespace hal::fireapi

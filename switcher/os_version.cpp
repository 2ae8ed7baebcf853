/*
 * Each test reads the system facts anew and compares them with one fixed version pair, so no
 * answer is kept from one call to the next.
 */
#include "switcher/os_version.h"

#include <cstdint>

#include "platform/sys/os_facts.h"

namespace orva::switcher {
namespace {

bool IsVersion(std::uint32_t major, std::uint32_t minor) {
    const sys::OsFacts facts = sys::CurrentOsFacts();
    if (!facts.extendedVersionRecordOk && !facts.basicVersionRecordOk) return false;
    return facts.platformNt && facts.major == major && facts.minor == minor;
}

}  // namespace

bool IsWindowsVista() { return IsVersion(6, 0); }
bool IsWindows2000() { return IsVersion(5, 0); }

}  // namespace orva::switcher

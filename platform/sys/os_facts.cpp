/*
 * Answers a query with the installed override if there is one, and otherwise rebuilds the facts
 * from the environment, so a changed variable shows up at the next call. Fields without a variable
 * keep the struct's defaults.
 */
#include "platform/sys/os_facts.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orva::sys {
namespace {

Override<OsFacts>& FactsOverride() {
    static Override<OsFacts> slot;
    return slot;
}

// Unset or empty gives the fallback; other text counts as true unless it is exactly "0", so "no"
// and "00" are true.
bool FlagFromEnvironment(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    return std::strcmp(value, "0") != 0;
}

OsFacts ConfiguredFacts() {
    OsFacts facts;
    const bool root = ::geteuid() == 0;
    facts.elevated = FlagFromEnvironment(kElevatedVariable, root);
    facts.administrator = FlagFromEnvironment(kAdministratorVariable, root);
    facts.userRefusesElevation = FlagFromEnvironment("ORVA_OS_REFUSE_ELEVATION", false);
    if (const char* records = std::getenv("ORVA_OS_VERSION_RECORDS")) {
        facts.extendedVersionRecordOk =
            std::strcmp(records, "basic") != 0 && std::strcmp(records, "none") != 0;
        facts.basicVersionRecordOk = std::strcmp(records, "none") != 0;
    }
    if (const char* version = std::getenv("ORVA_OS_VERSION")) {
        unsigned major = 0, minor = 0;
        // Both numbers must parse before either is stored: "6.0" gives 6 and 0, while "6" leaves
        // both defaults.
        if (std::sscanf(version, "%u.%u", &major, &minor) == 2) {
            facts.major = major;
            facts.minor = minor;
        }
    }
    return facts;
}

}  // namespace

OsFacts CurrentOsFacts() {
    if (auto facts = FactsOverride().Current()) return *facts;
    return ConfiguredFacts();
}

ScopedOsFacts::ScopedOsFacts(const OsFacts& facts) : scope_(FactsOverride(), facts) {}

}  // namespace orva::sys

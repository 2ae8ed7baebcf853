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

bool FlagFromEnvironment(const char* name, bool fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    return std::strcmp(value, "0") != 0;
}

OsFacts ConfiguredFacts() {
    OsFacts facts;
    const bool root = ::geteuid() == 0;
    facts.elevated = FlagFromEnvironment("ORVA_OS_ELEVATED", root);
    facts.administrator = FlagFromEnvironment("ORVA_OS_ADMINISTRATOR", root);
    if (const char* version = std::getenv("ORVA_OS_VERSION")) {
        unsigned major = 0, minor = 0;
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

// Facts about the operating system that the product code asks the platform:
// its version and whether the process runs with administrator rights.
//
// On Linux these are settings. The defaults come from the environment
// (ORVA_OS_VERSION="major.minor", ORVA_OS_ELEVATED, ORVA_OS_ADMINISTRATOR,
// ORVA_OS_REFUSE_ELEVATION as 0 or 1, ORVA_OS_VERSION_RECORDS as "both",
// "basic" or "none") and otherwise describe an NT 6.1 system whose process is
// elevated and an administrator exactly when it runs as root, whose version
// records can both be read and whose user grants elevation. Tests install their own facts
// with ScopedOsFacts.
#pragma once

#include <cstdint>
#include "platform/sys/override.h"

namespace orva::sys {

struct OsFacts {
    bool platformNt = true;   // the NT family of the system
    std::uint32_t major = 6;  // version number
    std::uint32_t minor = 1;
    bool elevationQueryOk = true;  // the process token's elevation state can be read
    bool elevated = false;         // the process token is elevated
    bool administrator = false;    // the process token is a member of Administrators
    bool extendedVersionRecordOk = true;  // the extended version record can be read
    bool basicVersionRecordOk = true;     // the basic version record can be read
    bool userRefusesElevation = false;    // a start with "runas" is refused by the user
};

// Environment variables through which a started process gets its facts.
inline constexpr const char* kElevatedVariable = "ORVA_OS_ELEVATED";
inline constexpr const char* kAdministratorVariable = "ORVA_OS_ADMINISTRATOR";

// The facts in force for the process.
OsFacts CurrentOsFacts();

// Installs facts until destroyed (tests).
class ScopedOsFacts {
public:
    explicit ScopedOsFacts(const OsFacts& facts);

private:
    ScopedOverride<OsFacts> scope_;
};

}  // namespace orva::sys

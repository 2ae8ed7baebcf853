// Facts about the operating system that the product code asks the platform:
// its version and whether the process runs with administrator rights.
//
// On Linux these are settings. The defaults come from the environment
// (ORVA_OS_VERSION="major.minor", ORVA_OS_ELEVATED, ORVA_OS_ADMINISTRATOR as
// 0 or 1) and otherwise describe an NT 6.1 system whose process is elevated and
// an administrator exactly when it runs as root. Tests install their own facts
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
};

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

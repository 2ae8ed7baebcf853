/*
 * Covers process settings and the last error. Environment variables and installed values last for
 * one scope, so each block sees its own configuration and the previous one returns afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/testing/scoped_env.h"
#include "platform/sys/known_folders.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"

using namespace orva::sys;

using orva::testing::ScopedEnv;

TEST(OsFacts, ComeFromTheEnvironmentUnlessATestInstallsItsOwn) {
    ScopedEnv version("ORVA_OS_VERSION", "6.0");
    ScopedEnv elevated("ORVA_OS_ELEVATED", "1");
    // Opposite values for the two rights show that they are read separately and that neither
    // follows from running as root.
    ScopedEnv admin("ORVA_OS_ADMINISTRATOR", "0");
    OsFacts configured = CurrentOsFacts();
    EXPECT_TRUE(configured.platformNt);
    EXPECT_EQ(configured.major, 6u);
    EXPECT_EQ(configured.minor, 0u);
    EXPECT_TRUE(configured.elevated);
    EXPECT_FALSE(configured.administrator);
    {
        OsFacts xp;
        xp.major = 5;
        xp.minor = 1;
        xp.administrator = true;
        // The installed struct replaces the configured facts as a whole; nothing is merged from
        // the environment while it is in force.
        ScopedOsFacts scope(xp);
        EXPECT_EQ(CurrentOsFacts().major, 5u);
        EXPECT_TRUE(CurrentOsFacts().administrator);
    }
    EXPECT_EQ(CurrentOsFacts().major, 6u);
}

TEST(OsFacts, AnUnreadableVersionKeepsTheDefault) {
    // Text without two numbers changes neither field, so both stay at 6.1.
    ScopedEnv version("ORVA_OS_VERSION", "seven");
    EXPECT_EQ(CurrentOsFacts().major, 6u);
    EXPECT_EQ(CurrentOsFacts().minor, 1u);
}

TEST(KnownFolders, OnlyAnAbsoluteConfiguredFolderIsTaken) {
    {
        ScopedEnv folder("ORVA_COMMON_PROGRAM_FILES", "/srv/common");
        EXPECT_EQ(CommonProgramFilesFolder(), "/srv/common");
    }
    {
        // A relative path is ignored in favour of the built-in folder, not resolved against the
        // working directory.
        ScopedEnv folder("ORVA_COMMON_PROGRAM_FILES", "relative/common");
        EXPECT_EQ(CommonProgramFilesFolder(), "/opt/orva/common-files");
    }
    ScopedKnownFolder scope("/tmp/test-root");
    EXPECT_EQ(CommonProgramFilesFolder(), "/tmp/test-root");
}

TEST(LastError, IsPerThreadAndHasTexts) {
    SetLastError(kErrorAccessDenied);
    // Starts at 1 so that the 0 expected below can only have come from the other thread.
    std::uint32_t seenByOther = 1;
    std::thread other([&] { seenByOther = GetLastError(); });
    other.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_STRNE(ErrorText(kErrorSuccess), "");
    // An unknown number yields an empty string, not null, while success has a text of its own.
    EXPECT_STREQ(ErrorText(0xDEAD), "");
    EXPECT_EQ(ErrorFromErrno(ENOENT), kErrorFileNotFound);
    EXPECT_EQ(ErrorFromErrno(EXDEV), kErrorGenFailure);
}

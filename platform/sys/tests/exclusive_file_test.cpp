/*
 * Follows one path through competing and successive writers: a second open is refused while the
 * first object holds the file, and a later one appends to what is there.
 */
#include "platform/sys/exclusive_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/testing/temp_dir.h"
#include "platform/sys/last_error.h"

using namespace orva::sys;

namespace {

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ExclusiveAppendFile, OneWriterAtATimeAppends) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("log.bin");
    {
        ExclusiveAppendFile first;
        ASSERT_TRUE(first.Open(path));
        EXPECT_TRUE(first.Append("ab", 2));
        ExclusiveAppendFile second;
        EXPECT_FALSE(second.Open(path));
        EXPECT_EQ(GetLastError(), kErrorSharingViolation);
        // A refused open leaves the object without a file, so appending through it fails too.
        EXPECT_FALSE(second.Append("x", 1));
    }
    // Leaving the scope above has let go of the file without an explicit Close().
    ExclusiveAppendFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_TRUE(again.Append("cd", 2));
    again.Close();
    EXPECT_EQ(Content(path), "abcd");
    ExclusiveAppendFile missingFolder;
    EXPECT_FALSE(missingFolder.Open(dir.File("no/such/folder")));
    EXPECT_NE(GetLastError(), kErrorSuccess);
}

}  // namespace

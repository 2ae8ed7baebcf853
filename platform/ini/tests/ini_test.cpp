/*
 * Checks the INI functions against real files, comparing the returned text and numbers and, after
 * writes, the exact bytes of the file. The IniFile tests share a fixture whose directory and file
 * path are made anew for each test: a test sets the content with Put, calls the functions, then
 * looks at the result directly or through String and Content. The search test has no fixture and
 * instead changes the process-wide PATH and current directory, which it puts back at its end.
 */
#include "platform/ini/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>
#include <unistd.h>

#include "common/testing/temp_dir.h"

namespace {

using namespace orva::ini;

class IniFile : public ::testing::Test {
protected:
    void Put(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string String(const char* section, const char* key, const char* def = "dflt",
                       std::uint32_t size = 64) {
        char out[64];
        // Filled with a non-zero byte so that a missing terminator is not hidden by a zero already
        // in the buffer. size must not exceed the 64 bytes of out.
        std::memset(out, 'x', sizeof out);
        GetPrivateProfileStringA(section, key, def, out, size, path_.c_str());
        return out;
    }

    orva::testing::TempDir dir_;
    // Declared after dir_, since members are initialised in order of declaration and this one
    // calls dir_.
    std::string path_ = dir_.File("settings.ini");
};

TEST_F(IniFile, ReadsStrings) {
    // [id7] ends at [ID7], so offset=5 lies in a repeated section that the search does not reach,
    // and gain=99 loses to the Gain line above it.
    Put("; comment\n[Global]\nenableSlowReadout=1\n\n[id7]\n  Gain =  12 34  \r\n"
        "gain=99\n[ID7]\noffset=5\n[other]\nkey=v\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"ID7", "GAIN", "12 34"},  // case-blind names, blanks and CR trimmed
        {"id7", "offset", "dflt"},  // the first of repeated sections wins
        {"Global", "enableslowreadout", "1"},
        {"other", "key", "v"},
        {"missing", "key", "dflt"},
        {"other", "missing", "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(IniFile, StringCopyIsBoundedAndTerminated) {
    Put("[s]\nk=abcdef\n");
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", out, 4, path_.c_str()), 3u);
    EXPECT_STREQ(out, "abc");
    char one[1] = {'x'};
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", one, 1, path_.c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", nullptr, 4, path_.c_str()), 0u);
    // A missing file gives the default; a null default gives the empty text.
    char def[8];
    GetPrivateProfileStringA("s", "k", "dd", def, 8, dir_.File("none.ini").c_str());
    EXPECT_STREQ(def, "dd");
    GetPrivateProfileStringA("s", "zz", nullptr, def, 8, path_.c_str());
    EXPECT_STREQ(def, "");
}

TEST_F(IniFile, ReadsIntegers) {
    // c and d exist but hold no digits, so they give 0 and not the default 17; e is past the int
    // range and saturates.
    Put("[s]\na=42\nb= -7 x\nc=abc\nd=\ne=99999999999\nf=12abc\n");
    struct Case {
        const char* key;
        int expected;
    } cases[] = {{"a", 42}, {"b", -7}, {"c", 0}, {"d", 0}, {"e", 2147483647}, {"f", 12},
                 {"missing", 17}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileIntA("s", c.key, 17, path_.c_str()), c.expected) << c.key;
    }
    EXPECT_EQ(GetPrivateProfileIntA("s", "a", 17, dir_.File("none.ini").c_str()), 17);
}

TEST_F(IniFile, WriteCreatesTheFile) {
    ASSERT_TRUE(WritePrivateProfileStringA("ID1", "gain", "5", path_.c_str()));
    EXPECT_EQ(Content(), "[ID1]\ngain=5\n");
}

TEST_F(IniFile, WriteKeepsEveryOtherLine) {
    Put("; top\n[a]\nx=1\nGAIN=3\n\n[b]\ny=2\n");
    // A and gain match [a] and GAIN=3 in spite of their case; the replaced line takes the caller's
    // spelling, gain=9.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "gain", "9", path_.c_str()));
    // new goes in before the blank line ahead of [b], while c in the next call has no section yet
    // and is appended to the end.
    ASSERT_TRUE(WritePrivateProfileStringA("a", "new", "n", path_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("c", "z", "0 250000", path_.c_str()));
    EXPECT_EQ(Content(), "; top\n[a]\nx=1\ngain=9\nnew=n\n\n[b]\ny=2\n[c]\nz=0 250000\n");
    EXPECT_EQ(String("c", "z"), "0 250000");
    // No temporary file stays behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(IniFile, WriteFailsWithoutChangingAnything) {
    // The folder does not exist, so the missing file counts as empty and the failure comes from
    // creating the temporary file.
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", dir_.File("no/such/dir.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", path_.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", nullptr, path_.c_str()));
    Put("[a]\nk=1\n");
    ::chmod(dir_.path().c_str(), 0500);
    // Replacing the file needs write permission on its folder, which mode 0500 takes away; root is
    // not bound by it, so the check is left out for root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "2", path_.c_str()));
        EXPECT_EQ(Content(), "[a]\nk=1\n");
    }
    ::chmod(dir_.path().c_str(), 0700);
}

// The file search looks in the program's folder, the current directory and
// PATH, in that order, and gives the full path of the first hit.
TEST(IniSearch, ProgramFolderThenCurrentDirectoryThenPath) {
    orva::testing::TempDir cwd, onPath;
    // Copied into a string because the setenv below may invalidate what getenv returned.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    const auto before = std::filesystem::current_path();
    setenv("PATH", ("/nonexistent:" + onPath.path().string()).c_str(), 1);
    std::filesystem::current_path(cwd.path());
    char out[512];
    EXPECT_EQ(SearchProfileFile("Search.INI", out, sizeof out), 0u);
    std::ofstream(onPath.File("Search.INI")) << "[a]\n";
    EXPECT_EQ(SearchProfileFile("Search.INI", out, sizeof out), onPath.File("Search.INI").size());
    EXPECT_EQ(std::string(out), onPath.File("Search.INI"));
    // Now both folders hold the file, and the hit must move from the PATH folder to the current
    // directory.
    std::ofstream(cwd.File("Search.INI")) << "[a]\n";
    EXPECT_GT(SearchProfileFile("Search.INI", out, sizeof out), 0u);
    EXPECT_EQ(std::string(out), cwd.File("Search.INI"));
    // Too small a buffer: the size needed, nothing copied.
    char small[4] = "xyz";
    EXPECT_EQ(SearchProfileFile("Search.INI", small, sizeof small),
              cwd.File("Search.INI").size() + 1);
    EXPECT_EQ(small[0], '\0');
    // Names with a folder part are not searched.
    EXPECT_EQ(SearchProfileFile("../Search.INI", out, sizeof out), 0u);
    EXPECT_EQ(SearchProfileFile(nullptr, out, sizeof out), 0u);
    std::filesystem::current_path(before);
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace

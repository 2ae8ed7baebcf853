/*
 * Runs the library wrapper against the real loader, using a small sample library that must lie
 * beside the test program. IsMapped asks the loader whether a file is still loaded, which shows
 * unloading and refused loads from outside the wrapper. The folder tests copy the sample under a
 * new name into a temporary directory, so the name can be found in that one place only.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/testing/scoped_cwd.h"
#include "common/testing/temp_dir.h"

namespace dynlib = orva::dynlib;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSample = "OrvaDynlibSample";

bool IsMapped(const std::string& path) {
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so asking loads
    // nothing. A handle it does give counts as a reference and has to be closed, or the check
    // itself would keep the library loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

}  // namespace

TEST(Dynlib, OwnFolderIsTheFolderOfTheProgramHoldingTheCode) {
    // Both sides come from /proc/self/exe here, because the code under test is linked into the
    // test program.
    EXPECT_EQ(fs::path(dynlib::OwnFolder()), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(dynlib::PathBeside(kSample), dynlib::OwnFolder() + "/libOrvaDynlibSample.so");
}

TEST(Dynlib, OwnModulePathIsTheProgramHoldingTheCode) {
    EXPECT_EQ(fs::path(dynlib::OwnModulePath()), fs::canonical("/proc/self/exe"));
}

TEST(Dynlib, LoadsALibraryBesideItselfAndFindsItsExports) {
    std::string error;
    dynlib::Library lib = dynlib::Library::LoadBeside(kSample, &error);
    ASSERT_TRUE(lib) << error;
    auto* answer = reinterpret_cast<int (*)()>(lib.Symbol("OrvaDynlibSample_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.Symbol("Orva_NotExported"), nullptr);
    EXPECT_EQ(lib.Symbol(nullptr), nullptr);
    // An empty Library answers null without asking the loader; dlsym with a null handle could
    // search the whole program instead.
    EXPECT_EQ(dynlib::Library().Symbol("OrvaDynlibSample_Answer"), nullptr);
}

TEST(Dynlib, UnloadsWhenTheLastOwnerGoes) {
    const std::string path = dynlib::PathBeside(kSample);
    {
        dynlib::Library first = dynlib::Library::LoadBeside(kSample);
        ASSERT_TRUE(first);
        dynlib::Library moved = std::move(first);
        // Reading the moved-from object is intended: the move must leave its handle null, or two
        // owners would close one reference.
        EXPECT_FALSE(first);
        EXPECT_TRUE(moved);
        EXPECT_TRUE(IsMapped(path));
    }
    // Both objects are gone, but only moved held a handle, so its single dlclose has to be enough.
    EXPECT_FALSE(IsMapped(path));
}

TEST(Dynlib, MissingLibraryGivesTheLoadersMessage) {
    std::string error;
    dynlib::Library lib = dynlib::Library::LoadBeside("OrvaNoSuchLibrary", &error);
    EXPECT_FALSE(lib);
    // The message names the full path that was tried, which shows that the loader was given no
    // bare file name.
    EXPECT_NE(error.find(dynlib::PathBeside("OrvaNoSuchLibrary")), std::string::npos) << error;
}

TEST(Dynlib, RefusesNamesThatAreNotPlainNames) {
    // Each name breaks one or more rules: it is empty, starts with '.', or holds a '/', a space or
    // a newline.
    for (const char* name : {"", ".", "..", "../OrvaDynlibSample", "sub/OrvaDynlibSample",
                             "/tmp/OrvaDynlibSample", ".hidden", "a b", "name\n"}) {
        // A fresh string for each name proves that this refusal wrote the message.
        std::string error;
        EXPECT_FALSE(dynlib::IsPlainName(name)) << name;
        EXPECT_FALSE(dynlib::Library::LoadBeside(name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_TRUE(dynlib::IsPlainName("OrvaEMChildDriver"));
    EXPECT_TRUE(dynlib::IsPlainName("foo-1.2"));
}

TEST(Dynlib, NeverLoadsFromTheCurrentDirectory) {
    orva::testing::TempDir dir;
    // The copy is a loadable library, so the failure below can only come from where it lies.
    fs::copy_file(dynlib::PathBeside(kSample), dir.path() / "libOrvaOnlyInCwd.so");
    orva::testing::ScopedCwd cwd(dir.path());
    std::string error;
    EXPECT_FALSE(dynlib::Library::LoadBeside("OrvaOnlyInCwd", &error));
    EXPECT_FALSE(IsMapped((dir.path() / "libOrvaOnlyInCwd.so").string()));
}

TEST(Dynlib, LoadsFromAGivenAbsoluteFolderOnly) {
    orva::testing::TempDir dir;
    fs::copy_file(dynlib::PathBeside(kSample), dir.path() / "libOrvaElsewhere.so");
    // The trailing slash must not be doubled in the joined path.
    EXPECT_EQ(dynlib::PathIn(dir.path().string() + "/", "OrvaElsewhere"),
              (dir.path() / "libOrvaElsewhere.so").string());
    std::string error;
    dynlib::Library lib = dynlib::Library::LoadFrom(dir.path().string(), "OrvaElsewhere", &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_NE(lib.Symbol("OrvaDynlibSample_Answer"), nullptr);

    // A relative folder would be taken from the current directory: refused.
    orva::testing::ScopedCwd cwd(dir.path());
    for (const char* folder : {"", ".", "sub"}) {
        EXPECT_FALSE(dynlib::Library::LoadFrom(folder, "OrvaElsewhere", &error)) << folder;
        EXPECT_FALSE(error.empty());
    }
    // The folder is valid here, so it is the name check that refuses.
    EXPECT_FALSE(dynlib::Library::LoadFrom(dir.path().string(), "../OrvaElsewhere", &error));
}

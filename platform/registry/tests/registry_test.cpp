/*
 * Tests the registry store end to end through Key: each test works on its own file in a temporary
 * directory, selected by the fixture's ScopedStore. One writes values through one Key and reads
 * them back through another, so the data has to pass through the file. Another starts from text
 * written by hand, to pin down what the parser accepts and drops. The rest cover status codes and
 * the removal of values and whole subtrees.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testing/temp_dir.h"

using namespace orva::reg;

class RegistryTest : public ::testing::Test {
protected:
    // Declared before store because store's initialiser calls dir.File(); members are destroyed in
    // reverse, so the override ends while dir still exists.
    orva::testing::TempDir dir;
    ScopedStore store{dir.File("registry.reg")};
};

TEST_F(RegistryTest, MissingKeyAndMissingValueAreDistinct) {
    Key key;
    EXPECT_EQ(Key::Open(Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key), Status::KeyMissing);
    ASSERT_EQ(Key::Create(Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key), Status::Ok);
    // 77 is a marker: a failed query has to leave the caller's variable as it was.
    std::uint32_t v = 77;
    EXPECT_EQ(key.QueryDword("outputEnabled", v), Status::ValueMissing);
    EXPECT_EQ(v, 77u);
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    Key key;
    ASSERT_EQ(Key::Create(Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key), Status::Ok);
    // The top bit is set, so a parser limited to signed 32-bit numbers would fail here.
    ASSERT_EQ(key.SetDword("outputEnabled", 0xDEADBEEF), Status::Ok);
    // Backslashes and quotes are special inside a quoted value, so this text comes back intact
    // only if writer and reader agree on escaping.
    ASSERT_EQ(key.SetString("outputFilePath", "C:\\logs\\\"orva\".txt"), Status::Ok);
    ASSERT_EQ(key.SetBinary("Blob", {0x00, 0x7f, 0xff}), Status::Ok);

    Key again;
    ASSERT_EQ(Key::Open(Hive::LocalMachine, "software\\corvanta\\ORVA", again), Status::Ok);
    std::uint32_t d = 0;
    std::string s;
    std::vector<std::uint8_t> b;
    EXPECT_EQ(again.QueryDword("OUTPUTENABLED", d), Status::Ok);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(again.QueryString("outputFilePath", s), Status::Ok);
    EXPECT_EQ(s, "C:\\logs\\\"orva\".txt");
    EXPECT_EQ(again.QueryBinary("Blob", b), Status::Ok);
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x00, 0x7f, 0xff}));
    // A type mismatch is reported as such and not converted or treated as missing.
    EXPECT_EQ(again.QueryString("outputEnabled", s), Status::WrongType);
}

TEST_F(RegistryTest, ReadsAHandWrittenStoreAndSkipsDamagedLines) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and closed before Open reads it.
    std::ofstream(dir.File("registry.reg")) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanta\\Orva]\n"
                                               "\"outputEnabled\"=dword:00000001\n"
                                               "\"broken\"=dword:zz\n"
                                               "garbage line\n"
                                               "\"outputFilePath\"=\"/tmp/orva.log\"\n";
    Key key;
    ASSERT_EQ(Key::Open(Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key), Status::Ok);
    std::uint32_t d = 0;
    EXPECT_EQ(key.QueryDword("outputEnabled", d), Status::Ok);
    EXPECT_EQ(d, 1u);
    // A dword that does not parse drops its whole line, so the name is absent rather than 0 or of
    // the wrong type.
    EXPECT_EQ(key.QueryDword("broken", d), Status::ValueMissing);
    std::string s;
    EXPECT_EQ(key.QueryString("outputFilePath", s), Status::Ok);
    EXPECT_EQ(s, "/tmp/orva.log");
}

TEST_F(RegistryTest, SubkeysAndDeletion) {
    Key a, b, root;
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Soft\\Cam\\A", a), Status::Ok);
    // Only the deep path is created; B has to appear as its parent.
    ASSERT_EQ(Key::Create(Hive::CurrentUser, "Soft\\Cam\\B\\Deep", b), Status::Ok);
    ASSERT_EQ(Key::Open(Hive::CurrentUser, "Soft\\Cam", root), Status::Ok);
    std::vector<std::string> names;
    ASSERT_EQ(root.SubkeyNames(names), Status::Ok);
    // Deep is two levels below root and so is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(a.SetDword("x", 1), Status::Ok);
    EXPECT_EQ(a.DeleteValue("x"), Status::Ok);
    EXPECT_EQ(a.DeleteValue("x"), Status::ValueMissing);
    EXPECT_EQ(Key::Delete(Hive::CurrentUser, "Soft\\Cam"), Status::Ok);
    // B was never deleted by name; it went with its parent.
    EXPECT_EQ(Key::Open(Hive::CurrentUser, "Soft\\Cam\\B", root), Status::KeyMissing);
}

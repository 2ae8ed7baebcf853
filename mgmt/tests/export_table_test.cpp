// The ordinal table against the layer library's real exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mgmt/export_table.h"
#include "mgmt/tests/elf_exports.h"

namespace {

using orva::mgmt::kOrdinalExports;

const std::string kLayer = std::string(ORVA_TEST_BIN_DIR) + "/libOrvaDriver.so";

TEST(ExportTable, OrdinalsAndNamesAreUnique) {
    std::set<unsigned> ordinals;
    std::set<std::string_view> names;
    int bound = 0;
    for (const auto& e : kOrdinalExports) {
        // insert gives false in second for a value already present, so the message names the
        // duplicate.
        EXPECT_TRUE(ordinals.insert(e.ordinal).second) << e.ordinal;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        bound += e.bound ? 1 : 0;
    }
    EXPECT_EQ(bound, 29);  // the imports of the capture application
    EXPECT_EQ(orva::mgmt::FindOrdinal(49), nullptr);
    EXPECT_EQ(orva::mgmt::FindOrdinal(52), nullptr);
    // Asserted first, because the next line dereferences the result.
    ASSERT_NE(orva::mgmt::FindOrdinal(200), nullptr);
    EXPECT_EQ(orva::mgmt::FindOrdinal(200)->name, "_Orva_factory_reserved0");
}

TEST(ExportTable, IsExactlyWhatTheLibraryExports) {
    std::set<std::string> table;
    for (const auto& e : kOrdinalExports) table.emplace(e.name);
    const std::set<std::string> exported = orva::mgmt::testing::ExportedSymbols(kLayer);
    // Comparing whole sets catches both an export missing from the table and a table entry the
    // library lacks.
    EXPECT_EQ(exported, table);

    // RTLD_NOW resolves function references at load, so one that cannot be resolved fails here and
    // not at its first call.
    void* layer = ::dlopen(kLayer.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(layer, nullptr) << ::dlerror();
    for (const auto& e : kOrdinalExports) {
        // dlsym needs a null-terminated string, which this copy provides.
        const std::string name(e.name);
        EXPECT_NE(::dlsym(layer, name.c_str()), nullptr) << name;
    }
    ::dlclose(layer);
}

}  // namespace

// The deliverable's exports: the library's C functions under their plain
// names and nothing of its C++ inside; loading and unloading it runs the
// device layer's attach and detach.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

// The defined dynamic symbols of a loaded library, from its own tables.
std::set<std::string> DefinedSymbols(void* handle) {
    link_map* map = nullptr;
    dlinfo(handle, RTLD_DI_LINKMAP, &map);
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const ElfW(Word)* gnuHash = nullptr;
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB) symbols = reinterpret_cast<const ElfW(Sym)*>(d->d_un.d_ptr);
        if (d->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(d->d_un.d_ptr);
        if (d->d_tag == DT_GNU_HASH) gnuHash = reinterpret_cast<const ElfW(Word)*>(d->d_un.d_ptr);
    }
    std::set<std::string> out;
    if (symbols == nullptr || strings == nullptr || gnuHash == nullptr) return out;
    // The symbol count from the GNU hash table: past the last chain's end.
    const ElfW(Word) buckets = gnuHash[0], offset = gnuHash[1], bloom = gnuHash[2];
    const auto* bucket = reinterpret_cast<const ElfW(Word)*>(
        reinterpret_cast<const ElfW(Addr)*>(gnuHash + 4) + bloom);
    const ElfW(Word)* chain = bucket + buckets;
    ElfW(Word) last = 0;
    for (ElfW(Word) i = 0; i < buckets; ++i) last = std::max(last, bucket[i]);
    if (last >= offset)
        while ((chain[last - offset] & 1) == 0) ++last;
    for (ElfW(Word) i = 0; i <= last && last != 0; ++i)
        if (symbols[i].st_shndx != SHN_UNDEF && symbols[i].st_name != 0)
            out.insert(strings + symbols[i].st_name);
    return out;
}

TEST(EmExports, PlainCNamesOnly) {
    void* lib = dlopen(CVEMCAM_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"pl_kelbo_init",
                             "pl_kelbo_uninit",
                             "pl_kelbo_get_ver",
                             "pl_error_code",
                             "pl_error_message",
                             "pl_cam_get_total",
                             "pl_cam_get_name",
                             "pl_cam_open",
                             "pl_cam_close",
                             "pl_cam_check",
                             "pv_cam_get_dev_handle",
                             "pm_cam_write_read",
                             "pv_cam_send_debug",
                             "pl_dd_get_info",
                             "pl_subsys_get_id",
                             "pv_cam_get_reads",
                             "pm_init_parameter_cache",
                             "pm_get_default_speed",
                             "pd_ddi_init",
                             "pd_cam_write_read",
                             "pv_set_error_code"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    const std::set<std::string> symbols = DefinedSymbols(lib);
    EXPECT_TRUE(symbols.count("pl_cam_open"));
    for (const std::string& symbol : symbols) {
        const bool layer = symbol.rfind("pl_", 0) == 0 || symbol.rfind("pv_", 0) == 0 ||
                           symbol.rfind("pm_", 0) == 0 || symbol.rfind("pi_", 0) == 0 ||
                           symbol.rfind("pd_", 0) == 0 || symbol.rfind("t_", 0) == 0;
        EXPECT_TRUE(layer) << symbol;
    }
    // Before the first start the version parts are 2, 7, 7.
    using GetVer = std::int16_t (*)(std::uint16_t*);
    auto getVer = reinterpret_cast<GetVer>(dlsym(lib, "pl_kelbo_get_ver"));
    ASSERT_NE(getVer, nullptr);
    std::uint16_t version = 0;
    EXPECT_EQ(getVer(&version), 1);
    EXPECT_EQ(version, 0x0277);
    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace

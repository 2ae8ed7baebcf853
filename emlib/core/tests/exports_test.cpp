// The deliverable's exports: the library's C functions under their plain
// names and nothing of its C++ inside; loading and unloading it runs the
// device layer's attach and detach.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "emlib/cvemcam.h"
#include "platform/shm/process_identity.h"
#include "platform/shm/shared_memory.h"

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
                             "pv_set_error_code",
                             "pl_get_param",
                             "pm_get_param",
                             "pl_set_param",
                             "pl_get_enum_param",
                             "pl_enum_str_length",
                             "pl_ccd_set_readout_port",
                             "pl_spdtab_set_num",
                             "pv_io_get_current_state",
                             "pm_get_temp_setpoint",
                             "pv_get_int_clear",
                             "pl_exp_get_time_seq",
                             "t_pl_lumbra_get_accum_mode"})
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

// The threads this process runs now.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

template <typename F>
F Function(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

// Unloading the library with a camera open runs the detach: the camera is
// closed (its open mark cleared) and its notification thread ends. A child
// process loads the library, opens the built-in default camera, unloads the
// library and exits; the library goes at the latest with the process, so the
// child's own exit handler, which runs after the library's, reports the
// threads still running then against those the start left running.
int gReportPipe = -1;
std::uint32_t gThreadsStarted = 0;

void ReportThreadsAtExit() {
    const std::uint32_t counts[2] = {gThreadsStarted, static_cast<std::uint32_t>(ThreadCount())};
    (void)!::write(gReportPipe, counts, sizeof counts);
}

TEST(EmExports, UnloadingWithACameraOpenClosesItAndEndsItsThread) {
    // The built-in default system (one simulated EM camera), with its shared
    // objects apart from other programs'.
    ::unsetenv("ORVA_SIM_CONFIG");
    const std::string space = "emexports-test-" + std::to_string(::getpid());
    ::setenv("ORVA_SHM_NAMESPACE", space.c_str(), 1);
    // This process holds the open marks too, so they outlive the child and
    // show what it left behind.
    constexpr const char* kOpenMarksName = "CvEMCam.OpenMarks";
    constexpr std::size_t kMarkSlots = 16;
    orva::shm::SharedMemory marks;
    ASSERT_TRUE(
        orva::shm::SharedMemory::Open(kOpenMarksName, kMarkSlots * sizeof(std::uint64_t), marks));
    const auto* slot = static_cast<const volatile std::uint64_t*>(marks.Data());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        gReportPipe = report[1];
        std::atexit(&ReportThreadsAtExit);  // before the library's handlers: runs after them
        void* lib = dlopen(CVEMCAM_PATH, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) ::_exit(10);
        auto init = Function<decltype(&pl_kelbo_init)>(lib, "pl_kelbo_init");
        auto open = Function<decltype(&pl_cam_open)>(lib, "pl_cam_open");
        if (init == nullptr || open == nullptr || init() != 1) ::_exit(11);
        gThreadsStarted = static_cast<std::uint32_t>(ThreadCount());
        char name[] = "CvEMFWCam00";
        std::int16_t h = -1;
        if (open(name, &h, 0) != 1 || h != 0) ::_exit(12);
        // The camera's notification thread runs.
        if (ThreadCount() != gThreadsStarted + 1) ::_exit(13);
        if (slot[0] != orva::shm::SelfToken()) ::_exit(14);
        if (dlclose(lib) != 0) ::_exit(15);
        std::exit(0);
    }
    ::close(report[1]);
    std::uint32_t threads[2] = {};  // after the start, at the end
    const bool reported =
        ::read(report[0], threads, sizeof threads) == static_cast<ssize_t>(sizeof threads);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_TRUE(reported);
    // The notification thread has ended (the stop may end some of the start's
    // threads too).
    EXPECT_LE(threads[1], threads[0]);
    EXPECT_EQ(slot[0], 0u);  // closed: the mark is cleared, not left by a dead process
    ::unsetenv("ORVA_SHM_NAMESPACE");
}

}  // namespace

// Start-up of the device layer: enumeration of the simulated EM cameras, the
// INI file's names, the version queries, and process attach and detach.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "emlib/tests/em_host_fixture.h"

namespace orva::emlib::testing {
namespace {

// Reads the names back through the public calls. The names lie in 32-byte slots, so name 2 begins
// at byte 64, and 16 slots make 512 bytes. The 'X' filling would run on after a name that lacked
// its terminator.
std::vector<std::string> Names() {
    u16 total = 0;
    pd_ddi_get_total_cams(&total);
    std::vector<char> buffer(32u * 16u, 'X');
    pd_ddi_get_all_cam_names(buffer.data());
    std::vector<std::string> names;
    for (u16 i = 0; i < total; ++i) names.emplace_back(buffer.data() + 32 * i);
    return names;
}

// An INI file in a folder of PATH, so the library's file search finds it.
class IniOnPath {
public:
    // The folder goes to the front of PATH, so its file is found before one of the same name
    // further on. An unset PATH gives a null pointer, which must not be added to a string.
    IniOnPath(const std::string& fileName, const std::string& text)
        : path_("PATH", dir_.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "")) {
        std::ofstream(dir_.File(fileName)) << text;
    }

private:
    // Must be declared before path_, whose initialiser uses the folder. Destruction runs the other
    // way round, so PATH is restored before the folder is deleted.
    orva::testing::TempDir dir_;
    orva::testing::ScopedEnv path_;
};

// Just the second path is listed in the INI file. The third camera is still CvEMFWCam02, because
// default names follow the table index and do not close the gap left by a named camera.
TEST(DdiEnumeration, ThreeCamerasWithTheSecondNamedByTheIniFile) {
    EmHost host(Cameras(3));
    const auto paths = em1394::testing::InterfacePaths();
    ASSERT_EQ(paths.size(), 3u);
    // Written before pd_ddi_init, since the names are settled during enumeration.
    IniOnPath ini("CvEMCam.INI", "[EnumeratedCameras]\n" + paths[1] + "=Left\n");
    EXPECT_EQ(pd_ddi_init(), 0);
    u16 total = 0;
    EXPECT_EQ(pd_ddi_get_total_cams(&total), 0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"CvEMFWCam00", "Left", "CvEMFWCam02"}));
    EXPECT_EQ(std::string(Ddi().Cam[1].device_path), paths[1]);
    EXPECT_EQ(std::string(Ddi().Cam[1].driver_name), "CvEMFW.SYS");
    // Starts at 7 so that the expected type 0 must have been written by the call.
    u16 type = 7;
    EXPECT_EQ(pd_driver_get_type(2, &type), 0);
    EXPECT_EQ(type, 0);
    // A second start leaves the table as it is.
    EXPECT_EQ(pd_ddi_init(), DDI_DRIVER_IN_USE);
    EXPECT_EQ(Names().size(), 3u);
    // After an uninit the start is allowed again and no longer reports DDI_DRIVER_IN_USE.
    EXPECT_EQ(pd_ddi_uninit(), 0);
    EXPECT_EQ(pd_ddi_init(), 0);
}

// The table has 16 slots, so the seventeenth interface is dropped without an error and the last
// name carries index 15.
TEST(DdiEnumeration, SeventeenInterfacesGiveSixteenCameras) {
    EmHost host(Cameras(17));
    ASSERT_EQ(em1394::testing::InterfacePaths().size(), 17u);
    ASSERT_EQ(pd_ddi_init(), 0);
    const auto names = Names();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[15], "CvEMFWCam15");
}

TEST(DdiEnumeration, NoInterfacesGiveNoCameras) {
    EmHost host({});
    ASSERT_EQ(pd_ddi_init(), 0);
    EXPECT_TRUE(Names().empty());
}

TEST(DdiEnumeration, IniFileNamesAndBaseNames) {
    // The INI name comes from the module's file name, without "lib" and the extension, and cut
    // before a 3: libCvEMCam32.so gives CvEMCam.INI. A value is cut to 31 characters, which with
    // the terminator fill a 32-byte slot. If no matching file exists, the default name stays.
    struct Case {
        const char* name;
        const char* module;
        const char* iniFile;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"a 40-character value is cut to 31", "/opt/lib/libCvEMCam.so", "CvEMCam.INI",
         std::string(40, 'N'), std::string(31, 'N')},
        {"a base name with a 3 is cut before it", "/opt/lib/libCvEMCam32.so", "CvEMCam.INI",
         "Thirty", "Thirty"},
        {"a base name without a 3 is whole", "/opt/lib/libKelboCam.so", "KelboCam.INI", "Whole",
         "Whole"},
        {"another base name's file is not read", "/opt/lib/libCvEMCam.so", "Other.INI", "Other",
         "CvEMFWCam00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmHost host(Cameras(1));
        // The override has to be in place before pd_ddi_init, which derives the INI name from it.
        SetModulePathOverride(c.module);
        const auto paths = em1394::testing::InterfacePaths();
        IniOnPath ini(c.iniFile, "[EnumeratedCameras]\n" + paths.at(0) + "=" + c.value + "\n");
        ASSERT_EQ(pd_ddi_init(), 0);
        EXPECT_EQ(Names(), std::vector<std::string>{c.expected});
    }
}

TEST(DdiEnumeration, VersionQueries) {
    EmHost host;
    ASSERT_EQ(pd_ddi_init(), 0);
    u16 version = 0;
    EXPECT_EQ(pd_ddi_get_ver(&version), 0);
    EXPECT_EQ(version, 1072);
    u16 major = 0, minor = 0, build = 0, revision = 0;
    EXPECT_EQ(pd_ddi_get_lib_ver(&major, &minor, &build, &revision), 0);
    EXPECT_EQ((std::vector<u16>{major, minor, build, revision}), (std::vector<u16>{1, 9, 1, 0}));
    // Only the pointers given are written.
    u16 only = 0;
    EXPECT_EQ(pd_ddi_get_lib_ver(&only, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(only, 1);
}

TEST(DdiEnumeration, StartTimeIsTakenAtInit) {
    EmHost host;
    // These 5 seconds pass before the init and must not be counted. The 1,500,000 microseconds
    // added after it are reported as 1500 milliseconds.
    host.clock.Advance(5'000'000);
    ASSERT_EQ(pd_ddi_init(), 0);
    EXPECT_EQ(pd_get_time(), 0u);
    host.clock.Advance(1'500'000);
    EXPECT_EQ(pd_get_time(), 1500u);
}

// Process detach closes cameras 0 to 9 and stops the public library through
// its hooks only when that library is initialised.
std::vector<i16> gClosed;
// The hooks are lambdas without captures, so what they record lives in globals, which the test
// resets on each pass.
int gUninits = 0;
bool gInitialised = false;

TEST(DdiAttach, DetachClosesThroughThePublicLayerOnlyWhenInitialised) {
    for (bool initialised : {false, true}) {
        SCOPED_TRACE(initialised);
        gClosed.clear();
        gUninits = 0;
        gInitialised = initialised;
        {
            EmHost host;
            ASSERT_EQ(pd_ddi_init(), 0);
            i16 handle = -1;
            ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
            SetPublicHooks({[] { return gInitialised; },
                            [](i16 hcam) -> i16 {
                                gClosed.push_back(hcam);
                                // Camera 0 is the one that was opened; the other handles are
                                // merely recorded.
                                if (hcam == 0) pd_cam_close(0);
                                return 1;
                            },
                            []() -> i16 {
                                ++gUninits;
                                // The device layer reports success as 0 and this hook as 1, so the
                                // result is translated.
                                return pd_ddi_uninit() == 0 ? 1 : 0;
                            }});
            ProcessDetach();
            if (initialised) {
                EXPECT_EQ(gClosed, (std::vector<i16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
                EXPECT_EQ(gUninits, 1);
                EXPECT_EQ(Ddi().Cam[0].nState.load(), kClosed);
                EXPECT_EQ(Ddi().threads[0].thread, nullptr);
            } else {
                EXPECT_TRUE(gClosed.empty());
                EXPECT_EQ(gUninits, 0);
                // Without an initialised public library, the detach leaves the open camera alone.
                EXPECT_EQ(Ddi().Cam[0].nState.load(), kOpen);
            }
        }
    }
}

}  // namespace
}  // namespace orva::emlib::testing

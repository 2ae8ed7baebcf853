// The debug log as an application sees it through the API.
#include <fstream>
#include <iterator>
#include <string>

#include "childdriver/api/tests/api_fixture.h"
#include "platform/sys/clock.h"

namespace CV::testing {
namespace {

// Drives the API through loading, listing, opening and releasing, and compares the log text byte
// for byte, in a file or at the debugger output. Tests that want a file call SetLogFile before
// Orva_LoadDriver. A virtual clock stands in for the real one during each test, so the record
// times are exact and move only when a test advances it.
class ApiLog : public ApiTest {
protected:
    void SetLogFile(const std::string& path) {
        orva::reg::Key key;
        ASSERT_EQ(orva::reg::Key::Open(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
                  orva::reg::Status::Ok);
        key.SetDword("outputToFile", 1);
        key.SetString("outputFilePath", path);
    }
    static std::string Read(const std::string& path) {
        // Binary mode keeps line ends and the zero bytes between records as they were written.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    orva::sys::VirtualClock clock{0, 1'700'000'000'000'000};
    orva::sys::ScopedClock useClock{clock};
};

TEST_F(ApiLog, LoadListReleaseWritesTheTraceToTheFile) {
    const std::string path = dir.File("orva.log");
    SetLogFile(path);
    bus.present = {{5, 1}};

    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    // The clock counts microseconds: 90,500,000 is 90.5 seconds, so the next records carry
    // 01:30.500.
    clock.Advance(90'500'000);
    Orva_CamListItem items[4];
    uint32_t count = 4;
    ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    clock.Advance(1'000);
    Orva_Handle h = 0;
    EXPECT_EQ(Orva_OpenCamera(7, &h), cverrInvalidCameraId);
    Orva_ReleaseDriver();

    using namespace std::string_literals;
    // The s suffix keeps the zero byte that ends each record; a plain literal would be cut off at
    // the first one.
    const std::string expected =
        "00:00.000 Orva_LoadDriver start\0"s
        "00:00.000 Orva_LoadDriver end (error code 0)\n\n\0"s
        "01:30.500 Orva_ListCameras start\0"s
        "01:30.500 Orva_ListCameras - Found 1 cameras\0"s
        "01:30.500 Orva_ListCameras end (error code 0)\n\n\0"s
        "01:30.501 Orva_OpenCamera start\0"s
        "01:30.501 Orva_OpenCamera ending because the camera ID used is invalid. (error 11)\n\n\0"s
        "01:30.501 Orva_ReleaseDriver start\0"s
        "01:30.501 Orva_ReleaseDriver end (error code 0)\n\n\0"s
        "\n------------------------------------------------\n\n\0"s;
    EXPECT_EQ(Read(path), expected);
    // Records that go to the file must not appear at the debugger output as well.
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(ApiLog, AnUnusableLogPathGivesOneDebuggerMessageAndNoRecords) {
    const std::string path = dir.File("missing-folder/orva.log");
    SetLogFile(path);
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    uint16_t major, minor;
    EXPECT_EQ(Orva_Version(&major, &minor), cverrSuccess);
    Orva_ReleaseDriver();

    const auto messages = capture.Messages();
    // Several calls tried to log, but the complaint about the path may appear only once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "CvLog() - cannot output to file.  The file path " + path +
                               " is invalid or not accessable");
}

TEST_F(ApiLog, TraceGoesToTheDebuggerOutputOneRecordPerMessage) {
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    Orva_ReleaseDriver();
    const auto messages = capture.Messages();
    // Two calls with a start and an end record each. Here the records come without the closing
    // zero byte used in the file.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "00:00.000 Orva_LoadDriver start");
    EXPECT_EQ(messages[1], "00:00.000 Orva_LoadDriver end (error code 0)\n\n");
    EXPECT_EQ(messages[3], "00:00.000 Orva_ReleaseDriver end (error code 0)\n\n");
}

}  // namespace
}  // namespace CV::testing

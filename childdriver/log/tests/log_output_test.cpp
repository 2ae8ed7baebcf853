// Starting and stopping the log: registry switches, time prefix, console,
// file records and the debugger output.
#include <filesystem>

#include "childdriver/log/tests/log_fixture.h"
#include "platform/debug_output/console.h"

using namespace CV;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace orva::logtest {
namespace {

// Written by CvLogClose when a log file is open. It has no time prefix, so comparisons use it as
// it stands.
constexpr const char* kClosing = "\n------------------------------------------------\n\n";

// Appends the zero as a char, because a "\0" literal would be taken as an empty C string and add
// nothing.
std::string Record(const std::string& text) { return text + '\0'; }

using LogOutputTest = LogTest;

// Microseconds are cut, not rounded, to milliseconds: 59'999'999 gives 00:59.999. Minutes do not
// roll over into hours, so 3'725'250'000 (3725.25 s) gives 62:05.250, and past 99 the field grows
// to three digits.
TEST_F(LogOutputTest, PrefixIsTheTimeSinceTheLogStarted) {
    const struct {
        std::uint64_t micros;
        const char* prefix;
    } cases[] = {
        {0, "00:00.000 "},
        {999, "00:00.000 "},
        {59'999'999, "00:59.999 "},
        {60'000'000, "01:00.000 "},
        {90'500'000, "01:30.500 "},
        {3'725'250'000, "62:05.250 "},
        {6'000'000'000, "100:00.000 "},
    };
    Start({.enabled = true});
    // The virtual clock moves only when told to, so this reading equals the log's start time. Set
    // takes an absolute time, hence the sum in the loop.
    const std::uint64_t started = clock.NowMicros();
    for (const auto& c : cases) {
        clock.Set(started + c.micros);
        debugger.Clear();
        CvLogLine("%s", "x");
        EXPECT_THAT(Messages(), ElementsAre(std::string(c.prefix) + "x")) << c.micros;
    }
}

// The 90.5 seconds before the second start must not count. Only the last 1'000 microseconds show,
// as 00:00.001.
TEST_F(LogOutputTest, RestartResetsTheStartTime) {
    Start({.enabled = true});
    clock.Advance(90'500'000);
    Start({.enabled = true});
    clock.Advance(1'000);
    CvLogLine("%s", "x");
    EXPECT_THAT(Messages(), ElementsAre("00:00.001 x"));
}

// All switches are off here, so the console is set up whether or not logging is enabled.
TEST_F(LogOutputTest, StartTitlesTheConsoleWithoutTouchingStdout) {
    console::Reset();
    // Keeps the stream pointer to show that the console is opened without replacing the process's
    // stdout.
    std::FILE* before = stdout;
    Start({});
    const console::State state = console::Snapshot();
    EXPECT_EQ(state.reopenCount, 1);
    EXPECT_EQ(state.device, "CONOUT$");
    EXPECT_EQ(state.mode, "wt");
    EXPECT_EQ(state.title, "Orva : Debug Console");
    EXPECT_EQ(state.attribute, 7);
    EXPECT_EQ(stdout, before);
}

TEST_F(LogOutputTest, FileGetsEachRecordWithItsZeroByteAndTheClosingRecord) {
    const std::string path = dir.File("orva.log");
    Start({.enabled = true, .toFile = true, .path = path});
    CvLogTraceStart("Orva_LoadDriver");
    CvLogTraceEnd("Orva_LoadDriver", cverrSuccess);
    // Moves the time by 90.5 seconds, so the records from here on carry 01:30.500 while the first
    // two keep 00:00.000.
    clock.Advance(90'500'000);
    CvLogTraceStartParam("Orva_GetParam", cvprmGain);
    CvLogTraceEnd("Orva_GetParam", cverrInvalidParameterValue);
    CvLogTraceStart("Orva_ReleaseDriver");
    CvLogTraceEnd("Orva_ReleaseDriver", cverrSuccess);
    CvLogClose();

    EXPECT_EQ(ReadFile(path),
              Record("00:00.000 Orva_LoadDriver start") +
                  Record("00:00.000 Orva_LoadDriver end (error code 0)\n\n") +
                  Record("01:30.500 Orva_GetParam start (cvprmGain)") +
                  Record("01:30.500 Orva_GetParam ending because one of the parameters used is "
                         "not valid. (error 2)\n\n") +
                  Record("01:30.500 Orva_ReleaseDriver start") +
                  Record("01:30.500 Orva_ReleaseDriver end (error code 0)\n\n") + Record(kClosing));
    // Records that went to the file are not sent to the debugger as well.
    EXPECT_THAT(Messages(), IsEmpty());

    // Records after the log stopped are dropped while the file switch is on.
    CvLogLine("%s", "late");
    // Both switches are still on after the close, yet the late record neither reopens the file nor
    // falls back to the debugger.
    EXPECT_EQ(ReadFile(path).find("late"), std::string::npos);
    EXPECT_THAT(Messages(), IsEmpty());
}

// The second start must keep the first run's content, closing record included. The clock stands
// still, so both runs have the same prefix.
TEST_F(LogOutputTest, EachStartAppendsToTheFile) {
    const std::string path = dir.File("orva.log");
    for (const char* text : {"first", "second"}) {
        Start({.enabled = true, .toFile = true, .path = path});
        CvLogLine("%s", text);
        CvLogClose();
    }
    EXPECT_EQ(ReadFile(path), Record("00:00.000 first") + Record(kClosing) +
                                  Record("00:00.000 second") + Record(kClosing));
}

TEST_F(LogOutputTest, UnusablePathGivesOneDebuggerMessageAndNoRecords) {
    const std::string path = dir.File("missing-folder/orva.log");
    Start({.enabled = true, .toFile = true});  // clears the capture
    // Start would clear the capture after opening and lose the message under test, so the failing
    // open is done by hand.
    WriteSwitches({.enabled = true, .toFile = true, .path = path});
    CvLogOpen();
    CvLogTraceStart("Orva_ListCameras");
    CvLogTraceEnd("Orva_ListCameras", cverrSuccess);
    CvLogClose();
    // The single message comes from the open. The two trace records and the close add nothing,
    // because the file switch is on but there is no file to write to.
    EXPECT_THAT(Messages(), ElementsAre("CvLog() - cannot output to file.  The file path " + path +
                                        " is invalid or not accessable"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The message keeps the spaces on both sides of the missing path, which is why two of them stand
// together.
TEST_F(LogOutputTest, EmptyPathIsUnusable) {
    WriteSwitches({.enabled = true, .toFile = true, .path = ""});
    CvLogOpen();
    EXPECT_THAT(Messages(), ElementsAre("CvLog() - cannot output to file.  The file path  is "
                                        "invalid or not accessable"));
}

// A path is set in both cases, so a file appearing would mean that one of the two switches had
// been ignored.
TEST_F(LogOutputTest, FileOnlyWithBothSwitchesElseOneDebuggerMessagePerRecord) {
    const std::string path = dir.File("orva.log");
    const struct {
        const char* what;
        Switches switches;
        std::vector<std::string> messages;
    } cases[] = {
        {"file switch without master switch", {.toFile = true, .path = path}, {}},
        {"master switch without file switch",
         {.enabled = true, .path = path},
         {"00:00.000 Orva_LoadDriver start", "00:00.000 Orva_LoadDriver end (error code 0)\n\n"}},
    };
    for (const auto& c : cases) {
        Start(c.switches);
        CvLogTraceStart("Orva_LoadDriver");
        CvLogTraceEnd("Orva_LoadDriver", cverrSuccess);
        CvLogClose();
        EXPECT_EQ(Messages(), c.messages) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    }
}

// The file is closed by the restart and not by CvLogClose, so it ends without a closing record.
// The later close finds no open file and adds none.
TEST_F(LogOutputTest, RestartWithoutTheFileSwitchClosesTheEarlierFile) {
    const std::string path = dir.File("orva.log");
    Start({.enabled = true, .toFile = true, .path = path});
    CvLogLine("%s", "to file");
    Start({.enabled = true});
    CvLogLine("%s", "to debugger");
    CvLogClose();
    EXPECT_EQ(ReadFile(path), Record("00:00.000 to file"));
    EXPECT_THAT(Messages(), ElementsAre("00:00.000 to debugger"));
}

// Whether a call at depth 1 writes its start line: the master switch's state.
bool Traces() {
    // The probe needs the file switch off, since records would otherwise go to the file and look
    // like a disabled log. Start and end are paired to bring the call depth back to where it was.
    orva::dbgout::ScopedCapture capture;
    CvLogTraceStart("Probe");
    CvLogTraceEnd("Probe", cverrSuccess);
    return !capture.Messages().empty();
}

// The steps build on each other and must stay in this order. A "keeps" step proves something only
// because the step before it set the state, and the state has to survive repeated calls of
// CvLogOpen.
TEST_F(LogOutputTest, SwitchesFollowTheRegistryAndKeepTheirStateWhenUnreadable) {
    const struct {
        const char* what;
        std::function<void(LogOutputTest&)> change;
        bool traces;
    } steps[] = {
        {"value 1 turns on", [](LogOutputTest& t) { t.SetDword("outputEnabled", 1); }, true},
        {"missing value keeps on",
         [](LogOutputTest& t) { ASSERT_EQ(t.Key().DeleteValue("outputEnabled"), reg::Status::Ok); },
         true},
        {"value 0 turns off", [](LogOutputTest& t) { t.SetDword("outputEnabled", 0); }, false},
        {"any value but 0 turns on",
         [](LogOutputTest& t) { t.SetDword("outputEnabled", 0x80000000u); }, true},
        {"value of another type keeps on",
         [](LogOutputTest& t) {
             // The text "0" would mean off if it were parsed, so staying on shows that a string
             // value is not accepted for the switch.
             ASSERT_EQ(t.Key().SetString("outputEnabled", "0"), reg::Status::Ok);
         },
         true},
        {"missing key keeps on",
         [](LogOutputTest&) {
             ASSERT_EQ(reg::Key::Delete(reg::Hive::LocalMachine, kKeyPath), reg::Status::Ok);
         },
         true},
        {"key back with 0 turns off", [](LogOutputTest& t) { t.SetDword("outputEnabled", 0); },
         false},
        {"missing key keeps off",
         [](LogOutputTest&) {
             // The same deletion as before, now from the off state, shows that the old state is
             // kept and no fixed default is applied.
             ASSERT_EQ(reg::Key::Delete(reg::Hive::LocalMachine, kKeyPath), reg::Status::Ok);
         },
         false},
    };
    for (const auto& step : steps) {
        // The change comes before CvLogOpen because that call is what reads the registry.
        step.change(*this);
        CvLogOpen();
        EXPECT_EQ(Traces(), step.traces) << step.what;
    }
}

TEST_F(LogOutputTest, PathKeepsItsValueWhenMissingOrTooLong) {
    const std::string path = dir.File("orva.log");
    Start({.enabled = true, .toFile = true, .path = path});
    CvLogLine("%s", "one");
    CvLogClose();

    // With the value gone, the next open goes on using the path read by the first one.
    ASSERT_EQ(Key().DeleteValue("outputFilePath"), reg::Status::Ok);
    CvLogOpen();
    CvLogLine("%s", "two");
    CvLogClose();

    // A name of 1100 characters is over the accepted length, so the previous path stays in use and
    // "three" lands in the same file.
    ASSERT_EQ(Key().SetString("outputFilePath", dir.File(std::string(1100, 'p'))), reg::Status::Ok);
    CvLogOpen();
    CvLogLine("%s", "three");
    CvLogClose();

    EXPECT_EQ(ReadFile(path), Record("00:00.000 one") + Record(kClosing) + Record("00:00.000 two") +
                                  Record(kClosing) + Record("00:00.000 three") + Record(kClosing));
    // Neither the missing nor the overlong path is reported as unusable.
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(LogOutputTest, CloseWithoutAFileWritesNothing) {
    Start({.enabled = true});
    CvLogClose();
    // A repeated close must be harmless too.
    CvLogClose();
    EXPECT_THAT(Messages(), IsEmpty());
}

// The wall clock starts at 1'700'000'000 seconds. Advancing by 2'345'678 microseconds gives two
// more seconds and a remainder of 345'678.
TEST_F(LogOutputTest, TimeOfDayComesFromTheClock) {
    clock.Advance(2'345'678);
    std::int64_t seconds = 0;
    std::int64_t micros = 0;
    std::int32_t zone = -1;
    // Starts at a value the check below rejects, so the call has to store a result.
    std::int32_t dst = -1;
    EXPECT_EQ(CvLogTimeOfDay(&seconds, &micros, &zone, &dst), 0);
    EXPECT_EQ(seconds, 1'700'000'002);
    EXPECT_EQ(micros, 345'678);
    // The zone depends on the machine running the test, so only its range of one day in minutes is
    // checked.
    EXPECT_GE(zone, -24 * 60);
    EXPECT_LE(zone, 24 * 60);
    EXPECT_TRUE(dst == 0 || dst == 1);
    EXPECT_EQ(CvLogTimeOfDay(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(LogOutputTest, RecordsOfManyThreadsReachTheFileWhole) {
    const std::string path = dir.File("orva.log");
    Start({.enabled = true, .toFile = true, .path = path});
    constexpr int kThreads = 4;
    constexpr int kRecords = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread writes its own letter, so a record mixed from two threads can be
            // recognised.
            const std::string line(200, static_cast<char>('a' + t));
            for (int i = 0; i < kRecords; ++i) CvLogLine("%s", line.c_str());
        });
    }
    for (auto& t : threads) t.join();
    CvLogClose();

    const std::string file = ReadFile(path);
    std::size_t records = 0;
    for (std::size_t at = 0; at < file.size();) {
        // Records are split at their zero bytes. A tail without one would be an incomplete record
        // and ends the test.
        const std::size_t end = file.find('\0', at);
        ASSERT_NE(end, std::string::npos);
        const std::string record = file.substr(at, end - at);
        if (record != kClosing) {
            // Ten characters of time prefix plus 200 letters. The size is asserted first because
            // the next check reads index 10.
            ASSERT_EQ(record.size(), 210u);
            EXPECT_EQ(record.substr(10), std::string(200, record[10]));
            ++records;
        }
        at = end + 1;
    }
    EXPECT_EQ(records, static_cast<std::size_t>(kThreads * kRecords));
}

}  // namespace
}  // namespace orva::logtest

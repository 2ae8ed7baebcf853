/*
 * Starts real child processes, nearly always /bin/sh scripts, and checks what Start and
 * ProcessHandle report about them. Sh builds the request, Start fills the handle, and Wait comes
 * before ExitCode, because there is no exit code while the child runs. What a child saw is read
 * back from a file it wrote in a temporary folder, or from its state in /proc. Clock and system
 * facts are replaced through scoped objects, so those tests depend neither on real time nor on the
 * user's rights.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/testing/temp_dir.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"

using namespace orva::process;
using orva::sys::WaitResult;

namespace {

// A file that cannot be opened reads as an empty string, so a child that wrote nothing fails the
// text comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The word "sh" after the script becomes $0, so the extra arguments start at $1 and make up "$@".
StartRequest Sh(const std::string& script, std::vector<std::string> extra = {}) {
    StartRequest r;
    r.program = "/bin/sh";
    r.arguments = {"-c", script, "sh"};
    r.arguments.insert(r.arguments.end(), extra.begin(), extra.end());
    return r;
}

// The state letter of a process from /proc, '\0' when there is no such process.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return '\0';
    // The command name stands in parentheses and may itself hold blanks or ')', so the search runs
    // from the end. In "12 (sh) Z 1" the last ')' is at index 5 and the state letter at 7.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

}  // namespace

TEST(Process, ExitCodesArriveAsTheProgramGaveThem) {
    // The last script makes the shell kill itself with signal 9, which must arrive as 128 + 9 =
    // 137.
    struct Case {
        const char* script;
        std::uint32_t code;
    } cases[] = {
        {"exit 0", 0}, {"exit 2", 2}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessHandle p;
        ASSERT_TRUE(Start(Sh(c.script), p));
        // 99 is none of the expected codes, so a call that left it untouched would show.
        std::uint32_t code = 99;
        ASSERT_EQ(p.Wait(), WaitResult::Signalled);
        ASSERT_TRUE(p.ExitCode(code));
        EXPECT_EQ(code, c.code);
    }
}

TEST(Process, ArgumentsReachTheProgramVerbatimWithTheVerb) {
    orva::testing::TempDir dir;
    const std::string out = dir.File("args");
    const std::string trap = dir.File("pwned");
    StartRequest r = Sh("printf '%s|' \"$ORVA_SHELL_VERB\" \"$@\" > \"$0\"",
                        {"a b", "$(touch " + trap + ")", ";rm -rf /"});
    // Index 2 is the "sh" that Sh put behind "-c" and the script.
    r.arguments[2] = out;  // $0 names the output file
    r.verb = "runas";
    ProcessHandle p;
    ASSERT_TRUE(Start(r, p));
    EXPECT_EQ(p.Verb(), "runas");
    ASSERT_EQ(p.Wait(), WaitResult::Signalled);
    EXPECT_EQ(ReadFile(out), "runas|a b|$(touch " + trap + ")|;rm -rf /|");
    // The file would exist if a shell had run the $(touch ...) argument instead of passing it on
    // as text.
    EXPECT_FALSE(std::filesystem::exists(trap));
}

TEST(Process, RefusedStartsSetTheLastError) {
    struct Case {
        const char* name;
        std::string program;
        std::string verb;
        std::uint32_t error;
    } cases[] = {
        {"missing program", "/nonexistent/Tolvane.exe", "open", orva::sys::kErrorFileNotFound},
        {"relative path", "bin/sh", "open", orva::sys::kErrorInvalidParameter},
        {"empty path", "", "open", orva::sys::kErrorInvalidParameter},
        {"unknown verb", "/bin/sh", "print", orva::sys::kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRequest r;
        r.program = c.program;
        r.verb = c.verb;
        ProcessHandle p;
        // Cleared for each case, so the code checked below cannot be left over from the case
        // before.
        orva::sys::SetLastError(0);
        EXPECT_FALSE(Start(r, p));
        EXPECT_FALSE(p.Valid());
        EXPECT_EQ(orva::sys::GetLastError(), c.error);
        // A handle without a process fails the wait; it does not time out.
        EXPECT_EQ(p.Wait(0), WaitResult::Failed);
    }
}

TEST(Process, WaitTimeOutRunsOnTheVirtualClock) {
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scope(clock);
    ProcessHandle p;
    // With exec the shell becomes the sleep, so the signal sent to Pid() below hits the sleep
    // itself.
    ASSERT_TRUE(Start(Sh("exec sleep 60"), p));
    std::atomic<bool> done{false};
    WaitResult result = WaitResult::Signalled;
    // The wait needs a thread of its own because this one has to move the clock.
    std::thread waiter([&] {
        result = p.Wait(10'000);
        done = true;
    });
    orva::testing::AdvanceUntil(clock, 1'000'000, [&] { return done.load(); });
    // result is a plain variable; joining first makes reading it here free of a race.
    waiter.join();
    EXPECT_EQ(result, WaitResult::TimedOut);
    std::uint32_t code = 0;
    EXPECT_FALSE(p.ExitCode(code));
    EXPECT_EQ(orva::sys::GetLastError(), orva::sys::kErrorStillActive);
    // The time-out neither ended the process nor used up the handle: the same handle waits again
    // and then gives the exit code.
    ASSERT_EQ(::kill(p.Pid(), SIGKILL), 0);
    ASSERT_EQ(p.Wait(), WaitResult::Signalled);
    ASSERT_TRUE(p.ExitCode(code));
    EXPECT_EQ(code, 128u + SIGKILL);
}

TEST(Process, AProcessDroppedWhileRunningIsReapedByTheNextStartNotByAThread) {
    pid_t dropped = 0;
    {
        ProcessHandle p;
        ASSERT_TRUE(Start(Sh("exec sleep 60"), p));
        // Copied because the handle is gone after this block while the process runs on.
        dropped = p.Pid();
    }
    ASSERT_EQ(::kill(dropped, SIGKILL), 0);
    // Nothing of the library waits for it (the library may be unloaded before
    // it ends), so it stays a zombie until the library's next call.
    for (int i = 0; i < 10'000 && ProcessState(dropped) != 'Z'; ++i) {
        // Polls in real time, for about ten seconds at most (10,000 times 1 ms).
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ProcessState(dropped), 'Z');
    ProcessHandle next;
    ASSERT_TRUE(Start(Sh("exit 0"), next));
    // Checked while next is still alive, so it is Start that reaped the process and not the drop
    // of a handle.
    EXPECT_EQ(ProcessState(dropped), '\0');
    EXPECT_EQ(next.Wait(), WaitResult::Signalled);
}

TEST(Process, RunasStartsTheProgramElevatedUnlessTheUserRefuses) {
    orva::testing::TempDir dir;
    const std::string out = dir.File("facts");
    StartRequest r = Sh("echo \"$ORVA_OS_ELEVATED $ORVA_OS_ADMINISTRATOR\" > \"$1\"", {out});
    r.verb = "runas";
    ProcessHandle p;
    {
        orva::sys::OsFacts facts;
        orva::sys::ScopedOsFacts useFacts(facts);
        ASSERT_TRUE(Start(r, p));
        ASSERT_EQ(p.Wait(), WaitResult::Signalled);
        EXPECT_EQ(ReadFile(out), "1 1\n");
    }
    orva::sys::OsFacts refusing;
    refusing.userRefusesElevation = true;
    orva::sys::ScopedOsFacts useRefusing(refusing);
    // Removes the first run's output; if the file is there again later, the refused program did
    // run.
    std::filesystem::remove(out);
    ProcessHandle refused;
    orva::sys::SetLastError(0);
    EXPECT_FALSE(Start(r, refused));
    EXPECT_EQ(orva::sys::GetLastError(), orva::sys::kErrorCancelled);
    EXPECT_FALSE(refused.Valid());
    EXPECT_FALSE(std::filesystem::exists(out));
    // "open" is never refused.
    r.verb = "open";
    ASSERT_TRUE(Start(r, p));
    EXPECT_EQ(p.Wait(), WaitResult::Signalled);
}

TEST(Process, CommandLineQuotesWordsThatHoldSeparatorsOrNothing) {
    // Separators stay as they are inside the quotes; a tab is not turned into an escape.
    EXPECT_EQ(JoinCommandLine({"/bin/prog", "/loadub", "a b", "", "t\tab", "x\ny", "r\rs"}),
              "/bin/prog /loadub \"a b\" \"\" \"t\tab\" \"x\ny\" \"r\rs\"");
    EXPECT_EQ(CurrentProgramPath(), std::filesystem::read_symlink("/proc/self/exe").string());
    // Word 0 is the running program's own path.
    const std::string line = CurrentCommandLine();
    // rfind from position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(line.rfind(CurrentProgramPath(), 0), 0u) << line;
}

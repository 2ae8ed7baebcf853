/*
 * Exercises message routing from both sides: the capture tests read messages back from a
 * ScopedCapture, while the target tests set ORVA_DEBUG_OUTPUT through ScopedTarget and look at the
 * file or at standard error. The target tests create no capture, because one would take the
 * messages before the variable is read.
 */
#include "platform/debug_output/debug_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/testing/temp_dir.h"

using orva::dbgout::ScopedCapture;
using orva::dbgout::Write;
using ::testing::ElementsAre;

namespace {

// Sets ORVA_DEBUG_OUTPUT for one test and restores it afterwards.
class ScopedTarget {
public:
    explicit ScopedTarget(const std::string& value) {
        // The old value is copied into a string, since the setenv that follows may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(kName)) previous_ = old;
        ::setenv(kName, value.c_str(), 1);
    }
    ~ScopedTarget() {
        // An empty optional means the variable was unset, which is restored differently from a
        // variable that was set to an empty value.
        if (previous_) {
            ::setenv(kName, previous_->c_str(), 1);
        } else {
            ::unsetenv(kName);
        }
    }

private:
    static constexpr const char* kName = "ORVA_DEBUG_OUTPUT";
    std::optional<std::string> previous_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// A capture stores the text as sent: no line break is added, and an empty message still counts as
// one entry.
TEST(DebugOutputCapture, KeepsEachMessageWholeAndInOrder) {
    ScopedCapture capture;
    Write("first");
    Write("second\n\n");
    Write("");
    EXPECT_THAT(capture.Messages(), ElementsAre("first", "second\n\n", ""));
    capture.Clear();
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(DebugOutputCapture, FormattedMessagesAreCutAtTheirLimit) {
    ScopedCapture capture;
    orva::dbgout::WriteFormatted("error %d at %s", 7, "stop");
    // 551 characters go in and 511 must come out, one less than the formatting buffer, which also
    // holds the terminator.
    const std::string longText(orva::dbgout::kMaxFormatted + 40, 'x');
    orva::dbgout::WriteFormatted("%s", longText.c_str());
    EXPECT_THAT(capture.Messages(),
                ElementsAre("error 7 at stop", std::string(orva::dbgout::kMaxFormatted, 'x')));
}

TEST(DebugOutputCapture, NewestCaptureReceivesAndOlderOneResumes) {
    ScopedCapture outer;
    Write("a");
    {
        // The inner scope ends before "c" is sent, so its destructor has made the outer capture
        // current again.
        ScopedCapture inner;
        Write("b");
        EXPECT_THAT(inner.Messages(), ElementsAre("b"));
    }
    Write("c");
    EXPECT_THAT(outer.Messages(), ElementsAre("a", "c"));
}

TEST(DebugOutputCapture, MessagesFromSeveralThreadsAllArrive) {
    ScopedCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) Write("message");
        });
    }
    // Joining first ensures that all 4 x 100 messages have been sent before the count is read, and
    // that no thread writes after the capture is gone.
    for (auto& t : threads) t.join();
    EXPECT_EQ(capture.Messages().size(), 400u);
}

TEST(DebugOutputTarget, FileTargetAppendsEachMessageAsOneLine) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("debugger.txt");
    ScopedTarget target("file:" + path);
    Write("one");
    Write("two\n");
    // "one" gains a line break and "two\n" keeps its own. The file can be read at once because
    // Write closes it after each message.
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
}

TEST(DebugOutputTarget, NoneDropsMessages) {
    ScopedTarget target("none");
    ::testing::internal::CaptureStderr();
    Write("dropped");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(DebugOutputTarget, StandardErrorIsTheDefault) {
    // Both values match neither "none" nor the "file:" prefix, so they reach the final fallback in
    // Write.
    for (const char* value : {"", "stderr"}) {
        ScopedTarget target(value);
        ::testing::internal::CaptureStderr();
        Write("to stderr");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n")
            << "target '" << value << "'";
    }
}

// When the file cannot be opened the message is dropped; it does not fall back to standard error.
TEST(DebugOutputTarget, UnwritableFileLosesTheMessageQuietly) {
    ScopedTarget target("file:/nonexistent-folder/x/debugger.txt");
    Write("lost");  // must neither crash nor throw
}

// Start, end and failure lines, the nesting rule and messages.
#include <atomic>
#include <barrier>
#include <thread>

#include "childdriver/log/tests/log_fixture.h"

using namespace CV;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace orva::logtest {
namespace {

class TraceTest : public LogTest {
protected:
    // Orva_SetParam on cvprmGain calling Orva_SetParamS32 inside, as the API does.
    static void SetGainWithInnerCall(Orva_Err innerCode, Orva_Err outerCode) {
        // The calls close in reverse order, inner before outer, because the depth count decides
        // which end line is the outermost. A start without its end would make later calls on this
        // thread count as nested.
        CvLogTraceStartParam("Orva_SetParam", cvprmGain);
        CvLogTraceStartParamS32("Orva_SetParamS32", cvprmS32NormalizedGaindB);
        CvLogTraceEnd("Orva_SetParamS32", innerCode);
        CvLogTraceEnd("Orva_SetParam", outerCode);
    }
};

TEST_F(TraceTest, OuterCallWritesStartAndEndWithTwoLineBreaksAndNoParameterLine) {
    Start({.enabled = true});
    CvLogTraceStartParam("Orva_GetParam", cvprmGain);
    // The settings switch is not turned on here, so this call must add nothing. A parameter line
    // would be a third entry and fail the exact match below.
    OrvaDebugOutputSetting32(cvprmGain, 5);
    CvLogTraceEnd("Orva_GetParam", cverrSuccess);
    // Messages() keeps the time prefix on each record, while the tests that use Lines() compare
    // the text without it.
    EXPECT_THAT(Messages(), ElementsAre("00:00.000 Orva_GetParam start (cvprmGain)",
                                        "00:00.000 Orva_GetParam end (error code 0)\n\n"));
}

TEST_F(TraceTest, NestingSwitchDecidesWhetherInnerCallsAppear) {
    const struct {
        bool nested;
        std::vector<std::string> lines;
    } cases[] = {
        {false, {"Orva_SetParam start (cvprmGain)", "Orva_SetParam end (error code 0)\n\n"}},
        {true,
         {"Orva_SetParam start (cvprmGain)", "Orva_SetParamS32 start (cvprmS32NormalizedGaindB)",
          "Orva_SetParamS32 end (error code 0)\n", "Orva_SetParam end (error code 0)\n\n"}},
    };
    for (const auto& c : cases) {
        Start({.enabled = true, .nestedCalls = c.nested});
        SetGainWithInnerCall(cverrSuccess, cverrSuccess);
        // The whole list is compared, so nothing written in the first pass may still be there when
        // the second one is read.
        EXPECT_EQ(Lines(), c.lines) << "nested " << c.nested;
    }
}

TEST_F(TraceTest, FailureLineHasTwoLineBreaksOutsideAndNoneInsideNestedCalls) {
    Start({.enabled = true, .nestedCalls = true});
    // A nested end line that succeeds closes with one line break, but a nested failure line closes
    // with none. Only the outermost line carries the two breaks that separate one API call from
    // the next.
    SetGainWithInnerCall(cverrInvalidParameterValue, cverrInvalidParameterValue);
    EXPECT_THAT(
        Lines(),
        ElementsAre(
            "Orva_SetParam start (cvprmGain)", "Orva_SetParamS32 start (cvprmS32NormalizedGaindB)",
            "Orva_SetParamS32 ending because one of the parameters used is not valid. (error 2)",
            "Orva_SetParam ending because one of the parameters used is not valid. (error 2)\n\n"));
}

TEST_F(TraceTest, FailureLinesByCode) {
    const struct {
        Orva_Err code;
        const char* line;
    } cases[] = {
        {cverrInvalidParameterValue,
         "Orva_SetParam ending because one of the parameters used is not valid. (error 2)\n\n"},
        {cverrHandleInvalid,
         "Orva_SetParam ending because error string not defined yet (error 9)\n\n"},
        {cverrRoiTooSmall,
         "Orva_SetParam ending because the ROI used is too small. (error 32)\n\n"},
        // Only the low 16 bits count, for the text and the number.
        {0x00050008,
         "Orva_SetParam ending because Orva has not been loaded. Call Orva_LoadDriver(). (error "
         "8)\n\n"},
    };
    Start({.enabled = true});
    for (const auto& c : cases) {
        // Dropping the previous case's output leaves exactly the start and end line of this call
        // for the match.
        debugger.Clear();
        CvLogTraceStart("Orva_SetParam");
        // For 0x00050008 the low 16 bits are 8, so the line must show the text and number of
        // cverrDriverNotLoaded, with no trace of the upper 5.
        CvLogTraceEnd("Orva_SetParam", c.code);
        EXPECT_THAT(Lines(), ElementsAre("Orva_SetParam start", c.line)) << "code " << c.code;
    }
}

TEST_F(TraceTest, CodeWithZeroLowBitsEndsAsSuccess) {
    Start({.enabled = true});
    CvLogTraceStart("Orva_Abort");
    // The value is not zero, but its low 16 bits are, so the plain end line with code 0 is
    // expected instead of a failure line.
    CvLogTraceEnd("Orva_Abort", 0x00010000);
    EXPECT_THAT(Lines(), ElementsAre("Orva_Abort start", "Orva_Abort end (error code 0)\n\n"));
}

TEST_F(TraceTest, FailureLineOutsideAnyCallFromAHandler) {
    // Handlers on camera threads call CvLogErrorEnd without a start line.
    Start({.enabled = true});
    // With no call open on this thread the line takes the outermost form, with two line breaks,
    // although no start line comes before it.
    CvLogErrorEnd("ImageReceivedHandler", cverrCameraUnplugged);
    EXPECT_THAT(Lines(), ElementsAre("ImageReceivedHandler ending because the camera has been "
                                     "unplugged or turned off. (error 28)\n\n"));
}

TEST_F(TraceTest, StartFormsNameTheirKeysIncludingUnknownOnes) {
    Start({.enabled = true});
    const struct {
        // Lambdas without captures convert to plain function pointers, which lets one table hold
        // start functions that take different key types.
        void (*start)();
        const char* line;
    } cases[] = {
        {[] { CvLogTraceStart("Orva_LoadDriver"); }, "Orva_LoadDriver start"},
        {[] { CvLogTraceStartParam("Orva_GetParam", cvprmSyncb); },
         "Orva_GetParam start (cvprmSyncb)"},
        {[] { CvLogTraceStartParam("Orva_GetParam", cvprmDoubleShotMode); },
         "Orva_GetParam start (InternalParam32KeyAsString() - Unknown parameter)"},
        {[] { CvLogTraceStartParamS32("Orva_GetParamS32", 2); },
         "Orva_GetParamS32 start (cvprmS32RegulatedCoolingTemp)"},
        {[] { CvLogTraceStartParamS32("Orva_GetParamS32", 3); },
         "Orva_GetParamS32 start (InternalParamS32KeyAsString() - Unknown parameter)"},
        {[] { CvLogTraceStartParam64("Orva_GetParam64", cvprm64ExposureRed); },
         "Orva_GetParam64 start (cvprm64ExposureRed)"},
        {[] { CvLogTraceStartParam64("Orva_GetParam64", 4); },
         "Orva_GetParam64 start (InternalParam64KeyAsString() - Unknown parameter)"},
        {[] { CvLogTraceStartInfo("Orva_GetInfo", cvinfReserved2); },
         "Orva_GetInfo start (cvinfReserved2)"},
        {[] { CvLogTraceStartInfo("Orva_GetInfo", 7); },
         "Orva_GetInfo start (InternalGetInfoKeyAsString() - Unknown info key)"},
    };
    for (const auto& c : cases) {
        debugger.Clear();
        c.start();
        // This end closes the call opened by c.start(). Without it the next case would start
        // nested, and with nesting off its start line would not be written.
        CvLogTraceEnd("x", cverrSuccess);
        // The fatal check stops the test before Lines()[0] could index an empty list.
        ASSERT_EQ(Lines().size(), 2u);
        EXPECT_EQ(Lines()[0], c.line);
    }
}

TEST_F(TraceTest, MasterSwitchOffWritesNothingButKeepsTheDepth) {
    // All the other switches are on, so only the master switch can account for the silence.
    Start({.enabled = false,
           .settings = true,
           .getInfo = true,
           .frame = true,
           .sparseTable = true,
           .nestedCalls = true});
    SetGainWithInnerCall(cverrSuccess, cverrInvalidParameterValue);
    CvLogErrorEnd("Orva_GrabFrame", cverrBusy);
    CvLogMessage("Orva_OpenCamera", "Another process has this camera open.");
    OrvaDebugOutputSetting32(cvprmGain, 1);
    OrvaDebugOutputGetInfo(cvinfSerialNumber, 1);
    EXPECT_THAT(Messages(), IsEmpty());

    // Calls made while off left the depth balanced: the next call is outermost.
    Start({.enabled = true});
    // Had the silent calls above left the depth above zero, this call would count as nested and,
    // with nesting now off, lose both of its lines.
    CvLogTraceStart("Orva_Trigger");
    CvLogTraceEnd("Orva_Trigger", cverrSuccess);
    EXPECT_THAT(Lines(), ElementsAre("Orva_Trigger start", "Orva_Trigger end (error code 0)\n\n"));
}

TEST_F(TraceTest, MessagesAreWrittenAtAnyDepthWithTheFunctionName) {
    Start({.enabled = true});
    CvLogTraceStart("Orva_SetParam");
    CvLogTraceStart("Orva_SetParamS32");  // nested, not traced
    // The message is written although the call around it is hidden. Here %l takes a whole 64-bit
    // argument by itself, unlike in the C library's printf, where l is only a length modifier.
    CvLogMessage("Orva_SetParam64", "exposure %l ns, key %d, unit %c, via %s", 2500000ull, -1, 'n',
                 "camera");
    CvLogTraceEnd("Orva_SetParamS32", cverrSuccess);
    CvLogTraceEnd("Orva_SetParam", cverrSuccess);
    EXPECT_THAT(Lines(),
                ElementsAre("Orva_SetParam start",
                            "Orva_SetParam64 - exposure 2500000 ns, key -1, unit n, via camera",
                            "Orva_SetParam end (error code 0)\n\n"));
}

TEST_F(TraceTest, CallerTextIsNeverReadAsAFormat) {
    Start({.enabled = true});
    // Used as a format, this name would fetch arguments that were never passed, and %n would write
    // through one. It must come out unchanged, with %% still two characters.
    const char* name = "Orva_%s%n%d%%";
    CvLogTraceStart(name);
    // Only the second argument is a format. The text put in for %s is not scanned again, so its
    // own %n and %s stay as they are.
    CvLogMessage(name, "%s", "100%n done %s");
    CvLogTraceEnd(name, cverrBusy);
    // A null name is accepted and appears as "(null)" in both lines.
    CvLogTraceStart(nullptr);
    CvLogTraceEnd(nullptr, cverrSuccess);
    EXPECT_THAT(Lines(),
                ElementsAre("Orva_%s%n%d%% start", "Orva_%s%n%d%% - 100%n done %s",
                            "Orva_%s%n%d%% ending because the function cannot be processed at this "
                            "time. (error 21)\n\n",
                            "(null) start", "(null) end (error code 0)\n\n"));
}

TEST_F(TraceTest, OverlongRecordsAreCutToTheirBuffer) {
    Start({.enabled = true});
    const std::string name(3000, 'N');
    CvLogTraceStart(name.c_str());
    CvLogTraceEnd(name.c_str(), cverrQueueFull);
    CvLogMessage(name.c_str(), "%s", name.c_str());
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (const std::string& m : messages) {
        // The 10-character time prefix leaves room for 1013 of the 3000 name characters. The cut
        // therefore falls inside the name, and whatever follows it, such as the error text and the
        // closing line breaks, is lost.
        EXPECT_EQ(m.size(), 1023u);
        EXPECT_EQ(m.substr(0, 12), "00:00.000 NN");
    }
}

TEST_F(TraceTest, DepthIsCountedPerThread) {
    // With nesting off, a call on one thread is not nested in a call that is
    // running on another thread: both keep their start and end lines.
    Start({.enabled = true});
    // The barrier is used for two rounds: the first holds the main thread until the handler's call
    // is open, the second holds the handler until the main thread's call has ended. This fixes the
    // line order that is matched below.
    std::barrier inside(2);
    std::thread handler([&] {
        CvLogTraceStart("HandlerCall");
        inside.arrive_and_wait();  // the handler's call is open ...
        inside.arrive_and_wait();  // ... while the application's call runs
        CvLogTraceEnd("HandlerCall", cverrSuccess);
    });
    inside.arrive_and_wait();
    CvLogTraceStart("Orva_Trigger");
    CvLogTraceEnd("Orva_Trigger", cverrBusy);
    inside.arrive_and_wait();
    // Joining first makes sure the handler's end line is written before the lines are read, and
    // that the barrier outlives its use by the thread.
    handler.join();
    EXPECT_THAT(Lines(),
                ElementsAre("HandlerCall start", "Orva_Trigger start",
                            "Orva_Trigger ending because the function cannot be processed at this "
                            "time. (error 21)\n\n",
                            "HandlerCall end (error code 0)\n\n"));
}

TEST_F(TraceTest, ConcurrentCallsKeepTheirLinesPaired) {
    Start({.enabled = true});
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([t] {
            const std::string name = "Call" + std::to_string(t);
            for (int i = 0; i < kCalls; ++i) {
                CvLogTraceStart(name.c_str());
                // This call is always nested, so it must stay hidden. If the threads shared one
                // depth, outer calls that overlap would also count as nested and the totals below
                // would fall short.
                CvLogTraceStart("Inner");
                CvLogTraceEnd("Inner", cverrSuccess);
                CvLogTraceEnd(name.c_str(), cverrSuccess);
            }
        });
    }
    for (auto& t : threads) t.join();
    int starts = 0;
    int ends = 0;
    for (const std::string& line : Lines()) {
        EXPECT_EQ(line.find("Inner"), std::string::npos);
        // Each match adds 1. Since the whole ending is compared, line breaks included, a record
        // cut short or mixed with another would not be counted.
        starts += line.ends_with(" start");
        ends += line.ends_with(" end (error code 0)\n\n");
    }
    // Four threads with 200 calls each give 800 starts and 800 ends. Only totals are checked,
    // since the order between threads differs from run to run.
    EXPECT_EQ(starts, kThreads * kCalls);
    EXPECT_EQ(ends, kThreads * kCalls);
}

}  // namespace
}  // namespace orva::logtest

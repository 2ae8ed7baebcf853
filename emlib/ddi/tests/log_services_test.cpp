// The debug log file and its records, the entry guard, and the memory, time
// and date services.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "emlib/tests/em_host_fixture.h"
#include "platform/sys/exclusive_file.h"

namespace orva::emlib::testing {
namespace {

// One log record as ReadLog unpacks it. The time is in milliseconds: a clock at 1,234,000
// microseconds is recorded as 1234.
struct Record {
    u32 time;
    char type;
    Bytes data;
};

// Walks the file record by record. A record has a 9-byte head, made of 4 bytes of time, 1 of type
// and 4 of data length, followed by the data. "kept" with its terminator has 5 data bytes, so it
// takes 9 + 5 = 14 bytes and a following record would begin at offset 14.
std::vector<Record> ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> records;
    std::size_t at = 0;
    while (at + 9 <= all.size()) {
        Record r{};
        // Copied with memcpy because a record can begin at any offset, which need not be aligned
        // for a u32.
        std::memcpy(&r.time, all.data() + at, 4);
        r.type = static_cast<char>(all[at + 4]);
        u32 length = 0;
        std::memcpy(&length, all.data() + at + 5, 4);
        at += 9;
        // The length comes from the file, so it is checked before the data is copied; a record cut
        // short is not returned.
        if (at + length > all.size()) break;
        r.data.assign(all.begin() + static_cast<std::ptrdiff_t>(at),
                      all.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        records.push_back(std::move(r));
    }
    EXPECT_EQ(at, all.size()) << "trailing bytes in " << path;
    return records;
}

// Builds the expected data of a text record. Most texts are logged with their terminating zero;
// the time-out texts are the exception and pass false.
Bytes Text(const std::string& text, bool withNul = true) {
    Bytes bytes(text.begin(), text.end());
    if (withNul) bytes.push_back(0);
    return bytes;
}

TEST(DdiLog, UnsetCreatesNoFile) {
    orva::testing::TempDir dir;
    orva::testing::ScopedEnv cwd("KELBO_DDI_LOG_FILE", nullptr);
    const auto before = std::filesystem::current_path();
    // The test works from an empty folder, so a log file created under a relative name would be
    // found there.
    std::filesystem::current_path(dir.path());
    {
        // The host has its own block so that its teardown also runs before the folder is checked.
        EmHost host;
        ASSERT_EQ(pd_ddi_init(), 0);
        i16 handle = -1;
        ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
        const u8 command[1] = {'.'};
        pd_cam_write_read(0, 0x3F, 1, command, 0, nullptr);
        LogText("dropped");
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Expects four records while the host lives: 'B', the attach text, the write and the read. Open
// and close add none. Destroying the host adds the detach text as the fifth.
TEST(DdiLog, AttachRecordsThenOneWriteAndOneReadRecordPerCommand) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("ddi.log");
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    // Unset so that trace texts do not add to the record count.
    orva::testing::ScopedEnv level("KELBO_DDI_TRACE_LEVEL", nullptr);
    {
        EmHost host;
        host.clock.Advance(1234'000);
        ASSERT_EQ(pd_ddi_init(), 0);
        i16 handle = -1;
        ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
        const Bytes command{0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x2A};
        Bytes reply(42);
        ASSERT_EQ(pd_cam_write_read(0, 0x3F, static_cast<u16>(command.size()), command.data(), 42,
                                    reply.data()),
                  0);
        ASSERT_EQ(pd_cam_close(0), 0);
        const auto records = ReadLog(path);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].type, 'B');
        EXPECT_EQ(records[0].data.size(), 4u);
        EXPECT_EQ(records[1].type, 'S');
        EXPECT_EQ(records[1].data, Text("DLLMain called - fdwReason (DLL_PROCESS_ATTACH)\n"));
        EXPECT_EQ(records[2].type, 'W');
        // The write record holds the packet as sent: the class byte, two zero bytes and then the
        // 21 command bytes, 24 in all.
        Bytes packet{0x3F, 0, 0};
        packet.insert(packet.end(), command.begin(), command.end());
        EXPECT_EQ(records[2].data, packet);
        EXPECT_EQ(records[2].time, 1234u);
        EXPECT_EQ(records[3].type, 'R');
        EXPECT_EQ(records[3].data, reply);
    }
    const auto records = ReadLog(path);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[4].data, Text("DLLMain called - fdwReason (DLL_PROCESS_DETACH)\n"));
}

TEST(DdiLog, TraceLevelGatesTheTexts) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("ddi.log");
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    // A text is logged when the level reaches its own: levels 0 and 1 log nothing, 2 adds
    // failures, 3 adds progress and 4 adds details.
    struct Case {
        int level;
        std::size_t texts;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}}) {
        // Records are appended, so the file is removed before each case to count from zero.
        std::filesystem::remove(path);
        SetTraceLevel(c.level);
        Trace(kTraceFailure, "op", "failure %d", 1);
        Trace(kTraceProgress, "op", "progress");
        Trace(kTraceDetail, "op", "detail");
        // If no text passes the level, the file is not even created, and a missing file counts as
        // 0 records.
        EXPECT_EQ(std::filesystem::exists(path) ? ReadLog(path).size() : 0u, c.texts) << c.level;
    }
    SetTraceLevel(0);
    std::filesystem::remove(path);
    SetTraceLevel(2);
    // Shows the layout of a trace text: the prefix, the operation, a dash, the formatted message
    // and a newline.
    Trace(kTraceFailure, "pd_cam_open", "failure %d", 7);
    SetTraceLevel(0);
    EXPECT_EQ(ReadLog(path).at(0).data, Text("DDI: pd_cam_open - failure 7\n"));
}

TEST(DdiLog, TimeOutTextsHaveNoTerminator) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("ddi.log");
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    // The two flags choose which wait runs out. With neither event signalled the write times out;
    // with the send signalled but not the receive, the write passes and the read times out.
    struct Case {
        bool send, recv;
        u16 result;
        const char* text;
    };
    for (const Case& c : {Case{false, false, DDI_SYS_ERR_SEND_BYTE, "ERROR: Write Timeout"},
                          Case{true, false, DDI_SYS_ERR_READ_BYTE, "ERROR: Read Timeout"}}) {
        SCOPED_TRACE(c.text);
        ScriptedHost host;
        ASSERT_EQ(pd_ddi_init(), 0);
        i16 handle = -1;
        ASSERT_EQ(pd_cam_open("CvEMFWCam00", &handle), 0);
        host.device->signalSend = c.send;
        host.device->signalRecv = c.recv;
        // Drops the records made by attaching and opening, so the two counted below come from the
        // command alone.
        std::filesystem::remove(path);
        const u8 command[1] = {0x01};
        u8 reply[2];
        u16 result = 0;
        const std::uint64_t took =
            host.RunAdvancing([&] { result = pd_cam_write_read(0, 0x3F, 1, command, 2, reply); });
        EXPECT_EQ(result, c.result);
        EXPECT_GE(took, 3000u);
        const auto records = ReadLog(path);
        // The write record is there even when the write times out, and the text takes the place of
        // a read record.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].type, 'W');
        EXPECT_EQ(records[1].type, 'S');
        EXPECT_EQ(records[1].data, Text(c.text, false));
    }
}

TEST(DdiLog, LongPathUsesItsFirst259Characters) {
    orva::testing::TempDir dir;
    // The path is built from several names because file systems limit the length of a single one.
    // The last name is sized to bring the total to 300, and the cut at 259 has to fall inside it,
    // since the folders must exist for the file to be created.
    const std::string folder = dir.File(std::string(100, 'd')) + "/" + std::string(100, 'e');
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + std::string(300 - folder.size() - 1, 'f');
    ASSERT_EQ(path.size(), 300u);
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    LogText("cut");
    EXPECT_TRUE(std::filesystem::exists(path.substr(0, 259)));
    EXPECT_EQ(ReadLog(path.substr(0, 259)).size(), 1u);
}

TEST(DdiLog, ARecordMeetingAnotherWriterIsLost) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("ddi.log");
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    {
        // While this object holds the file, LogText can't get it and drops its record without
        // waiting or trying again later. Leaving the block releases the file, so the next record
        // is written.
        sys::ExclusiveAppendFile other;
        ASSERT_TRUE(other.Open(path));
        LogText("lost");
    }
    LogText("kept");
    const auto records = ReadLog(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, Text("kept"));
}

TEST(DdiServices, MemoryWrappers) {
    // The allocated column shows the rounding. On heap 0, 100 bytes become 128 and 64 stay 64; on
    // heap 1, 100 become 1024. For calloc the element is rounded before multiplying: 10 becomes
    // 64, and 3 x 64 = 192, whereas rounding the total of 30 would give just 64.
    struct Case {
        const char* name;
        u32 count, size;
        i16 heap;
        std::size_t allocated;  // 0: fails
        i16 code;
    };
    const Case cases[] = {
        {"100 on heap 0", 1, 100, 0, 128, 0}, {"100 on heap 1", 1, 100, 1, 1024, 0},
        {"64 on heap 0", 1, 64, 0, 64, 0},    {"heap 2", 1, 100, 2, 0, 31000},
        {"heap -1", 1, 100, -1, 0, 31000},    {"three of 10 zeroed", 3, 10, 0, 192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to 5 beforehand, so the expected 0 shows that a successful call clears an older
        // error.
        pv_set_error_code(5);
        void* block = c.count == 1 ? pv_malloc(c.size, c.heap) : pv_calloc(c.count, c.size, c.heap);
        EXPECT_EQ(ErrorCode(), c.code);
        if (c.allocated == 0) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        // The whole rounded size is there (AddressSanitizer checks the writes).
        EXPECT_GE(malloc_usable_size(block), c.allocated);
        std::memset(block, 0x5A, c.allocated);
        // Asks for one byte more than before, 101 or 31 in these cases, and checks that the old
        // contents are kept.
        block = pv_realloc(block, c.size * c.count + 1, c.heap);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(static_cast<u8*>(block)[0], 0x5A);
        EXPECT_EQ(pv_free(block, c.heap), 1);
    }
    void* block = pv_malloc(8, 0);
    // A refused heap number must leave the block untouched, both here and in the pv_free below,
    // because the block is still freed properly afterwards.
    EXPECT_EQ(pv_realloc(block, 8, 3), nullptr);
    EXPECT_EQ(ErrorCode(), 31000);
    EXPECT_EQ(pv_free(block, 7), 0);
    EXPECT_EQ(ErrorCode(), 31000);
    EXPECT_EQ(pv_free(block, 0), 1);
    EXPECT_EQ(ErrorCode(), 0);
    for (auto step :
         {pv_init_sys, pv_init_mem, pv_init_util, pv_uninit_util, pv_uninit_mem, pv_uninit_sys}) {
        // Each step must return 1 and also reset the error code, so a stale 9 is planted first.
        pv_set_error_code(9);
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(ErrorCode(), 0);
    }
}

TEST(DdiServices, TimeStampFromTheSuiteClock) {
    // The expected fields are UTC, so the zone is fixed, and tzset makes the C library take up the
    // changed variable.
    orva::testing::ScopedEnv tz("TZ", "UTC");
    tzset();
    struct Case {
        std::int64_t wallSeconds;
        u16 year;
        u8 month, day, hour, minute, second;
    };
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {951782400 + 3661, 2000, 2, 29, 1, 1, 1},
        {1798761599, 2026, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        // Adds 999 milliseconds to the second. The time stamp still expects the same second and 0
        // milliseconds, so the fraction is dropped and not rounded up. The second case is 3661
        // seconds, or 01:01:01, into 29 February 2000.
        sys::VirtualClock clock(0, c.wallSeconds * 1'000'000 + 999'000);
        sys::ScopedClock scope(clock);
        u16 year = 0, ms = 7;
        u8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
        EXPECT_EQ(pv_sys_get_time_stamp(&year, &month, &day, &hour, &minute, &second, &ms), 1);
        EXPECT_EQ((std::vector<int>{year, month, day, hour, minute, second, ms}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, 0}))
            << c.wallSeconds;
    }
    tzset();
}

TEST(DdiServices, ProcessThreadAndSleep) {
    sys::VirtualClock clock;
    sys::ScopedClock scope(clock);
    EXPECT_EQ(pd_getpid(), static_cast<u32>(::getpid()));
    u32 other = 0;
    // The main thread is still alive while the other runs, so the two ids can't be the same.
    std::thread([&] { other = pd_threadid(); }).join();
    EXPECT_NE(other, pd_threadid());
    std::atomic<bool> slept{false};
    // pd_sleep waits on the virtual clock, so it needs a thread of its own while this one moves
    // the time. In steps of 50,000 microseconds, 250 milliseconds take at least five steps.
    std::thread sleeper([&] {
        pd_sleep(250);
        slept = true;
    });
    orva::testing::AdvanceUntil(clock, 50'000, [&] { return slept.load(); });
    sleeper.join();
    EXPECT_GE(clock.NowMicros(), 250'000u);
}

TEST(DdiServices, EntryGuardRecordsTheConflict) {
    orva::testing::TempDir dir;
    const std::string path = dir.File("ddi.log");
    orva::testing::ScopedEnv log("KELBO_DDI_LOG_FILE", path);
    SetTraceLevel(3);
    ASSERT_EQ(pd_dbg_enter("pl_exp_start_seq", 120), 1);
    // The same thread enters again, as a critical section allows.
    ASSERT_EQ(pd_dbg_enter("pl_exp_check_status", 130), 1);
    // Undoes the inner entry alone. The guard is still held by the first one, so the other thread
    // below must be refused.
    pd_dbg_leave();
    i16 other = -1;
    // The attempt needs another thread, as the owner would simply enter again. It gets 0 back at
    // once and must not call pd_dbg_leave, having entered nothing.
    std::thread([&] { other = pd_dbg_enter("pl_cam_close", 140); }).join();
    EXPECT_EQ(other, 0);
    pd_dbg_leave();
    SetTraceLevel(0);
    const auto records = ReadLog(path);
    // The first conflict of the process is recorded and traced once.
    static bool firstConflict = true;
    // The conflict text appears once per process, so if the test is repeated in the same process
    // it expects one record instead of two.
    ASSERT_EQ(records.size(), firstConflict ? 2u : 1u);
    EXPECT_EQ(records[0].data,
              Text("DDI: pd_dbg_enter - Error: Library was already busy when new api call was "
                   "made\n\n"));
    if (firstConflict) {
        const std::string conflict(records[1].data.begin(), records[1].data.end());
        EXPECT_NE(conflict.find("owner("), std::string::npos);
        // The owner is shown by its latest entry, pl_exp_check_status at 130, even though that
        // entry has already been left.
        EXPECT_NE(conflict.find("pl_exp_check_status,130"), std::string::npos);
        EXPECT_NE(conflict.find("pl_cam_close,140"), std::string::npos);
    }
    firstConflict = false;
    // Free again: another thread enters.
    std::thread([&] {
        other = pd_dbg_enter("pl_cam_open", 150);
        // The thread that entered must be the one to leave, so the guard is released inside the
        // lambda and only if it was obtained.
        if (other == 1) pd_dbg_leave();
    }).join();
    EXPECT_EQ(other, 1);
}

}  // namespace
}  // namespace orva::emlib::testing

// CvEMFW from user mode through platform/devio against simulated EM cameras
// on the 1394 bus stand-in.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "kernel/em1394/tests/em_fixture.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/clock.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/pnp.h"
#include "platform/wdm/power.h"
#include "platform/wdm/wmi.h"

namespace orva::em1394::testing {
namespace {

// Gives each test one simulated camera and a client with both handles open but no camera
// connection, so a test chooses whether and when to call Open. em is a plain member: it exists
// before SetUp looks for the interface and outlives the client that TearDown destroys.
class EmDriver : public ::testing::Test {
protected:
    void SetUp() override {
        auto paths = InterfacePaths();
        ASSERT_EQ(paths.size(), 1u);
        path = paths[0];
        client = std::make_unique<ContractClient>(path);
        ASSERT_NE(client->control, devio::kInvalidHandle);
        ASSERT_NE(client->notify, devio::kInvalidHandle);
    }
    void TearDown() override { client.reset(); }

    EmSystem em;
    std::string path;
    std::unique_ptr<ContractClient> client;
};

TEST_F(EmDriver, VersionAnswersWholeAndCutRecords) {
    std::array<std::uint8_t, 6> version{};
    std::uint32_t bytes = 0;
    ASSERT_EQ(client->Control(PD_GET_VER, nullptr, 0, version.data(), 6, &bytes), 0u);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(version, (std::array<std::uint8_t, 6>{0x00, 0x02, 0x01, 0x00, 0x00, 0x00}));
    // A shorter buffer gets the first bytes of the record and success, unlike the codes that
    // answer STATUS_BUFFER_TOO_SMALL.
    std::array<std::uint8_t, 4> cut{};
    ASSERT_EQ(client->Control(PD_GET_VER, nullptr, 0, cut.data(), 4, &bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(cut, (std::array<std::uint8_t, 4>{0x00, 0x02, 0x01, 0x00}));
}

TEST_F(EmDriver, AdmissionBeforeOpen) {
    struct Case {
        std::uint32_t code;
        wdm::NTSTATUS status;
    };
    // Three kinds of answer before Open: codes the driver does not serve are invalid requests,
    // codes that need a connection report a closed file, and PD_LOAD_CAMFLASH_START succeeds
    // without one. The 32-byte buffers keep a short length from being the reason for a refusal.
    const Case cases[] = {
        {PD_READOUT_TIMEOUT, wdm::STATUS_INVALID_DEVICE_REQUEST},
        {EmCode(0xFC3, kMethodBuffered, kAnyAccess), wdm::STATUS_INVALID_DEVICE_REQUEST},
        {EmCode(0x100, kMethodBuffered, kAnyAccess), wdm::STATUS_INVALID_DEVICE_REQUEST},
        {PD_CAM_CLOSE, wdm::STATUS_FILE_CLOSED},
        {PD_GET_IMAGE_DATA_STATUS, wdm::STATUS_FILE_CLOSED},
        {PD_GET_RETRIES, wdm::STATUS_FILE_CLOSED},
        {PD_EVENT_NOTIFICATION_REQUEST, wdm::STATUS_FILE_CLOSED},
        {PD_CHECK_STACKED_INTS, wdm::STATUS_FILE_CLOSED},
        {PD_LOAD_CAMFLASH_START, wdm::STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        std::uint8_t in[32] = {};
        std::uint8_t out[32] = {};
        EXPECT_EQ(client->Control(c.code, in, sizeof in, out, sizeof out),
                  c.status == wdm::STATUS_SUCCESS ? 0u : Err(c.status))
            << std::hex << c.code;
    }
}

TEST_F(EmDriver, OpenCodesAnswerAfterOpen) {
    ASSERT_EQ(client->Open(), kOpenOk);
    std::uint16_t value = 0;
    std::uint32_t bytes = 0;
    // Retries and timeout both start at 1000. Setting the retries to 7 and reading them back shows
    // that the value is kept by the driver between requests.
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, &value, 2, &bytes), 0u);
    EXPECT_EQ(value, 1000);
    EXPECT_EQ(client->Control(PD_GET_TIMEOUT, nullptr, 0, &value, 2, &bytes), 0u);
    EXPECT_EQ(value, 1000);
    const std::uint16_t retries = 7;
    EXPECT_EQ(client->Control(PD_SET_RETRIES, &retries, 2, nullptr, 0), 0u);
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, &value, 2, &bytes), 0u);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(client->Control(PD_IO_COMPLETE, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_UNSUCCESSFUL));
    EXPECT_EQ(client->Control(PD_CHECK_STACKED_INTS, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(client->Control(PD_GET_INFO_LENGTH, nullptr, 0, &value, 2, &bytes), 0u);
    EXPECT_EQ(value, 256);
    // The driver fills 256 bytes of the 300. The zeroed rest guarantees an end for the std::string
    // built from the banner below, even if the dump itself had no terminator.
    char banner[300] = {};
    EXPECT_EQ(client->Control(PD_GET_INFO_DUMP, nullptr, 0, banner, sizeof banner, &bytes), 0u);
    EXPECT_EQ(bytes, 256u);
    EXPECT_NE(std::string(banner).find("\n2.0\n"), std::string::npos);

    // Both counts start at 1, so the zeros checked below must have been written by the driver. The
    // same goes for the 0xFFFF in cleaned.
    InterruptCounts counts{1, 1};
    EXPECT_EQ(client->Control(PD_CLEAR_IRQS, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(client->Control(PD_GET_IRQCOUNT, nullptr, 0, &counts, sizeof counts, &bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(counts.endCount, 0u);
    EXPECT_EQ(counts.startCount, 0u);
    std::uint16_t cleaned = 0xFFFF;
    EXPECT_EQ(client->Control(PD_CLEANUP_IMAGE_DATA_IDLE, nullptr, 0, &cleaned, 2, &bytes), 0u);
    EXPECT_EQ(cleaned, 0);
    ImageDataStatus status{};
    EXPECT_EQ(client->Control(PD_GET_IMAGE_DATA_STATUS, nullptr, 0, &status, sizeof status), 0u);
    // With nothing armed since Open the status is done. The no-buffer status appears after
    // PD_SET_IMAGE_DATA_IDLE, as the ring tests of the stream check.
    EXPECT_EQ(status.cam_stat, kStatusDone);
}

TEST_F(EmDriver, ShortBuffersFailBeforeAnythingHappens) {
    ASSERT_EQ(client->Open(), kOpenOk);
    std::uint8_t one = 0;
    // The list mixes codes that return data with codes that take it. One byte is passed both ways,
    // so whichever length a code checks is too short.
    for (std::uint32_t code : {PD_GET_RETRIES, PD_GET_IMAGE_DATA_STATUS, PD_GET_IRQCOUNT,
                               PD_SET_TIMEOUT, PD_SET_DEBUGGING_LEVELS}) {
        EXPECT_EQ(client->Control(code, &one, 1, &one, 1), Err(wdm::STATUS_BUFFER_TOO_SMALL))
            << std::hex << code;
    }
}

TEST_F(EmDriver, OpenStatuses) {
    EXPECT_EQ(client->Open(), kOpenOk);
    EXPECT_EQ(client->Open(), kOpenAlreadyOpen);
    EXPECT_EQ(client->Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0), 0u);
    // No output buffer is passed here, and the answer is still the closed file: the connection is
    // checked before the length.
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_FILE_CLOSED));
    CameraEventBlock bad = client->Block();
    // A block with a wrong eot is refused and the camera stays closed. The normal Open at the end
    // shows that the refused one left nothing behind that would block it.
    bad.eot = 0x1234;
    EXPECT_EQ(client->Open(bad), kOpenBadEvent);
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_FILE_CLOSED));
    EXPECT_EQ(client->Open(), kOpenOk);
}

TEST_F(EmDriver, CameraLeftOpenByAnEndedProcessAnswersAlreadyOpen) {
    {
        // The handles are opened inside a simulated process that ends without PD_CAM_CLOSE. The
        // inner scope destroys the old client and returns to the default process before the new
        // client tries.
        auto process = wdm::CreateSimulatedProcess("emlib-old");
        wdm::ScopedProcess in(*process);
        ContractClient old(path, 0);
        ASSERT_EQ(old.Open(), kOpenOk);
        devio::EndProcess(*process);
    }
    // The connection belongs to the device and not to the handle that opened it, so it outlives
    // the process. The new client can still close it through its own handle and then open
    // normally.
    EXPECT_EQ(client->Open(), kOpenAlreadyOpen);
    EXPECT_EQ(client->Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(client->Open(), kOpenOk);
}

// The owner register as the host writes its id: high u32 then low u32, each
// in little-endian byte order.
const std::vector<std::uint8_t> kOurId{0x33, 0x22, 0x11, 0x00, 0x77, 0x66, 0x55, 0x44};
// Eight 0xFF bytes in the owner register mean that no host holds the camera.
const std::vector<std::uint8_t> kFree(8, 0xFF);

TEST_F(EmDriver, OpenClaimsTheCameraAndCloseFreesIt) {
    EXPECT_EQ(em.cameras[0]->Owner(), kFree);
    ASSERT_EQ(client->Open(), kOpenOk);
    // The high word 0x00112233 is stored as 33 22 11 00 and the low word 0x44556677 as 77 66 55
    // 44.
    EXPECT_EQ(em.cameras[0]->Owner(), kOurId);
    EXPECT_EQ(client->Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0), 0u);
    EXPECT_EQ(em.cameras[0]->Owner(), kFree);
}

TEST_F(EmDriver, AnotherHostsCameraAnswersHeldAndStaysClosed) {
    // The simulated camera stores this id with its highest byte first, giving 1 to 8 in order. The
    // same bytes at the end show that the refused Open did not overwrite the other host's claim.
    em.cameras[0]->SetOwner(0x0102030405060708ull);
    EXPECT_EQ(client->Open(), kOpenAlreadyOpen);
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_FILE_CLOSED));
    EXPECT_EQ(em.cameras[0]->Owner(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

using Bytes = std::vector<std::uint8_t>;

// The camera-information command and the camera's reply to it.
const Bytes kInfoCommand{0x3F, 0x00, 0x00, 0x26, 0x04, 0x08, 0x09, 0x0A, 0x13, 0x14, 0x03, 0x17,
                         0x18, 0x0D, 0x0C, 0x0F, 0x0E, 0x19, 0x24, 0x38, 0x05, 0x28, 0x00, 0x2A};
// The reply has 43 bytes including the class byte 0x3F. A read drops that byte, so tests ask for
// 42 and compare from the second byte on.
const Bytes kInfoReply{0x3F, 0x00, 0x00, 0x00, 0xB4, 0x01, 0x00, 0x02, 0x00, 0x00, 0x04,
                       0xD2, 0x00, 0x09, 0xC4, 0xE0, 0xC0, 0x00, 0x10, 0x00, 0x10, 0x00,
                       0x10, 0x00, 0x10, 0x03, 0x08, 0x03, 'E',  'M',  'X',  '-',  '6',
                       '4',  0,    0,    0,    0,    0,    0,    0,    0,    0};

// Starts each test with an open connection and an empty log. Opening sends a command of its own,
// and clearing the log keeps it from being counted with the test's packets.
class CommandChannel : public EmDriver {
protected:
    void SetUp() override {
        EmDriver::SetUp();
        ASSERT_EQ(client->Open(), kOpenOk);
        em.cameras[0]->ClearLog();
    }
    // Writes a packet: the error number (0 on success).
    std::uint32_t Write(const Bytes& packet, std::uint32_t* written = nullptr) {
        std::uint32_t n = 0;
        // A failed write returns the last error and still reports the byte count, so a test can
        // check both.
        const bool ok = devio::WriteFile(client->control, packet.data(),
                                         static_cast<std::uint32_t>(packet.size()), &n, nullptr);
        if (written) *written = n;
        return ok ? 0 : sys::GetLastError();
    }
    // Reads a reply of length bytes; the bytes the driver reported.
    Bytes Read(std::uint32_t length, std::uint32_t* error = nullptr) {
        Bytes reply(length);
        std::uint32_t n = 0;
        const bool ok = devio::ReadFile(client->control, reply.data(), length, &n, nullptr);
        if (error) *error = ok ? 0 : sys::GetLastError();
        // The reply shrinks to what the driver reported: a 4100-byte read of a 6-byte reply
        // returns 6 bytes, and a failed read that reports 0 returns none.
        reply.resize(n);
        return reply;
    }
    bool EventSet(int i) {
        // A timeout of zero polls the event, so it has to be set already when this is called.
        return devio::WaitForSingleObject(client->events[i], 0) == devio::kWaitObject0;
    }
};

TEST_F(CommandChannel, CommandsRoundTrip) {
    struct Case {
        const char* name;
        Bytes packet;
        std::uint32_t readLength;
        Bytes reply;
    };
    const Case cases[] = {
        // A command reply loses its class byte.
        {"camera information", kInfoCommand, 42, Bytes(kInfoReply.begin() + 1, kInfoReply.end())},
        // A bridge reply comes back whole.
        {"connection start",
         {0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00},
         6,
         {0x23, 0x00, 0x02, 0x0D, 0x00, 0x00}},
        {"bridge table",
         {0x23, 0x00, 0x03, 0x02, 0x00, 0x05},
         10,
         {0x23, 0x00, 0x07, 0x02, 0x00, 0x05, 1, 2, 3, 4}},
        // A read longer than the reply reports only the reply's bytes.
        {"long read",
         {0x23, 0x00, 0x02, 0x0C, 0x00, 0x00},
         4100,
         {0x23, 0x00, 0x02, 0x0C, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t written = 0;
        ASSERT_EQ(Write(c.packet, &written), 0u);
        EXPECT_EQ(written, c.packet.size());
        // The events are polled between the write and the read, without waiting: the library must
        // be able to see them before it asks for the reply.
        EXPECT_TRUE(EventSet(0));
        EXPECT_TRUE(EventSet(1));
        std::uint32_t error = 1;
        EXPECT_EQ(Read(c.readLength, &error), c.reply);
        EXPECT_EQ(error, 0u);
    }
}

TEST_F(CommandChannel, LengthBytesFilledOnlyWhenZero) {
    ASSERT_EQ(Write(kInfoCommand), 0u);
    // The reply is fetched before the next write, which would otherwise wait for the reply still
    // owed.
    Read(42);
    ASSERT_EQ(Write({0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00}), 0u);
    Read(6);
    const auto log = em.cameras[0]->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].bytes.at(1), 0x00);
    // The command is 24 bytes and its length bytes were zero, so the driver fills in 24 - 3 = 21.
    // The second packet has 7 bytes and already says 3; the driver leaves that as it is, although
    // the same sum would give 4.
    EXPECT_EQ(log[0].bytes.at(2), kInfoCommand.size() - 3);
    EXPECT_EQ(log[1].bytes.at(2), 0x03);
}

TEST_F(CommandChannel, MalformedWritesSendNothing) {
    // An empty write succeeds and sends nothing. The sizes in the loop are refused: 1 and 2 bytes
    // are too short to hold the class and the two length bytes, and the others are larger than
    // 4096.
    EXPECT_EQ(Write({}), 0u);
    for (std::size_t size : {1u, 2u, 4097u, 4099u, 4100u, 5000u}) {
        Bytes packet(size, 0);
        packet[0] = 0x3F;
        // The event must be clear before the write, or the check after it would prove nothing.
        ASSERT_FALSE(EventSet(0));
        EXPECT_EQ(Write(packet), Err(wdm::STATUS_UNSUCCESSFUL)) << size;
        EXPECT_FALSE(EventSet(0)) << size;
    }
    EXPECT_TRUE(em.cameras[0]->Log().empty());
}

TEST_F(CommandChannel, ReplyLengthWordBeyondTheAreaStopsAtItsEnd) {
    // The camera claims a far longer reply than it can have sent. The read asks for 4100 bytes and
    // gets 4095, one less than 4096, in line with the class byte dropped from a command reply.
    em.cameras[0]->SetReplyLengthWord(0xFFFFu);
    ASSERT_EQ(Write(kInfoCommand), 0u);
    std::uint32_t error = 1;
    const Bytes reply = Read(4100, &error);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(reply.size(), 4095u);
}

TEST_F(CommandChannel, CameraErrorShowsInTheImageStatus) {
    // The write itself succeeds, because the camera reports the failure separately, through the
    // host's status range. It becomes visible only in the image status, once the camera has
    // answered and the handler has run.
    em.cameras[0]->FailCommands(1);
    ASSERT_EQ(Write(kInfoCommand), 0u);
    // The connection start at open, then this one (the camera may count the
    // first after the driver has read its reply).
    em.cameras[0]->WaitAnswered(2);
    // The status range's handler runs on the DPC thread.
    wdm::FlushDeferredWork();
    ImageDataStatus status{};
    ASSERT_EQ(client->Control(PD_GET_IMAGE_DATA_STATUS, nullptr, 0, &status, sizeof status), 0u);
    EXPECT_EQ(status.cam_stat, kStatusTransferError);
}

TEST_F(CommandChannel, ConsoleAndRawCodes) {
    std::uint8_t out[64] = {};
    std::uint32_t bytes = 99;
    // The console buffer's size is not known before it is read.
    ASSERT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_BUFFER, nullptr, 0, out, 64, &bytes), 0u);
    EXPECT_EQ(bytes, 0u);
    const std::string text = "bridge console ready\n";
    std::uint32_t size = 0;
    ASSERT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE, nullptr, 0, &size, 4, &bytes), 0u);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(bytes, 4u);
    // The camera's number never sizes a copy past the caller's buffer.
    EXPECT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_BUFFER, nullptr, 0, out, 8, &bytes),
              Err(wdm::STATUS_BUFFER_TOO_SMALL));
    ASSERT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_BUFFER, nullptr, 0, out, 64, &bytes), 0u);
    ASSERT_EQ(bytes, text.size());
    // The text comes back as quadlets whose value has the first character in the highest byte:
    // "brid" is 0x62726964, which a little-endian host has in memory as "dirb". The 21 characters
    // make five quadlets, and the loop stops at 20.
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        const std::uint32_t quadlet = (std::uint32_t(std::uint8_t(text[i])) << 24) |
                                      (std::uint32_t(std::uint8_t(text[i + 1])) << 16) |
                                      (std::uint32_t(std::uint8_t(text[i + 2])) << 8) |
                                      std::uint8_t(text[i + 3]);
        std::uint32_t got = 0;
        // Copied and not cast, since out is a byte array without the alignment of a 32-bit value.
        std::memcpy(&got, out + i, 4);
        EXPECT_EQ(got, quadlet) << i;
    }
    // The 21st character has no full quadlet and is found at its own place.
    EXPECT_EQ(out[20], '\n');
    // A console character moves the console position on.
    std::uint32_t before = 0, after = 0, ch = 'x', verbosity = 3;
    ASSERT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_POS, nullptr, 0, &before, 4), 0u);
    EXPECT_EQ(client->Control(PD_PUT_BRIDGE_CONSOLE_CHAR, &ch, 4, nullptr, 0), 0u);
    EXPECT_EQ(client->Control(PD_SET_BRIDGE_CONSOLE_VERBOSITY, &verbosity, 4, nullptr, 0), 0u);
    ASSERT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_POS, nullptr, 0, &after, 4), 0u);
    // Both requests lie between the two readings, so a step of exactly one also shows that setting
    // the verbosity does not move the position.
    EXPECT_EQ(after, before + 1);
    // A raw exchange returns the whole reply; a packet past the command area
    // is refused and nothing is sent.
    const Bytes start{0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00};
    ASSERT_EQ(client->Control(PD_RAW_COMM, start.data(), 7, out, 64, &bytes), 0u);
    // Unlike a read after a write, a raw exchange sends the command and returns the reply in one
    // request.
    EXPECT_EQ(Bytes(out, out + bytes), (Bytes{0x23, 0x00, 0x02, 0x0D, 0x00, 0x00}));
    em.cameras[0]->ClearLog();
    Bytes big(4097, 0);
    big[0] = 0x3F;
    EXPECT_EQ(client->Control(PD_RAW_COMM, big.data(), 4097, out, 64, &bytes),
              Err(wdm::STATUS_UNSUCCESSFUL));
    EXPECT_TRUE(em.cameras[0]->Log().empty());
}

// The command channel's waits on virtual time: the clock moves in steps of
// 100 ms while a request waits, and the virtual time it took is checked.
class CommandWaits : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock is installed before the system and the client exist, so the driver's
        // waits use it from the beginning.
        clockGuard = std::make_unique<sys::ScopedClock>(clock);
        em = std::make_unique<EmSystem>();
        client = std::make_unique<ContractClient>(InterfacePaths().at(0));
        ASSERT_EQ(client->Open(), kOpenOk);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: closing the client and the system may still
        // use the clock, so it is restored last.
        client.reset();
        em.reset();
        clockGuard.reset();
    }
    // Runs request on a thread of its own, moving the clock until it is
    // done; the virtual microseconds it took.
    std::uint64_t Timed(const std::function<void()>& request) {
        // The request blocks on virtual time, so it needs a thread of its own while this one moves
        // the clock. The limit is 1000 steps of 100 ms, or 100 seconds of virtual time.
        std::atomic<bool> done{false};
        const std::uint64_t start = clock.NowMicros();
        std::uint64_t end = 0;
        std::thread t([&] {
            request();
            // Taken on the request's thread as soon as it returns. The clock can be moved once
            // more before the loop sees done, so reading the time after the join could add a step.
            end = clock.NowMicros();
            done = true;
        });
        // Lets the request reach its wait before time moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 1000 && !done; ++i) {
            clock.Advance(100'000);
            // A short real pause after each step gives the waiting thread a chance to wake before
            // time moves again.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The join also makes end and the request's results visible to this thread, so only done
        // has to be atomic.
        t.join();
        return end - start;
    }
    bool Write(const Bytes& packet) {
        std::uint32_t n = 0;
        return devio::WriteFile(client->control, packet.data(),
                                static_cast<std::uint32_t>(packet.size()), &n, nullptr);
    }

    // Declared first so that it is destroyed last: clockGuard and the system refer to it.
    sys::VirtualClock clock;
    std::unique_ptr<sys::ScopedClock> clockGuard;
    std::unique_ptr<EmSystem> em;
    std::unique_ptr<ContractClient> client;
};

TEST_F(CommandWaits, ReplyThatNeverComesFailsTheReadAfterElevenSeconds) {
    em->cameras[0]->DropReplies(1);
    // The write succeeds although the reply is dropped: it does not wait for the camera's answer
    // to its own command. The read is where the loss shows.
    ASSERT_TRUE(Write(kInfoCommand));
    Bytes reply(42, 0xEE);
    std::uint32_t n = 99, error = 0;
    const std::uint64_t took = Timed([&] {
        if (!devio::ReadFile(client->control, reply.data(), 42, &n, nullptr))
            error = sys::GetLastError();
    });
    EXPECT_EQ(error, Err(wdm::STATUS_IO_TIMEOUT));
    // n starts at 99, so the zero shows that a failed read reports no bytes.
    EXPECT_EQ(n, 0u);
    EXPECT_GE(took, 11'000'000u);
    // The upper bound is loose because the clock may advance several steps before the waiting
    // thread gets to run.
    EXPECT_LT(took, 20'000'000u);
}

TEST_F(CommandWaits, SecondWriteWaitsForTheOwedReply) {
    em->cameras[0]->DropReplies(1);
    ASSERT_TRUE(Write(kInfoCommand));
    bool sent = false;
    // The first reply is still owed, so the second write waits, gives up after at least 5 seconds
    // of virtual time, and then sends its command anyway.
    const std::uint64_t took = Timed([&] { sent = Write(kInfoCommand); });
    EXPECT_TRUE(sent);
    EXPECT_GE(took, 5'000'000u);
    EXPECT_LT(took, 10'000'000u);
    Bytes reply(42);
    std::uint32_t n = 0;
    // This read runs without moving the clock, because the second command is answered at once. Its
    // reply is whole, so the abandoned command has not put the channel out of step.
    ASSERT_TRUE(devio::ReadFile(client->control, reply.data(), 42, &n, nullptr));
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + n),
              Bytes(kInfoReply.begin() + 1, kInfoReply.end()));
}

// Requests that must let other I/O finish first, sent while a read waits for
// a reply the camera never sends: each returns only after the read has
// failed (11 s of virtual time later), then its undo brings the device back.
TEST_F(CommandWaits, PnpAndPowerRequestsWaitForAReadInProgress) {
    // request has to wait for the read in progress, and undo returns the device to its working
    // state so that the next case can use the same connection.
    struct Case {
        const char* name;
        std::function<wdm::NTSTATUS(wdm::PDEVICE_OBJECT pdo)> request;
        std::function<void(wdm::PDEVICE_OBJECT pdo)> undo;
    };
    const Case cases[] = {
        {"query stop", [](auto pdo) { return wdm::SendPnp(pdo, wdm::IRP_MN_QUERY_STOP_DEVICE); },
         [](auto pdo) { wdm::SendPnp(pdo, wdm::IRP_MN_CANCEL_STOP_DEVICE); }},
        {"query remove",
         [](auto pdo) { return wdm::SendPnp(pdo, wdm::IRP_MN_QUERY_REMOVE_DEVICE); },
         [](auto pdo) { wdm::SendPnp(pdo, wdm::IRP_MN_CANCEL_REMOVE_DEVICE); }},
        {"power down for sleep",
         [](auto) { return wdm::SetSystemPowerState(wdm::PowerSystemSleeping3); },
         [](auto) { wdm::SetSystemPowerState(wdm::PowerSystemWorking); }},
    };
    wdm::PDEVICE_OBJECT pdo = em->Bus().PdoOf(1);
    ASSERT_NE(pdo, nullptr);
    // The driver's own device object sits on top of the camera's PDO. The test reads its extension
    // directly to see when the read has started and which state the device is in.
    auto* ext = static_cast<EmFwDeviceExtension*>(pdo->AttachedDevice->DeviceExtension);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One reply is dropped in each case, since every case issues a command of its own.
        em->cameras[0]->DropReplies(1);
        ASSERT_TRUE(Write(kInfoCommand));
        std::atomic<bool> readDone{false}, requestDone{false};
        // Taken before the reader starts. The clock stands still until the loop further down, so
        // this is also the virtual time at which the read begins.
        const std::uint64_t start = clock.NowMicros();
        std::uint64_t returned = 0;  // virtual time when the request returned
        std::uint32_t readError = 0;
        std::thread reader([&] {
            Bytes reply(42);
            std::uint32_t n = 0;
            if (!devio::ReadFile(client->control, reply.data(), 42, &n, nullptr))
                readError = sys::GetLastError();
            readDone = true;
        });
        // The read holds its I/O reference while it waits for the reply.
        for (int i = 0; i < 5000 && wdm::KeReadStateEvent(&ext->StopEvent) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(wdm::KeReadStateEvent(&ext->StopEvent), 0);
        wdm::NTSTATUS status = wdm::STATUS_UNSUCCESSFUL;
        std::thread requester([&] {
            status = c.request(pdo);
            returned = clock.NowMicros();
            requestDone = true;
        });
        // Lets the request reach its wait before time moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Time has not moved yet, so the read cannot have timed out and the request must still be
        // waiting.
        EXPECT_FALSE(requestDone);
        // The loop watches the reader alone: its timeout is what releases the request, and both
        // threads are joined afterwards.
        for (int i = 0; i < 1000 && !readDone; ++i) {
            clock.Advance(100'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader.join();
        requester.join();
        EXPECT_EQ(readError, Err(wdm::STATUS_IO_TIMEOUT));
        EXPECT_EQ(status, wdm::STATUS_SUCCESS);
        // Not before the read failed, 11 s after it began.
        EXPECT_GE(returned - start, 11'000'000u);
        c.undo(pdo);
        wdm::FlushDeferredWork();
        // The state has to be back at Working, or the command of the next case would be refused.
        EXPECT_EQ(DeviceStateOf(ext), static_cast<wdm::ULONG>(Working));
    }
    // The connection carries on.
    std::uint16_t retries = 0;
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, &retries, 2), 0u);
    // The default value is still there, so the connection has come through the stop, the removal
    // query and the sleep without a new Open.
    EXPECT_EQ(retries, 1000);
}

class NotificationTest : public EmDriver {
protected:
    void Pend(std::uint32_t mask) {
        // The same record is the input and the output of the request: the driver reads the mask
        // from it and later writes back the events and the status. It has to stay in place until
        // the request ends, so a test calls Pend again only after the earlier one has finished.
        record = KelboNotificationCB{mask, 0, 0, 0};
        overlapped = std::make_unique<devio::Overlapped>();
        overlapped->hEvent = devio::CreateEvent(nullptr, true, false);
        std::uint32_t bytes = 0;
        ASSERT_FALSE(devio::DeviceIoControl(client->notify, PD_EVENT_NOTIFICATION_REQUEST, &record,
                                            sizeof record, &record, sizeof record, &bytes,
                                            overlapped.get()));
        ASSERT_EQ(sys::GetLastError(), sys::kErrorIoPending);
    }
    void TearDown() override {
        if (overlapped && overlapped->hEvent) devio::CloseHandle(overlapped->hEvent);
        EmDriver::TearDown();
    }
    // Error number and bytes of the finished request.
    std::uint32_t Result(std::uint32_t* bytes) {
        // The last argument makes the call wait, so use it only where something is sure to end the
        // request. Tests that expect it to stay pending use HasOverlappedCompleted.
        const bool ok = devio::GetOverlappedResult(client->notify, *overlapped, bytes, true);
        return ok ? 0 : sys::GetLastError();
    }

    KelboNotificationCB record{};
    std::unique_ptr<devio::Overlapped> overlapped;
};

TEST_F(NotificationTest, SecondRequestIsRefusedAndCloseCancels) {
    ASSERT_EQ(client->Open(), kOpenOk);
    Pend(3);
    KelboNotificationCB second{3, 0, 0, 0};
    // The device holds one notification request at a time. A second is refused at once and the
    // first stays pending.
    EXPECT_EQ(client->Control(PD_EVENT_NOTIFICATION_REQUEST, &second, sizeof second, &second,
                              sizeof second),
              Err(wdm::STATUS_DEVICE_NOT_READY));
    EXPECT_FALSE(devio::HasOverlappedCompleted(*overlapped));
    // The notification handle is taken out of the client and kept open. That way the completion
    // below can come only from closing the control handle, and the handle is closed once, by hand,
    // at the end.
    const devio::Handle notify = client->notify;
    client->notify = devio::kInvalidHandle;
    devio::CloseHandle(client->control);
    client->control = devio::kInvalidHandle;
    // The control handle's cleanup completes the request pended on the other.
    EXPECT_TRUE(devio::HasOverlappedCompleted(*overlapped));
    EXPECT_EQ(record.NotificationStatus, NOTIFICATION_STATUS_CANCELLED);
    EXPECT_EQ(record.EventsNotifiedMask, 0u);
    devio::CloseHandle(notify);
}

TEST_F(NotificationTest, CancelIoEndsTheRequest) {
    ASSERT_EQ(client->Open(), kOpenOk);
    Pend(3);
    EXPECT_TRUE(devio::CancelIo(client->notify));
    std::uint32_t bytes = 0;
    // Waits until the cancelled request has really ended, because the next Pend reuses record and
    // replaces overlapped.
    EXPECT_EQ(Result(&bytes), devio::kErrorOperationAborted);
    // The slot is free again.
    Pend(3);
}

// A notification request that reaches the driver after its file's cleanup
// (a thread still inside DeviceIoControl while another closes the handle)
// ends cancelled at once instead of holding the device's only slot.
class FileRequests {
public:
    explicit FileRequests(wdm::PDEVICE_OBJECT device) : device_(device) {}

    // Sends major for the file as the I/O manager does; the request's status
    // when it completed at once, STATUS_PENDING when it is still pending.
    wdm::NTSTATUS Send(wdm::UCHAR major, wdm::ULONG code = 0) {
        // One object handles one request at a time, with the event, the status block and the IRP
        // shared between calls. The event is cleared again for each request, since it decides
        // below whether the request has completed.
        wdm::KeInitializeEvent(&done_, wdm::NotificationEvent, FALSE);
        // Builds a device control request even for create, cleanup and close. The major function
        // is then replaced in the next stack location, before the driver sees it.
        irp_ = wdm::IoBuildDeviceIoControlRequest(code, device_, &record_, sizeof record_, &record_,
                                                  sizeof record_, FALSE, &done_, &status_);
        wdm::PIO_STACK_LOCATION next = wdm::IoGetNextIrpStackLocation(irp_);
        next->MajorFunction = major;
        // All requests from one object carry the same file object, which lets the driver connect a
        // late notification request with the cleanup of its file.
        next->FileObject = &file_;
        wdm::IoCallDriver(device_, irp_);
        // status_ is valid only once the event is set. Until then the request is pending, and
        // record_ and status_ must stay in place.
        return wdm::KeReadStateEvent(&done_) != 0 ? status_.Status : wdm::STATUS_PENDING;
    }
    // Cancels the request still pending and waits for its end.
    wdm::NTSTATUS Cancel() {
        // Call this only after Send has returned STATUS_PENDING: an IRP that has completed no
        // longer belongs to the caller. The wait is needed because the status is read from
        // status_, which is filled in on completion.
        wdm::IoCancelIrp(irp_);
        wdm::KeWaitForSingleObject(&done_, wdm::Executive, wdm::KernelMode, FALSE, nullptr);
        return status_.Status;
    }

    KelboNotificationCB record_{3, 0, 0, 0};

private:
    wdm::PDEVICE_OBJECT device_;
    wdm::FILE_OBJECT file_{};
    wdm::KEVENT done_{};
    wdm::IO_STATUS_BLOCK status_{};
    wdm::PIRP irp_ = nullptr;
};

TEST_F(NotificationTest, ARequestAfterItsFilesCleanupEndsCancelled) {
    ASSERT_EQ(client->Open(), kOpenOk);
    wdm::PDEVICE_OBJECT fdo = em.Bus().PdoOf(1)->AttachedDevice;
    // The two rounds differ only in the cleanup. Before it the request is accepted and stays
    // pending until it is cancelled; after it the same request ends cancelled without any help.
    for (const bool cleanedUp : {false, true}) {
        SCOPED_TRACE(cleanedUp ? "after cleanup" : "before cleanup");
        // A new object in each round means a new file, so the cleanup of one round cannot affect
        // the other.
        FileRequests file(fdo);
        ASSERT_EQ(file.Send(wdm::IRP_MJ_CREATE), wdm::STATUS_SUCCESS);
        if (cleanedUp) ASSERT_EQ(file.Send(wdm::IRP_MJ_CLEANUP), wdm::STATUS_SUCCESS);
        const wdm::NTSTATUS status =
            file.Send(wdm::IRP_MJ_DEVICE_CONTROL, PD_EVENT_NOTIFICATION_REQUEST);
        if (cleanedUp) {
            EXPECT_EQ(status, wdm::STATUS_CANCELLED);
        } else {
            EXPECT_EQ(status, wdm::STATUS_PENDING);
            EXPECT_EQ(file.Cancel(), wdm::STATUS_CANCELLED);
        }
        // Either way the slot is free for the library's own request.
        Pend(3);
        // The library's request is ended as well, so that the next round finds the slot free.
        EXPECT_TRUE(devio::CancelIo(client->notify));
        std::uint32_t bytes = 0;
        EXPECT_EQ(Result(&bytes), devio::kErrorOperationAborted);
        EXPECT_EQ(file.Send(wdm::IRP_MJ_CLOSE), wdm::STATUS_SUCCESS);
    }
}

// Unplugging a node resets the bus: a request for bus resets only completes
// with the reset's bit, never the removal's. Afterwards the open group fails
// with STATUS_INVALID_DEVICE_STATE, though PD_CAM_CLOSE still closes.
TEST_F(NotificationTest, UnplugReportsTheResetToARequestForResetsOnly) {
    ASSERT_EQ(client->Open(), kOpenOk);
    Pend(kNotifyBusReset);
    em.cameras[0]->Unplug();
    em.Bus().WaitTopology();
    std::uint32_t bytes = 0;
    EXPECT_EQ(Result(&bytes), 0u);
    EXPECT_EQ(record.EventsNotifiedMask, kNotifyBusReset);
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
    EXPECT_EQ(client->Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
    // Even after PD_CAM_CLOSE the answer is the device's state and not a closed file, because the
    // removed device is checked first.
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
    std::uint8_t reply[4];
    std::uint32_t n = 0;
    EXPECT_FALSE(devio::ReadFile(client->control, reply, 4, &n, nullptr));
    EXPECT_EQ(sys::GetLastError(), Err(wdm::STATUS_INVALID_DEVICE_STATE));
}

TEST_F(NotificationTest, BusResetCompletesARequestAskingForIt) {
    ASSERT_EQ(client->Open(), kOpenOk);
    Pend(kNotifyBusReset);
    em.bus->Reset();
    std::uint32_t bytes = 0;
    EXPECT_EQ(Result(&bytes), 0u);
    // The whole record comes back, four 32-bit fields or 16 bytes.
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(record.EventsNotifiedMask, kNotifyBusReset);
    EXPECT_EQ(record.NotificationStatus, 0u);
    // A request for removal only stays pending through a reset.
    Pend(kNotifyDeviceRemoved);
    em.bus->Reset();
    // Waits until the reset has been handled in full. Otherwise the request might look pending
    // only because the driver had not got to it yet.
    em.Bus().WaitTopology();
    wdm::FlushDeferredWork();
    EXPECT_FALSE(devio::HasOverlappedCompleted(*overlapped));
    // The first request after the reset retries on the new generation.
    std::uint16_t retries = 0;
    EXPECT_EQ(client->Control(PD_GET_RETRIES, nullptr, 0, &retries, 2), 0u);
    ULONG position = 0;
    EXPECT_EQ(client->Control(PD_GET_BRIDGE_CONSOLE_POS, nullptr, 0, &position, 4), 0u);
}

// (A request for both events may see the unplug's bus reset first.)
TEST_F(NotificationTest, RemovalCompletesWithMaskOne) {
    ASSERT_EQ(client->Open(), kOpenOk);
    // Asks for the removal alone, so the bus reset that comes with the unplug cannot complete the
    // request first.
    Pend(kNotifyDeviceRemoved);
    em.cameras[0]->Unplug();
    em.Bus().WaitTopology();
    std::uint32_t bytes = 0;
    EXPECT_EQ(Result(&bytes), 0u);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(record.EventsNotifiedMask, kNotifyDeviceRemoved);
    EXPECT_EQ(record.NotificationStatus, 0u);
    // The version can normally be read without an open camera, but a removed device refuses this
    // code too.
    EXPECT_EQ(client->Control(PD_GET_VER, nullptr, 0, nullptr, 0),
              Err(wdm::STATUS_INVALID_DEVICE_STATE));
}

// The maker check at open: another vendor's node, or a ROM that cannot be
// read, answers 45 with the line that says why, and stays closed.
TEST(EmDriverBinding, MakerCheckFailuresAnswerDriverError) {
    struct Case {
        const char* name;
        std::uint32_t companyId;
        bool romUnreadable;
        // The start of the debug line that gives the reason. The rest, such as the reference value
        // or the status, is left out of the comparison.
        const char* line;
    };
    // The line for another vendor shows the id 0x00ABCD as 0x00ABCD00, because the driver prints
    // the whole quadlet, in which the id fills the upper 24 bits. A companyId of 0 keeps the
    // simulated camera's default.
    const Case cases[] = {
        {"another vendor", 0x00ABCD, false,
         "DRV: PD_CAM_OPEN_Handler: Invalid Driver Loaded - Read(0x00ABCD00):Ref(0x"},
        {"unreadable ROM", 0, true, "DRV: PD_CAM_OPEN_Handler: Could not read MFR - Status (0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::emcam::EmCameraDescription d;
        if (c.companyId) d.companyId = c.companyId;  // else the maker's
        EmSystem em({d});
        auto paths = InterfacePaths();
        ASSERT_EQ(paths.size(), 1u);
        ContractClient client(paths[0]);
        // The fault is added after the camera has been found, so it hits the read made by Open and
        // not the detection of the device.
        if (c.romUnreadable)
            em.bus->AddFault(
                fw::FaultRule::AtAddress(1, 0xFFFFF000040Cull, 4, fw::Status::AddressError));
        // The capture starts just before Open and belongs to this case alone, so a line from an
        // earlier case cannot satisfy the search.
        dbgout::ScopedCapture capture;
        EXPECT_EQ(client.Open(), kOpenDriverError);
        bool found = false;
        // rfind with position 0 matches only at the start of the message.
        for (const std::string& m : capture.Messages()) found = found || m.rfind(c.line, 0) == 0;
        EXPECT_TRUE(found);
        EXPECT_EQ(client.Control(PD_GET_RETRIES, nullptr, 0, nullptr, 0),
                  Err(wdm::STATUS_FILE_CLOSED));
        em.bus->ClearFaults();
    }
}

// Plug and Play sequences sent to the camera's stack, then a new handle.
TEST(EmDriverPnp, SequencesThenCreate) {
    struct Case {
        const char* name;
        std::vector<wdm::UCHAR> minors;
        wdm::NTSTATUS create;
    };
    // A new handle is refused while the device is stopped or has a removal query pending. A
    // restart or the matching cancel makes it available again, and a cancel without a query
    // changes nothing.
    const Case cases[] = {
        {"stopped",
         {wdm::IRP_MN_QUERY_STOP_DEVICE, wdm::IRP_MN_STOP_DEVICE},
         wdm::STATUS_INVALID_DEVICE_STATE},
        {"restarted",
         {wdm::IRP_MN_QUERY_STOP_DEVICE, wdm::IRP_MN_STOP_DEVICE, wdm::IRP_MN_START_DEVICE},
         wdm::STATUS_SUCCESS},
        {"query stop cancelled",
         {wdm::IRP_MN_QUERY_STOP_DEVICE, wdm::IRP_MN_CANCEL_STOP_DEVICE},
         wdm::STATUS_SUCCESS},
        {"query remove pending",
         {wdm::IRP_MN_QUERY_REMOVE_DEVICE},
         wdm::STATUS_INVALID_DEVICE_STATE},
        {"query remove cancelled",
         {wdm::IRP_MN_QUERY_REMOVE_DEVICE, wdm::IRP_MN_CANCEL_REMOVE_DEVICE},
         wdm::STATUS_SUCCESS},
        {"cancel remove without query", {wdm::IRP_MN_CANCEL_REMOVE_DEVICE}, wdm::STATUS_SUCCESS},
        {"cancel stop without query", {wdm::IRP_MN_CANCEL_STOP_DEVICE}, wdm::STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own system, so the state left by one sequence does not reach the
        // next.
        EmSystem em;
        wdm::PDEVICE_OBJECT pdo = em.Bus().PdoOf(1);
        ASSERT_NE(pdo, nullptr);
        // Every step must succeed by itself, including a cancel that no query came before. Only
        // the handle opened afterwards tells the cases apart.
        for (wdm::UCHAR minor : c.minors) EXPECT_EQ(wdm::SendPnp(pdo, minor), wdm::STATUS_SUCCESS);
        const devio::Handle h = devio::CreateFile(InterfacePaths().at(0),
                                                  devio::kGenericRead | devio::kGenericWrite, 1, 0);
        if (c.create == wdm::STATUS_SUCCESS) {
            EXPECT_NE(h, devio::kInvalidHandle);
        } else {
            EXPECT_EQ(h, devio::kInvalidHandle);
            EXPECT_EQ(sys::GetLastError(), Err(c.create));
        }
        if (h != devio::kInvalidHandle) devio::CloseHandle(h);
        // Ends the removal query that this case leaves pending, so that the system is taken down
        // from a normal state.
        if (c.minors.back() == wdm::IRP_MN_QUERY_REMOVE_DEVICE)
            wdm::SendPnp(pdo, wdm::IRP_MN_CANCEL_REMOVE_DEVICE);
    }
}

TEST(EmDriverPnp, CapabilitiesAreRemovableWithoutSurpriseRemovalOk) {
    EmSystem em;
    // Starts as all zeros, so Removable can be true only if the camera's stack has set it.
    wdm::DEVICE_CAPABILITIES caps{};
    ASSERT_EQ(wdm::SendPnp(em.Bus().PdoOf(1), wdm::IRP_MN_QUERY_CAPABILITIES, &caps),
              wdm::STATUS_SUCCESS);
    EXPECT_TRUE(caps.Removable);
    EXPECT_FALSE(caps.SurpriseRemovalOK);
}

// A system sleep asks for the device state that the capabilities map it to,
// and waking asks for D0 again; the camera connection carries on.
TEST(EmDriverPower, SleepAndWakeAskForDevicePowerStates) {
    EmSystem em;
    ContractClient client(InterfacePaths().at(0));
    ASSERT_EQ(client.Open(), kOpenOk);
    wdm::PDEVICE_OBJECT fdo = em.Bus().PdoOf(1)->AttachedDevice;
    ASSERT_NE(fdo, nullptr);
    struct Step {
        wdm::SYSTEM_POWER_STATE system;
        wdm::DEVICE_POWER_STATE device;
    };
    // Two depths of sleep, each followed by waking, so the return to D0 is checked after both.
    // Sleep and hibernation both map to D3.
    for (const Step& step : {Step{wdm::PowerSystemSleeping3, wdm::PowerDeviceD3},
                             Step{wdm::PowerSystemWorking, wdm::PowerDeviceD0},
                             Step{wdm::PowerSystemHibernate, wdm::PowerDeviceD3},
                             Step{wdm::PowerSystemWorking, wdm::PowerDeviceD0}}) {
        ASSERT_EQ(wdm::SetSystemPowerState(step.system), wdm::STATUS_SUCCESS);
        // The device power request may still be under way when the system request returns, so the
        // recorded state is read after the deferred work.
        wdm::FlushDeferredWork();
        EXPECT_EQ(wdm::RecordedDevicePowerState(fdo), step.device) << step.system;
    }
    std::uint16_t retries = 0;
    EXPECT_EQ(client.Control(PD_GET_RETRIES, nullptr, 0, &retries, 2), 0u);
    EXPECT_EQ(retries, 1000);
}

TEST(EmDriverWmi, DebugLevelThroughBlockItemAndControlCode) {
    EmSystem em;
    auto providers = wdm::WmiProviders();
    ASSERT_EQ(providers.size(), 1u);
    wdm::PDEVICE_OBJECT fdo = providers[0];
    // Instances are named after the PDO, so the registration must carry this flag together with
    // the camera's own PDO.
    const auto reg = wdm::WmiQueryRegistration(fdo);
    EXPECT_EQ(reg.flags, wdm::WMIREG_FLAG_INSTANCE_PDO);
    EXPECT_EQ(reg.mofResourceName, u"MofResourceName");
    EXPECT_EQ(reg.pdo, em.Bus().PdoOf(1));

    // The block is a four-byte level, a two-byte length at offset 4 and the text from offset 6.
    const wdm::ULONG size = 6 + sizeof kDebugLevelText;
    std::vector<std::uint8_t> block;
    wdm::ULONG needed = 0;
    // One byte too few is refused, and the size needed is reported so that the caller can ask
    // again.
    EXPECT_EQ(wdm::WmiQueryBlock(fdo, kDebugLevelBlock, size - 1, &block, &needed),
              wdm::STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, size);

    const std::uint8_t five[4] = {5, 0, 0, 0};
    // Setting the block takes just the four bytes of the level, not the whole block that a query
    // returns. Three bytes are refused for their length.
    EXPECT_EQ(wdm::WmiSetBlock(fdo, kDebugLevelBlock, five), wdm::STATUS_SUCCESS);
    EXPECT_EQ(DebugLevel.load(), 5);
    EXPECT_EQ(wdm::WmiSetBlock(fdo, kDebugLevelBlock, std::span(five, 3)),
              wdm::STATUS_INFO_LENGTH_MISMATCH);
    const std::uint8_t two[4] = {2, 0, 0, 0};
    // Item 1 is the level and can be set. Item 2 is read-only, even with data of a valid length.
    EXPECT_EQ(wdm::WmiSetItem(fdo, kDebugLevelBlock, 1, two), wdm::STATUS_SUCCESS);
    EXPECT_EQ(wdm::WmiSetItem(fdo, kDebugLevelBlock, 2, two), wdm::STATUS_WMI_READ_ONLY);
    EXPECT_EQ(wdm::WmiSetItem(fdo, kDebugLevelBlock, 1, std::span(two, 2)),
              wdm::STATUS_INFO_LENGTH_MISMATCH);
    EXPECT_EQ(wdm::WmiQueryBlock(fdo, kDebugLevelBlock, size, &block, &needed),
              wdm::STATUS_SUCCESS);
    ASSERT_EQ(block.size(), size);
    // The level is the 2 set through item 1, so the refused requests after it have changed
    // nothing.
    EXPECT_EQ(block[0], 2);
    EXPECT_EQ(block[4], sizeof kDebugLevelText);

    ContractClient client(InterfacePaths().at(0));
    // The top bit does not become part of the level: 0x80000004 sets it to 4. The control code
    // changes the same DebugLevel as the WMI requests.
    const std::uint32_t level = 0x80000004u;
    EXPECT_EQ(client.Control(PD_SET_DEBUGGING_LEVELS, &level, 4, nullptr, 0), 0u);
    EXPECT_EQ(DebugLevel.load(), 4);
    const std::uint32_t one = 1;
    EXPECT_EQ(client.Control(PD_SET_DEBUGGING_LEVELS, &one, 4, nullptr, 0), 0u);
}

TEST(EmDriverBinding, CameraWithoutUnitDependentDirectoryIsClaimedAtDefaultBase) {
    sim::emcam::EmCameraDescription plain;
    plain.unitDependentDirectory = false;
    EmSystem em({plain});
    ContractClient client(InterfacePaths().at(0));
    ASSERT_EQ(client.Open(), kOpenOk);
    // Finding the host's id in the owner register shows that the driver wrote to the right address
    // without the directory that normally gives it.
    EXPECT_EQ(em.cameras[0]->Owner(), kOurId);
    EXPECT_EQ(client.Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0), 0u);
}

TEST(EmDriverBinding, OneInterfacePerEmCameraAndNoneForOtherUnits) {
    sim::emcam::EmCameraDescription second;
    // Each camera has its own chip id, so the nodes can be told apart on the bus; the first keeps
    // the default.
    second.chipId = 2;
    sim::emcam::EmCameraDescription otherUnit;
    otherUnit.chipId = 3;
    // A different software version makes this a unit the driver does not serve, so three nodes
    // give two interfaces.
    otherUnit.unitSwVersion = 0x020001;
    EmSystem em({{}, second, otherUnit});
    EXPECT_EQ(InterfacePaths().size(), 2u);
}

}  // namespace
}  // namespace orva::em1394::testing

// Seeds for device_replies: the real driver's answers, a removed camera's,
// an old driver, a recovery, and statuses from each translation row.
#include <cstring>
#include <vector>

#include "common/testing/fuzz_seeds.h"
#include "emlib/ddi/fuzz/device_replies.h"

using orva::emlib::fuzz::DeviceAnswers;

namespace {

// Builds one input as the fuzz target reads it: the packed struct byte for byte, then the reply.
// The target takes everything after sizeof a as the device's reply, so an empty reply is valid.
void Seed(const std::filesystem::path& folder, const char* name, const DeviceAnswers& a,
          std::vector<std::uint8_t> reply) {
    std::vector<std::uint8_t> bytes(sizeof a);
    std::memcpy(bytes.data(), &a, sizeof a);
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    orva::testing::WriteSeed(folder, name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    // Filled by position, so the order must follow DeviceAnswers: version 0x0200, both opens 0,
    // camStat 103, and the last value, 4, is readBytes.
    const DeviceAnswers real{0x0200, 0, 0, 103, 0, 0, 0, 0, 0, 0, 0, 4};
    Seed(folder, "real_driver", real, {0x3F, 0x00, 0x01, 0x02});
    DeviceAnswers old = real;
    // Below the 0x0200 that Opened tests for, so no notification thread starts.
    old.version = 0x0100;
    Seed(folder, "old_driver", old, {});
    DeviceAnswers recovery = real;
    // Only the first open answers 50; secondOpen keeps the 0 copied from real.
    recovery.openStatus = 50;
    Seed(folder, "recovery", recovery, {1});
    DeviceAnswers acquiring = real;
    acquiring.camStat = 100;
    acquiring.bytesLeft = 4096;
    acquiring.frameCount = 2;
    acquiring.endCount = 2;
    acquiring.startCount = 3;
    acquiring.interruptMode = 3;
    Seed(folder, "acquiring", acquiring, {9, 9, 9});
    DeviceAnswers serial = real;
    serial.camStat = 205;
    serial.stacked = 1;
    Seed(folder, "serial_link_status", serial, {0x23, 0x00});
    DeviceAnswers failing = real;
    failing.statusFails = 1;
    failing.openStatus = -1;
    Seed(folder, "failing_requests", failing, {});
    return 0;
}

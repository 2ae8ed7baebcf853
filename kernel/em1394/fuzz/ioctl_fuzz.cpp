// CvEMFW's I/O control requests with caller-made buffers, sent through
// platform/devio as a user program would. Input: byte 0 picks the code,
// byte 1 the output size, byte 2 bit 0 opens the camera first; the rest is
// the input buffer.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/em1394/tests/em_fixture.h"
#include "platform/sys/clock.h"

namespace {

using namespace orva::em1394;

// Every code of the contract except the notification request, which pends
// (it would block a synchronous handle), and a few outside it.
constexpr std::uint32_t kCodes[] = {PD_CAM_CLOSE,
                                    PD_CAM_OPEN,
                                    PD_CAM_WRITE_READ,
                                    PD_GET_IMAGE_DATA_GRAN,
                                    PD_GET_IMAGE_DATA_STATUS,
                                    PD_SET_IMAGE_DATA_IDLE,
                                    PD_SET_IMAGE_DATA_ACTIVE,
                                    PD_GET_INFO_DUMP,
                                    PD_GET_INFO_LENGTH,
                                    PD_GET_PIXTIME,
                                    PD_GET_RETRIES,
                                    PD_SET_RETRIES,
                                    PD_GET_TIMEOUT,
                                    PD_SET_TIMEOUT,
                                    PD_GET_VER,
                                    PD_ADD_TO_TABLE,
                                    PD_FIX_TABLE,
                                    PD_LOAD_PCIFLASH,
                                    PD_LOAD_CAMBOOT,
                                    PD_LOAD_CAMFLASH_START,
                                    PD_LOAD_CAMFLASH,
                                    PD_LOAD_CAMEEPROM,
                                    PD_CLEAR_IRQS,
                                    PD_GET_IRQCOUNT,
                                    PD_GET_TABLE,
                                    PD_RESET_INTERFACE,
                                    PD_IO_COMPLETE,
                                    PD_CLEANUP_IMAGE_DATA_IDLE,
                                    PD_CHECK_STACKED_INTS,
                                    PD_SEND_IMAGE_PARMS,
                                    PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF,
                                    PD_CAM_PREP_TRANSFER,
                                    PD_READOUT_TIMEOUT,
                                    PD_GET_BRIDGE_CONSOLE_POS,
                                    PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE,
                                    PD_GET_BRIDGE_CONSOLE_BUFFER,
                                    PD_SET_BRIDGE_CONSOLE_VERBOSITY,
                                    PD_PUT_BRIDGE_CONSOLE_CHAR,
                                    PD_SET_DEBUGGING_LEVELS,
                                    PD_GET_QUADLET,
                                    PD_RAW_COMM,
                                    0x00223FFC};

struct World {
    World() : em(), client(orva::em1394::testing::InterfacePaths().at(0)) {}
    ~World() {
        client.Control(PD_CAM_CLOSE, nullptr, 0, nullptr, 0);
        client.Close();
    }
    orva::em1394::testing::EmSystem em;
    orva::em1394::testing::ContractClient client;
};

// Runs one input on its own thread while time passes on a virtual clock,
// 100 ms per real millisecond: the driver waits up to 11 s for a reply the
// camera never sends (a command it ignores), which would take the input 11
// real seconds.
void RunInput(const std::uint8_t* data, std::size_t size) {
    // A fresh system per input: the kernel system's teardown (and its leak
    // check) runs while the thread's kernel context still exists.
    // The output outlives the system: an image buffer armed from it stays
    // locked until the connection closes.
    std::vector<std::uint8_t> output(data[1]);
    World w;
    const std::uint32_t code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    if (data[2] & 1) w.client.Open();
    std::vector<std::uint8_t> input(data + 3, data + size);
    // Event handles in an open record are the caller's own values: the
    // driver must resolve or refuse them, never trust them.
    w.client.Control(
        code, input.empty() ? nullptr : input.data(), static_cast<std::uint32_t>(input.size()),
        output.empty() ? nullptr : output.data(), static_cast<std::uint32_t>(output.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static orva::sys::VirtualClock clock;
    static const orva::sys::ScopedClock guard(clock);
    std::atomic<bool> done{false};
    std::thread input([&] {
        RunInput(data, size);
        done = true;
    });
    while (!done) {
        clock.Advance(100'000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    input.join();
    return 0;
}

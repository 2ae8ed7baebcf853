// The device layer over a device whose every answer comes from the input:
// open statuses, driver version, status words, counts and reply bytes go
// through the open, the command channel, the status translation and the
// counters as they run in use.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "emlib/ddi/fuzz/device_replies.h"
#include "emlib/tests/em_host_fixture.h"

using namespace orva::emlib;
using namespace orva::emlib::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::DeviceAnswers a{};
    if (size < sizeof a) return 0;
    std::memcpy(&a, data, sizeof a);
    ScriptedHost host;
    ScriptedDevice& device = *host.device;
    device.version = a.version;
    device.openStatuses = {a.openStatus < 0 ? -1 : a.openStatus % 256,
                           a.secondOpen < 0 ? -1 : a.secondOpen % 256};
    device.camStat = a.camStat;
    device.bytesLeft = a.bytesLeft;
    device.frameCount = a.frameCount;
    device.statusFails = a.statusFails != 0;
    device.stackedReply = a.stacked != 0;
    device.counts = {a.endCount, a.startCount};
    device.reply.assign(data + sizeof a, data + size);
    if (pd_ddi_init() != 0) return 0;
    i16 handle = -1;
    if (pd_cam_open("CvEMFWCam00", &handle) != 0) return 0;
    TransferOf(0).interruptMode = a.interruptMode;
    const u16 readBytes = a.readBytes % 65;
    u8 reply[64];
    const u8 command[3] = {0x01, 0x00, 0x02};
    pd_cam_write_read(0, 0x3F, 3, command, readBytes, reply);
    pd_cam_write_read_passthrough(0, 3, command, readBytes, reply);
    u32 bytes = 0, frames = 0, count = 0;
    pd_driver_get_image_data_status(0, &bytes, &frames);
    pd_exp_get_ints(0, &count);
    pd_cam_check_com_err(0, 0);
    u16 word = 0;
    pd_driver_get_ver(0, &word);
    pd_driver_set_image_data_idle(0);
    pd_cam_close(0);
    return 0;
}

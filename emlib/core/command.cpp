// Camera commands: the checks every command passes before it reaches the
// device layer, the debug text command, the raw bridge pass-through and the
// process-wide readout-script hook.
#include <algorithm>
#include <cstring>
#include <vector>

#include "emlib/core/records.h"

namespace orva::emlib::core {
namespace {

// This bound applies to commands and replies alike, and it fits a u16, so a length that passed a
// check against it can be narrowed without loss.
constexpr u32 kMaxTransaction = 32768;
// Longest debug text or bridge packet: the frame around it must fit too.
constexpr u32 kMaxDebugText = 32700;
constexpr u8 kReadItem = 0x26;
constexpr u8 kReplyRequest = 0x28;
constexpr u8 kDebugOpcode = 0x34;

// An index outside the table sets no error here; it yields kNoDevice, which Send hands to the
// device layer as -1.
u16 DeviceOf(i16 hcam) {
    return hcam >= 0 && hcam < CameraCount() ? Entry(hcam).devHandle : kNoDevice;
}

// Checks 1 to 3 of every command.
bool CheckCommand(u16 write_bytes, const u8* command) {
    // The length is tested before the pointer, so a null command of zero bytes reports the length
    // error, not the null pointer.
    if (write_bytes < 1) {
        SetError(C0_WRITE_BYTES_TOO_SML);
        return false;
    }
    if (command == nullptr) {
        SetError(C0_NULL_POINTER);
        return false;
    }
    if (write_bytes > kMaxTransaction) {
        SetError(C0_WRITE_BYTES_TOO_LRG);
        return false;
    }
    return true;
}

// Check 4: the reply request that ends a command with a reply gives the
// read length.
bool CheckReply(bool checkClass, u8 cmdClass, u16 write_bytes, const u8* command, const u8* reply,
                u16& readBytes) {
    // Cleared before any return, so a command sent without a reply buffer goes out with a read
    // length of 0.
    readBytes = 0;
    if (reply == nullptr) return true;
    // pm_cam_write_read asks for this class test; pm_cam_plugin_write_read turns it off, so there
    // a command of any class may read.
    if (checkClass && cmdClass != kHostCommands) {
        SetError(C0_WRONG_READ_CLASS);
        return false;
    }
    // The last three bytes must be 0x28, length high, length low. The size test comes first
    // because a shorter command would put the index before its start.
    if (write_bytes < 3 || command[write_bytes - 3] != kReplyRequest) {
        SetError(C0_WRONG_READ_CMD);
        return false;
    }
    // High byte first: 0x01 0x00 asks for 256 bytes. The u32 holds the full range up to 65535, and
    // exactly 32768 still passes the limit below.
    const u32 length = (u32{command[write_bytes - 2]} << 8) | command[write_bytes - 1];
    if (length < 1) {
        SetError(C0_READ_BYTES_TOO_SML);
        return false;
    }
    if (length > kMaxTransaction) {
        SetError(C0_READ_BYTES_TOO_LRG);
        return false;
    }
    readBytes = static_cast<u16>(length);
    return true;
}

// Turns the device layer's status into the public result: 0 is success, and any other value
// becomes the error code unchanged.
rs_bool Send(u16 device, u8 cmdClass, u16 write_bytes, const u8* command, u16 readBytes,
             u8* reply) {
    const u16 status = pd_cam_write_read(static_cast<i16>(device), cmdClass, write_bytes, command,
                                         readBytes, reply);
    if (status != 0) {
        SetError(status);
        return 0;
    }
    return 1;
}

}  // namespace

// Builds read item, opcodes, reply request and big-endian reply length. Opcodes 0x24 0x37 with a
// 3-byte reply give 26 24 37 28 00 03 in hex. On failure the caller's reply is left untouched and
// the error code is the one set below.
rs_bool ReadCommand(i16 hcam, const u8* opcodes, std::size_t count, u16 replyBytes, u8* reply) {
    // Sized to the command; the reply comes back in its own buffer.
    std::vector<u8> command;
    command.reserve(count + 4);
    command.push_back(kReadItem);
    command.insert(command.end(), opcodes, opcodes + count);
    command.push_back(kReplyRequest);
    command.push_back(static_cast<u8>(replyBytes >> 8));
    command.push_back(static_cast<u8>(replyBytes & 0xFF));
    // The same vector receives the reply, so it must be as long as the longer of the two. Two
    // opcodes with a 128-byte reply make a 6-byte command in a 128-byte buffer; length keeps the
    // padding from being sent.
    command.resize(std::max<std::size_t>(command.size(), replyBytes));
    const u16 length = static_cast<u16>(count + 4);
    if (pm_cam_write_read(hcam, kHostCommands, length, command.data(), command.data()) == 0)
        return 0;
    std::memcpy(reply, command.data(), replyBytes);
    return 1;
}

}  // namespace orva::emlib::core

using namespace orva::emlib::core;

// No camera check is made here, only the command and reply checks. Both must pass before anything
// is sent, since the read length comes out of CheckReply.
rs_bool pm_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command, u8* reply) {
    u16 readBytes = 0;
    if (!CheckCommand(write_bytes, command) ||
        !CheckReply(true, cmdClass, write_bytes, command, reply, readBytes))
        return 0;
    return Send(DeviceOf(hcam), cmdClass, write_bytes, command, readBytes, reply);
}

// Takes the device handle from pv_cam_get_dev_handle instead of the table. The lookup sits between
// the two checks, so a missing handle is reported ahead of a bad reply request.
rs_bool pm_cam_plugin_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command, u8* reply) {
    if (!CheckCommand(write_bytes, command)) return 0;
    i16 device = -1;
    if (pv_cam_get_dev_handle(hcam, &device) == 0) {
        SetError(C0_DEV_HANDLE_UNAVAIL);
        return 0;
    }
    u16 readBytes = 0;
    if (!CheckReply(false, cmdClass, write_bytes, command, reply, readBytes)) return 0;
    return Send(static_cast<u16>(device), cmdClass, write_bytes, command, readBytes, reply);
}

// Serves native cameras only, those with driverType 0. The camera check has to come first because
// Entry accepts only indices below the camera count.
rs_bool pv_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command, u8* reply) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (Entry(hcam).driverType != 0) return 0;
    return pm_cam_write_read(hcam, cmdClass, write_bytes, command, reply);
}

// Sends 0x26 0x34, the text length high byte first, then the text. For "hi" with 20 reply bytes, n
// is 2, the buffer is 12 bytes, the reply is cut to 12, and the command is 26 34 00 02 68 69 28 00
// 0C, 9 bytes long.
rs_bool pm_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply) {
    if (text == nullptr || (reply == nullptr && reply_bytes != 0)) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    const std::size_t n = std::strlen(text);
    if (n > kMaxDebugText) {
        SetError(C0_WRITE_BYTES_TOO_LRG);
        return 0;
    }
    if (n == 0) {
        SetError(C0_WRITE_BYTES_TOO_SML);
        return 0;
    }
    if (reply_bytes > kMaxTransaction) {
        SetError(C0_READ_BYTES_TOO_LRG);
        return 0;
    }
    // The reply comes back in the command's own buffer of n + 10 bytes.
    const std::size_t size = n + 10;
    // The device writes the reply over the command, so asking for more than the buffer holds would
    // overrun it. The size is at most 32710, which fits the cast.
    if (reply_bytes > size) reply_bytes = static_cast<u16>(size);
    std::vector<u8> buffer(size, 0);
    buffer[0] = kReadItem;
    buffer[1] = kDebugOpcode;
    buffer[2] = static_cast<u8>(n >> 8);
    buffer[3] = static_cast<u8>(n & 0xFF);
    std::memcpy(buffer.data() + 4, text, n);
    std::size_t length = n + 4;
    // Without a wanted reply the request is left off and a null reply is passed below, which makes
    // CheckReply accept the command with nothing to read.
    if (reply_bytes != 0) {
        buffer[length++] = 0x28;
        buffer[length++] = static_cast<u8>(reply_bytes >> 8);
        buffer[length++] = static_cast<u8>(reply_bytes & 0xFF);
    }
    const rs_bool ok = pm_cam_write_read(hcam, kHostCommands, static_cast<u16>(length),
                                         buffer.data(), reply_bytes != 0 ? buffer.data() : nullptr);
    if (ok != 0 && reply_bytes != 0) CopyReplyText(buffer.data(), reply_bytes, reply);
    return ok;
}

rs_bool pv_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (Entry(hcam).driverType != 0) return 0;
    return pm_cam_send_debug(hcam, text, reply_bytes, reply);
}

// Takes a device handle, not a camera index, so the camera table is not consulted. The read length
// comes from the caller, and the packet's contents are not examined.
rs_bool pm_ddi_cam_pass_through(i16 dev_handle, u16 write_bytes, u8* packet, u16 read_bytes,
                                u8* reply) {
    if (packet == nullptr || (reply == nullptr && read_bytes != 0)) {
        SetError(C0_NULL_POINTER);
        return 0;
    }
    if (write_bytes > kMaxDebugText) {
        SetError(C0_WRITE_BYTES_TOO_LRG);
        return 0;
    }
    if (write_bytes == 0) {
        SetError(C0_WRITE_BYTES_TOO_SML);
        return 0;
    }
    if (read_bytes > kMaxTransaction) {
        SetError(C0_READ_BYTES_TOO_LRG);
        return 0;
    }
    // Every nonzero status is reported as the one error code below; the status itself is not kept.
    if (pd_cam_write_read_passthrough(dev_handle, write_bytes, packet, read_bytes, reply) != 0) {
        SetError(DDI_SYS_ERR_READ_BYTE);
        return 0;
    }
    return 1;
}

// The hook belongs to the process, not to a camera, so no camera check applies. pv_script_set_hook
// stores through the same setter.
rs_bool pm_script_set_hook(ScriptHook hook) {
    SetProcessScriptHook(hook);
    return 1;
}

rs_bool pv_script_set_hook(ScriptHook hook) {
    SetProcessScriptHook(hook);
    return 1;
}

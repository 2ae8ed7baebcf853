// The helpers the parameter layers share: command exchanges, the reply
// decoders, the pixel-time bookkeeping and typed writes into a caller's
// buffer.
#include <array>
#include <cstdint>
#include <cstring>

#include "emlib/params/params_internal.h"

namespace orva::emlib::params {
namespace {

constexpr u8 kReplyRequest = 0x28;
// Bounds the command and the answer buffers alike, so no reply longer than 64 bytes can be asked
// for.
constexpr std::size_t kMaxCommand = 64;

}  // namespace

// Sends bytes as one host command and, when replyBytes is not 0, appends the request for that many
// reply bytes. With {0x26, 0x3A} and replyBytes 2 the camera gets 26 3A 28 00 02. A null reply
// still runs the exchange and drops the answer.
rs_bool Exchange(i16 hcam, std::initializer_list<u8> bytes, u16 replyBytes, u8* reply) {
    std::array<u8, kMaxCommand> command{};
    std::array<u8, kMaxCommand> answer{};
    // The 3 is the room for the request code and its two length bytes. It is counted even without
    // a reply, so callers have at most 61 bytes of their own.
    if (bytes.size() + 3 > command.size() || replyBytes > answer.size()) {
        SetError(C0_WRITE_BYTES_TOO_LRG);
        return 0;
    }
    std::size_t n = 0;
    for (u8 b : bytes) command[n++] = b;
    if (replyBytes != 0) {
        command[n++] = kReplyRequest;
        command[n++] = Hi(replyBytes);
        command[n++] = Lo(replyBytes);
    }
    if (pm_cam_write_read(hcam, core::kHostCommands, static_cast<u16>(n), command.data(),
                          replyBytes != 0 ? answer.data() : nullptr) == 0)
        return 0;
    // Copied only after a successful exchange, so a failed one leaves the caller's reply as it
    // was.
    if (replyBytes != 0 && reply != nullptr) std::memcpy(reply, answer.data(), replyBytes);
    return 1;
}

rs_bool NoController(u16 code) {
    SetError(code);
    return 0;
}

// Changes reply: its last byte becomes the terminator, so a full reply still ends. A reply holding
// the whole alphabet anywhere counts as no text and gives an empty string and 0. The text buffer
// needs up to kAlphaReplyBytes bytes.
u32 DecodeAlphaText(u8* reply, char* text) {
    static constexpr char kNone[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::size_t kNoneLength = sizeof kNone - 1;
    reply[kAlphaReplyBytes - 1] = 0;
    const std::size_t length = ::strnlen(reinterpret_cast<const char*>(reply), kAlphaReplyBytes);
    if (length >= kNoneLength) {
        for (std::size_t i = 0; i + kNoneLength <= length; ++i) {
            if (std::memcmp(reply + i, kNone, kNoneLength) == 0) {
                text[0] = '\0';
                return 0;
            }
        }
    }
    std::memcpy(text, reply, length + 1);
    return static_cast<u32>(length);
}

// Type 0 carries the value as it is, type 1 carries thousandths: 2500 becomes 2.5. For other types
// state is left unchanged.
bool DecodePortState(const u8* reply, double& state) {
    const u16 type = Be16(reply);
    const u16 value = Be16(reply + 2);
    if (type == 0) {
        state = value;
        return true;
    }
    if (type == 1) {
        state = value / 1000.0;
        return true;
    }
    return false;
}

// Reads up to reply[8], so at least nine bytes are needed. Bit 0x08 of byte 7 overrides the state
// bits, and a high nibble with none or several bits set, such as 0x30, also gives 0. The results
// are the values of kShutterStatus in enums.cpp.
i16 DecodeShutterStatus(const u8* reply) {
    if ((reply[7] & 0x08) != 0) return 0;
    switch (reply[8] & 0xF0) {
        case 0x10:
            return 1;
        case 0x20:
            return 2;
        case 0x40:
            return 3;
        case 0x80:
            return 4;
        default:
            return 0;
    }
}

void KeepPixelTime(i16 hcam, u16 pixelTime) {
    CameraRws& rws = RwsOf(hcam);
    rws.previousPixelTime = rws.pixelTime;
    rws.pixelTime = pixelTime;
}

// Sends the stored pixel time, so KeepPixelTime has to run first for a new value to reach the
// driver.
void AnnouncePixelTime(i16 hcam) {
    // The driver's answer does not change the caller's result.
    pd_send_transfer_speed_to_interface(static_cast<i16>(Entry(hcam).devHandle),
                                        RwsOf(hcam).pixelTime);
}

rs_bool InvalidateScriptIfChanged(i16 hcam) {
    if (Entry(hcam).settingsChanged != 0 && pv_exp_set_script(hcam, 0) == 0) {
        SetError(C2_FAILED_TO_SET_VALUE);
        return 0;
    }
    return 1;
}

std::size_t TypeWidth(u16 type) {
    switch (type) {
        case TYPE_INT8:
        case TYPE_UNS8:
            return 1;
        case TYPE_INT16:
        case TYPE_UNS16:
        case TYPE_FLAG:
            return 2;
        case TYPE_INT32:
        case TYPE_UNS32:
        case TYPE_ENUMERATED:
            return 4;
        case TYPE_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

// Conversion to an integer type drops the fraction, 2.9 becoming 2, and the truncated value must
// fit that type. The copy goes through memcpy, so out needs TypeWidth(type) bytes but no
// alignment. An unlisted type writes nothing, matching its width of 0.
void WriteTyped(u16 type, double value, void* out) {
    auto put = [out](auto v) { std::memcpy(out, &v, sizeof v); };
    switch (type) {
        case TYPE_INT8:
            put(static_cast<std::int8_t>(value));
            break;
        case TYPE_UNS8:
            put(static_cast<u8>(value));
            break;
        case TYPE_INT16:
            put(static_cast<i16>(value));
            break;
        case TYPE_UNS16:
        case TYPE_FLAG:
            put(static_cast<u16>(value));
            break;
        case TYPE_INT32:
            put(static_cast<i32>(value));
            break;
        case TYPE_UNS32:
        case TYPE_ENUMERATED:
            put(static_cast<u32>(value));
            break;
        case TYPE_FLOAT64:
            put(value);
            break;
        default:
            break;
    }
}

}  // namespace orva::emlib::params

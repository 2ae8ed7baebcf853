// The command channel: one camera command (or one bridge packet) written to
// the control handle, the driver's IOSend and IORecv events awaited, the
// reply read, and the driver's status word translated into a library code.
#include <cstdio>
#include <cstring>
#include <vector>

#include "emlib/ddi/ddi_internal.h"
#include "platform/sys/last_error.h"

namespace orva::emlib {
namespace {

// Both transfer functions follow one path: EarlyChecks refuses bad arguments, StopBusyTransfer
// halts a running image transfer, the packet is written, and the IOSend event is awaited before
// the status is read. When a reply is expected, the reply is read into the caller's buffer and the
// status is read a second time, so the final code describes the reply. pd_cam_check_com_err
// supplies that code by passing the driver's status through Translate and its table. Handles and
// events come from the shared Ddi() object by camera index, so the index has to be checked before
// either is touched.
constexpr u32 kCommandWaitMillis = 3000;
// Applies to each wait separately: a passthrough call with a reply can wait up to 10000 + 10000
// ms, a camera command up to 3000 + 3000 ms.
constexpr u32 kPassthroughWaitMillis = 10000;
// The driver carries packets of at most 4096 bytes, the camera's command
// area: a command packet's three head bytes leave 4093 command bytes.
constexpr u32 kMaxPacket = 4096;
constexpr u32 kHeadBytes = 3;
constexpr u32 kMaxCommandBytes = kMaxPacket - kHeadBytes;

// How a status code translates.
enum class Rule { Fixed, MinusBase, Itself, OutOfRange, Unknown };

// One inclusive range of status codes. The meaning of value depends on rule: the result itself for
// Fixed, OutOfRange and Unknown, the amount to subtract for MinusBase, and unused for Itself.
struct Translation {
    u32 first, last;
    Rule rule;
    u16 value;
};

// Communication and transfer status codes -> library codes.
constexpr Translation kTranslations[] = {
    {0, 0, Rule::Fixed, 0},
    {1, 13, Rule::OutOfRange, DDI_UNKNOWN_READ_BYTE},
    {14, 14, Rule::Fixed, DDI_CABLE_DISCONNECTED},
    {15, 99, Rule::OutOfRange, DDI_UNKNOWN_READ_BYTE},
    {100, 103, Rule::Fixed, 0},
    {104, 105, Rule::Fixed, 3005},  // C3_EXP_FIFO_OVERFLOW
    {106, 106, Rule::Fixed, DDI_UNKNOWN_READ_BYTE},
    {107, 107, Rule::Fixed, 3003},  // C3_EXP_EXTRA_DATA
    {108, 109, Rule::Fixed, 3006},  // C3_EXP_NO_ACKNOWLEDGE
    {110, 111, Rule::Fixed, 3042},  // C3_EXP_XFER_ERR
    {112, 114, Rule::Fixed, DDI_UNKNOWN_READ_BYTE},
    {115, 115, Rule::Fixed, 3043},  // C3_EXP_MISSING_DATA
    {116, 116, Rule::Fixed, DDI_UNKNOWN_READ_BYTE},
    {117, 117, Rule::Fixed, 3004},  // C3_EXP_NO_DATA_ACQ
    {118, 199, Rule::Itself, 0},
    {200, 200, Rule::Fixed, 0},
    {201, 202, Rule::MinusBase, 104},  // the serial-link codes DDI_XM_NOSOH ...
    {203, 203, Rule::Fixed, 0},
    {204, 219, Rule::MinusBase, 104},  // ... to DDI_XM_BADCMD
    {220, 220, Rule::Unknown, DDI_UNKNOWN_READ_BYTE},
    {221, 0xFFFFFFFFu, Rule::OutOfRange, DDI_UNKNOWN_READ_BYTE},
};

// Walks the table and applies the first row whose range holds the code. The rows are ascending and
// meet without gaps from 0 to 0xFFFFFFFF; keep them so when adding one, since a code in a gap
// would silently become DDI_UNKNOWN_READ_BYTE.
u16 Translate(u32 code) {
    const char* op = "pd_cam_check_com_err";
    for (const Translation& t : kTranslations) {
        if (code < t.first || code > t.last) continue;
        switch (t.rule) {
            case Rule::Fixed:
                return t.value;
            case Rule::MinusBase:
                // With value 104, status 201 becomes 97 and status 219 becomes 115.
                return static_cast<u16>(code - t.value);
            case Rule::Itself:
                // The one Itself row spans 118 to 199, so the cast to u16 loses nothing.
                return static_cast<u16>(code);
            case Rule::Unknown:
                // Code 220 is also what pd_cam_check_com_err puts in when the status request fails
                // on a camera that is not marked removed.
                Trace(kTraceFailure, op, "\n%s = Status returned was: DDI_ST_XM_UNKNOWN\n", op);
                return t.value;
            case Rule::OutOfRange:
                Trace(kTraceFailure, op, "\n%s = Status returned was out of range: (%d)\n", op,
                      static_cast<int>(code));
                return t.value;
        }
    }
    // Reached by no code while the rows cover the whole u32 range.
    return DDI_UNKNOWN_READ_BYTE;
}

// The early checks both transfer functions make, in their order.
u16 EarlyChecks(i16 AnHdev, u32 writeBytes, const u8* writeArray, u32 readBytes,
                const u8* readArray, u32 maxWrite) {
    // Has to come first, because the state checks and the callers look up per-camera entries with
    // this index.
    if (!ValidIndex(AnHdev)) return DDI_BAD_DEVH_SEND_BYTE;
    // Lets a removed camera through, so that the next line can give it a code of its own instead
    // of the one for a closed driver.
    if (!IsOpenOrRemoved(AnHdev)) return DDI_DRV_CLOS_SEND_BYTE;
    if (IsRemoved(AnHdev)) return DDI_SYS_ERR_SEND_BYTE;
    if (writeBytes == 0) return DDI_ZERO_SEND_SIZE;
    // Buffers that are not there: refused before anything is sent.
    if (writeArray == nullptr || (readBytes > 0 && readArray == nullptr)) return DDI_ZERO_SEND_SIZE;
    // The limit differs by caller: 4093 for a camera command, which still gets three head bytes,
    // and 4096 for a bridge packet, which is sent as it is.
    if (writeBytes > maxWrite) return DDI_COMMAND_TOO_LONG;
    // The public layer's retries query: the check that it holds the camera
    // and that the driver answers; its value is not used.
    u16 retries = 0;
    // The query is a hook that the public layer installs; until it is set, both transfer functions
    // end here with DDI_BAD_DEVH_GET_RETRY.
    const RetriesQuery query = GetRetriesQuery();
    if (query == nullptr || query(AnHdev, &retries) == 0) return DDI_BAD_DEVH_GET_RETRY;
    return DDI_OK;
}

// Stops a running transfer before a command; a command beginning with '.'
// may run during an acquisition when allowDot.
void StopBusyTransfer(i16 AnHdev, const char* op, u8 firstByte, bool allowDot) {
    em1394::ImageDataStatus status{};
    // The result is not tested: a failed request leaves status 113 in cam_stat, and the busy test
    // below works on that value.
    driver_get_status(AnHdev, status, __LINE__);
    Trace(kTraceProgress, op, "\nCamstat = %d\n\n", static_cast<int>(status.cam_stat));
    // With allowDot, a command such as ".x" leaves a busy transfer running, while "x" stops it
    // first. Without allowDot the first byte plays no part.
    if (IsBusy(status.cam_stat) && !(allowDot && firstByte == '.')) {
        Trace(kTraceProgress, op, "\nDDI: %s: We are in the abort code in Write/Read!\n", op);
        pd_driver_set_image_data_idle(AnHdev);
    } else {
        Trace(kTraceProgress, op, "\nDDI: NOT BUSY - NO ABORT NEEDED!\n");
    }
}

// Ten bytes for the trace, positions past length as 2E.
void TraceBytes(const char* op, const char* format, const u8* bytes, u32 length, u32 total) {
    u8 b[10];
    // Reads bytes only below length, so a buffer shorter than ten bytes is not overrun.
    for (u32 i = 0; i < 10; ++i) b[i] = i < length ? bytes[i] : 0x2E;
    // The format is passed in at run time, so each caller's string must hold exactly one %d for
    // total followed by ten byte conversions.
    Trace(kTraceProgress, op, format, static_cast<int>(total), b[0], b[1], b[2], b[3], b[4], b[5],
          b[6], b[7], b[8], b[9]);
}

// Any outcome other than the signalled event counts as false, so callers report a failed wait in
// the same way as a timeout.
bool WaitEvent(u32 handle, u32 millis) {
    return devio::WaitForSingleObject(handle, millis) == devio::kWaitObject0;
}

}  // namespace
}  // namespace orva::emlib

using namespace orva::emlib;

// Reads the driver's present status and translates it; the handle argument is ignored and the
// camera is found by index. A failed status request still yields a code: DDI_CABLE_DISCONNECTED
// for a removed camera, otherwise 220, which translates to DDI_UNKNOWN_READ_BYTE.
u16 pd_cam_check_com_err(i16 AnHdev, u32 /*handle*/) {
    const char* op = "pd_cam_check_com_err";
    if (!ValidIndex(AnHdev)) return DDI_BAD_DEVH_SEND_BYTE;
    orva::em1394::ImageDataStatus status{};
    u32 code = 0;
    // The mask keeps the low 15 bits, so bit 15 does not disturb the table lookup: 0x8064 becomes
    // 0x0064, which is 100 and translates to 0.
    if (driver_get_status(AnHdev, status, __LINE__))
        code = status.cam_stat & 0x7FFF;
    else
        code = IsRemoved(AnHdev) ? DDI_CABLE_DISCONNECTED : 220;
    Trace(kTraceProgress, op, "\n%s = %d\n", op, static_cast<int>(code));
    const u16 result = Translate(code);
    Trace(kTraceProgress, op, "\n%s = %d ==> %d\n", op, static_cast<int>(code), result);
    return result;
}

// Sends a command behind a three-byte head and, if readBytes is not zero, fetches the reply into
// readArray. The caller keeps both buffers; writeArray is copied into a packet of its own. A
// non-zero result after the read does not mean readArray is untouched, because the status is
// checked once the reply is already in it.
u16 pd_cam_write_read(i16 AnHdev, u8 commandClass, u16 writeBytes, const u8* writeArray,
                      u16 readBytes, u8* readArray) {
    const char* op = "pd_cam_write_read";
    const u16 early =
        EarlyChecks(AnHdev, writeBytes, writeArray, readBytes, readArray, kMaxCommandBytes);
    if (early != DDI_OK) return early;
    Trace(kTraceProgress, op, "(AnHdev         =%04x)", static_cast<unsigned>(AnHdev));
    Trace(kTraceProgress, op, "(AbCmdClass     =%02x)", commandClass);
    Trace(kTraceProgress, op, "(AwWriteBytes   =%04x)", writeBytes);
    Trace(kTraceProgress, op, "(ApWriteArray   =%08x)",
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(writeArray)));
    Trace(kTraceProgress, op, "(AwReadBytes    =%04x)", readBytes);
    Trace(kTraceProgress, op, "(ApReadArray    =%08x)",
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(readArray)));

    // Widened to u32 before the addition; the early check has capped writeBytes at 4093, so the
    // packet is at most 4096 bytes. A 10-byte command gives a 13-byte packet.
    const u32 packetLength = u32{writeBytes} + kHeadBytes;
    // The zero fill matters for head bytes 1 and 2, which nothing sets later.
    std::vector<u8> packet(packetLength, 0);
    packet[0] = commandClass;
    std::memcpy(packet.data() + kHeadBytes, writeArray, writeBytes);

    // Passes the command's own first byte, not packet[0], which holds the command class.
    // EarlyChecks has already refused an empty or null writeArray, so the byte exists.
    StopBusyTransfer(AnHdev, op, writeArray[0], true);
    Trace(kTraceProgress, op, "\n# Write Chars = %d # Read Chars = %d\n", writeBytes, readBytes);
    TraceBytes(op, "\nWByte#1..10 of %d = %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X...\n",
               writeArray, writeBytes, writeBytes);

    DdiObject& ddi = Ddi();
    const u32 handle = ddi.Cam[AnHdev].handle;
    // Logged with its head bytes and before the write, so a packet that the driver then refuses is
    // in the log too.
    LogRecord('W', packet.data(), packetLength);
    u32 moved = 0;
    // A write the driver refuses sends nothing: no use waiting for IOSend.
    if (!orva::devio::WriteFile(handle, packet.data(), packetLength, &moved, nullptr))
        return DDI_SYS_ERR_SEND_BYTE;
    // The status may be read only after the driver signals that the packet has gone out.
    if (!WaitEvent(ddi.events[AnHdev].ioSend, kCommandWaitMillis)) {
        Trace(kTraceFailure, op, "\nDDI: TIMEOUT in Wait-ISR For WRITE (Write/Read)!\n");
        // 20 is the length of the text without its NUL, unlike LogText, which counts the NUL as
        // well.
        LogRecord('S', "ERROR: Write Timeout", 20);
        return DDI_SYS_ERR_SEND_BYTE;
    }
    // This code is the result only for a command without a reply. Otherwise the exchange goes on
    // whatever the code is, and the check after the read replaces it.
    u16 result = pd_cam_check_com_err(AnHdev, handle);
    if (readBytes == 0) return result;
    if (!WaitEvent(ddi.events[AnHdev].ioRecv, kCommandWaitMillis)) {
        Trace(kTraceFailure, op, "\nDDI: TIMEOUT in Wait-ISR For READ (Write/Read)!\n");
        LogRecord('S', "ERROR: Read Timeout", 19);
        return DDI_SYS_ERR_READ_BYTE;
    }
    // A reply that never came (the driver fails the read) is not decoded.
    if (!orva::devio::ReadFile(handle, readArray, readBytes, &moved, nullptr))
        return DDI_SYS_ERR_READ_BYTE;
    LogRecord('R', readArray, readBytes);
    result = pd_cam_check_com_err(AnHdev, handle);
    Trace(kTraceProgress, op, "# Write Chars = %d # Read Chars = %d\n", writeBytes, readBytes);
    TraceBytes(op, "RByte#1..%d = %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n", readArray,
               readBytes, readBytes);
    return result;
}

// Sends the caller's bytes unchanged, with no head added. It differs from pd_cam_write_read in its
// longer waits, in stopping a busy transfer whatever the first byte is, and in asking the driver
// whether the receive event still has to be awaited.
u16 pd_cam_write_read_passthrough(i16 AnHdev, u16 writeBytes, const u8* writeArray, u16 readBytes,
                                  u8* readArray) {
    const char* op = "pd_cam_write_read_passthrough";
    const u16 early = EarlyChecks(AnHdev, writeBytes, writeArray, readBytes, readArray, kMaxPacket);
    if (early != DDI_OK) return early;
    Trace(kTraceProgress, op,
          "\nDDI:%s (\n          AnHdev         =%04x,\n          AwWriteBytes   =%04x,\n"
          "          ApWriteArray   =%08x,\n          AwReadBytes    =%04x,\n"
          "          ApReadArray    =%08x,\n          )\n",
          op, static_cast<unsigned>(AnHdev), writeBytes,
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(writeArray)), readBytes,
          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(readArray)));
    // The early checks guarantee a non-null array and at least one byte, so packet[0] below is
    // valid.
    const std::vector<u8> packet(writeArray, writeArray + writeBytes);

    StopBusyTransfer(AnHdev, op, packet[0], false);
    Trace(kTraceProgress, op, "\n# Write Chars = %d # Read Chars = %d\n", writeBytes, readBytes);
    TraceBytes(op, "\nWByte#1..10 of %d = %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X...\n",
               packet.data(), writeBytes, writeBytes);

    DdiObject& ddi = Ddi();
    const u32 handle = ddi.Cam[AnHdev].handle;
    LogRecord('W', packet.data(), writeBytes);
    u32 moved = 0;
    if (!orva::devio::WriteFile(handle, packet.data(), writeBytes, &moved, nullptr))
        return DDI_SYS_ERR_SEND_BYTE;
    if (!WaitEvent(ddi.events[AnHdev].ioSend, kPassthroughWaitMillis)) {
        Trace(kTraceFailure, op, "\nDDI: TIMEOUT in Wait-ISR For WRITE (Write/Read)!\n");
        return DDI_SYS_ERR_SEND_BYTE;
    }
    u16 result = pd_cam_check_com_err(AnHdev, handle);
    if (readBytes == 0) return result;
    // When the request succeeds, IORecv is awaited; when it fails, the code goes straight to the
    // read. CameraRequest also fails for a camera marked removed, so it is the result of ReadFile
    // that decides whether a reply arrived.
    if (CameraRequest(AnHdev, orva::em1394::PD_CHECK_STACKED_INTS, nullptr, 0, nullptr, 0)) {
        if (!WaitEvent(ddi.events[AnHdev].ioRecv, kPassthroughWaitMillis)) {
            Trace(kTraceFailure, op, "\nDDI: TIMEOUT in Wait-ISR For READ (Write/Read)!\n");
            return DDI_SYS_ERR_READ_BYTE;
        }
    } else {
        Trace(kTraceProgress, op,
              "\nDDI: We are skipping the sleep because we already got the INT!\n");
    }
    if (!orva::devio::ReadFile(handle, readArray, readBytes, &moved, nullptr))
        return DDI_SYS_ERR_READ_BYTE;
    LogRecord('R', readArray, readBytes);
    result = pd_cam_check_com_err(AnHdev, handle);
    // The reply bytes are traced only for a zero status, but they are in readArray and in the log
    // in either case.
    if (result != 0) {
        Trace(kTraceFailure, op, "pd_cam_check_com_err err = %d\n", result);
    } else {
        TraceBytes(op, "RByte#1..%d = %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n",
                   readArray, readBytes, readBytes);
    }
    return result;
}

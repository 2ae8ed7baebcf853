/*
 * Turns one received command packet into a reply, changing the simulated camera on the way. The
 * first byte picks the path: bridge packets are answered from fixed cases or a register table,
 * while other classes are parsed as write and read items or passed on as a script. Camera values
 * live in state_, bridge entries in bridgeData_ and injected errors in faults_, and all three
 * carry over from one command to the next. Channels, geometry, padding and the script belong to
 * the TransferControl, which is called in the middle of a command. Nothing here locks, so the
 * caller's mutex must cover each use.
 */
#include "sim/emcam/commands.h"

#include <algorithm>
#include <utility>

namespace orva::sim::emcam {

namespace {

constexpr std::uint8_t kBridgeMark = 0x23;  // '#'
constexpr std::uint8_t kClassHost = 0x3F;
constexpr std::uint8_t kClassExposureMode = 0x31;
constexpr std::uint8_t kClassScript = 0x3D;
constexpr std::size_t kPacketHead = 3;  // class and two length bytes

// The driver's own bridge commands.
constexpr std::uint8_t kConnectionStart = 0x0D;
constexpr std::uint8_t kTransferSetup = 0x0B;
constexpr std::uint8_t kTransferPrepare = 0x1A;
constexpr std::uint8_t kFrameGeometry = 0x19;
constexpr std::uint8_t kStopTransfer = 0x0C;

// Reads big-endian bytes of whatever length: 01 02 gives 0x0102 and an empty span gives 0. Beyond
// four bytes only the last four remain in the result.
std::uint32_t Be(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    for (std::uint8_t b : bytes) v = (v << 8) | b;
    return v;
}

}  // namespace

CommandInterpreter::CommandInterpreter(const EmCameraDescription& description,
                                       TransferControl& transfer)
    : description_(description), transfer_(transfer), state_(description) {}

// The bridge mark is tested before the length, so that a short bridge packet still gets a
// bridge-style error reply from ExecuteBridge. Other short packets are answered with the class
// byte alone. The two length bytes are skipped without being compared with the real size.
CommandResult CommandInterpreter::Execute(std::span<const std::uint8_t> command) {
    if (command.empty()) return CommandResult{{}, true, false};
    if (command[0] == kBridgeMark) return ExecuteBridge(command);
    const std::uint8_t commandClass = command[0];
    if (command.size() < kPacketHead) return CommandResult{{commandClass}, true, false};
    const auto bytes = command.subspan(kPacketHead);
    switch (commandClass) {
        case kClassHost:
        case kClassExposureMode:
            return ExecuteItems(commandClass, bytes);
        case kClassScript: {
            // Operations are three bytes each. With 8 bytes the command is marked as an error, yet
            // the first 6 bytes, two whole operations, are still loaded.
            CommandResult r{{commandClass}, bytes.size() % 3 != 0, false};
            transfer_.LoadScript(bytes.first(bytes.size() - bytes.size() % 3));
            return r;
        }
        default:
            return CommandResult{{commandClass}, true, false};  // unknown class
    }
}

// Applies one write. A value outside the op's limit leaves the field as it was and does not make
// the command an error; the action below runs whether or not the value was stored.
bool CommandInterpreter::Write(const WriteOp& op, std::span<const std::uint8_t> argument) {
    const std::uint32_t value = Be(argument);
    if (op.field && WithinLimit(op.limit, state_, value)) state_.*op.field = value;
    switch (op.action) {
        case Action::None:
        case Action::ExposureMode:
            break;
        case Action::Start:
            transfer_.StartScript();
            break;
        case Action::Stop:
            transfer_.StopScript(static_cast<std::uint16_t>(value));
            break;
        case Action::Padding:
            transfer_.SetPadding(static_cast<std::uint16_t>(value));
            break;
        // The argument packs the port address in the upper 16 bits and the new value in the lower
        // 16: 0x00120003 sets port 0x12 to 3.
        case Action::PortState:
        case Action::PortDirection: {
            // A port that does not exist keeps nothing.
            const auto address = static_cast<std::uint16_t>(value >> 16);
            for (IoPort& port : state_.ports) {
                if (port.address != address) continue;
                if (op.action == Action::PortState)
                    port.state = static_cast<std::uint16_t>(value);
                else
                    port.direction = static_cast<std::uint16_t>(value);
            }
            break;
        }
    }
    return true;
}

// Walks the items from left to right, so a read sees the writes before it in the same command. The
// first malformed item ends the walk, but writes already applied stay applied.
CommandResult CommandInterpreter::ExecuteItems(std::uint8_t commandClass,
                                               std::span<const std::uint8_t> bytes) {
    CommandResult result{{commandClass}, false, false};
    std::vector<std::uint8_t> answers;
    std::optional<std::size_t> requested;
    // A write followed by a read of the same value (a write-and-read-back)
    // answers another value while the echo fault lasts.
    bool wrote = false;
    std::size_t i = 0;
    while (i < bytes.size() && !result.error) {
        const std::uint8_t b = bytes[i];
        if (b == kReplyRequest) {
            // Exactly three bytes must be left: the request opcode and its big-endian length.
            // Stepping over them then ends the loop.
            if (bytes.size() - i != 3) {
                result.error = true;  // the reply request comes last, with two length bytes
                break;
            }
            requested = Be(bytes.subspan(i + 1, 2));
            i += 3;
        } else if (b == kReadItem) {
            ++i;
            bool any = false;
            // One read item covers a run of read opcodes. While the run lasts a byte is looked up
            // as a read opcode first, so it counts as a write only once FindReadOp does not know
            // it.
            while (i < bytes.size()) {
                const ReadOp* op = FindReadOp(bytes[i]);
                if (!op) break;
                std::size_t args = op->argBytes;
                if (bytes.size() - i - 1 < args) {
                    result.error = true;
                    break;
                }
                auto argument = bytes.subspan(i + 1, args);
                // This opcode has a variable length: its argument is a count n, and the n bytes
                // after it become the real argument. They are added to args so that the step below
                // passes over them too.
                if (op->op == kDebugOpcode) {
                    const std::size_t n = Be(argument);
                    if (bytes.size() - i - 3 < n) {
                        result.error = true;
                        break;
                    }
                    argument = bytes.subspan(i + 3, n);
                    args += n;
                }
                const std::size_t before = answers.size();
                AppendAnswer(*op, state_, argument, answers);
                // Flips the lowest bit of the last answer byte, for example 0x10 to 0x11. Clearing
                // wrote limits this to one answer per write; a read that appends nothing leaves
                // the fault pending.
                if (wrote && faults_.echoMismatches > 0 && answers.size() > before) {
                    answers.back() ^= 1;
                    --faults_.echoMismatches;
                    wrote = false;
                }
                i += 1 + args;
                any = true;
            }
            // A read item with no opcode it knows, or stopped at an unknown one.
            if (!any || (i < bytes.size() && bytes[i] != kReplyRequest && bytes[i] != kReadItem &&
                         !FindWriteOp(bytes[i], commandClass)))
                result.error = true;
        } else if (const WriteOp* op = FindWriteOp(b, commandClass)) {
            if (bytes.size() - i - 1 < op->argBytes) {
                result.error = true;
                break;
            }
            Write(*op, bytes.subspan(i + 1, op->argBytes));
            // Only a plain field write arms the echo fault; a later write with an action disarms
            // it again.
            wrote = op->field != nullptr && op->action == Action::None;
            i += 1 + op->argBytes;
        } else {
            result.error = true;  // unknown opcode
        }
    }
    // A malformed command is still answered to the length its (last) reply
    // request asks, as far as it was understood.
    if (result.error && !requested && bytes.size() >= 3 && bytes[bytes.size() - 3] == kReplyRequest)
        requested = Be(bytes.last(2));
    // Cuts or zero-fills the answers to the requested length: 3 answer bytes with 8 requested give
    // 5 zeros and, with the class byte, a 9-byte reply. The cap leaves room for that class byte.
    // Without a request the answers are dropped and the class byte goes out alone.
    if (requested)
        answers.resize(std::min<std::size_t>(*requested, kReplyBytesMax - 1),
                       0);  // the class byte fills the area
    else
        answers.clear();
    result.reply.insert(result.reply.end(), answers.begin(), answers.end());
    return result;
}

// Answers a packet whose type is at byte 3 and whose address or first parameter starts at byte 5.
// The types in the switch have fixed replies; the rest go to the register table.
CommandResult CommandInterpreter::ExecuteBridge(std::span<const std::uint8_t> packet) {
    CommandResult result{{}, false, true};
    auto& r = result.reply;
    if (packet.size() < 6) {
        // Too short to carry type and address: an error reply without data.
        r = {kBridgeMark,
             0,
             3,
             packet.size() > 3 ? packet[3] : std::uint8_t{0},
             kBridgeInvalidParameter,
             0};
        result.error = true;
        return result;
    }
    const std::uint8_t type = packet[3];
    const std::uint8_t address = packet[5];
    switch (type) {
        case kConnectionStart:
            r = {kBridgeMark, 0, 2, type, 0, 0};
            return result;
        case kTransferSetup:
        case kTransferPrepare: {
            // ClaimTransfer fills in the first channel. The channelTaken fault skips the call, so
            // nothing is claimed then. On failure both channels read 0xFF and the packet size 0;
            // on success with two channels, a first channel of 5 is reported with 6 as the second.
            std::uint8_t first = 0xFF;
            std::uint8_t status =
                faults_.channelTaken ? kBridgeChannelUsed : transfer_.ClaimTransfer(first);
            const std::uint32_t p = status == 0 ? description_.packetSize : 0;
            const std::uint8_t second = status == 0 && description_.dualChannel ? first + 1 : 0xFF;
            if (status != 0) first = 0xFF;
            r = {kBridgeMark,
                 0,
                 6,
                 type,
                 status,
                 first,
                 second,
                 static_cast<std::uint8_t>(p >> 8),
                 static_cast<std::uint8_t>(p),
                 0};
            return result;
        }
        case kFrameGeometry: {
            std::uint8_t status = kBridgeInvalidParameter;
            // Needs 14 bytes: frame count at 5 to 8, words at 9 to 12 and the circular flag at 13.
            // The size test must come first, as it guards the reads after it, and a refused
            // geometry never reaches the transfer.
            if (packet.size() >= 14 && !faults_.refuseGeometry &&
                transfer_.SetGeometry(Be(packet.subspan(5, 4)), Be(packet.subspan(9, 4)),
                                      packet[13] != 0))
                status = 0;
            r = {kBridgeMark, 0, 2, type, status};
            return result;
        }
        case kStopTransfer:
            transfer_.StopTransfer();
            r = {kBridgeMark, 0, 2, type, 0, 0};
            return result;
        default:
            break;
    }
    // The bridge's register table: a request with data writes the entry.
    const auto data = packet.subspan(6);
    auto entry =
        std::find_if(description_.bridgeTable.begin(), description_.bridgeTable.end(),
                     [&](const BridgeEntry& e) { return e.type == type && e.address == address; });
    // A status set as a fault takes precedence over the invalid-opcode status, but it does not
    // stop a write to a known entry.
    std::uint8_t status = faults_.bridgeStatus;
    std::vector<std::uint8_t> reply;
    if (entry == description_.bridgeTable.end()) {
        if (status == 0) status = kBridgeInvalidOpcode;
    } else {
        // The working copy is filled from the description at first use, which leaves the
        // description unchanged. New data is stored before the reply is taken, so a write is
        // answered with what it wrote.
        auto& stored =
            bridgeData_[static_cast<std::size_t>(entry - description_.bridgeTable.begin())];
        if (stored.empty()) stored = entry->data;
        if (!data.empty()) stored.assign(data.begin(), data.end());
        reply = stored;
    }
    const bool withData = status == 0 || entry != description_.bridgeTable.end();
    // Counts type, status, address and data, but not the mark and the length itself: 4 data bytes
    // give length 7 in a 10-byte packet.
    const std::size_t length = withData ? reply.size() + 3 : 3;
    r = {kBridgeMark,
         static_cast<std::uint8_t>(length >> 8),
         static_cast<std::uint8_t>(length),
         type,
         status,
         address};
    if (withData) r.insert(r.end(), reply.begin(), reply.end());
    // The exchange resets the fault, so it spoils one reply. Only replies from the register table
    // get here; the fixed cases above return earlier and leave it pending.
    switch (std::exchange(faults_.bridgeMalformed, CommandFaults::Malformed::None)) {
        case CommandFaults::Malformed::None:
            break;
        case CommandFaults::Malformed::OtherType:
            r[3] ^= 0x80;
            break;
        case CommandFaults::Malformed::OtherAddress:
            r[5] ^= 0x80;
            break;
        case CommandFaults::Malformed::WrongLength:
            // Only the low length byte changes, without a carry: 0xFF becomes 0.
            r[2] = static_cast<std::uint8_t>(r[2] + 1);
            break;
        case CommandFaults::Malformed::NoHash:
            r[0] = 0;
            break;
    }
    return result;
}

}  // namespace orva::sim::emcam

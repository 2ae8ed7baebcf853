// The EM camera's command interpreter: one command as the firmware takes it
// from the command area, answered with the reply the firmware writes back.
//
// A command starting with '#' (0x23) is a bridge packet, answered with the
// bridge's reply itself. Anything else is a camera command packet: class byte,
// two length bytes (ignored: the length comes from the command area), then the
// command bytes:
//
// - class 0x3F: items in order: read items (0x26, then opcodes with their
//   argument bytes, each answered in turn), write items (opcode, argument),
//   the debug text (0x26 0x34, 16-bit length, text) and, last, the reply
//   request (0x28, 16-bit length). The reply is the class byte, then the
//   answers cut or zero-filled to the requested length.
// - class 0x31: as 0x3F, with 0x0A mode (16 bits) setting the exposure mode.
// - class 0x3D: the readout script (3-byte operations), kept until the next.
//
// Every command is answered, also those that ask for no reply (the class
// byte alone). A malformed command or an unknown opcode raises the error
// flag (status 17), and is answered as far as it was understood.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "sim/emcam/description.h"
#include "sim/emcam/opcodes.h"

namespace orva::sim::emcam {

// The most reply bytes the camera sends (its reply area).
inline constexpr std::size_t kReplyBytesMax = 4096;

// Bridge statuses the camera answers (the bridge packet layout's).
inline constexpr std::uint8_t kBridgeInvalidOpcode = 5;
inline constexpr std::uint8_t kBridgeInvalidParameter = 7;
inline constexpr std::uint8_t kBridgeChannelUsed = 11;
inline constexpr std::uint8_t kBridgeNoBandwidth = 14;

// What the interpreter asks of the rest of the camera (stream and bus).
class TransferControl {
public:
    virtual ~TransferControl() = default;
    // Claims the transfer's channel (two consecutive ones when dual) and
    // bandwidth; returns the bridge status (0, kBridgeChannelUsed, ...) and
    // the first channel.
    virtual std::uint8_t ClaimTransfer(std::uint8_t& firstChannel) = 0;
    // Stops sending and releases channels and bandwidth.
    virtual void StopTransfer() = 0;
    // Frame geometry of bridge command 0x19: false refuses it.
    virtual bool SetGeometry(std::uint32_t framesPerBuffer, std::uint32_t frameWords,
                             bool circular) = 0;
    virtual void LoadScript(std::span<const std::uint8_t> operations) = 0;
    virtual void StartScript() = 0;
    virtual void StopScript(std::uint16_t code) = 0;
    virtual void SetPadding(std::uint16_t halfBytes) = 0;
};

// Faults that change how commands are answered.
struct CommandFaults {
    std::uint32_t echoMismatches = 0;  // the next n write-and-read-backs read back another value
    bool refuseGeometry = false;       // 0x19 answers status 7 and keeps nothing
    bool channelTaken = false;         // 0x0B / 0x1A answer P = 0 with status 11
    // Bridge packets of the register table: a status to answer instead of 0,
    // and malformed replies (the next one only).
    std::uint8_t bridgeStatus = 0;
    enum class Malformed : std::uint8_t { None, OtherType, OtherAddress, WrongLength, NoHash };
    Malformed bridgeMalformed = Malformed::None;
};

struct CommandResult {
    std::vector<std::uint8_t> reply;
    bool error = false;  // status 17 before the reply
    bool bridge = false;
};

class CommandInterpreter {
public:
    CommandInterpreter(const EmCameraDescription& description, TransferControl& transfer);

    // Answers one command (the command area's bytes, its length word removed).
    CommandResult Execute(std::span<const std::uint8_t> command);

    CameraState& State() { return state_; }
    const CameraState& State() const { return state_; }
    CommandFaults& Faults() { return faults_; }

private:
    CommandResult ExecuteBridge(std::span<const std::uint8_t> packet);
    CommandResult ExecuteItems(std::uint8_t commandClass, std::span<const std::uint8_t> bytes);
    bool Write(const WriteOp& op, std::span<const std::uint8_t> argument);

    const EmCameraDescription& description_;
    TransferControl& transfer_;
    CameraState state_;
    std::map<std::size_t, std::vector<std::uint8_t>> bridgeData_;  // written bridge entries
    CommandFaults faults_;
};

}  // namespace orva::sim::emcam

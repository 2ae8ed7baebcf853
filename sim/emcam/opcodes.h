// The EM camera's class-0x3F opcodes as data: what each read opcode takes
// and answers, and what each write opcode sets, over the camera's state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/emcam/description.h"

namespace orva::sim::emcam {

// The values the commands read and set. Numeric values are kept as u32 (a
// signed 16-bit value as its two's complement) and answered big-endian in
// the width their opcode answers.
struct CameraState {
    explicit CameraState(const EmCameraDescription& d);

    // camera information
    std::uint32_t coolingMode, frameTransfer, fullWellKilo, mpp, preampDelay, preflash,
        serialNumber, summingWell, tempUpper, tempLower, parallelPitch, parallelPixel,
        serialPitchAndPixel, speedCount, firmwareMajor, firmwareMinor;
    // CCD geometry
    std::uint32_t premask, prescan, postmask, postscan, parallelSize, serialSize;
    // other read-only values
    std::uint32_t controlMemory, ioPortCount, exposureResolutionCount, minExposure, readoutPorts,
        emGainMax;
    // settings
    std::uint32_t temperature, setPoint, adcOffset, emGain, selectedPort, speedIndex, gainIndex,
        openDelay, closeDelay, sequenceExposureTime, pixelTime, exposureMode, padding;
    std::uint32_t stopCode = 0;  // argument of the last 0x33

    std::vector<IoPort> ports;
    const EmCameraDescription& description;

    const SpeedEntry* Speed() const;
    const IoPort* Port(std::uint16_t address) const;
};

// How a read opcode answers: a state value, or one of the computed answers.
enum class Answer : std::uint8_t {
    Value,
    ChipName,
    Capabilities,
    StatusBlock,
    SerialText,
    FirmwareText,
    SpeedBits,
    SpeedMaxGain,
    SpeedPort,
    SpeedPixelTime,
    SpeedEntryAndTime,
    SubsystemDiagnostic,
    SubsystemId,
    SubsystemName,
    ExposureResolution,
    PortBitDepth,
    PortDirectionAttribute,
    PortDirection,
    PortType,
    PortMin,
    PortMax,
    PortState,
    DebugText,
};

struct ReadOp {
    std::uint8_t op;
    std::uint8_t argBytes;
    std::uint16_t replyBytes;  // 0 for the debug text (variable)
    Answer answer;
    std::uint32_t CameraState::*field;  // for Answer::Value
};

// The range a write opcode accepts; outside it the old value stays.
enum class Limit : std::uint8_t { None, SetPoint, AdcOffset, EmGain, Port, SpeedEntry, GainIndex };
// What a write opcode does besides setting its field.
enum class Action : std::uint8_t {
    None,
    Start,
    Stop,
    Padding,
    ExposureMode,
    PortState,      // address (16 bits), state (16 bits)
    PortDirection,  // address (16 bits), direction (16 bits)
};

struct WriteOp {
    std::uint8_t op;
    std::uint8_t argBytes;
    std::uint32_t CameraState::*field;  // nullptr: an action only
    Limit limit;
    Action action;
};

inline constexpr std::uint8_t kReadItem = 0x26;
inline constexpr std::uint8_t kReplyRequest = 0x28;
inline constexpr std::uint8_t kDebugOpcode = 0x34;
inline constexpr std::uint8_t kExposureModeOpcode = 0x0A;  // a write in class 0x31 only

const ReadOp* FindReadOp(std::uint8_t op);
// The write opcodes of class 0x3F; class 0x31 adds the exposure mode.
const WriteOp* FindWriteOp(std::uint8_t op, std::uint8_t commandClass);
std::span<const ReadOp> ReadOps();
std::span<const WriteOp> WriteOps();

// Appends the answer of a read opcode with its argument bytes.
void AppendAnswer(const ReadOp& op, const CameraState& state, std::span<const std::uint8_t> args,
                  std::vector<std::uint8_t>& out);
// Whether a value is inside the write opcode's range for the state.
bool WithinLimit(Limit limit, const CameraState& state, std::uint32_t value);

}  // namespace orva::sim::emcam

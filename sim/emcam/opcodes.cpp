/*
 * Keeps the tables of read and write opcodes, and turns a table row plus the camera's state into
 * reply bytes or into a verdict on a new value. FindReadOp and FindWriteOp look a row up;
 * AppendAnswer takes a read row with its argument bytes, and WithinLimit takes a write row's
 * limit. Nothing here stores a written value or runs an action. Settings are copied into
 * CameraState when it is built, while texts, speed entries and ADC bounds are still read from the
 * description through the state's reference, so the description must outlive the state.
 */
#include "sim/emcam/opcodes.h"

#include <algorithm>
#include <array>

namespace orva::sim::emcam {

namespace {

// Goes through 16 bits so that the upper half stays zero: -8000 becomes 0x0000E0C0, not
// 0xFFFFE0C0.
std::uint32_t S16(std::int16_t v) { return static_cast<std::uint16_t>(v); }
// The inverse of S16. Bits above the low 16 are dropped, so 0xE0C0 comes back as -8000.
std::int16_t AsS16(std::uint32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

using S = CameraState;
using A = Answer;

// The read opcodes: {opcode, argument bytes, reply bytes, answer, field}.
// The camera-information command (04 08 09 0A 13 14 03 17 18 0D 0C 0F 0E 19
// 24 38 05) answers the 42 bytes of its record in that order; 0E answers the
// serial pitch and pixel size together.
constexpr ReadOp kReadOps[] = {
    {0x04, 0, 1, A::Value, &S::coolingMode},
    {0x08, 0, 1, A::Value, &S::frameTransfer},
    {0x09, 0, 2, A::Value, &S::fullWellKilo},
    {0x0A, 0, 1, A::Value, &S::mpp},
    {0x13, 0, 2, A::Value, &S::preampDelay},
    {0x14, 0, 2, A::Value, &S::preflash},
    {0x03, 0, 2, A::Value, &S::serialNumber},
    {0x17, 0, 1, A::Value, &S::summingWell},
    {0x18, 0, 2, A::Value, &S::tempUpper},
    {0x0D, 0, 2, A::Value, &S::tempLower},
    {0x0C, 0, 2, A::Value, &S::parallelPitch},
    {0x0F, 0, 2, A::Value, &S::parallelPixel},
    {0x0E, 0, 4, A::Value, &S::serialPitchAndPixel},
    {0x19, 0, 1, A::Value, &S::speedCount},
    {0x24, 0, 1, A::Value, &S::firmwareMajor},
    {0x38, 0, 1, A::Value, &S::firmwareMinor},
    {0x05, 0, 15, A::ChipName, nullptr},
    // capabilities, ports, exposure resolutions, control memory
    {0x3B, 0, 8, A::Capabilities, nullptr},
    {0x41, 0, 1, A::Value, &S::ioPortCount},
    {0x3E, 0, 1, A::Value, &S::exposureResolutionCount},
    {0x3F, 0, 2, A::Value, &S::minExposure},
    {0x37, 0, 2, A::Value, &S::controlMemory},
    {0x40, 2, 2, A::ExposureResolution, nullptr},
    // CCD geometry
    {0x12, 0, 2, A::Value, &S::premask},
    {0x15, 0, 1, A::Value, &S::prescan},
    {0x10, 0, 2, A::Value, &S::postmask},
    {0x11, 0, 1, A::Value, &S::postscan},
    {0x0B, 0, 2, A::Value, &S::parallelSize},
    {0x16, 0, 2, A::Value, &S::serialSize},
    // status and subsystems
    {0x1D, 0, 10, A::StatusBlock, nullptr},
    {0x2F, 1, 2, A::SubsystemDiagnostic, nullptr},
    {0x21, 1, 3, A::SubsystemId, nullptr},
    {0x22, 1, 128, A::SubsystemName, nullptr},
    // settings
    {0x07, 0, 2, A::Value, &S::temperature},
    {0x23, 0, 2, A::Value, &S::setPoint},
    {0x3C, 0, 2, A::Value, &S::adcOffset},
    {0x54, 0, 2, A::Value, &S::emGain},
    {0x53, 0, 2, A::Value, &S::emGainMax},
    {0x57, 0, 2, A::Value, &S::selectedPort},
    {0x1A, 0, 1, A::Value, &S::readoutPorts},
    {0x1F, 0, 2, A::Value, &S::openDelay},
    {0x20, 0, 2, A::Value, &S::closeDelay},
    {0x3A, 0, 2, A::Value, &S::sequenceExposureTime},
    {0x4C, 0, 32, A::SerialText, nullptr},
    {0x58, 0, 32, A::FirmwareText, nullptr},
    // speed table
    {0x00, 0, 1, A::SpeedBits, nullptr},
    {0x1B, 0, 1, A::Value, &S::gainIndex},
    {0x01, 0, 1, A::SpeedMaxGain, nullptr},
    {0x25, 0, 1, A::SpeedPort, nullptr},
    {0x02, 0, 2, A::SpeedPixelTime, nullptr},
    {0x29, 1, 3, A::SpeedEntryAndTime, nullptr},
    // I/O ports (argument: the 16-bit port address)
    {0x42, 2, 1, A::PortBitDepth, nullptr},
    {0x4B, 2, 2, A::PortDirectionAttribute, nullptr},
    {0x45, 2, 2, A::PortDirection, nullptr},
    {0x46, 2, 2, A::PortType, nullptr},
    {0x43, 2, 2, A::PortMin, nullptr},
    {0x44, 2, 2, A::PortMax, nullptr},
    {0x47, 2, 2, A::PortState, nullptr},
    // debug text: 16-bit length, then the text; answers the rest of the reply
    {kDebugOpcode, 2, 0, A::DebugText, nullptr},
};

// The write opcodes: {opcode, argument bytes, field, range, action}.
constexpr WriteOp kWriteOps[] = {
    {0x2A, 2, &S::pixelTime, Limit::None, Action::None},
    {0x2D, 2, &S::setPoint, Limit::SetPoint, Action::None},
    {0x3D, 2, &S::adcOffset, Limit::AdcOffset, Action::None},
    {0x55, 2, &S::emGain, Limit::EmGain, Action::None},
    {0x56, 2, &S::selectedPort, Limit::Port, Action::None},
    {0x30, 2, &S::openDelay, Limit::None, Action::None},
    {0x31, 2, &S::closeDelay, Limit::None, Action::None},
    {0x2C, 1, &S::gainIndex, Limit::GainIndex, Action::None},
    {0x2B, 1, &S::speedIndex, Limit::SpeedEntry, Action::None},
    {0x39, 2, &S::sequenceExposureTime, Limit::None, Action::None},
    {0x2E, 0, nullptr, Limit::None, Action::Start},
    {0x33, 2, &S::stopCode, Limit::None, Action::Stop},
    {0x5A, 2, &S::padding, Limit::None, Action::Padding},
    {0x48, 4, nullptr, Limit::None, Action::PortState},
    {0x4A, 4, nullptr, Limit::None, Action::PortDirection},
};
// Kept out of kWriteOps because the opcode counts as a write in one command class only;
// FindWriteOp picks it by class, and WriteOps() does not list it.
constexpr WriteOp kExposureModeWrite = {kExposureModeOpcode, 2, &S::exposureMode, Limit::None,
                                        Action::ExposureMode};

// Appends the low bytes of the value, highest first: 0xE0C0 in 2 bytes gives E0 C0. Higher bits
// are dropped silently. The width must not exceed 4, since a 32-bit value cannot be shifted
// further.
void AppendBe(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t bytes) {
    // The test sees i before the decrement and the body sees it after, so i runs from bytes - 1
    // down to 0 without wrapping, and a width of 0 appends nothing.
    for (std::size_t i = bytes; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Fills a field of fixed width: longer text is cut and shorter text is padded with zeros. Text
// that fills the field has no terminating zero.
void AppendText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

}  // namespace

// Signed settings pass through S16, and the two serial sizes are packed into one word, so pitch 16
// and pixel 16 become 0x00100010 and go out as 00 10 00 10. The ports are copied, so changing a
// port's state leaves the description as it was. The counts are taken once here and do not follow
// later changes to the lists.
CameraState::CameraState(const EmCameraDescription& d)
    : coolingMode(d.coolingMode),
      frameTransfer(d.frameTransfer),
      fullWellKilo(d.fullWellKilo),
      mpp(d.mpp),
      preampDelay(d.preampDelay),
      preflash(d.preflash),
      serialNumber(d.serialNumber),
      summingWell(d.summingWell),
      tempUpper(S16(d.tempUpper)),
      tempLower(S16(d.tempLower)),
      parallelPitch(d.parallelPitch),
      parallelPixel(d.parallelPixel),
      serialPitchAndPixel((std::uint32_t{d.serialPitch} << 16) | d.serialPixel),
      speedCount(static_cast<std::uint32_t>(d.speeds.size())),
      firmwareMajor(d.firmwareMajor),
      firmwareMinor(d.firmwareMinor),
      premask(d.premask),
      prescan(d.prescan),
      postmask(d.postmask),
      postscan(d.postscan),
      parallelSize(d.parallelSize),
      serialSize(d.serialSize),
      controlMemory(d.controlMemory),
      ioPortCount(static_cast<std::uint32_t>(d.ports.size())),
      exposureResolutionCount(static_cast<std::uint32_t>(d.exposureResolutions.size())),
      minExposure(d.minExposure),
      readoutPorts(d.readoutPorts),
      emGainMax(d.emGainMax),
      temperature(S16(d.temperature)),
      setPoint(S16(d.setPoint)),
      adcOffset(S16(d.adcOffset)),
      emGain(d.emGain),
      selectedPort(d.selectedPort),
      speedIndex(d.speedIndex),
      gainIndex(d.gainIndex),
      openDelay(d.openDelay),
      closeDelay(d.closeDelay),
      sequenceExposureTime(d.sequenceExposureTime),
      pixelTime(d.pixelTime),
      exposureMode(0),
      padding(0),
      ports(d.ports),
      description(d) {}

// Gives nullptr when the index is past the table, which can happen from the start because the
// constructor copies the index unchecked. Callers must test the result.
const SpeedEntry* CameraState::Speed() const {
    return speedIndex < description.speeds.size() ? &description.speeds[speedIndex] : nullptr;
}

// Searches by address, not by position in the list; with duplicate addresses the first one wins.
// The pointer refers into the ports vector, so it does not survive a change that reallocates it.
const IoPort* CameraState::Port(std::uint16_t address) const {
    for (const IoPort& p : ports)
        if (p.address == address) return &p;
    return nullptr;
}

// The row found lies in a constant table and stays valid for the whole run; nullptr means the
// opcode is unknown.
const ReadOp* FindReadOp(std::uint8_t op) {
    for (const ReadOp& r : kReadOps)
        if (r.op == op) return &r;
    return nullptr;
}

// The class decides before the table is searched: 0x0A is a write in class 0x31, but in class 0x3F
// it finds no row and gives nullptr. The same byte is also a read opcode, so the caller has to
// know whether it is inside a read item.
const WriteOp* FindWriteOp(std::uint8_t op, std::uint8_t commandClass) {
    if (commandClass == 0x31 && op == kExposureModeOpcode) return &kExposureModeWrite;
    for (const WriteOp& w : kWriteOps)
        if (w.op == op) return &w;
    return nullptr;
}

std::span<const ReadOp> ReadOps() { return kReadOps; }
std::span<const WriteOp> WriteOps() { return kWriteOps; }

// Adds to the end of out and never clears it, so the answers of successive opcodes line up in one
// reply. Missing entries are answered as zeros of the usual width, which keeps the answers behind
// them at their expected offsets.
void AppendAnswer(const ReadOp& op, const CameraState& state, std::span<const std::uint8_t> args,
                  std::vector<std::uint8_t>& out) {
    const EmCameraDescription& d = state.description;
    // Arguments are big-endian: 01 2C is 300. With fewer than two bytes the value is 0, which is
    // also a valid port address and resolution index.
    const std::uint16_t arg16 =
        args.size() >= 2 ? static_cast<std::uint16_t>((args[0] << 8) | args[1]) : 0;
    const std::uint8_t arg8 = args.empty() ? 0 : args[0];
    const SpeedEntry* speed = state.Speed();
    const IoPort* port = state.Port(arg16);
    switch (op.answer) {
        case A::Value:
            // Only rows marked Value may get here, because the other rows carry a null field
            // pointer. The width comes from the row, so the same u32 storage serves answers of 1,
            // 2 and 4 bytes.
            AppendBe(out, state.*op.field, op.replyBytes);
            return;
        case A::ChipName:
            AppendText(out, d.chipName, op.replyBytes);
            return;
        case A::Capabilities:
            // The length is that of the array, not the row's replyBytes, so the two must be
            // changed together.
            out.insert(out.end(), d.capabilities.begin(), d.capabilities.end());
            return;
        case A::StatusBlock:
            out.insert(out.end(), d.statusBlock.begin(), d.statusBlock.end());
            return;
        case A::SerialText:
            AppendText(out, d.serialText, op.replyBytes);
            return;
        case A::FirmwareText:
            AppendText(out, d.firmwareText, op.replyBytes);
            return;
        case A::SpeedBits:
            // Follows the speed entry selected at this moment, so a changed speed index shows in
            // the next answer.
            AppendBe(out, speed ? speed->bits : 0, 1);
            return;
        case A::SpeedMaxGain:
            AppendBe(out, speed ? speed->maxGain : 0, 1);
            return;
        case A::SpeedPort:
            AppendBe(out, speed ? speed->port : 0, 1);
            return;
        case A::SpeedPixelTime:
            AppendBe(out, speed ? speed->pixelTime : 0, 2);
            return;
        case A::SpeedEntryAndTime:
            AppendBe(out, state.speedIndex, 1);
            AppendBe(out, speed ? speed->pixelTime : 0, 2);
            return;
        case A::SubsystemDiagnostic:
            AppendBe(out, 0, 2);
            return;  // every subsystem passes
        case A::SubsystemId:
            // Three bytes made up from the argument: subsystem 7 answers 10 07 01.
            AppendBe(out, 0x1000u + arg8, 2), AppendBe(out, 1, 1);
            return;
        case A::SubsystemName:
            // The number is written in decimal, and zeros fill the rest of the row's 128 bytes.
            AppendText(out, "subsystem " + std::to_string(arg8), op.replyBytes);
            return;
        case A::ExposureResolution:
            // The argument is an index into the list, and one past its end answers 0. With the
            // default list, index 1 answers 03 E8 (1000) and index 2 answers 00 00.
            AppendBe(out, arg16 < d.exposureResolutions.size() ? d.exposureResolutions[arg16] : 0,
                     2);
            return;
        case A::PortBitDepth:
            AppendBe(out, port ? port->bitDepth : 0, 1);
            return;
        case A::PortDirectionAttribute:
            AppendBe(out, port ? port->directionAttribute : 0, 2);
            return;
        case A::PortDirection:
            AppendBe(out, port ? port->direction : 0, 2);
            return;
        case A::PortType:
            AppendBe(out, port ? port->type : 0, 2);
            return;
        case A::PortMin:
            AppendBe(out, port ? port->minState : 0, 2);
            return;
        case A::PortMax:
            AppendBe(out, port ? port->maxState : 0, 2);
            return;
        case A::PortState:
            AppendBe(out, port ? port->state : 0, 2);
            return;
        case A::DebugText: {
            // All of args is taken as text, so the caller must leave out the length bytes. The
            // row's replyBytes is 0, so the joined text sets its own width: "hi" with the default
            // prefix gives the 6 bytes "dbg:hi".
            const std::string text = d.debugPrefix + std::string(args.begin(), args.end());
            AppendText(out, text, text.size());
            return;
        }
    }
}

// Judges a value against the state as it is now and changes nothing, so the result can differ
// after another setting is written.
bool WithinLimit(Limit limit, const CameraState& state, std::uint32_t value) {
    switch (limit) {
        case Limit::None:
            return true;
        case Limit::SetPoint:
            // Both sides are compared as signed numbers, ends included. Compared as stored, the
            // lower limit -8000 would be 57536 and lie above the upper limit 2500.
            return AsS16(value) >= AsS16(state.tempLower) && AsS16(value) <= AsS16(state.tempUpper);
        case Limit::AdcOffset:
            return AsS16(value) >= state.description.adcMin &&
                   AsS16(value) <= state.description.adcMax;
        case Limit::EmGain:
            // Gain 0 is refused; the maximum itself is accepted.
            return value >= 1 && value <= state.emGainMax;
        case Limit::Port:
            return value < state.readoutPorts;
        case Limit::SpeedEntry:
            // speedCount is the size of the speed table, so an accepted index is one for which
            // Speed() finds an entry.
            return value < state.speedCount;
        case Limit::GainIndex: {
            // The upper end belongs to the selected speed, so a new speed must be set before the
            // gain meant for it. In the default table, entry 0 takes gains 1 to 3 and entry 2
            // takes only 1. Without a valid entry every gain is refused.
            const SpeedEntry* speed = state.Speed();
            return speed && value >= 1 && value <= speed->maxGain;
        }
    }
    // Reached only by a limit outside the enumeration, which accepts nothing.
    return false;
}

}  // namespace orva::sim::emcam

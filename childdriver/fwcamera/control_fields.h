// Fields of the control block (read-write settings), the command, stream and
// status blocks, and the codes stored in control fields.
//
// The camera keeps a shadow of the control block; a setter changes one shadow
// quadlet and writes that quadlet. Helpers here read and change shadow fields
// and refuse any quadlet past the shadow's length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "childdriver/fwcamera/bit_field.h"
#include "childdriver/fwcamera/register_map.h"

namespace CV::regmap {

struct ControlField {
    std::uint16_t quadlet;
    BitField bits;
};

namespace control {
inline constexpr ControlField kLittleEndian{1, Bit(2)};
inline constexpr ControlField kBitDepthCode{1, {3, 4}};
inline constexpr ControlField kReadoutFrequencyCode{1, {8, 11}};
inline constexpr ControlField kCompression{1, {16, 23}};
inline constexpr ControlField kPSN{1, {24, 31}};
inline constexpr ControlField kBinningCode{2, {0, 1}};
inline constexpr ControlField kRoiHeight{3, {0, 11}};
inline constexpr ControlField kRoiWidth{3, {16, 27}};
inline constexpr ControlField kRoiY{4, {0, 11}};
inline constexpr ControlField kRoiX{4, {16, 27}};
inline constexpr ControlField kOffset{5, {4, 15}};
inline constexpr ControlField kGainCode{5, {20, 31}};
inline constexpr ControlField kExposureHigh{6, kWholeQuadlet};
inline constexpr ControlField kRedExposureHigh{7, kWholeQuadlet};
inline constexpr ControlField kBlueExposureHigh{8, kWholeQuadlet};
inline constexpr ControlField kTriggerKind{11, {0, 3}};
inline constexpr ControlField kTriggerVariant{11, Bit(8)};
inline constexpr ControlField kSyncBMode{11, {16, 17}};
inline constexpr ControlField kRGBFilterCycle{12, Bit(0)};
inline constexpr ControlField kRGBFilterActive{12, Bit(4)};
inline constexpr ControlField kRGBFilterStartColour{12, {8, 9}};
inline constexpr ControlField kRGBFilterDelays{13, kWholeQuadlet};
inline constexpr ControlField kDoubleShotMode{13, Bit(0)};
inline constexpr ControlField kCoolerOn{14, Bit(0)};
inline constexpr ControlField kRegulatedCoolingSetPoint{14, {16, 31}};
inline constexpr ControlField kExposureLow{15, kWholeQuadlet};
inline constexpr ControlField kRedExposureLow{16, kWholeQuadlet};
inline constexpr ControlField kBlueExposureLow{17, kWholeQuadlet};
inline constexpr ControlField kTriggerDelay{19, kWholeQuadlet};
inline constexpr ControlField kMaxPacketSize{20, kWholeQuadlet};  // value in bits 0-15
inline constexpr ControlField kHighSensitivityMode{21, Bit(0)};
inline constexpr ControlField kBlackoutMode{21, Bit(1)};
inline constexpr ControlField kFanSpeed{22, {16, 31}};
inline constexpr ControlField kEMGainFlipped{24, {0, 15}};  // EM gain maximum - EM gain
inline constexpr ControlField kShutterCloseDelayRaw{25, {0, 15}};
inline constexpr ControlField kDitherMode{30, Bit(0)};
inline constexpr ControlField kHighGainMode{30, Bit(1)};
inline constexpr ControlField kVClockPeriodRaw{31, {0, 15}};
inline constexpr ControlField kChan1CalibrationGain{32, {0, 7}};
// Tweak registers, a 16-bit value written as the whole quadlet each.
inline constexpr ControlField kSubCp{34, kWholeQuadlet};
inline constexpr ControlField kSub{35, kWholeQuadlet};
inline constexpr ControlField kResetVh{36, kWholeQuadlet};
inline constexpr ControlField kV1Vm{37, kWholeQuadlet};
inline constexpr ControlField kV2Vm{38, kWholeQuadlet};
inline constexpr ControlField kV3Vm{39, kWholeQuadlet};
inline constexpr ControlField kV4Vm{40, kWholeQuadlet};
inline constexpr ControlField kMiscCtrl{41, kWholeQuadlet};
}  // namespace control

// Status block: quadlet 1 bits 0-1 are both set while the regulated cooling
// is locked on its set-point.
inline constexpr ControlField kStatusCoolingLock{1, {0, 1}};

// Reads a field of a shadow; 0 when its quadlet lies past the shadow.
std::uint32_t ReadShadowField(std::span<const std::uint32_t> shadow, ControlField field);
// Changes a field of a shadow; false, with nothing changed, when its quadlet
// lies past the shadow.
bool WriteShadowField(std::span<std::uint32_t> shadow, ControlField field, std::uint32_t value);

// True while the regulated cooling is locked, from a status-block copy of
// the given version; a block too short (or of an unknown version) is not locked.
bool IsCoolingLocked(std::uint32_t statusVersionQuadlet, std::span<const std::uint32_t> status);

// ---- Codes stored in control fields ---------------------------------------------

// Readout frequency in MHz of a readout-frequency code; codes without a
// frequency read as 0 MHz.
float ReadoutFrequencyFromCode(std::uint32_t code);
// Code of a readout frequency in MHz; nothing for a frequency without a code.
std::optional<std::uint32_t> ReadoutCodeFromFrequency(float mhz);

// Binning factor of a binning code; code 2 is 8x8 on cameras that say so in
// the configuration block, else 3x3.
std::uint32_t BinningFromCode(std::uint32_t code, bool eightByEight);

}  // namespace CV::regmap

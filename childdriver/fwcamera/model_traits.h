// The model table: for every model code with a class of its own, the class's
// texts, lists, analog board type and the table-driven overrides. The model
// classes answer from their row; `Unknown` has the row of every other code.
#pragma once

#include <cstdint>
#include <span>

#include "childdriver/fwcamera/model_lists.h"

namespace CV {

// Model codes (upper 16 bits of the model quadlet) of the model classes.
namespace model {
inline constexpr std::uint32_t kAldrenKa = 5;
inline constexpr std::uint32_t kAldrenKb = 6;
inline constexpr std::uint32_t kSabrelB = 7;
inline constexpr std::uint32_t kVantrel = 8;
inline constexpr std::uint32_t kAldrenIntensified = 9;
inline constexpr std::uint32_t kSabrelIR = 10;
inline constexpr std::uint32_t kAldrenKd = 12;
inline constexpr std::uint32_t kAldrenKc = 13;
inline constexpr std::uint32_t kBrevikRa = 14;
inline constexpr std::uint32_t kAldrenKf = 15;
inline constexpr std::uint32_t kAldrenKe = 16;
inline constexpr std::uint32_t kAldrenKdv = 18;
inline constexpr std::uint32_t kAldrenKcv = 19;
inline constexpr std::uint32_t kBrevikRb = 25;
inline constexpr std::uint32_t kAldrenKgl = 26;
inline constexpr std::uint32_t kBrevikRal = 27;
inline constexpr std::uint32_t kAldrenKfl = 28;
inline constexpr std::uint32_t kAldrenOEM1 = 1001;
inline constexpr std::uint32_t kAldrenOEM2 = 1002;
// The row of every code without a class.
inline constexpr std::uint32_t kUnknown = 0;
}  // namespace model

// Analog board type (the gain model): `belowLimit` while the firmware is
// below `firmwareLimit`, else `fromLimit`.
struct BoardTypeRule {
    std::int32_t belowLimit;
    std::uint32_t firmwareLimit;
    std::int32_t fromLimit;

    constexpr std::int32_t For(std::uint32_t firmware) const {
        return firmware < firmwareLimit ? belowLimit : fromLimit;
    }
};

struct ModelTraits {
    std::uint32_t code;
    const char* text;
    BinningList binning;
    BoardTypeRule boardType;
    ReadoutList readout;
    TriggerList triggers;
    // Isochronous tag handed to the bandwidth re-allocation.
    std::uint16_t tagCode;
    // False where the model has no RGB filter wheel whatever its registers say.
    bool rgbFilterPossible;
};

// The row of a model code; codes without a class give the `Unknown` row.
const ModelTraits& TraitsOf(std::uint32_t code);

// Every row with a class of its own, in code order.
std::span<const ModelTraits> ModelTraitsTable();

}  // namespace CV

/*
 * Maps a camera model code to its row of constant properties, and gives an unlisted code one
 * shared fallback row. The rows and the board rules they refer to are compile-time constants, so a
 * lookup needs no setup call, changes no state, and hands out references that stay valid for the
 * whole run. A row settles everything but the board type, which the caller still has to work out
 * by giving the row's rule a firmware number.
 */
#include "childdriver/fwcamera/model_traits.h"

#include <algorithm>
#include <array>

namespace CV {

namespace {

using B = BinningList;
using R = ReadoutList;
using T = TriggerList;

// With a limit of 0, no unsigned firmware number is below it, so For() takes the last value: type
// 1 for any firmware.
constexpr BoardTypeRule kBoard1{1, 0, 1};
constexpr BoardTypeRule kBoard2{2, 0, 2};
// Firmware 99 gives type 1 and 100 gives type 2. The gain model converts codes piecewise for type
// 1 and linearly in dB for type 2.
constexpr BoardTypeRule kBoard1Below100{1, 100, 2};
constexpr BoardTypeRule kBoard1Below6{1, 6, 2};

constexpr std::uint16_t kTag = 1;
// Carried by the rows of codes 25 to 28; the other rows, the fallback included, use kTag.
constexpr std::uint16_t kTag0 = 0;

// clang-format off
constexpr std::array kModels{
    //          code                      text                  bin   board            readout  triggers   tag    RGB
    ModelTraits{model::kAldrenKa,          "Aldren Ka",          B::C, kBoard1Below100, R::Base, T::Base,   kTag,  true},
    ModelTraits{model::kAldrenKb,          "Aldren Kb",          B::C, kBoard1Below6,   R::Base, T::Base,   kTag,  true},
    ModelTraits{model::kSabrelB,           "Sabrel B",           B::C, kBoard1Below100, R::Base, T::Base,   kTag,  true},
    ModelTraits{model::kVantrel,           "Vantrel",            B::F, kBoard1,         R::Base, T::Fixed,  kTag,  true},
    ModelTraits{model::kAldrenIntensified, "Aldren Intensified", B::D, kBoard2,         R::Base, T::Base,   kTag,  true},
    ModelTraits{model::kSabrelIR,          "Sabrel IR",          B::E, kBoard2,         R::Base, T::Base,   kTag,  false},
    ModelTraits{model::kAldrenKd,          "Aldren Kd",          B::A, kBoard1Below100, R::R4,   T::Base,   kTag,  true},
    ModelTraits{model::kAldrenKc,          "Aldren Kc",          B::A, kBoard1Below100, R::R4,   T::Base,   kTag,  true},
    ModelTraits{model::kBrevikRa,          "BrevikRa",           B::B, kBoard1Below100, R::Base, T::Base,   kTag,  false},
    ModelTraits{model::kAldrenKf,          "Aldren Kf",          B::A, kBoard2,         R::R3,   T::T,      kTag,  true},
    ModelTraits{model::kAldrenKe,          "OEM Camera 3",       B::A, kBoard2,         R::Base, T::T,      kTag,  true},
    ModelTraits{model::kAldrenKdv,         "Aldren Kdv",         B::A, kBoard2,         R::R3,   T::T,      kTag,  true},
    ModelTraits{model::kAldrenKcv,         "Aldren Kcv",         B::A, kBoard2,         R::R3,   T::T,      kTag,  true},
    // Board type 3 when the hardware profile is set: BrevikRb decides that.
    ModelTraits{model::kBrevikRb,          "Brevik Rb",          B::A, kBoard1Below100, R::R2,   T::T,      kTag0, true},
    ModelTraits{model::kAldrenKgl,         "Reserved 2",         B::A, kBoard2,         R::R1,   T::Base,   kTag0, true},
    ModelTraits{model::kBrevikRal,         "Reserved 4",         B::A, kBoard2,         R::R1,   T::Base,   kTag0, true},
    ModelTraits{model::kAldrenKfl,         "Reserved 3",         B::A, kBoard2,         R::R1,   T::Base,   kTag0, true},
    ModelTraits{model::kAldrenOEM1,        "QUILLAN",            B::B, kBoard1,         R::Base, T::Base,   kTag,  true},
    ModelTraits{model::kAldrenOEM2,        "Hollin",             B::B, kBoard2,         R::Base, T::Base,   kTag,  true},
};
// clang-format on

constexpr ModelTraits kUnknownModel{model::kUnknown, "Unknown", B::B,   kBoard2,
                                    R::Base,         T::Base,   kTag,   true};

}  // namespace

// An unlisted code such as 11 gets a row whose own code is 0, so the requested code can't be read
// back from the result.
const ModelTraits& TraitsOf(std::uint32_t code) {
    // The codes have gaps (11, 17, 29 to 1000), so they can't serve as indexes. The first match
    // wins: a second row with the same code would never be found.
    const auto row = std::find_if(kModels.begin(), kModels.end(),
                                  [code](const ModelTraits& m) { return m.code == code; });
    // Both operands are const lvalues of the same type, so this yields the static row itself. If
    // either became a temporary, the returned reference would dangle.
    return row != kModels.end() ? *row : kUnknownModel;
}

// The fallback row is not part of the span.
std::span<const ModelTraits> ModelTraitsTable() { return kModels; }

}  // namespace CV

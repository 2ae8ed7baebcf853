// The error a camera session throws when it cannot open its camera, and the
// kinds of errors sessions report.
#pragma once

#include <cstdint>

#include "childdriver/orva_api.h"

namespace orva::capture {

inline constexpr std::uint32_t kErrKindCamera = 3;  // code: an Orva_Err
inline constexpr std::uint32_t kErrKindMemory = 4;  // code: 0

// Thrown by value: {kind 3, the Orva_Err of the failing step}.
struct CCameraErr {
    std::uint32_t kind;
    Orva_Err code;
};

}  // namespace orva::capture

// DbgPrint: formatted kernel debug output, sent to platform/debug_output
// (tests read it with dbgout::ScopedCapture).
#pragma once

#include "platform/wdm/types.h"

namespace orva::wdm {

ULONG DbgPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orva::wdm

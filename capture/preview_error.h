// The preview error broadcast: every frame that completes with a non-zero
// code other than "cancelled" is announced to all top-level windows of the
// process with the registered message "Corvanta.Private.Tessmar.PreviewError"
// (posted, code as the first parameter, 0 as the second).
#pragma once

#include <cstdint>

namespace orva::capture {

inline constexpr const char* kPreviewErrorMessageName = "Corvanta.Private.Tessmar.PreviewError";

// The message's number, registered once when the library loads.
std::uint32_t PreviewErrorMessage();

// Posts the preview error with code to every top-level window.
void BroadcastPreviewError(std::uint32_t code);

}  // namespace orva::capture

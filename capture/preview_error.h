// The preview error broadcast: every frame that completes with a non-zero
// code other than "cancelled" is announced to all top-level windows of the
// process with the registered message "Corvanta.Private.Tessmar.PreviewError"
// (posted, code as the first parameter, 0 as the second).
//
// The window framework installs the poster that registers the message and
// posts it (tests install one that records); without one the broadcast goes
// to the debugger output.
#pragma once

#include <cstdint>
#include <functional>

namespace orva::capture {

inline constexpr const char* kPreviewErrorMessageName = "Corvanta.Private.Tessmar.PreviewError";

using PreviewErrorPoster = std::function<void(std::uint32_t code)>;

// Installs poster for the process (an empty one removes it); returns the one before.
PreviewErrorPoster SetPreviewErrorPoster(PreviewErrorPoster poster);

// Posts the preview error with code to every top-level window.
void BroadcastPreviewError(std::uint32_t code);

}  // namespace orva::capture

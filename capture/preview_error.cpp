#include "capture/preview_error.h"

#include "platform/ui/registered_messages.h"

namespace orva::capture {

namespace {
// Registered when the library is loaded.
const std::uint32_t g_previewErrorMessage = ui::RegisterWindowMessage(kPreviewErrorMessageName);
}  // namespace

std::uint32_t PreviewErrorMessage() { return g_previewErrorMessage; }

void BroadcastPreviewError(std::uint32_t code) {
    ui::PostToTopLevelWindows(g_previewErrorMessage, code, 0);
}

}  // namespace orva::capture

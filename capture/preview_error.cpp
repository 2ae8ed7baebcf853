#include "capture/preview_error.h"

#include <string>
#include <utility>

#include "platform/debug_output/debug_output.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture {

namespace {

sys::CheckedMutex g_lock;
PreviewErrorPoster g_poster GUARDED_BY(g_lock);

}  // namespace

PreviewErrorPoster SetPreviewErrorPoster(PreviewErrorPoster poster) {
    sys::CheckedLock hold(g_lock);
    return std::exchange(g_poster, std::move(poster));
}

void BroadcastPreviewError(std::uint32_t code) {
    PreviewErrorPoster poster;
    {
        sys::CheckedLock hold(g_lock);
        poster = g_poster;
    }
    if (poster) {
        poster(code);
        return;
    }
    dbgout::Write(std::string("Tessmar: ") + kPreviewErrorMessageName + " " + std::to_string(code));
}

}  // namespace orva::capture

// The pixels of a canvas panel: what the owner thread painted, as RGB, in a
// buffer the wx thread blits from. The buffer is reused while the surface
// keeps its size, so a steady live view allocates nothing per frame.
#pragma once

#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/surface.h"
#include "platform/ui/types.h"

namespace orva::ui::wx {

struct CanvasPixels {
    sys::CheckedMutex lock;
    int width GUARDED_BY(lock) = 0;
    int height GUARDED_BY(lock) = 0;
    std::vector<unsigned char> rgb GUARDED_BY(lock);  // width * height * 3
};

// Converts `rect` of the surface (blue-green-red-pad) into the buffer as RGB,
// clipped to the surface; a change of size resizes the buffer and converts
// the whole surface.
void CopyPainted(const Surface& surface, Rect rect, CanvasPixels& out);

}  // namespace orva::ui::wx

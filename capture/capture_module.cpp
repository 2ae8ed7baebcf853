#include "capture/capture_module.h"

namespace orva::capture {

ui::Module& CaptureModule() {
    static ui::Module module("TessmarCore");
    return module;
}

}  // namespace orva::capture

#include "capture/camctl/gui_resource.h"

#include <atomic>
#include <cstring>

#include "capture/capture_module.h"
#include "capture/message_box.h"

namespace orva::capture {

namespace {

// The resources are part of the library itself, so nothing is ever loaded by
// file name; the switch keeps the missing-library path reachable.
std::atomic<bool> g_missing{false};

constexpr const char* kMissingText = "Error loading DLL \"Ramisk.dll\"!  This file is required.";
constexpr const char* kMissingCaption = "Error loading file";

}  // namespace

void SetGuiResourceMissing(bool missing) { g_missing = missing; }

const void* LoadGuiResource(ui::UINT id, const char* type) {
    if (type == nullptr) return nullptr;
    if (g_missing.load()) {
        ShowMessageBox(kMissingText, kMissingCaption, BoxIcon::Warning);
        return nullptr;
    }
    if (std::strcmp(type, kResourceDialog) == 0) return CaptureModule().FindDialog(id);
    return CaptureModule().FindResource(id, type);
}

}  // namespace orva::capture

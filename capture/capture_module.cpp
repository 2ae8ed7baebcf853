/*
 * Builds one module object on the first call, fills it with dialogs, lock pictures and the frame
 * bundle, and returns that same object to every caller.
 */
#include "capture/capture_module.h"

#include "capture/camctl/cam_controls.h"
#include "capture/capture_templates.h"
#include "capture/frames/frame_resources.h"

namespace orva::capture {

namespace {

struct TemplateEntry {
    ui::UINT id;
    // Points at a template with static storage, so it outlives the local table.
    const ui::DialogTemplate* dialog;
};

}  // namespace

ui::Module& CaptureModule() {
    static ui::Module module("TessmarCore");
    // A static's initialiser runs once, even with concurrent first callers, so nothing is added
    // twice.
    static const bool registered = [] {
        const TemplateEntry entries[] = {
            {100, &kAboutTemplate},          {102, &kPopupEditTemplate},
            {134, &kValueEntryTemplate},     {144, &kDispBasicTemplate},
            {146, &kWhiteBalanceTemplate},   {147, &kDispLevelsTemplate},
            {130, &kCamBasicTemplate},       {131, &kCamExposureTemplate},
            {132, &kCamAdvancedTemplate},    {133, &kCamInfoTemplate},
            {140, &kCamColGainTemplate},     {141, &kCamColExpTemplate},
            {160, &kCamIntensifiedTemplate}, {166, &kCamZentripTemplate},
            {169, &kRegCoolingTemplate},     {142, &kSaveOptionsTemplate},
        };
        for (const TemplateEntry& e : entries) module.AddDialog(e.id, *e.dialog);
        // Takes the module as an argument: calling CaptureModule() from here would re-enter the
        // unfinished initialisation, which is undefined.
        AddLockPictures(module);
        AddFrameBundle(module);
        return true;
    }();
    (void)registered;
    return module;
}

}  // namespace orva::capture

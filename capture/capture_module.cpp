#include "capture/capture_module.h"

#include "capture/capture_templates.h"

namespace orva::capture {

namespace {

struct TemplateEntry {
    ui::UINT id;
    const ui::DialogTemplate* dialog;
};

}  // namespace

ui::Module& CaptureModule() {
    static ui::Module module("TessmarCore");
    static const bool registered = [] {
        const TemplateEntry entries[] = {
            {100, &kAboutTemplate},     {102, &kPopupEditTemplate},    {134, &kValueEntryTemplate},
            {144, &kDispBasicTemplate}, {146, &kWhiteBalanceTemplate}, {147, &kDispLevelsTemplate},
        };
        for (const TemplateEntry& e : entries) module.AddDialog(e.id, *e.dialog);
        return true;
    }();
    (void)registered;
    return module;
}

}  // namespace orva::capture

#include "platform/ui/module.h"

#include <atomic>

namespace orva::ui {

Rect MapDialogRect(int x, int y, int cx, int cy) {
    const int left = DialogUnitsToPixelsX(x);
    const int top = DialogUnitsToPixelsY(y);
    return {left, top, left + DialogUnitsToPixelsX(cx), top + DialogUnitsToPixelsY(cy)};
}

Module::Module(std::string name) : name_(std::move(name)) {}

void Module::AddDialog(UINT id, const DialogTemplate& dialog) {
    sys::CheckedLock hold(lock_);
    dialogs_[id] = &dialog;
}

const DialogTemplate* Module::FindDialog(UINT id) const {
    sys::CheckedLock hold(lock_);
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : it->second;
}

void Module::AddResource(UINT id, const std::string& type, std::vector<std::uint8_t> data) {
    sys::CheckedLock hold(lock_);
    resources_[{id, type}] = std::move(data);
}

const std::vector<std::uint8_t>* Module::FindResource(UINT id, const std::string& type) const {
    sys::CheckedLock hold(lock_);
    auto it = resources_.find({id, type});
    // Entries are never removed, so the address stays valid.
    return it == resources_.end() ? nullptr : &it->second;
}

DialogRegistration::DialogRegistration(Module& module, UINT id, const DialogTemplate& dialog) {
    module.AddDialog(id, dialog);
}

namespace {
std::atomic<Module*> gResourceModule{nullptr};
}

Module& ProgramModule() {
    static auto* module = new Module("program");  // lives as long as the process
    return *module;
}

Module& ResourceModule() {
    Module* m = gResourceModule.load();
    return m != nullptr ? *m : ProgramModule();
}

Module* SetResourceModule(Module* module) { return gResourceModule.exchange(module); }

}  // namespace orva::ui

/*
 * Keeps resources in one map per kind, all guarded by the module's lock, and picks the module to
 * search when a caller names none. Find methods return addresses used after the lock is released,
 * so erasing a map entry would leave callers with dangling pointers. Dialog templates are held by
 * address and stay the property of whoever registered them.
 */
#include "platform/ui/module.h"

#include <atomic>

namespace orva::ui {

// Converts the size apart from the position, so equal controls get equal pixel sizes wherever they
// stand. With x = 7 and cx = 7 the edges are 10 and 10 + 10 = 20, while converting the right edge,
// 14, directly would give 21.
Rect MapDialogRect(int x, int y, int cx, int cy) {
    const int left = DialogUnitsToPixelsX(x);
    const int top = DialogUnitsToPixelsY(y);
    return {left, top, left + DialogUnitsToPixelsX(cx), top + DialogUnitsToPixelsY(cy)};
}

Module::Module(std::string name) : name_(std::move(name)) {}

void Module::AddDialog(UINT id, const DialogTemplate& dialog) {
    sys::CheckedLock hold(lock_);
    // Only the address is stored, so the template must outlive every lookup; a second call with
    // the same id replaces the first.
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

namespace {

// Adds or replaces an entry; entries are never removed.
template <typename Map, typename Value>
void Put(Map& map, UINT id, Value&& value) {
    // Assigning to an existing id reuses its map node: pointers found earlier stay valid but then
    // see the new content.
    map.insert_or_assign(id, std::forward<Value>(value));
}

// The caller must hold the lock for the search; the result points into the map, not to a copy.
template <typename Map>
const typename Map::mapped_type* Find(const Map& map, UINT id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

void Module::AddMenu(UINT id, MenuTemplate menu) {
    sys::CheckedLock hold(lock_);
    Put(menus_, id, std::move(menu));
}
const MenuTemplate* Module::FindMenu(UINT id) const {
    sys::CheckedLock hold(lock_);
    return Find(menus_, id);
}
void Module::AddToolbar(UINT id, ToolbarTemplate toolbar) {
    sys::CheckedLock hold(lock_);
    Put(toolbars_, id, std::move(toolbar));
}
const ToolbarTemplate* Module::FindToolbar(UINT id) const {
    sys::CheckedLock hold(lock_);
    return Find(toolbars_, id);
}
void Module::AddString(UINT id, std::string text) {
    sys::CheckedLock hold(lock_);
    Put(strings_, id, std::move(text));
}
bool Module::LoadString(UINT id, std::string& out) const {
    sys::CheckedLock hold(lock_);
    const std::string* s = Find(strings_, id);
    if (s == nullptr) return false;
    out = *s;
    return true;
}
void Module::AddAccelerators(UINT id, std::vector<Accelerator> table) {
    sys::CheckedLock hold(lock_);
    Put(accelerators_, id, std::move(table));
}
const std::vector<Accelerator>* Module::FindAccelerators(UINT id) const {
    sys::CheckedLock hold(lock_);
    return Find(accelerators_, id);
}
void Module::AddIcon(UINT id, IconResource icon) {
    sys::CheckedLock hold(lock_);
    Put(icons_, id, std::move(icon));
}
const IconResource* Module::FindIcon(UINT id) const {
    sys::CheckedLock hold(lock_);
    return Find(icons_, id);
}

// Without a newline, find gives npos and the whole entry is the prompt. "Open a file\nOpen" splits
// into the prompt "Open a file" and the tooltip "Open".
std::string PromptPart(const std::string& entry) { return entry.substr(0, entry.find('\n')); }

std::string TooltipPart(const std::string& entry) {
    const std::size_t at = entry.find('\n');
    return at == std::string::npos ? std::string() : entry.substr(at + 1);
}

DialogRegistration::DialogRegistration(Module& module, UINT id, const DialogTemplate& dialog) {
    module.AddDialog(id, dialog);
}

namespace {
std::atomic<Module*> gResourceModule{nullptr};
}

Module& ProgramModule() {
    // Created on first use, so registrations running during static initialisation can call it in
    // whatever order their files are initialised.
    static auto* module = new Module("program");  // lives as long as the process
    return *module;
}

Module& ResourceModule() {
    Module* m = gResourceModule.load();
    return m != nullptr ? *m : ProgramModule();
}

// Returns null if no module was set before; passing that null back restores the fallback to the
// program's module.
Module* SetResourceModule(Module* module) { return gResourceModule.exchange(module); }

}  // namespace orva::ui

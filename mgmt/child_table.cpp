/*
 * Keeps the child libraries in slots and turns a child number and an export name into an address.
 * Loading puts each result in place through Fill, while IsLoaded and Lookup both reach a slot
 * through the range check in Slot. Addresses handed out by Lookup must not be used after
 * UnloadLibraries.
 */
#include "mgmt/child_table.h"

#include <string>
#include <utility>

#include "platform/debug_output/debug_output.h"

namespace orva::mgmt {
namespace {

// Loads one child; a failure goes to the debugger output.
dynlib::Library LoadChild(const ChildLibrary& child) {
    std::string error;
    dynlib::Library library = dynlib::Library::LoadBeside(child.name, &error);
    if (!library) dbgout::Write(error);
    return library;
}

}  // namespace

bool ChildTable::LoadLibraries() {
    dynlib::Library first = LoadChild(kChildLibraries[0]);
    // Returns before Fill, so slots from an earlier load stay as they were.
    if (!first) return false;
    Fill(0, std::move(first));
    for (std::size_t i = 1; i < kChildLibraries.size(); ++i) {
        Fill(i, LoadChild(kChildLibraries[i]));
    }
    return true;
}

void ChildTable::Fill(std::size_t index, dynlib::Library library) {
    if (slots_[index]) replaced_.push_back(std::move(slots_[index]));
    slots_[index] = std::move(library);
}

void ChildTable::UnloadLibraries() {
    for (dynlib::Library& slot : slots_) slot = dynlib::Library();
    replaced_.clear();
}

const dynlib::Library* ChildTable::Slot(std::uint32_t child) const {
    // Child numbers start at 1: 3 gives slots_[2], while 0 and 4 give null.
    if (child < 1 || child > slots_.size()) return nullptr;
    return &slots_[child - 1];
}

bool ChildTable::IsLoaded(std::uint32_t child) const {
    const dynlib::Library* slot = Slot(child);
    return slot != nullptr && slot->IsLoaded();
}

void* ChildTable::Lookup(std::uint32_t child, const char* name) const {
    const dynlib::Library* slot = Slot(child);
    return slot ? slot->Symbol(name) : nullptr;
}

ChildTable& Children() {
    static ChildTable table;
    return table;
}

}  // namespace orva::mgmt

/*
 * Builds a temporary folder with the layer and the chosen child libraries, loads the layer from it
 * and lets tests reach both sides. The constructor fills the folder and sets the environment
 * before it opens the layer. Calls to the layer go through Export, while Fake and ChildExport go
 * straight to a child and share the handles in children_. A handle kept there holds its library
 * loaded until the destructor runs, so a test that checks whether the layer loads or unloads a
 * child must ask IsChildLoaded without calling those two first.
 */
#include "mgmt/tests/layer_folder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "childdriver/orva_api.h"

namespace orva::mgmt::testing {
namespace {

namespace fs = std::filesystem;

// Indexed from 0, while the children are numbered from 1: child 2 is entry 1.
constexpr std::array<const char*, 3> kChildFiles = {
    "libOrvaChildDriver.so", "libOrvaEMChildDriver.so", "libOrvaTavinChildDriver.so"};

// Real ignores the slot and gives the FireWire library, so it makes sense for slot 0 only. The
// fakes have one file per slot in a directory for each variant.
fs::path SourceOf(ChildLib lib, std::size_t slot) {
    switch (lib) {
        case ChildLib::Real:
            return fs::path(ORVA_TEST_BIN_DIR) / "libOrvaChildDriver.so";
        case ChildLib::Full:
            return fs::path(ORVA_TEST_FAKE_CHILD_DIR) / "full" / kChildFiles[slot];
        case ChildLib::Bare:
            return fs::path(ORVA_TEST_FAKE_CHILD_DIR) / "bare" / kChildFiles[slot];
        case ChildLib::Empty:
            return fs::path(ORVA_TEST_FAKE_CHILD_DIR) / "empty" / kChildFiles[slot];
        case ChildLib::None:
            break;
    }
    // An empty path tells the constructor to leave the slot without a library.
    return {};
}

}  // namespace

LayerFolder::LayerFolder(ChildSet children) {
    // Copies, not links: every folder's libraries are distinct files, so the
    // loader never mistakes them for those of another folder.
    fs::copy_file(fs::path(ORVA_TEST_BIN_DIR) / "libOrvaDriver.so",
                  dir_.path() / "libOrvaDriver.so");
    const std::array<ChildLib, 3> slots = {children.fireWire, children.em, children.usb};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const fs::path source = SourceOf(slots[i], i);
        if (!source.empty()) fs::copy_file(source, dir_.path() / kChildFiles[i]);
    }
    ::setenv("ORVA_REGISTRY_FILE", dir_.File("registry.reg").c_str(), 1);
    ::setenv("ORVA_DEBUG_OUTPUT", ("file:" + dir_.File("debug.txt")).c_str(), 1);
    // RTLD_LOCAL keeps the layer's symbols out of the global scope, which matters because the
    // layer and its children export functions of the same names.
    layer_ = ::dlopen(dir_.File("libOrvaDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (layer_ == nullptr) ADD_FAILURE() << ::dlerror();
}

LayerFolder::~LayerFolder() {
    // The release comes first, while the layer's code is still mapped and can let go of its
    // children; the references held by the test are dropped after it.
    if (auto* release = Api<void()>("Orva_ReleaseDriver")) release();
    for (void*& child : children_) {
        if (child != nullptr) ::dlclose(child);
        child = nullptr;
    }
    if (layer_ != nullptr) ::dlclose(layer_);
}

void* LayerFolder::Export(const char* name) const {
    return layer_ ? ::dlsym(layer_, name) : nullptr;
}

std::string LayerFolder::ChildPath(std::uint32_t child) const {
    // at() throws for a child outside 1 to 3; child 0 wraps around to a huge index and throws as
    // well.
    return dir_.File(kChildFiles.at(child - 1));
}

// Opens a slot's library at most once and reuses the handle, so later flags have no effect. A
// failed open is not remembered and is tried again.
void* LayerFolder::Keep(std::uint32_t child, int flags) {
    void*& kept = children_.at(child - 1);
    if (kept == nullptr) kept = ::dlopen(ChildPath(child).c_str(), flags);
    return kept;
}

fakechild::State* LayerFolder::Fake(std::uint32_t child) {
    void* lib = Keep(child, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        ADD_FAILURE() << "no fake child " << child << ": " << ::dlerror();
        return nullptr;
    }
    auto* state = reinterpret_cast<fakechild::StateFn*>(::dlsym(lib, fakechild::kStateExport));
    if (state == nullptr) {
        ADD_FAILURE() << "child " << child << " is not a fake";
        return nullptr;
    }
    return state();
}

bool LayerFolder::IsChildLoaded(std::uint32_t child) const {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, but it also adds a
    // reference. That reference is dropped at once, or the probe itself would keep the library
    // loaded.
    void* lib = ::dlopen(ChildPath(child).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return false;
    ::dlclose(lib);
    return true;
}

void* LayerFolder::ChildExport(std::uint32_t child, const char* name) {
    if (!IsChildLoaded(child)) return nullptr;
    void* lib = Keep(child, RTLD_NOW | RTLD_NOLOAD);
    return lib ? ::dlsym(lib, name) : nullptr;
}

std::vector<std::string> LayerFolder::DebugMessages() const {
    std::vector<std::string> lines;
    // If nothing has written the file, the stream fails to open and the result is an empty list.
    std::ifstream in(dir_.File("debug.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace orva::mgmt::testing

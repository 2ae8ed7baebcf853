/*
 * Finds the shared object or program this code is linked into, derives its folder, and opens
 * libraries there by full path. LoadBeside passes that folder to LoadFrom, which checks the name
 * and the folder before PathIn joins them, so neither reaches dlopen unchecked. A Library owns one
 * loader reference: a move hands it on and leaves the source empty, and Unload gives it back.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace orva::dynlib {
namespace {

// The ranges do not depend on the locale. '/' is not among them, so an accepted name cannot add a
// folder to the path.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The file of the running program, for code linked into it.
std::string ProgramPath() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminator, so the string takes its length from n; a failure (-1) gives
    // an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

Library::~Library() { Unload(); }

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    // Without this test a self-move would unload the library and leave the object empty.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void Library::Unload() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

Library Library::LoadBeside(std::string_view name, std::string* error) {
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        if (error) *error = "lib" + std::string(name) + ".so: the library's own folder is unknown";
        return Library();
    }
    return LoadFrom(folder, name, error);
}

Library Library::LoadFrom(std::string_view folder, std::string_view name, std::string* error) {
    if (!IsPlainName(name)) {
        if (error) *error = "invalid library name \"" + std::string(name) + "\"";
        return Library();
    }
    if (folder.empty() || folder.front() != '/') {
        if (error) *error = "lib" + std::string(name) + ".so: the folder is not an absolute path";
        return Library();
    }
    const std::string path = PathIn(folder, name);
    // The path holds a '/', so dlopen does not search for it. RTLD_NOW makes an unresolved symbol
    // fail here rather than at a later call; RTLD_LOCAL keeps the exports from resolving symbols
    // of libraries loaded afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        if (error) *error = text ? text : path + ": cannot be loaded";
    }
    return Library(handle);
}

void* Library::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

std::string OwnModulePath() {
    Dl_info info{};
    link_map* map = nullptr;
    // An address inside this code identifies the module, so the answer follows wherever the code
    // is linked.
    const void* self = reinterpret_cast<const void*>(&OwnModulePath);
    if (::dladdr1(self, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    // The program itself has an empty name in the loader's list.
    return (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
               ? std::string(map->l_name)
               : ProgramPath();
}

std::string OwnFolder() {
    std::string file = OwnModulePath();
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    // "/opt/x/libA.so" gives "/opt/x", while "/libA.so" keeps its slash and gives "/".
    file.resize(slash == 0 ? 1 : slash);
    return file;
}

std::string PathBeside(std::string_view name) {
    const std::string folder = OwnFolder();
    if (folder.empty()) return {};
    return PathIn(folder, name);
}

std::string PathIn(std::string_view folder, std::string_view name) {
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/a//" and "Foo" give "/a/libFoo.so"; "/" gives "/libFoo.so". An empty folder would also
    // become "/", so LoadFrom and PathBeside turn it away first.
    if (path != "/") path += '/';
    return path + "lib" + std::string(name) + ".so";
}

}  // namespace orva::dynlib

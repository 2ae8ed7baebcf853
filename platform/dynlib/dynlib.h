// Loading shared libraries by name and looking up their exports.
//
// A library is always taken from the folder of the shared object (or program)
// that holds this code: a name "Foo" means "<that folder>/libFoo.so". Neither
// the current directory nor the loader's search path is consulted, and names
// that could reach outside that folder are refused.
#pragma once

#include <string>
#include <string_view>

namespace orva::dynlib {

// A loaded library; unloads it when destroyed. Empty when default-built or
// when a load failed.
class Library {
public:
    Library() = default;
    ~Library();
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads "lib<name>.so" from OwnFolder(). On failure the result is empty
    // and error (when given) receives the loader's description of the failure.
    static Library LoadBeside(std::string_view name, std::string* error = nullptr);
    // Loads "lib<name>.so" from the given folder, which must be an absolute
    // path (a relative one would depend on the current directory).
    static Library LoadFrom(std::string_view folder, std::string_view name,
                            std::string* error = nullptr);

    // The address of an exported function or object; null when the library is
    // empty or does not export name.
    void* Symbol(const char* name) const;

    bool IsLoaded() const { return handle_ != nullptr; }
    explicit operator bool() const { return IsLoaded(); }

private:
    explicit Library(void* handle) : handle_(handle) {}
    void Unload();

    void* handle_ = nullptr;
};

// True for a bare library name: letters, digits, '_', '-' and '.', not
// starting with '.', not empty. Anything else (a path, "..") is refused.
bool IsPlainName(std::string_view name);

// The folder of the shared object or program that holds this code, without a
// trailing separator; empty when it cannot be found.
std::string OwnFolder();

// The full path of the shared object (or program) that holds this code;
// empty when it cannot be found.
std::string OwnModulePath();

// The full path under which LoadBeside looks for name.
std::string PathBeside(std::string_view name);

// The full path "<folder>/lib<name>.so" under which LoadFrom looks for name.
std::string PathIn(std::string_view folder, std::string_view name);

}  // namespace orva::dynlib

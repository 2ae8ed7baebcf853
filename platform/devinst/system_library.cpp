// System libraries loaded by path from the system directory, with their
// exports in a lookup table of our own.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/devinst/current_tree.h"
#include "platform/sys/last_error.h"

namespace orva::devinst {

namespace {

struct Export {
    const char* name;
    Proc proc;
};

struct Library {
    const char* fileName;  // compared without regard to case
    const Export* exports;
    std::size_t exportCount;
};

// Functions of different signatures share the type Proc here. Calling one is defined only after
// casting it back to its exact original type.
const Export kNewdevExports[] = {
    {"InstallSelectedDriver", reinterpret_cast<Proc>(&detail::NewdevInstallSelectedDriver)},
    {"DiInstallDevice", reinterpret_cast<Proc>(&detail::NewdevDiInstallDevice)},
};

// A module handle is the position in this table plus one, so newdev.dll is module 1 and 0 stays
// free to mean none.
const Library kLibraries[] = {
    {"newdev.dll", kNewdevExports, std::size(kNewdevExports)},
};

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter because tolower is undefined for negative values, which a plain
               // char may hold.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const Library* LibraryOf(Module module) {
    if (module == 0 || module > std::size(kLibraries)) return nullptr;
    return &kLibraries[module - 1];
}

DeviceTreeBackend& TreeForLibraries() { return detail::CurrentTree(); }

}  // namespace

std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size) {
    const std::string dir = TreeForLibraries().SystemDirectory();
    // Equality fails too, since the terminator needs a byte: a 10-character directory needs a size
    // of at least 11.
    if (dir.empty() || buffer == nullptr || size <= dir.size()) {
        sys::SetLastError(dir.empty() ? sys::kErrorPathNotFound : sys::kErrorInsufficientBuffer);
        return 0;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<std::uint32_t>(dir.size());
}

Module LoadLibrary(const char* path) {
    if (path == nullptr) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return 0;
    }
    const std::string_view full(path);
    // Either slash ends the folder part, so "/a/b\newdev.dll" gives "newdev.dll"; a path without
    // one is taken whole as the name.
    const std::size_t cut = full.find_last_of("/\\");
    const std::string_view name = cut == std::string_view::npos ? full : full.substr(cut + 1);
    DeviceTreeBackend& tree = TreeForLibraries();
    for (std::size_t i = 0; i < std::size(kLibraries); ++i) {
        if (!SameText(name, kLibraries[i].fileName)) continue;
        // The table matches the bare name, but the tree gets the full path and can refuse it
        // because of its folder. A refusal ends in the same file-not-found error as an unknown
        // name.
        if (!tree.LoadLibrary(std::string(full))) break;
        return static_cast<Module>(i + 1);
    }
    sys::SetLastError(sys::kErrorFileNotFound);
    return 0;
}

Proc GetProcAddress(Module module, const char* name) {
    const Library* library = LibraryOf(module);
    // The tree must offer the export and the table must hold it; failing either gives error 127.
    // Unlike file names, export names are matched with regard to case.
    if (library != nullptr && name != nullptr && TreeForLibraries().HasExport(name)) {
        for (std::size_t i = 0; i < library->exportCount; ++i) {
            if (std::strcmp(library->exports[i].name, name) == 0) return library->exports[i].proc;
        }
    }
    sys::SetLastError(127);  // the procedure was not found
    return nullptr;
}

bool FreeLibrary(Module module) {
    if (LibraryOf(module) == nullptr) {
        sys::SetLastError(sys::kErrorInvalidHandle);
        return false;
    }
    // Reached only with a valid handle. The tree is not told which library is released.
    TreeForLibraries().FreeLibrary();
    return true;
}

}  // namespace orva::devinst

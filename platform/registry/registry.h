// Registry keys and values, kept in a text file.
//
// The store is one file (ORVA_REGISTRY_FILE, else
// $XDG_CONFIG_HOME/orva/registry.reg, else ~/.config/orva/registry.reg) in the
// layout of an exported .reg file:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Corvanta\Orva]
//   "outputEnabled"=dword:00000001
//   "outputFilePath"="/tmp/orva.log"
//   "Blob"=hex:01,02,ff
//
// Key paths and value names compare without regard to case, as they do on the
// platform the suite came from. Every call reads the file afresh, so values
// written by another process are seen at once; writes replace the file
// atomically under an advisory lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::reg {

enum class Hive { LocalMachine, CurrentUser };

enum class Status {
    Ok,
    KeyMissing,    // the key does not exist
    ValueMissing,  // the key exists, the value does not
    WrongType,     // the value exists with another type
    IoError,       // the store could not be read or written
};

struct Value {
    enum class Type { Dword, String, Binary };
    Type type = Type::Dword;
    std::uint32_t dword = 0;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

// A key of the store: a hive and a backslash-separated path.
class Key {
public:
    // Opens an existing key; KeyMissing when it does not exist.
    static Status Open(Hive hive, std::string_view path, Key& out);
    // Opens a key, creating it (and its parents) when missing.
    static Status Create(Hive hive, std::string_view path, Key& out);
    // Removes a key with its values and subkeys.
    static Status Delete(Hive hive, std::string_view path);

    Status QueryDword(std::string_view name, std::uint32_t& out) const;
    Status QueryString(std::string_view name, std::string& out) const;
    Status QueryBinary(std::string_view name, std::vector<std::uint8_t>& out) const;
    Status Query(std::string_view name, Value& out) const;

    Status SetDword(std::string_view name, std::uint32_t value) const;
    Status SetString(std::string_view name, std::string_view value) const;
    Status SetBinary(std::string_view name, const std::vector<std::uint8_t>& value) const;
    Status DeleteValue(std::string_view name) const;

    // Names of the values and of the direct subkeys, in store order.
    Status ValueNames(std::vector<std::string>& out) const;
    Status SubkeyNames(std::vector<std::string>& out) const;

    const std::string& FullPath() const { return fullPath_; }

private:
    std::string fullPath_;  // "HKEY_LOCAL_MACHINE\..." as stored
};

// The file that holds the store.
std::string StorePath();

// Points the store at another file until destroyed (tests).
class ScopedStore {
public:
    explicit ScopedStore(std::string path);
    ~ScopedStore();
    ScopedStore(const ScopedStore&) = delete;
    ScopedStore& operator=(const ScopedStore&) = delete;

private:
    std::optional<std::string> previous_;
};

}  // namespace orva::reg

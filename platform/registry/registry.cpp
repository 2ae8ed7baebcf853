/*
 * Keeps registry keys and their typed values in one text file and carries out the Key calls on it.
 * Each call that reads or changes keys locks a companion file, parses the whole store into memory
 * and runs a small function on it; a changing call then writes the whole store back. Nothing
 * parsed is kept between calls, so a Key works through its full path and sees what other processes
 * wrote. Names and paths compare without regard to case but keep their first spelling. The
 * override path is shared by the whole process and guarded by a mutex.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace orva::reg {
namespace {

// A static inside a function is built on first use, so the override also works while other static
// objects are being constructed.
std::mutex& OverrideMutex() {
    static std::mutex m;
    return m;
}

// No value means no override. Touch it with OverrideMutex held.
std::optional<std::string>& OverridePath() {
    static std::optional<std::string> path;
    return path;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // tolower is undefined for negative values, which a plain char can have for bytes above
        // 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string_view HiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string JoinPath(Hive hive, std::string_view path) {
    std::string p(path);
    while (!p.empty() && p.front() == '\\') p.erase(p.begin());
    while (!p.empty() && p.back() == '\\') p.pop_back();
    std::string full(HiveName(hive));
    if (!p.empty()) {
        full += '\\';
        full += p;
    }
    return full;
}

struct StoredKey {
    std::string path;  // as first written
    // In file order. The empty name is the key's default value, written as @ in the file.
    std::vector<std::pair<std::string, Value>> values;

    // The pointer goes into the vector and is good until values are added or removed.
    Value* Find(std::string_view name) {
        for (auto& [n, v] : values) {
            if (SameName(n, name)) return &v;
        }
        return nullptr;
    }
};

// The whole store, parsed. Keys keep their file order.
struct Store {
    std::vector<StoredKey> keys;

    // As with values, adding or erasing a key invalidates the pointer.
    StoredKey* Find(std::string_view path) {
        for (auto& k : keys) {
            if (SameName(k.path, path)) return &k;
        }
        return nullptr;
    }
};

// The file is read line by line, so a line feed must become \n or it would cut the value in two.
// ParseQuoted undoes this: a"b\c is stored as a\"b\\c.
std::string EscapeString(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Parses a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& s, std::size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\' && pos < s.size()) {
            char e = s[pos++];
            out += (e == 'n') ? '\n' : e;
        } else {
            out += c;
        }
    }
    // The closing quote is missing. out may hold part of the text, so callers drop it.
    return false;
}

bool ParseValue(const std::string& text, Value& v) {
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        v.type = Value::Type::String;
        return ParseQuoted(text, pos, v.text);
    }
    if (text.rfind("dword:", 0) == 0) {
        v.type = Value::Type::Dword;
        char* end = nullptr;
        // A named copy, because end points into its buffer and is read after the call.
        const std::string digits = text.substr(6);
        unsigned long n = std::strtoul(digits.c_str(), &end, 16);
        // The whole text must be hexadecimal and fit 32 bits: "1" gives 1, "xyz" stops at its
        // first letter and fails, "100000000" is one too large.
        if (digits.empty() || *end != '\0' || n > 0xFFFFFFFFul) return false;
        v.dword = static_cast<std::uint32_t>(n);
        return true;
    }
    if (text.rfind("hex:", 0) == 0) {
        v.type = Value::Type::Binary;
        v.bytes.clear();
        std::stringstream ss(text.substr(4));
        std::string byte;
        while (std::getline(ss, byte, ',')) {
            // Empty pieces are passed over, so "01,02,,ff" gives three bytes. A bare "hex:" gives
            // an empty value, which is how FormatValue writes one.
            if (byte.empty()) continue;
            char* end = nullptr;
            unsigned long n = std::strtoul(byte.c_str(), &end, 16);
            if (*end != '\0' || n > 0xFF) return false;
            v.bytes.push_back(static_cast<std::uint8_t>(n));
        }
        return true;
    }
    return false;
}

std::string FormatValue(const Value& v) {
    // The longest text is "dword:" with eight digits, 14 characters and the terminator.
    char buf[16];
    switch (v.type) {
        case Value::Type::Dword:
            std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
            return buf;
        case Value::Type::String:
            return "\"" + EscapeString(v.text) + "\"";
        case Value::Type::Binary: {
            std::string out = "hex:";
            for (std::size_t i = 0; i < v.bytes.size(); ++i) {
                // The comma goes before each byte but the first: 2c, 00, ff becomes
                // "hex:2c,00,ff".
                std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.bytes[i]);
                out += buf;
            }
            return out;
        }
    }
    return {};
}

// Lines that do not parse are skipped: a damaged line loses only itself.
Store Parse(std::istream& in) {
    Store store;
    StoredKey* current = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        // Files with carriage return and line feed endings leave the carriage return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            // A section that appears twice, in whatever case, continues the first one, so a path
            // has one entry in the store.
            current = store.Find(path);
            if (current == nullptr) {
                store.keys.push_back(StoredKey{path, {}});
                // Taken after the push, which may have moved the keys.
                current = &store.keys.back();
            }
            continue;
        }
        // Values before the first section belong to no key.
        if (current == nullptr) continue;
        std::size_t pos = 0;
        std::string name;
        if (line[0] == '@') {
            // name stays empty, which marks the default value.
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') continue;
        Value v;
        if (!ParseValue(line.substr(pos + 1), v)) continue;
        // For a repeated name the last line that parses wins, while the first spelling and
        // position stay.
        if (Value* existing = current->Find(name)) {
            *existing = v;
        } else {
            current->values.emplace_back(name, v);
        }
    }
    return store;
}

// Writes what Store holds and nothing else: comments and lines that Parse skipped are gone after
// the first change to the store.
void Write(std::ostream& out, const Store& store) {
    out << "; Orva suite registry store\n";
    for (const auto& k : store.keys) {
        out << "\n[" << k.path << "]\n";
        for (const auto& [name, v] : k.values) {
            if (name.empty()) {
                out << "@=" << FormatValue(v) << "\n";
            } else {
                out << "\"" << EscapeString(name) << "\"=" << FormatValue(v) << "\n";
            }
        }
    }
}

// Holds an advisory lock on "<store>.lock" for one read or read-modify-write.
class StoreLock {
public:
    // The lock is on a file of its own because Save replaces the store file by renaming; a lock on
    // the store would stay with the replaced file. Readers share the lock and a writer has it
    // alone; flock blocks until it is granted. The folder is created here, for reads too, since
    // the lock file needs it.
    StoreLock(const std::string& path, bool exclusive) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock
        // with it.
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

Status Load(const std::string& path, Store& store) {
    std::ifstream in(path);
    if (!in) {
        store = Store{};
        // No file is an empty store, as on first use. A file that exists but does not open is an
        // error, so ModifyStore stops instead of replacing it with an almost empty one.
        return std::filesystem::exists(path) ? Status::IoError : Status::Ok;
    }
    store = Parse(in);
    return Status::Ok;
}

// Writes a temporary file beside the store and renames it over the old one, so a failed write
// leaves the old store in place. The process id in the name keeps processes apart.
Status Save(const std::string& path, const Store& store) {
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return Status::IoError;
        Write(out, store);
        // Flushing here brings a write error to light before the rename. The block then closes the
        // file.
        if (!out.flush()) return Status::IoError;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return ec ? Status::IoError : Status::Ok;
}

// fn runs with the lock held and must not call ModifyStore: that opens the lock file anew and
// would wait for this very lock.
template <typename Fn>
Status ReadStore(Fn&& fn) {
    const std::string path = StorePath();
    StoreLock lock(path, false);
    Store store;
    if (Status s = Load(path, store); s != Status::Ok) return s;
    return fn(store);
}

// Loading happens under the same exclusive lock as saving, so no other writer's change gets lost
// in between. When fn returns anything but Ok the file stays untouched.
template <typename Fn>
Status ModifyStore(Fn&& fn) {
    const std::string path = StorePath();
    StoreLock lock(path, true);
    Store store;
    if (Status s = Load(path, store); s != Status::Ok) return s;
    if (Status s = fn(store); s != Status::Ok) return s;
    return Save(path, store);
}

// True for real descendants alone: A\B is under A, but AB and A itself are not. The length is
// compared first, which keeps the index in range.
bool IsUnder(std::string_view child, std::string_view parent) {
    return child.size() > parent.size() && child[parent.size()] == '\\' &&
           SameName(child.substr(0, parent.size()), parent);
}

}  // namespace

// The order is override, ORVA_REGISTRY_FILE, XDG_CONFIG_HOME, then HOME. A variable set to nothing
// counts as unset, and without HOME the path is relative to the working directory.
std::string StorePath() {
    {
        std::lock_guard lock(OverrideMutex());
        if (OverridePath()) return *OverridePath();
    }
    if (const char* env = std::getenv("ORVA_REGISTRY_FILE"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/orva/registry.reg";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/orva/registry.reg";
}

// The override holds for all threads. Scopes may nest if they end in reverse order, since each
// puts back the path it found.
ScopedStore::ScopedStore(std::string path) {
    std::lock_guard lock(OverrideMutex());
    previous_ = OverridePath();
    OverridePath() = std::move(path);
}

ScopedStore::~ScopedStore() {
    std::lock_guard lock(OverrideMutex());
    OverridePath() = previous_;
}

Status Key::Open(Hive hive, std::string_view path, Key& out) {
    const std::string full = JoinPath(hive, path);
    return ReadStore([&](Store& store) {
        bool exists = store.Find(full) != nullptr;
        // A key that only has subkeys exists too.
        for (const auto& k : store.keys) exists = exists || IsUnder(k.path, full);
        // A hive exists even in an empty store. out is set on success alone.
        if (!exists && full != HiveName(hive)) return Status::KeyMissing;
        out.fullPath_ = full;
        return Status::Ok;
    });
}

// Creating an existing key succeeds and keeps its values and spelling. Parents get no entry of
// their own; Open finds them through their subkeys.
Status Key::Create(Hive hive, std::string_view path, Key& out) {
    const std::string full = JoinPath(hive, path);
    Status s = ModifyStore([&](Store& store) {
        if (store.Find(full) == nullptr) store.keys.push_back(StoredKey{full, {}});
        return Status::Ok;
    });
    if (s == Status::Ok) out.fullPath_ = full;
    return s;
}

Status Key::Delete(Hive hive, std::string_view path) {
    const std::string full = JoinPath(hive, path);
    return ModifyStore([&](Store& store) {
        const auto before = store.keys.size();
        std::erase_if(store.keys, [&](const StoredKey& k) {
            // Subkeys go with their key: deleting A\B removes A\B\C but not A\BC.
            return SameName(k.path, full) || IsUnder(k.path, full);
        });
        return store.keys.size() == before ? Status::KeyMissing : Status::Ok;
    });
}

Status Key::Query(std::string_view name, Value& out) const {
    return ReadStore([&](Store& store) {
        StoredKey* k = store.Find(fullPath_);
        if (k == nullptr) {
            for (const auto& other : store.keys) {
                // A key without an entry that has subkeys still exists, so what is missing is the
                // value.
                if (IsUnder(other.path, fullPath_)) return Status::ValueMissing;
            }
            return Status::KeyMissing;
        }
        const Value* v = k->Find(name);
        if (v == nullptr) return Status::ValueMissing;
        out = *v;
        return Status::Ok;
    });
}

// Types are not converted: a string that holds digits is WrongType. out changes on Ok alone, as in
// the two queries below.
Status Key::QueryDword(std::string_view name, std::uint32_t& out) const {
    Value v;
    Status s = Query(name, v);
    if (s != Status::Ok) return s;
    if (v.type != Value::Type::Dword) return Status::WrongType;
    out = v.dword;
    return Status::Ok;
}

Status Key::QueryString(std::string_view name, std::string& out) const {
    Value v;
    Status s = Query(name, v);
    if (s != Status::Ok) return s;
    if (v.type != Value::Type::String) return Status::WrongType;
    out = v.text;
    return Status::Ok;
}

Status Key::QueryBinary(std::string_view name, std::vector<std::uint8_t>& out) const {
    Value v;
    Status s = Query(name, v);
    if (s != Status::Ok) return s;
    if (v.type != Value::Type::Binary) return Status::WrongType;
    out = v.bytes;
    return Status::Ok;
}

namespace {
Status SetValue(const std::string& fullPath, std::string_view name, const Value& value) {
    return ModifyStore([&](Store& store) {
        StoredKey* k = store.Find(fullPath);
        if (k == nullptr) {
            // The key may have been deleted since it was opened; setting a value brings it back.
            store.keys.push_back(StoredKey{fullPath, {}});
            k = &store.keys.back();
        }
        // The whole value is replaced, so its type may change too.
        if (Value* existing = k->Find(name)) {
            *existing = value;
        } else {
            k->values.emplace_back(std::string(name), value);
        }
        return Status::Ok;
    });
}
}  // namespace

Status Key::SetDword(std::string_view name, std::uint32_t value) const {
    Value v;
    v.type = Value::Type::Dword;
    v.dword = value;
    return SetValue(fullPath_, name, v);
}

Status Key::SetString(std::string_view name, std::string_view value) const {
    Value v;
    v.type = Value::Type::String;
    v.text = std::string(value);
    return SetValue(fullPath_, name, v);
}

Status Key::SetBinary(std::string_view name, const std::vector<std::uint8_t>& value) const {
    Value v;
    v.type = Value::Type::Binary;
    v.bytes = value;
    return SetValue(fullPath_, name, v);
}

Status Key::DeleteValue(std::string_view name) const {
    return ModifyStore([&](Store& store) {
        StoredKey* k = store.Find(fullPath_);
        if (k == nullptr) return Status::KeyMissing;
        const auto before = k->values.size();
        std::erase_if(k->values, [&](const auto& nv) { return SameName(nv.first, name); });
        // KeyMissing and ValueMissing both keep ModifyStore from saving. The key stays when its
        // last value goes.
        return k->values.size() == before ? Status::ValueMissing : Status::Ok;
    });
}

Status Key::ValueNames(std::vector<std::string>& out) const {
    return ReadStore([&](Store& store) {
        out.clear();
        StoredKey* k = store.Find(fullPath_);
        // A key known through its subkeys has no entry, so this is an empty list and not an error.
        if (k == nullptr) return Status::Ok;
        for (const auto& nv : k->values) out.push_back(nv.first);
        return Status::Ok;
    });
}

Status Key::SubkeyNames(std::vector<std::string>& out) const {
    return ReadStore([&](Store& store) {
        out.clear();
        for (const auto& k : store.keys) {
            if (!IsUnder(k.path, fullPath_)) continue;
            // Cuts off the parent and its backslash, then keeps the first part of the rest: under
            // A, the key A\B\C gives B.
            std::string rest = k.path.substr(fullPath_.size() + 1);
            rest = rest.substr(0, rest.find('\\'));
            bool seen = false;
            // A\B\C and A\b\D both lead to B, which is listed once in the spelling met first.
            for (const auto& n : out) seen = seen || SameName(n, rest);
            if (!seen) out.push_back(rest);
        }
        return Status::Ok;
    });
}

}  // namespace orva::reg

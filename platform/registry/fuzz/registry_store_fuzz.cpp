// Fuzz target: the registry file store's parser, on a store file of the
// input's making (a file people edit by hand). The target reads every key and
// value it can reach, then writes values of its own and reads the store
// again: every value of the file reads the same after the store was rewritten,
// and every value written reads back as written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

namespace reg = orva::reg;

constexpr std::size_t kMaxKeys = 64;
constexpr std::size_t kMaxValues = 256;

// The process's store file, in a temporary folder of its own.
const std::string& StoreFile() {
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "orva-registry-fuzz-XXXXXX");
        if (::mkdtemp(dir.data()) == nullptr) std::abort();
        return dir + "/registry.reg";
    }();
    return path;
}

bool Same(const reg::Value& a, const reg::Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case reg::Value::Type::Dword:
            return a.dword == b.dword;
        case reg::Value::Type::String:
            return a.text == b.text;
        case reg::Value::Type::Binary:
            return a.bytes == b.bytes;
    }
    return false;
}

using Picture = std::map<std::pair<std::string, std::string>, reg::Value>;

// Walks the subkeys of path (breadth first, at most kMaxKeys keys) and
// records every value the calls return.
void Walk(reg::Hive hive, Picture& picture) {
    std::vector<std::string> pending{""};
    std::size_t keys = 0;
    while (!pending.empty() && keys < kMaxKeys && picture.size() < kMaxValues) {
        const std::string path = pending.front();
        pending.erase(pending.begin());
        ++keys;
        reg::Key key;
        if (reg::Key::Open(hive, path, key) != reg::Status::Ok) continue;
        std::vector<std::string> names;
        if (key.ValueNames(names) == reg::Status::Ok) {
            for (const std::string& name : names) {
                reg::Value value;
                if (key.Query(name, value) == reg::Status::Ok) {
                    picture[{key.FullPath(), name}] = value;
                }
                std::uint32_t dword = 0;
                std::string text;
                std::vector<std::uint8_t> bytes;
                key.QueryDword(name, dword);
                key.QueryString(name, text);
                key.QueryBinary(name, bytes);
            }
        }
        std::vector<std::string> subkeys;
        if (key.SubkeyNames(subkeys) == reg::Status::Ok) {
            for (const std::string& sub : subkeys) {
                pending.push_back(path.empty() ? sub : path + "\\" + sub);
            }
        }
    }
}

Picture Read() {
    Picture picture;
    Walk(reg::Hive::LocalMachine, picture);
    Walk(reg::Hive::CurrentUser, picture);
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static reg::ScopedStore store(StoreFile());
    {
        std::ofstream out(StoreFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const Picture before = Read();

    // Values of the target's own, the string one taken from the input.
    reg::Key own;
    if (reg::Key::Create(reg::Hive::CurrentUser, "Software\\Orva Fuzz", own) != reg::Status::Ok) {
        std::abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
    const std::vector<std::uint8_t> bytes(data, data + std::min<std::size_t>(size, 16));
    if (own.SetString("text", text) != reg::Status::Ok ||
        own.SetBinary("bytes", bytes) != reg::Status::Ok ||
        own.SetDword("count", static_cast<std::uint32_t>(size)) != reg::Status::Ok) {
        std::abort();
    }
    std::string textBack;
    std::vector<std::uint8_t> bytesBack;
    std::uint32_t countBack = 0;
    if (own.QueryString("text", textBack) != reg::Status::Ok || textBack != text ||
        own.QueryBinary("bytes", bytesBack) != reg::Status::Ok || bytesBack != bytes ||
        own.QueryDword("count", countBack) != reg::Status::Ok || countBack != size) {
        std::abort();  // a written value reads back otherwise
    }

    // The rewritten store still holds every value the file held.
    const Picture after = Read();
    for (const auto& [where, value] : before) {
        if (where.first == own.FullPath()) continue;
        const auto found = after.find(where);
        if (found == after.end() || !Same(found->second, value)) std::abort();
    }
    return 0;
}

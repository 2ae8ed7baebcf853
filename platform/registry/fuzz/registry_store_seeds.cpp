// Writes the seed corpus of the registry store's fuzz target: store files
// written by the store itself (the debug-log switches, strings with quotes and
// line breaks, binary values, nested keys), and one edited by hand.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/testing/fuzz_seeds.h"
#include "platform/registry/registry.h"

namespace {

namespace reg = orva::reg;

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes what fill puts into an empty store as one seed.
template <typename Fill>
void Seed(const std::filesystem::path& folder, const std::string& name, Fill fill) {
    const auto store = std::filesystem::temp_directory_path() / ("orva-seed-" + name + ".reg");
    std::filesystem::remove(store);
    {
        reg::ScopedStore scoped(store.string());
        fill();
    }
    orva::testing::WriteSeed(folder, name, ReadFile(store));
    std::filesystem::remove(store);
    std::filesystem::remove(store.string() + ".lock");
}

reg::Key Create(reg::Hive hive, const char* path) {
    reg::Key key;
    reg::Key::Create(hive, path, key);
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    Seed(folder, "debug-log", [] {
        const reg::Key key = Create(reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva");
        key.SetDword("outputEnabled", 1);
        key.SetDword("outputSettings", 1);
        key.SetDword("outputToFile", 1);
        key.SetString("outputFilePath", "/tmp/orva.log");
        key.SetDword("FireWireDriverMode", 0);
    });
    Seed(folder, "strings-binary-nested", [] {
        const reg::Key key = Create(reg::Hive::CurrentUser, "Software\\Corvanta\\Capture\\Window");
        key.SetString("title", "say \"cheese\"\\ twice\nthen again");
        key.SetString("", "default value");
        key.SetBinary("placement", {0x2c, 0x00, 0xff, 0x10});
        key.SetBinary("empty", {});
        const reg::Key sub =
            Create(reg::Hive::CurrentUser, "Software\\Corvanta\\Capture\\Window\\Docked");
        sub.SetDword("left", 0xffffffffu);
    });
    // Comments, carriage returns, odd case, a damaged line and a key with subkeys only.
    const std::string edited =
        "; exported by hand\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvanta\\Orva]\r\n"
        "\"OutputEnabled\"=dword:1\r\n"
        "\"outputFilePath\"=\"C:\\\\temp\\\\orva.log\"\r\n"
        "\"broken\"=dword:xyz\r\n"
        "@=hex:01,02,,ff\r\n"
        "\r\n"
        "[hkey_local_machine\\software\\corvanta\\orva]\r\n"
        "\"outputToFile\"=dword:00000001\r\n"
        "[HKEY_CURRENT_USER\\Software\\A\\B\\C]\n";
    orva::testing::WriteSeed(folder, "edited-by-hand",
                             {reinterpret_cast<const std::uint8_t*>(edited.data()), edited.size()});
    return 0;
}

// The settings file as the capture library reads it at every open: the input
// is the file; every key of a camera section and the global switch are read
// and scanned as the session does, and a save's write is applied over it.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/settings_values.h"
#include "platform/ini/ini.h"
#include "tessmar_profile.h"

using namespace orva::capture;

namespace {

std::string FilePath() {
    static const std::string path =
        "/tmp/orva-settings-fuzz-" + std::to_string(::getpid()) + ".ini";
    return path;
}

void ReadSection(const char* section, const char* path) {
    std::array<char, 1024> text{};
    const auto size = static_cast<std::uint32_t>(text.size());
    for (const profile::ParamKey& key : profile::kParamKeys) {
        orva::ini::GetPrivateProfileStringA(section, std::string(key.name).c_str(), "",
                                            text.data(), size, path);
        (void)ScanUnsigned(text.data());
    }
    for (const profile::ParamKey& key : profile::kParamS32Keys) {
        orva::ini::GetPrivateProfileStringA(section, std::string(key.name).c_str(), "",
                                            text.data(), size, path);
        (void)ScanSigned(text.data());
    }
    for (const profile::ParamKey& key : profile::kParam64Keys) {
        orva::ini::GetPrivateProfileStringA(section, std::string(key.name).c_str(), "",
                                            text.data(), size, path);
        (void)ScanUnsigned64(text.data());
    }
    for (const profile::AppKey& key : profile::kAppKeys)
        (void)orva::ini::GetPrivateProfileIntA(section, std::string(key.name).c_str(), 1, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = FilePath();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    (void)orva::ini::GetPrivateProfileIntA("Global", "enableSlowReadout", 0, path.c_str());
    ReadSection("ID1", path.c_str());
    ReadSection("id7", path.c_str());
    orva::ini::WritePrivateProfileStringA("ID1", "exposure64", "0 250000", path.c_str());
    orva::ini::WritePrivateProfileStringA("ID9", "gain", "3", path.c_str());
    ReadSection("ID1", path.c_str());
    std::remove(path.c_str());
    return 0;
}

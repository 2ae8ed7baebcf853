// The per-key helpers of the settings file: one camera parameter read from the
// camera's section and set through the session's wrappers, or read through
// its getters and written.
#include <array>

#include "capture/camera_session.h"
#include "capture/settings_file.h"
#include "capture/settings_values.h"
#include "platform/ini/ini.h"

namespace orva::capture {

namespace {

// Reads the text of key in the camera's section; empty when missing.
std::array<char, 1024> ReadText(const std::string& section, const char* name) {
    std::array<char, 1024> text{};
    ini::GetPrivateProfileStringA(section.c_str(), name, "", text.data(),
                                  static_cast<std::uint32_t>(text.size()),
                                  SettingsFilePath().c_str());
    return text;
}

void WriteText(const std::string& section, const char* name, const std::string& value) {
    ini::WritePrivateProfileStringA(section.c_str(), name, value.c_str(),
                                    SettingsFilePath().c_str());
}

}  // namespace

std::string CCameraSession::SettingsSection() const { return "ID" + std::to_string(UniqueId()); }

void CCameraSession::ReadParam(const char* name, Orva_Param key) {
    if (const auto value = ScanUnsigned(ReadText(SettingsSection(), name).data()))
        SetParam(key, *value);
}

void CCameraSession::ReadParamS32(const char* name, Orva_ParamS32 key) {
    if (const auto value = ScanSigned(ReadText(SettingsSection(), name).data()))
        SetParamS32(key, *value);
}

void CCameraSession::ReadParam64(const char* name, Orva_Param64 key) {
    if (const auto value = ScanUnsigned64(ReadText(SettingsSection(), name).data()))
        SetParam64(key, *value);
}

void CCameraSession::WriteParam(const char* name, Orva_Param key) {
    std::uint32_t value = 0;
    if (GetParam(key, &value) == cverrSuccess)
        WriteText(SettingsSection(), name, FormatUnsigned(value));
}

void CCameraSession::WriteParamS32(const char* name, Orva_ParamS32 key) {
    std::int32_t value = 0;
    if (GetParamS32(key, &value) == cverrSuccess)
        WriteText(SettingsSection(), name, FormatSigned(value));
}

void CCameraSession::WriteParam64(const char* name, Orva_Param64 key) {
    std::uint64_t value = 0;
    if (GetParam64(key, &value) == cverrSuccess)
        WriteText(SettingsSection(), name, FormatUnsigned64(value));
}

}  // namespace orva::capture

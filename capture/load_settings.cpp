// Reading a camera's section of the settings file into the session.
#include <string>

#include "capture/app_fields.h"
#include "capture/camera_session.h"
#include "capture/settings_file.h"
#include "platform/ini/ini.h"
#include "tessmar_profile.h"

namespace orva::capture {

void CCameraSession::LoadSettings() {
    const std::string path = SettingsFilePath();
    const std::string section = SettingsSection();
    // While the stored parameters are applied, a stored binning does not
    // rescale the stored exposure, and the colour exposures follow the
    // exposure in proportion until their own stored values replace them.
    working_.exptrack = false;
    working_.expadj = 0;

    const std::string global(profile::kGlobalSection);
    const std::string slowKey(profile::kSlowReadoutKey);
    if (ini::GetPrivateProfileIntA(global.c_str(), slowKey.c_str(), 0, path.c_str()) == 1)
        slowReadout_ = true;

    for (const profile::ParamKey& key : profile::kParamKeys)
        ReadParam(std::string(key.name).c_str(), key.key);
    for (const profile::ParamKey& key : profile::kParamS32Keys)
        ReadParamS32(std::string(key.name).c_str(), key.key);
    for (const profile::ParamKey& key : profile::kParam64Keys)
        ReadParam64(std::string(key.name).c_str(), key.key);

    for (const profile::AppKey& key : profile::kAppKeys) {
        AppField field = AppFieldOf(working_, options_, key.value);
        const int fallback = key.fallback == profile::AppDefault::One    ? 1
                             : key.fallback == profile::AppDefault::Zero ? 0
                                                                         : field.Get();
        field.Set(ini::GetPrivateProfileIntA(section.c_str(), std::string(key.name).c_str(),
                                             fallback, path.c_str()));
    }
}

}  // namespace orva::capture

/*
 * Builds the surroundings of a capture test and gives it helpers to open cameras and inspect
 * settings. The constructor redirects the registry file, the settings folder and the message
 * boxes. A test must then call UseCameras, which writes the camera descriptions and creates the
 * manager that CloseCamera relies on. PutSetting and Setting work on the settings file, while
 * CameraSettings asks the open camera.
 */
#include "capture/tests/session_fixture.h"

#include <fstream>

#include "capture/camera_error.h"

#include "platform/ini/ini.h"

namespace orva::capture::testing {

std::string CameraSection(const std::string& keys, int node) {
    // A preset, when given, must come first in its section.
    std::string section = "[camera]\n";
    std::string rest = keys;
    // With the keys "preset = A" alone there is no line break, so find gives npos and substr takes
    // the whole text. The npos check below then leaves rest empty; npos + 1 would wrap to 0 and
    // repeat the preset after the node.
    if (rest.rfind("preset", 0) == 0) {
        const auto end = rest.find('\n');
        section += rest.substr(0, end) + "\n";
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return section + "node = " + std::to_string(node) + "\n" + rest + "\n";
}

SessionTest::SessionTest() {
    registry_ =
        std::make_unique<orva::testing::ScopedEnv>("ORVA_REGISTRY_FILE", dir_.File("registry"));
    SetSettingsFolderForTesting(dir_.path().string());
    previousHandler_ =
        SetMessageBoxHandler([this](std::string_view text, std::string_view caption, BoxIcon icon) {
            boxes_.push_back({std::string(text), std::string(caption), icon});
            return kBoxOk;
        });
}

SessionTest::~SessionTest() {
    // Closing the manager's sessions can still save settings or show a box, so it happens before
    // the folder and the handler are put back. The handler captures this and must be gone before
    // boxes_ is destroyed.
    manager_.reset();
    SetMessageBoxHandler(previousHandler_);
    SetSettingsFolderForTesting({});
}

void SessionTest::UseCameras(const std::vector<std::string>& cameras) {
    std::string config;
    int node = 0;
    for (const std::string& camera : cameras) config += CameraSection(camera, node++);
    const std::string path = dir_.File("cameras.conf");
    std::ofstream(path) << config;
    // The manager goes before its environment changes. The old override is destroyed before the
    // new one is built, because a plain assignment would construct the new one first and run the
    // old one's destructor last.
    manager_.reset();
    simConfig_.reset();
    simConfig_ = std::make_unique<orva::testing::ScopedEnv>("ORVA_SIM_CONFIG", path);
    manager_ = std::make_unique<RecordingManager>();
}

void SessionTest::Reload() {
    manager_.reset();
    manager_ = std::make_unique<RecordingManager>();
}

std::shared_ptr<CCameraSession> SessionTest::OpenCamera(std::uint32_t index) {
    Orva_CamListItem list[16] = {};
    std::uint32_t count = 16;
    EXPECT_EQ(Orva_ListCameras(list, &count), cverrSuccess);
    EXPECT_LT(index, count);
    try {
        return CCameraSession::Open(list[index].cameraId);
    } catch (const CCameraErr& err) {
        // Both paths rethrow, so a caller never receives a null session from a failed open; the
        // flag only decides whether the failure is also reported.
        if (expectOpenError_) throw;
        ADD_FAILURE() << "open failed: kind " << err.kind << ", code " << err.code;
        throw;
    }
}

void SessionTest::CloseCamera(std::shared_ptr<CCameraSession>& session) {
    manager_->CloseSession(session->SessionId());
    session.reset();
}

void SessionTest::PutSetting(const std::string& section, const std::string& key,
                             const std::string& value) {
    ASSERT_TRUE(ini::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                                SettingsPath().c_str()));
}

std::string SessionTest::Setting(const std::string& section, const std::string& key) const {
    char text[256];
    ini::GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", text, sizeof text,
                                  SettingsPath().c_str());
    return text;
}

Orva_Settings SessionTest::CameraSettings(const CCameraSession& session) const {
    Orva_Settings settings{};
    settings.size = Orva_SettingsSize;
    EXPECT_EQ(Orva_ReadSettingsFromCam(session.Handle(), &settings), cverrSuccess);
    return settings;
}

std::uint32_t SessionTest::Word(const Orva_Settings& s, Orva_Param key) {
    Orva_Settings copy = s;
    std::uint32_t value = 0;
    EXPECT_EQ(Orva_GetParam(&copy, key, &value), cverrSuccess) << "key " << key;
    return value;
}

std::uint64_t SessionTest::Word64(Orva_Settings s, Orva_Param64 key) {
    std::uint64_t value = 0;
    EXPECT_EQ(Orva_GetParam64(&s, key, &value), cverrSuccess) << "key " << key;
    return value;
}

}  // namespace orva::capture::testing

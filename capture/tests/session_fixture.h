// End-to-end set-up of the capture library: a test program that lives in a
// folder of its own beside copies of the management layer and the real
// FireWire child, so the layer loads that child (and any EM child placed
// there) as it would in an installation. Each test describes its simulated
// cameras (ORVA_SIM_CONFIG), keeps the settings file in a folder of its own,
// records the message boxes and the errors posted to the GUI thread, and
// opens sessions through a camera manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/message_box.h"
#include "capture/settings_file.h"
#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/sys/checked_mutex.h"

namespace orva::capture::testing {

struct PostedError {
    std::uint32_t sessionId, kind, code;
    bool operator==(const PostedError&) const = default;
};

// A manager whose GUI-thread side records what it is handed.
class RecordingManager : public CCameraManager {
public:
    RecordingManager() { SetInstance(this); }
    ~RecordingManager() override {
        CloseAll();
        SetInstance(nullptr);
    }
    void SignalHost() override {}
    void PostCameraError(std::uint32_t sessionId, std::uint32_t kind, std::uint32_t code) override {
        sys::CheckedLock hold(lock_);
        errors_.push_back({sessionId, kind, code});
    }
    std::vector<PostedError> Errors() {
        sys::CheckedLock hold(lock_);
        return errors_;
    }

private:
    sys::CheckedMutex lock_;
    std::vector<PostedError> errors_ GUARDED_BY(lock_);
};

struct ShownBox {
    std::string text, caption;
    BoxIcon icon;
};

// One simulated camera section of the set-up file.
std::string CameraSection(const std::string& keys, int node);

class SessionTest : public ::testing::Test {
protected:
    SessionTest();
    ~SessionTest() override;

    // Describes the cameras (their [camera] sections' keys, one text per
    // camera) and loads the driver through a new manager.
    void UseCameras(const std::vector<std::string>& cameras);
    // Opens the camera of the listing's index; throws CCameraErr as the
    // session does.
    std::shared_ptr<CCameraSession> OpenCamera(std::uint32_t index = 0);
    // Closes the session through the manager (saving its settings).
    void CloseCamera(std::shared_ptr<CCameraSession>& session);
    // Drops the manager (the driver is released) and loads it again.
    void Reload();

    std::string SettingsPath() const { return dir_.File("settings.ini"); }
    // Writes one key of the settings file.
    void PutSetting(const std::string& section, const std::string& key, const std::string& value);
    // The settings file's value of a key; "<none>" when it is missing.
    std::string Setting(const std::string& section, const std::string& key) const;
    static std::string SectionOf(const CCameraSession& session) {
        return "ID" + std::to_string(session.UniqueId());
    }

    // The camera's current settings, read from it.
    Orva_Settings CameraSettings(const CCameraSession& session) const;
    static std::uint32_t Word(const Orva_Settings& s, Orva_Param key);
    static std::uint64_t Word64(Orva_Settings s, Orva_Param64 key);

    orva::testing::TempDir dir_;
    std::unique_ptr<orva::testing::ScopedEnv> simConfig_;
    orva::testing::ScopedEnv debugOutput_{"ORVA_DEBUG_OUTPUT", "none"};
    std::unique_ptr<orva::testing::ScopedEnv> registry_;
    std::unique_ptr<RecordingManager> manager_;
    std::vector<ShownBox> boxes_;
    MessageBoxHandler previousHandler_;
    bool expectOpenError_ = false;  // OpenCamera lets a failed open pass silently
};

}  // namespace orva::capture::testing

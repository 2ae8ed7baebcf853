// A camera of the test's making for the API frame: its open result, open and
// exclusive-access flags and streaming state are set by the test.
#pragma once

#include <memory>
#include <vector>

#include "childdriver/camera/cv_camera.h"

namespace CV::testing {

class FakeCamera : public CvCamera {
public:
    explicit FakeCamera(std::uint32_t model = 5, std::uint32_t uniqueId = 1000)
        : model_(model), uniqueId_(uniqueId) {}

    CameraStatus OpenCamera() override {
        ++opens;
        if (openResult == kCamSuccess) {
            m_isOpen = true;
            m_exclusiveAccess = true;
        } else if (openResult == kCamRefused) {
            // Held by another process: open, but without exclusive access.
            m_isOpen = true;
        }
        return openResult;
    }
    CameraStatus CloseCamera() override {
        ++closes;
        m_isOpen = false;
        m_exclusiveAccess = false;
        return kCamSuccess;
    }
    bool IsCameraOpen() const override { return m_isOpen; }
    bool IsCameraStreaming() const override { return streaming; }
    CameraStatus StopStreamingImages() override {
        ++stops;
        streaming = false;
        return kCamSuccess;
    }
    std::uint32_t GetModel() const override { return model_; }
    std::uint64_t GetUniqueID() const override { return uniqueId_; }
    const char* GetCameraModelString() const override { return "Fake"; }
    CameraStatus ReadCameraInfo() override { return kCamSuccess; }
    CameraStatus SetupCamera() override { return kCamSuccess; }
    CameraStatus UpdateSettingsOnCamera() override { return kCamSuccess; }

    // Puts the camera in a state directly, as a test scenario needs.
    void Force(bool open, bool exclusive) {
        m_isOpen = open;
        m_exclusiveAccess = exclusive;
    }

    CameraStatus openResult = kCamSuccess;
    bool streaming = false;
    int opens = 0;
    int closes = 0;
    int stops = 0;

private:
    std::uint32_t model_;
    std::uint32_t uniqueId_;
};

// A bus of fake cameras. Like the bus enumeration, each listing builds a new
// object for every camera present that is not already open in the list.
struct FakeCameraSpec {
    std::uint32_t model = 5;
    std::uint32_t uniqueId = 1000;
    CameraStatus openResult = kCamSuccess;
};

class FakeBus {
public:
    FakeBus() {
        CvCamera::SetEnumerator([this](CameraList& list) {
            for (const FakeCameraSpec& spec : present) {
                bool listed = false;
                for (const auto& c : list) listed = listed || c->GetUniqueID() == spec.uniqueId;
                if (listed) continue;
                auto camera = std::make_shared<FakeCamera>(spec.model, spec.uniqueId);
                camera->openResult = spec.openResult;
                built.push_back(camera);
                list.push_back(camera);
            }
            return enumerateResult;
        });
    }
    ~FakeBus() { CvCamera::SetEnumerator(nullptr); }
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    // The object built last for the camera with uniqueId.
    std::shared_ptr<FakeCamera> Newest(std::uint32_t uniqueId) const {
        for (auto it = built.rbegin(); it != built.rend(); ++it) {
            if ((*it)->GetUniqueID() == uniqueId) return *it;
        }
        return nullptr;
    }

    std::vector<FakeCameraSpec> present;
    std::vector<std::shared_ptr<FakeCamera>> built;
    CameraStatus enumerateResult = kCamSuccess;
};

}  // namespace CV::testing

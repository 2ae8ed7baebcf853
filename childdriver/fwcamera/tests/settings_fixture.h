// A FireWire camera set up against a simulated camera, over a transport that
// can fail register writes, report connection limits and record bandwidth
// requests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"

namespace CV::testing {

class SettingsTransport : public SimCameraTransport {
public:
    HALStatus WriteData(const HALCamera& camera, std::uint32_t address,
                        const std::uint32_t* quadlets, std::uint32_t count) override {
        ++writes;
        if (failWrites) return HAL_ERR_TRANSFER;
        return SimCameraTransport::WriteData(camera, address, quadlets, count);
    }
    HALStatus FastestPacketSizeSupported(const HALCamera&, std::uint16_t& bytes) override {
        if (limitStatus != HAL_OK) return limitStatus;
        bytes = largestPacket;
        return HAL_OK;
    }
    HALStatus ConnectionSpeed(const HALCamera&, std::uint16_t& megabits) override {
        if (limitStatus != HAL_OK) return limitStatus;
        megabits = speed;
        return HAL_OK;
    }
    HALStatus ReallocateBandwidth(HALCamera&, std::uint16_t payloadBytes,
                                  std::uint16_t isochTag) override {
        reallocations.push_back({payloadBytes, isochTag});
        return reallocStatus;
    }

    struct Reallocation {
        std::uint16_t bytes;
        std::uint16_t tag;
    };
    bool failWrites = false;
    int writes = 0;
    std::uint16_t largestPacket = 4096;
    std::uint16_t speed = 400;
    HALStatus limitStatus = HAL_OK;
    HALStatus reallocStatus = HAL_OK;
    std::vector<Reallocation> reallocations;
};

class SettingsTest : public ::testing::Test {
protected:
    // Replaces the simulated camera and opens a camera object of class T on
    // it, read and set up. The object of an earlier call must be gone.
    template <typename T = CorvantaFWCamera>
    std::unique_ptr<T> SetUpCamera(cam::CameraDescription description = {}) {
        transport.entries.clear();
        transport.Add(std::move(description));
        std::vector<HALCamera> records;
        EXPECT_EQ(transport.ListCameras(CorvantaFWCamera::m_cameraModelAddress,
                                        CorvantaFWCamera::m_cameraModelAddressAlt, 10, records),
                  HAL_OK);
        HALCamera record = records.back();
        record.modelWord >>= CorvantaFWCamera::m_cameraModelShift;
        auto camera = std::make_unique<T>(record);
        EXPECT_EQ(camera->OpenCamera(), kCamSuccess);
        EXPECT_EQ(camera->ReadCameraInfo(), kCamSuccess);
        EXPECT_EQ(camera->SetupCamera(), kCamSuccess);
        return camera;
    }
    cam::Camera& Sim() { return transport.entries.at(0)->camera; }

    SettingsTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
};

}  // namespace CV::testing

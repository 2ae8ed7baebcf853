// A bus with one simulated camera, and quadlet access through the bus the
// way a driver reaches it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "sim/fw1394/bus.h"
#include "sim/orvacam/setup.h"

namespace orva::sim::orvacam::testing {

inline constexpr fw1394::NodeNumber kCameraNode = 2;

class CameraFixture : public ::testing::Test {
protected:
    // Replaces both bus and camera, so a test can call it again with its own description after
    // SetUp has built the default one. It returns void because ASSERT_NE needs that.
    void Build(CameraDescription description = {}) {
        bus = fw1394::Bus::Create();
        camera = AttachCamera(*bus, kCameraNode, std::move(description));
        ASSERT_NE(camera, nullptr);
    }
    void SetUp() override { Build(); }

    // Register addresses form the low 32 bits of the 48-bit bus offset: 0xE0010038 becomes
    // 0xFFFFE0010038.
    static std::uint64_t Offset(std::uint32_t address) { return 0xFFFF00000000ull | address; }

    // Sets value whatever the status, so it means something only when Ok is returned.
    fw1394::Status ReadQ(std::uint32_t address, std::uint32_t& value) {
        std::array<std::uint8_t, 4> q{};
        const fw1394::Status s = bus->Read(kCameraNode, Offset(address), q).status;
        value = fw1394::LoadBe32(q.data());
        return s;
    }
    // Uses EXPECT_EQ because a function that returns a value cannot use ASSERT; a failed read
    // marks the test as failed, but the test goes on.
    std::uint32_t Q(std::uint32_t address) {
        std::uint32_t v = 0;
        EXPECT_EQ(ReadQ(address, v), fw1394::Status::Ok) << std::hex << address;
        return v;
    }
    fw1394::Status WriteQ(std::uint32_t address, std::uint32_t value) {
        std::array<std::uint8_t, 4> q{};
        fw1394::StoreBe32(q.data(), value);
        return bus->Write(kCameraNode, Offset(address), q);
    }
    // Control, Config and StatusAt take a quadlet index, while Command and Stream take a byte
    // offset. Control(3) is the block's base plus 12, Command(4) its base plus 4. The bases come
    // from the current camera, so they follow its layout.
    std::uint32_t Control(std::uint32_t quadlet) const { return camera->Addresses().control + 4 * quadlet; }
    std::uint32_t Config(std::uint32_t quadlet) const { return camera->Addresses().config + 4 * quadlet; }
    std::uint32_t Command(std::uint32_t offset) const { return camera->Addresses().command + offset; }
    std::uint32_t Stream(std::uint32_t offset) const { return camera->Addresses().stream + offset; }
    std::uint32_t StatusAt(std::uint32_t quadlet) const { return camera->Addresses().status + 4 * quadlet; }

    std::shared_ptr<fw1394::Bus> bus;
    std::shared_ptr<Camera> camera;
};

}  // namespace orva::sim::orvacam::testing

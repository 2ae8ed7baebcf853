// A simulated FireWire set-up for the FireAPI transport's end-to-end tests:
// two adapters with four of the maker's cameras and a foreign node, reached
// through the FireAPI stand-in, with a registry file and a shared-memory
// namespace of their own.
//
//   adapter 0 (S800): node 0 camera model 13, node 1 foreign node,
//                     node 3 camera model 25 (model quadlet at the alternative address, S800)
//   adapter 1 (S400): node 2 camera model 30, node 5 camera model 13
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "childdriver/hal/fireapi_connection.h"
#include "childdriver/hal/fireapi_transport.h"
#include "childdriver/hal/hal.h"
#include "common/testing/fork_child.h"
#include "common/testing/temp_dir.h"
#include "platform/fireapi/fireapi_sim.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/tests/shm_test_support.h"
#include "sim/orvacam/setup.h"

namespace hal::testing {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;
namespace fsetup = orva::fireapi::setup;

inline constexpr std::uint64_t kAdapter0 = 0x00E0A100000000A1ull;
inline constexpr std::uint64_t kAdapter1 = 0x00E0A100000000A2ull;
inline constexpr std::uint32_t kModelAddress = 0xE0010038;
inline constexpr std::uint32_t kAltModelAddress = 0xE0001138;

// Holds a camera in the table of cameras in use from a child process, until
// destroyed.
class HeldByAnotherProcess {
public:
    HeldByAnotherProcess(std::uint32_t adapterIndex, std::uint32_t node) {
        EXPECT_EQ(::pipe(claimed_), 0);
        EXPECT_EQ(::pipe(release_), 0);
        child_ = orva::testing::ForkChild([&] {
            ::close(release_[1]);
            orva::shm::CamerasInUseTable table;
            const bool held = table.Open() &&
                              table.TryClaim(adapterIndex, node) == orva::shm::CamerasInUseTable::ClaimResult::Claimed;
            const char report = held ? 'y' : 'n';
            (void)!::write(claimed_[1], &report, 1);
            char ignored;
            (void)!::read(release_[0], &ignored, 1);  // until the parent closes its end
            return held ? 0 : 1;
        });
        ::close(release_[0]);
        char report = 0;
        holding_ = ::read(claimed_[0], &report, 1) == 1 && report == 'y';
    }
    ~HeldByAnotherProcess() {
        ::close(release_[1]);
        orva::testing::WaitChild(child_);
        ::close(claimed_[0]);
        ::close(claimed_[1]);
    }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

    bool Holding() const { return holding_; }

private:
    int claimed_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
    bool holding_ = false;
};

class FireApiBusTest : public ::testing::Test {
public:
    FireApiBusTest() : host(std::make_shared<fw::Host>()) {
        space.Use(orva::shm::CamerasInUseTable::kName);
        bus0 = host->AddAdapter(kAdapter0, fw::Speed::S800);
        bus1 = host->AddAdapter(kAdapter1, fw::Speed::S400);
        cam0 = cam::AttachCamera(*bus0, 0, Camera(1, 13, cam::Layout::Primary, fw::Speed::S400));
        foreign = cam::AttachForeignNode(*bus0, 1);
        cam3 = cam::AttachCamera(*bus0, 3, Camera(3, 25, cam::Layout::Alternative, fw::Speed::S800));
        cam2 = cam::AttachCamera(*bus1, 2, Camera(2, 30, cam::Layout::Primary, fw::Speed::S400));
        cam5 = cam::AttachCamera(*bus1, 5, Camera(5, 13, cam::Layout::Primary, fw::Speed::S400));
        scoped = std::make_unique<fsetup::ScopedHost>(host);
    }

    void SetUp() override {
        ASSERT_EQ(TransportFor(HAL_TRANSPORT_FIREAPI), &TheFireApiTransport());
        ASSERT_TRUE(table.Open());
    }

    static cam::CameraDescription Camera(std::uint32_t serial, std::uint16_t model, cam::Layout layout,
                                         fw::Speed speed) {
        cam::CameraDescription d;
        d.serialIndex = serial;
        d.model = model;
        d.modelLow = static_cast<std::uint16_t>(0x100 + serial);
        d.layout = layout;
        d.speed = speed;
        return d;
    }

    // HAL_CameraGetList into a vector (the HAL's array is freed).
    HALStatus List(std::vector<HALCamera>& out, std::uint32_t maxCount = 10,
                   std::uint32_t modelAddress = kModelAddress) {
        HALCamera* list = nullptr;
        std::uint32_t count = 0;
        const HALStatus status = HAL_CameraGetList(&list, modelAddress, kAltModelAddress, maxCount, &count);
        if (status == HAL_OK) {
            out.assign(list, list + count);
            HAL_MemoryFree(list);
        }
        return status;
    }

    // The listed record of the camera at adapter and node.
    HALCamera Listed(std::uint32_t adapterIndex, std::uint32_t node) {
        std::vector<HALCamera> records;
        EXPECT_EQ(List(records), HAL_OK);
        for (const HALCamera& r : records) {
            const fireapi::FireApiConnection& c = Connection(r);
            if (c.adapterIndex == adapterIndex && c.NodeNumber() == node) return r;
        }
        ADD_FAILURE() << "camera " << adapterIndex << "/" << node << " not listed";
        return HALCamera{};
    }

    static fireapi::FireApiConnection& Connection(const HALCamera& record) {
        fireapi::FireApiConnection* c = TheFireApiTransport().Find(record);
        if (c == nullptr) std::abort();
        return *c;
    }

    static HALStatus Connect(HALCamera& record) {
        return HAL_CameraConnect(&record, 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    orva::testing::TempDir dir;
    orva::reg::ScopedStore store{dir.File("registry.reg")};
    orva::shm::test_support::PrivateNamespace space;
    orva::shm::CamerasInUseTable table;
    std::shared_ptr<fw::Host> host;
    std::shared_ptr<fw::Bus> bus0, bus1;
    std::shared_ptr<cam::Camera> cam0, cam3, cam2, cam5;
    std::shared_ptr<fw::Node> foreign;
    std::unique_ptr<fsetup::ScopedHost> scoped;
};

}  // namespace hal::testing

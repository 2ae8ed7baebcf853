// Two adapters with simulated cameras and a foreign node, installed for the
// FireAPI stand-in, with FireAPI initialised and both adapters open.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/fireapi/fireapi.h"
#include "platform/fireapi/fireapi_sim.h"
#include "sim/orvacam/setup.h"

namespace orva::fireapi::testing {

inline constexpr std::uint64_t kAdapterA = 0x00E0A100000000A1ull;
inline constexpr std::uint64_t kAdapterB = 0x00E0A100000000A2ull;
// The upper ten bits are all ones, the number of the local bus, and the low six are free for the
// node: kLocal | 3 is 0xFFC3.
inline constexpr std::uint16_t kLocal = 0xFFC0;

inline C1394AdapterId IdOf(std::uint64_t id) {
    C1394AdapterId a{};
    // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0, so kAdapterA ends in
    // bytes[7] = 0xA1.
    for (int i = 0; i < 8; ++i) a.bytes[i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
    return a;
}

class FireApiFixture : public ::testing::Test {
protected:
    FireApiFixture() : host(std::make_shared<sim::fw1394::Host>()) {
        busA = host->AddAdapter(kAdapterA, sim::fw1394::Speed::S800);
        busB = host->AddAdapter(kAdapterB, sim::fw1394::Speed::S400);
        // One description is reused for all three cameras, and a field keeps its value until it is
        // set again. Camera B2 therefore still has the S800 speed set for A3, which the speed test
        // relies on.
        sim::orvacam::CameraDescription d;
        d.serialIndex = 1;
        camA0 = sim::orvacam::AttachCamera(*busA, 0, d);
        sim::orvacam::AttachForeignNode(*busA, 1);
        d.serialIndex = 3;
        d.layout = sim::orvacam::Layout::Alternative;
        d.speed = sim::fw1394::Speed::S800;
        camA3 = sim::orvacam::AttachCamera(*busA, 3, d);
        d.serialIndex = 2;
        d.layout = sim::orvacam::Layout::Primary;
        camB2 = sim::orvacam::AttachCamera(*busB, 2, d);
        // Installed last, when the buses are already populated.
        scoped = std::make_unique<setup::ScopedHost>(host);
    }
    // Kept out of the constructor because the fatal ASSERT macros return from their function,
    // which a constructor does not allow. Derived fixtures must call this first to have open
    // adapters.
    void SetUp() override {
        ASSERT_EQ(C1394Initialize(), C1394_SUCCESS);
        const C1394AdapterId a = IdOf(kAdapterA), b = IdOf(kAdapterB);
        ASSERT_EQ(C1394OpenAdapter(&a, 0, &adapterA), C1394_SUCCESS);
        ASSERT_EQ(C1394OpenAdapter(&b, 0, &adapterB), C1394_SUCCESS);
    }

    static std::array<std::uint8_t, 8> GuidBytes(std::uint64_t guid) {
        std::array<std::uint8_t, 8> b{};
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(guid >> (56 - 8 * i));
        return b;
    }

    std::shared_ptr<sim::fw1394::Host> host;
    std::shared_ptr<sim::fw1394::Bus> busA, busB;
    std::shared_ptr<sim::orvacam::Camera> camA0, camA3, camB2;
    // Declared after the host, buses and cameras, so it is destroyed before them and uninstalls a
    // host that is still alive.
    std::unique_ptr<setup::ScopedHost> scoped;
    C1394Handle adapterA = 0, adapterB = 0;
};

}  // namespace orva::fireapi::testing

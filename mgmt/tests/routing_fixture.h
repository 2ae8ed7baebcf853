// Helpers for reading what the fake children received.
#pragma once

#include <cstdint>
#include <string_view>

#include "mgmt/tests/layer_folder.h"
#include "sim/fakechild/fake_child_control.h"

namespace orva::mgmt::testing {

// How many of the fake's recorded (newest kMaxCalls) calls were calls of name.
inline int CallsOf(const fakechild::State& state, std::string_view name) {
    int n = 0;
    const std::uint32_t recorded =
        state.callCount < fakechild::kMaxCalls ? state.callCount : fakechild::kMaxCalls;
    for (std::uint32_t i = 0; i < recorded; ++i) {
        if (name == state.calls[i].name) ++n;
    }
    return n;
}

// The fake's newest call; null when it received none.
inline const fakechild::Call* LastCall(const fakechild::State& state) {
    if (state.callCount == 0) return nullptr;
    return &state.calls[(state.callCount - 1) % fakechild::kMaxCalls];
}

// Gives fake child `child` `count` cameras, of type 100 * child + i.
inline void GiveCameras(fakechild::State& state, std::uint32_t child, std::uint32_t count) {
    state.cameraCount = count;
    for (std::uint32_t i = 0; i < count && i < fakechild::kMaxCameras; ++i) {
        state.cameras[i] = {100 * child + i, 1000 * child + i, 0};
    }
}

}  // namespace orva::mgmt::testing

using orva::mgmt::testing::CallsOf;
using orva::mgmt::testing::LastCall;

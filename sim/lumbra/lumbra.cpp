// A stand-in for the optional frame-accumulation library: per camera an
// accumulation mode, a paired-frame mode, an accumulation count and the
// accumulation capability, which the plug-in's exports read and set and the
// tests' controls set and read. Built twice: whole, and without the
// accumulation-count getter (LUMBRA_WITHOUT_GET_ACCUM_NUM).
#include <cstdint>

#define LUMBRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kCameras = 16;

struct CameraState {
    std::uint16_t accumMode = 0;
    std::uint16_t pairedMode = 0;
    std::uint16_t accumNum = 1;
    std::uint16_t accumCapable = 1;
};

struct Plugin {
    CameraState cameras[kCameras];
    int initCalls = 0;
    int uninitCalls = 0;
    int calls = 0;
};

Plugin& State() {
    static Plugin plugin;
    return plugin;
}

// The camera's state; null for a handle outside the table.
CameraState* Camera(std::int16_t hcam) {
    return hcam >= 0 && hcam < kCameras ? &State().cameras[hcam] : nullptr;
}

std::uint16_t Get(std::int16_t hcam, std::uint16_t CameraState::*field, std::uint16_t* out) {
    ++State().calls;
    CameraState* c = Camera(hcam);
    if (c == nullptr || out == nullptr) return 0;
    *out = c->*field;
    return 1;
}

std::uint16_t Set(std::int16_t hcam, std::uint16_t CameraState::*field, std::uint16_t value) {
    ++State().calls;
    CameraState* c = Camera(hcam);
    if (c == nullptr) return 0;
    c->*field = value;
    return 1;
}

}  // namespace

// --- the plug-in's exports ---------------------------------------------------------------
LUMBRA_EXPORT std::uint16_t pl_lumbra_init_plugin() {
    ++State().initCalls;
    return 1;
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_uninit_plugin() {
    ++State().uninitCalls;
    return 1;
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_get_accum_capable(std::int16_t hcam, std::uint16_t* out) {
    return Get(hcam, &CameraState::accumCapable, out);
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_set_paired_mode(std::int16_t hcam, std::uint16_t mode) {
    return Set(hcam, &CameraState::pairedMode, mode);
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_get_paired_mode(std::int16_t hcam, std::uint16_t* out) {
    return Get(hcam, &CameraState::pairedMode, out);
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_set_accum_mode(std::int16_t hcam, std::uint16_t mode) {
    return Set(hcam, &CameraState::accumMode, mode);
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_get_accum_mode(std::int16_t hcam, std::uint16_t* out) {
    return Get(hcam, &CameraState::accumMode, out);
}
LUMBRA_EXPORT std::uint16_t pl_lumbra_set_accum_num(std::int16_t hcam, std::uint16_t count) {
    return Set(hcam, &CameraState::accumNum, count);
}
#ifndef LUMBRA_WITHOUT_GET_ACCUM_NUM
LUMBRA_EXPORT std::uint16_t pl_lumbra_get_accum_num(std::int16_t hcam, std::uint16_t* out) {
    return Get(hcam, &CameraState::accumNum, out);
}
#endif

// --- the tests' controls -------------------------------------------------------------------
// Field: 0 accumulation mode, 1 paired mode, 2 accumulation count, 3 capability.
LUMBRA_EXPORT int lumbra_fake_set(std::int16_t hcam, int field, std::uint16_t value) {
    static constexpr std::uint16_t CameraState::*kFields[] = {
        &CameraState::accumMode, &CameraState::pairedMode, &CameraState::accumNum,
        &CameraState::accumCapable};
    CameraState* c = Camera(hcam);
    if (c == nullptr || field < 0 || field > 3) return 0;
    c->*kFields[field] = value;
    return 1;
}
LUMBRA_EXPORT int lumbra_fake_get(std::int16_t hcam, int field) {
    static constexpr std::uint16_t CameraState::*kFields[] = {
        &CameraState::accumMode, &CameraState::pairedMode, &CameraState::accumNum,
        &CameraState::accumCapable};
    CameraState* c = Camera(hcam);
    if (c == nullptr || field < 0 || field > 3) return -1;
    return c->*kFields[field];
}
LUMBRA_EXPORT int lumbra_fake_init_calls() { return State().initCalls; }
LUMBRA_EXPORT int lumbra_fake_calls() { return State().calls; }

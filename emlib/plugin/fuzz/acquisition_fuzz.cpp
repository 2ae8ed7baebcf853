// Feeds the readings of a controller's answers on the acquisition path
// arbitrary values as the simulated controller reports them: frame width,
// height and bytes per pixel, interface kind, a transfer request, a status
// flag word and hand-out flags. Aborts when a reading breaks its rules: a
// frame size not a multiple of 4 or smaller than the frame, a transfer
// larger than asked or than the interface allows or not of whole frames, a
// status whose code does not belong to it, a hand-out code outside its three.
//
// Input: width, height, bytes per pixel, interface kind (signed 32-bit each),
// request (64-bit), status word, hand-out flags (32-bit each), little-endian.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "emlib/plugin/acquisition_internal.h"
#include "sim/emplugin/fake_plugin.h"

extern "C" void* Ashgrove_CreateControllerNvram(std::int32_t, std::uint32_t, std::uint32_t,
                                                std::uint32_t*);

namespace {

using namespace orva::emlib::plugin;

struct ControllerDeleter {
    void operator()(void* controller) const { Destroy(controller); }
};

template <typename T>
T Take(const std::uint8_t*& data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    return value;
}

void Check(bool rule) {
    if (!rule) std::abort();
}

void CheckReading(const StatusReading& r, bool mayKeep) {
    if (r.keep) {
        Check(mayKeep && r.code == 0);
        return;
    }
    Check((r.code != 0) == (r.status == READOUT_FAILED));
    Check(r.code == 0 || (r.code >= C3_STAT_CNTRL_ERROR && r.code <= C3_UNKNOWN_ERROR));
    Check(r.status == READOUT_FAILED || r.status == READOUT_NOT_ACTIVE ||
          r.status == ACQUISITION_RUNNING);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 32) return 0;
    const auto width = Take<std::int32_t>(data);
    const auto height = Take<std::int32_t>(data);
    const auto bytesPerPixel = Take<std::int32_t>(data);
    const auto kind = Take<std::int32_t>(data);
    const auto request = Take<std::uint64_t>(data);
    const auto word = Take<std::uint32_t>(data);
    const auto flags = Take<std::uint32_t>(data);

    RowanixFake_Reset();
    RowanixFake_SetAnswer(135, width);
    RowanixFake_SetAnswer(136, height);
    RowanixFake_SetAnswer(218, bytesPerPixel);
    RowanixFake_SetInterfaceKind(kind);
    std::uint32_t spare = 0;
    std::unique_ptr<void, ControllerDeleter> controller(
        Ashgrove_CreateControllerNvram(1, 1, 20, &spare));
    void* c = controller.get();

    const std::uint64_t pixels = FramePixels(c);
    const std::uint64_t frameBytes = FrameBytes(c);
    Check(frameBytes % 4 == 0);
    const unsigned __int128 least = static_cast<unsigned __int128>(pixels) *
                                    static_cast<std::uint64_t>(std::max(bytesPerPixel, 0));
    Check(frameBytes >= least || frameBytes > 0xFFFFFFFFu);

    const std::uint64_t frame = (pixels + pixels % 2) * 2;
    const u32 transfer = TransferBytes(c, request);
    Check(transfer <= request);
    if (kind == 11 || kind == 20) Check(transfer <= 4194304u);
    if (frame != 0) Check(transfer % frame == 0);

    CheckReading(SequenceStatus(word), false);
    CheckReading(ContinuousStatus(word), true);
    const u16 code = HandOutFailure(flags);
    Check(code == C3_FRAME_NOT_RETURNED || code == C3_TAXI_VIOLATION || code == C3_BUFFER_OVERRUN);
    RowanixFake_Reset();
    return 0;
}

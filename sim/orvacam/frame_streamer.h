// The streaming half of a simulated camera: from the stream start to the
// stop it sends one packet per cycle on its channel: the packets of a frame,
// then frameGapCycles filler packets, then the next frame (free run) or
// fillers until a trigger arrives (software or external trigger kinds).
//
// Each frame is rendered from the scene under the control registers applied
// when it starts; its header carries the frame count since the stream start,
// the applied parameter-set number as the stream tag, the colour pattern of
// the first pixel (Bayer sensors 5-8, monochrome 0), the cycle time of the
// frame start x 125 as time value, bit depth - 1 as sample width code and
// field flag 1. An interlaced camera sends the even lines as the first field
// (flag 1), then the odd lines after a second header of the same frame with
// flag 0 (versions 0 and 1; give it an even height). Version 2 sends the image turned by 180 degrees with the
// colour pattern mapped 5<->8, 6<->7, as the sensor reads it out.
//
// What the pixels hold comes from the camera's scene (colour_scene.h; the
// default is the test pattern of scene.h). A monochrome camera with
// colour-wheel cycling on sends its frames through the filter wheel
// (colour_wheel.h): colour pattern 0, 1 or 3 and that colour's exposure.
//
// Faults are injected per frame (count since the stream start) and packet
// (index within the frame) and act once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sim/fw1394/node.h"
#include "sim/orvacam/colour_scene.h"
#include "sim/orvacam/colour_wheel.h"
#include "sim/orvacam/packet_encoder.h"
#include "sim/orvacam/stream_settings.h"

namespace orva::sim::orvacam {

struct FrameFault {
    enum class Kind : std::uint8_t {
        DropPacket,      // the packet is not sent (version 0: with its blocks, or a whole group)
        NoTrailer,       // versions 1, 2: the trailer quadlet is left off
        BadMarker,       // version 0: the first block's marker loses 0x01; 1, 2: the flags do
        StaleTag,        // the frame's header carries the previous parameter-set number (packet ignored)
        ExtraData,       // after the frame's last packet, one more packet of `bytes` data bytes
        EarlyNextFrame,  // the next frame starts in place of this packet
        Oversize,        // `bytes` bytes are appended to the packet
        Short,           // the packet is cut to `bytes` bytes
        Unplug,          // the camera leaves the bus in place of the packet
        WrongColour,     // filter wheel: the frame is exposed through and marked with `colour`
                         // in place of the colour due; the cycle goes on as if the due one came
    };
    Kind kind = Kind::DropPacket;
    std::uint32_t frame = 0;
    std::uint32_t packet = 0;
    std::uint32_t bytes = 0;
    std::uint8_t colour = 0;  // WrongColour: the colour pattern sent (0, 1 or 3)
};

class FrameStreamer {
public:
    explicit FrameStreamer(const CameraDescription& description);

    // version: the streaming version the camera reports (0, 1 or 2).
    void Start(std::uint8_t channel, std::uint8_t version);
    void Stop();
    bool Active() const { return active_; }
    std::uint8_t Channel() const { return channel_; }

    void Trigger() { ++triggers_; }
    void InjectFault(const FrameFault& fault);
    // From the next frame on.
    void SetScene(const SceneConfig& scene) { scene_ = scene; }
    const SceneConfig& Scene() const { return scene_; }
    // A commit: the filter wheel's next frame begins a cycle at the start colour.
    void RestartWheel() { wheel_.Restart(); }

    // One isochronous cycle under the applied control registers.
    void Cycle(fw1394::CycleContext& context, std::span<const std::uint32_t> applied);

    std::uint32_t FramesStarted() const { return framesStarted_; }
    // True once after a cycle that reached an Unplug fault.
    bool TakeUnplug() { return std::exchange(unplug_, false); }
    // The last frame started, upright, as the assembled image should read.
    std::span<const std::uint8_t> LastImage() const { return {image_.data(), imageBytes_}; }
    const StreamSettings& LastSettings() const { return settings_; }

private:
    bool BeginFrame(std::uint32_t cycle, std::span<const std::uint32_t> applied);
    void Render();
    template <typename SampleOf>
    void RenderSamples(SampleOf sampleOf);
    ColourFrame ColourFrameOf() const;
    const FrameFault* FaultAt(FrameFault::Kind kind, std::uint32_t packet) const;
    void SendPacket(fw1394::CycleContext& context, std::span<std::uint8_t> packet);

    const CameraDescription& description_;
    const std::uint32_t directGainDefault_;  // configuration quadlet 178 bits 0-7
    SceneConfig scene_;
    ColourWheel wheel_;
    PacketEncoder encoder_;
    bool active_ = false;
    bool sending_ = false;
    bool extraPending_ = false;
    std::uint8_t channel_ = 0;
    std::uint8_t version_ = 1;
    std::uint32_t gapLeft_ = 0;
    std::uint32_t triggers_ = 0;
    std::uint32_t framesStarted_ = 0;
    std::uint32_t frameIndex_ = 0;
    std::uint32_t packetIndex_ = 0;
    StreamSettings settings_;
    std::array<std::uint16_t, 256> lut_{};  // scene level to sample, per frame
    std::vector<double> rowLevels_;           // colour scene: the levels of an even and an odd row
    std::vector<std::uint16_t> rowSamples_;   // and their samples, when there is no noise
    std::vector<std::uint8_t> image_;  // upright frame
    std::vector<std::uint8_t> wire_;   // version 2: turned frame
    std::vector<std::uint8_t> extra_;  // data of an ExtraData packet
    std::vector<std::uint8_t> faulty_; // a packet changed by a fault
    std::size_t imageBytes_ = 0;
    FrameHeader header_;                     // of the frame being sent
    std::span<const std::uint8_t> secondField_;  // interlaced: the odd lines
    bool secondFieldPending_ = false;
    bool unplug_ = false;
    std::vector<FrameFault> faults_;
};

}  // namespace orva::sim::orvacam

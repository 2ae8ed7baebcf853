/*
 * Steps the sending half of a simulated camera once per bus cycle. Start resets the stream state;
 * from then on Cycle either carries on with the frame in progress or, between frames, sends an
 * extra packet or a filler, or begins a frame. BeginFrame decodes the applied registers into
 * settings_, renders the upright picture into image_, reorders it into wire_ where the read-out
 * needs it, and hands the encoder a view that later cycles cut into packets. The encoder keeps
 * views and not copies, so image_ and wire_ must stay untouched until the frame is sent or
 * replaced. Faults are found by frameIndex_ and packetIndex_ along the way.
 */
#include "sim/orvacam/frame_streamer.h"

#include <algorithm>
#include <cstring>

#include "sim/fw1394/bus.h"
#include "sim/orvacam/scene.h"

namespace orva::sim::orvacam {

namespace {

constexpr std::uint8_t kIsoTag = 1;
constexpr std::size_t kFaultRoom = 0x10000 + 64;  // a packet of any size plus what a fault adds
constexpr std::uint8_t kExtraByte = 0x5A;

// Version 2 turns the image: its colour phases swap 5<->8, 6<->7.
std::uint8_t TurnedPattern(std::uint8_t pattern) {
    // The pairs add up to 13, so 13 - 5 = 8 and 13 - 6 = 7; patterns outside 5-8, such as 0 for
    // monochrome, pass through.
    return pattern >= 5 && pattern <= 8 ? static_cast<std::uint8_t>(13 - pattern) : pattern;
}

}  // namespace

namespace {

// The default of the direct gain register: configuration quadlet 178 bits 0-7.
std::uint32_t DirectGainDefault(const CameraDescription& d) {
    constexpr std::uint32_t kDirectGainDefaultQuadlet = 178;
    if (!d.directGain) return 0;
    const std::vector<std::uint32_t> config = BuildConfigBlock(d);
    // A block too short to hold the quadlet yields 0, which ColourFrameOf treats as no default and
    // turns into a gain of 1.0.
    return config.size() > kDirectGainDefaultQuadlet ? config[kDirectGainDefaultQuadlet] & 0xFF : 0;
}

}  // namespace

// The description is kept by reference and must outlive the streamer; the scene is a copy that
// SetScene may replace.
FrameStreamer::FrameStreamer(const CameraDescription& description)
    : description_(description), directGainDefault_(DirectGainDefault(description)), scene_(description.scene) {}

void FrameStreamer::Start(std::uint8_t channel, std::uint8_t version) {
    // Room for the full sensor at two bytes per sample, multiplied in size_t so that a large
    // sensor does not overflow 32 bits.
    const std::size_t maxFrame = std::size_t{description_.width} * description_.height * 2;
    // Allocated once, at the first start: the cycles themselves allocate nothing.
    if (image_.size() < maxFrame) {
        image_.assign(maxFrame, 0);
        wire_.assign(maxFrame, 0);
        rowLevels_.assign(2 * std::size_t{description_.width}, 0.0);
        rowSamples_.assign(2 * std::size_t{description_.width}, 0);
    }
    // Reserved up front because an Oversize fault grows a packet up to this size in the middle of
    // a cycle.
    faulty_.reserve(kFaultRoom);
    channel_ = channel;
    version_ = version;
    EncoderConfig config;
    config.version = version;
    config.blockQuadlets = description_.v0BlockQuadlets;
    config.groupExponent = description_.v0GroupExponent;
    // Configure restarts the version-0 block sequence. The packet size is still the default here;
    // BeginFrame sets the real one from the settings of each frame.
    encoder_.Configure(config);
    active_ = true;
    sending_ = false;
    extraPending_ = false;
    gapLeft_ = 0;
    triggers_ = 0;
    framesStarted_ = 0;
    frameIndex_ = 0;
    wheel_.Restart();
}

// The frame count, settings and image stay, so LastImage and LastSettings still answer after a
// stop.
void FrameStreamer::Stop() {
    active_ = false;
    sending_ = false;
}

void FrameStreamer::InjectFault(const FrameFault& fault) {
    faults_.push_back(fault);
    if (fault.kind == FrameFault::Kind::ExtraData) extra_.assign(fault.bytes, kExtraByte);
}

// StaleTag, ExtraData and WrongColour concern a whole frame, so their packet number is ignored;
// the other kinds need both numbers to match. The first fault injected wins. The pointer leads
// into faults_ and is good only until the next InjectFault.
const FrameFault* FrameStreamer::FaultAt(FrameFault::Kind kind, std::uint32_t packet) const {
    for (const FrameFault& f : faults_)
        if (f.kind == kind && f.frame == frameIndex_ &&
            (f.packet == packet || kind == FrameFault::Kind::StaleTag || kind == FrameFault::Kind::ExtraData ||
             kind == FrameFault::Kind::WrongColour))
            return &f;
    return nullptr;
}

template <typename SampleOf>
void FrameStreamer::RenderSamples(SampleOf sampleOf) {
    // Samples are written row by row without padding. With two bytes per sample, 0x0ABC becomes BC
    // 0A in little-endian order and 0A BC otherwise; with one byte only the low 8 bits are kept.
    const std::uint32_t bps = settings_.BytesPerSample();
    std::uint8_t* out = image_.data();
    for (std::uint32_t y = 0; y < settings_.height; ++y) {
        for (std::uint32_t x = 0; x < settings_.width; ++x) {
            const std::uint16_t v = sampleOf(x, y);
            if (bps == 1) {
                *out++ = static_cast<std::uint8_t>(v);
            } else if (settings_.littleEndian) {
                *out++ = static_cast<std::uint8_t>(v);
                *out++ = static_cast<std::uint8_t>(v >> 8);
            } else {
                *out++ = static_cast<std::uint8_t>(v >> 8);
                *out++ = static_cast<std::uint8_t>(v);
            }
        }
    }
    imageBytes_ = settings_.FrameBytes();
}

ColourFrame FrameStreamer::ColourFrameOf() const {
    ColourFrame f;
    const bool bayer = description_.sensorKind == SensorKind::Bayer;
    if (bayer)
        f.sensing = settings_.binning == 1 ? Sensing::Mosaic : Sensing::BinnedMosaic;
    else
        f.sensing = settings_.wheelCycling ? Sensing::WheelFilter : Sensing::Luminance;
    f.pattern = settings_.colourPattern;
    f.bitDepth = settings_.bitDepth;
    f.exposureNs = settings_.frameExposureNs;
    // Linear gain: the gain code relative to the default code.
    const std::uint32_t code = description_.directGain ? settings_.directGainCode : settings_.gainCode;
    // Both codes must come from the same register set: with a direct gain default of 64, code 128
    // gives 2.0. A default of 0 would divide by zero, hence the fallback to 1.0.
    const std::uint32_t defaultCode = description_.directGain ? directGainDefault_ : description_.gainDefault;
    f.gain = defaultCode != 0 ? static_cast<double>(code) / defaultCode : 1.0;
    // The width of the whole sensor in binned pixels, not of the region read out: 1392 at binning
    // 2 gives 696.
    f.sceneWidth = description_.width / settings_.binning;
    f.frame = framesStarted_;
    return f;
}

void FrameStreamer::Render() {
    if (scene_.kind != SceneKind::TestPattern) {
        // The scene varies along X only: the levels of one even and one odd
        // row serve the whole frame.
        const ColourRenderer renderer(scene_, ColourFrameOf());
        // Both row buffers are indexed with the region width but sized for two sensor widths, so
        // the region must not be wider than the sensor.
        const std::uint32_t width = settings_.width;
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                rowLevels_[y * width + x] = renderer.Level(settings_.x0 + x, x, y);
                rowSamples_[y * width + x] = renderer.Finish(rowLevels_[y * width + x], settings_.x0 + x, y);
            }
        }
        // With noise each pixel is finished at its own sensor position, so that rows of equal
        // parity can differ. Without noise the two finished rows are simply repeated: row 7 is row
        // 1.
        if (scene_.noise > 0) {
            RenderSamples([&](std::uint32_t x, std::uint32_t y) {
                return renderer.Finish(rowLevels_[(y & 1) * width + x], settings_.x0 + x, settings_.y0 + y);
            });
        } else {
            RenderSamples([&](std::uint32_t x, std::uint32_t y) { return rowSamples_[(y & 1) * width + x]; });
        }
        return;
    }
    SceneParams scene;
    scene.x0 = settings_.x0;
    scene.y0 = settings_.y0;
    scene.bitDepth = settings_.bitDepth;
    scene.bayer = description_.sensorKind == SensorKind::Bayer;
    scene.exposureNs = settings_.frameExposureNs;
    scene.gainCode = settings_.gainCode;
    scene.gainDefault = description_.gainDefault;
    // The sample for each of the 256 scene levels is worked out once per frame, which leaves a
    // table lookup per pixel. framesStarted_ still holds this frame's own number, as BeginFrame
    // raises it only after rendering.
    for (std::uint32_t level = 0; level < lut_.size(); ++level) lut_[level] = SceneValue(scene, level);
    RenderSamples([&](std::uint32_t x, std::uint32_t y) { return lut_[SceneLevel(scene, framesStarted_, x, y)]; });
}

bool FrameStreamer::BeginFrame(std::uint32_t cycle, std::span<const std::uint32_t> applied) {
    // Set before any FaultAt call, and kept for the packets that follow, when framesStarted_ is
    // already one higher.
    frameIndex_ = framesStarted_;
    settings_ = SettingsFromControl(description_, applied);
    // An empty region starts no frame: nothing is counted or handed to the encoder, and the caller
    // has to deal with the cycle.
    if (settings_.FrameBytes() == 0) return false;
    const bool bayer = description_.sensorKind == SensorKind::Bayer;
    // The colour wheel turns only in front of a monochrome sensor.
    settings_.wheelCycling = settings_.wheelCycling && !bayer;
    settings_.colourPattern = 0;
    settings_.frameExposureNs = settings_.exposureNs;
    if (bayer) {
        // The colour of the first pixel depends on where the region starts in the mosaic.
        settings_.colourPattern = BayerPatternAt(description_.bayerPattern, settings_.x0, settings_.y0);
    } else if (settings_.wheelCycling) {
        // The wheel advances before a fault overrides the colour, so its cycle is not disturbed;
        // the exposure is looked up afterwards and thus matches the colour really sent.
        settings_.colourPattern = wheel_.Next(settings_);
        if (const FrameFault* f = FaultAt(FrameFault::Kind::WrongColour, 0)) settings_.colourPattern = f->colour;
        settings_.frameExposureNs = WheelExposureNs(settings_, settings_.colourPattern);
    }
    Render();

    std::span<const std::uint8_t> wire(image_.data(), imageBytes_);
    FrameHeader header;
    header.frameNumber = static_cast<std::uint16_t>(framesStarted_);
    // The cast wraps, so the number before 0 is 255.
    header.tag = FaultAt(FrameFault::Kind::StaleTag, 0) ? static_cast<std::uint8_t>(settings_.psn - 1) : settings_.psn;
    header.colourPattern = settings_.colourPattern;
    header.timeValue = cycle * fw1394::Bus::kCycleMicros;
    header.sampleWidthCode = static_cast<std::uint8_t>(settings_.bitDepth - 1);
    header.fieldFlag = 1;
    secondFieldPending_ = false;
    if (description_.interlaced && version_ != 2) {
        // Two fields: the even lines with field flag 1, then the odd lines
        // with a header of field flag 0.
        const std::size_t line = std::size_t{settings_.width} * settings_.BytesPerSample();
        std::uint8_t* out = wire_.data();
        for (std::uint32_t first : {0u, 1u})
            for (std::uint32_t y = first; y < settings_.height; y += 2, out += line)
                std::memcpy(out, image_.data() + y * line, line);
        // An odd height gives the extra line to the first field: 5 lines split into 3 and 2. A
        // single line leaves the second field empty, and none is then pending.
        const std::size_t firstField = line * ((settings_.height + 1) / 2);
        wire = {wire_.data(), firstField};
        secondField_ = {wire_.data() + firstField, imageBytes_ - firstField};
        secondFieldPending_ = !secondField_.empty();
    } else if (version_ == 2) {
        // The sensor reads out turned by 180 degrees: samples in reverse order.
        const std::uint32_t bps = settings_.BytesPerSample();
        const std::size_t samples = imageBytes_ / bps;
        // Whole samples are swapped and not bytes, which keeps the byte order inside a two-byte
        // sample.
        for (std::size_t i = 0; i < samples; ++i)
            std::memcpy(wire_.data() + i * bps, image_.data() + (samples - 1 - i) * bps, bps);
        wire = {wire_.data(), imageBytes_};
        header.colourPattern = TurnedPattern(header.colourPattern);
    }
    // Must come before the encoder's BeginFrame, because resizing drops the data it holds.
    encoder_.Resize(settings_.packetBytes);  // the packet size of this frame's settings
    encoder_.BeginFrame(wire, header);
    header_ = header;
    ++framesStarted_;
    packetIndex_ = 0;
    sending_ = true;
    return true;
}

void FrameStreamer::SendPacket(fw1394::CycleContext& context, std::span<std::uint8_t> packet) {
    context.Send(channel_, kIsoTag, 0, packet);
}

void FrameStreamer::Cycle(fw1394::CycleContext& context, std::span<const std::uint32_t> applied) {
    if (!active_) return;
    using Kind = FrameFault::Kind;

    if (!sending_) {
        if (extraPending_) {
            extraPending_ = false;
            SendPacket(context, encoder_.ExtraPacket(extra_));
            return;
        }
        if (gapLeft_ > 0) {
            --gapLeft_;
            SendPacket(context, encoder_.Filler());
            return;
        }
        // Triggers are counted, so two that arrive during a frame lead to two more frames. One is
        // used up only once a frame has really begun; free run leaves the count alone.
        const bool triggered = SettingsFromControl(description_, applied).triggerKind != 0;
        if ((triggered && triggers_ == 0) || !BeginFrame(context.Cycle(), applied)) {
            SendPacket(context, encoder_.Filler());
            return;
        }
        if (triggered) --triggers_;
    } else if (FaultAt(Kind::EarlyNextFrame, packetIndex_) && !BeginFrame(context.Cycle(), applied)) {
        sending_ = false;
        return;
    }

    if (FaultAt(Kind::Unplug, packetIndex_)) {
        unplug_ = true;
        Stop();
        return;
    }
    std::span<std::uint8_t> packet = encoder_.NextPacket();
    // Counted even when the packet is dropped below, so fault positions refer to packets produced
    // and not to packets sent.
    const std::uint32_t index = packetIndex_++;
    if (const FrameFault* f = FaultAt(Kind::Oversize, index)) {
        // The encoder's view cannot grow, so the packet is copied first. The faults below then act
        // on the copy, which lets several be combined on one packet.
        faulty_.assign(packet.begin(), packet.end());
        faulty_.resize(std::min(faulty_.size() + f->bytes, kFaultRoom), 0);
        packet = faulty_;
    }
    if (const FrameFault* f = FaultAt(Kind::Short, index))
        packet = packet.first(std::min<std::size_t>(f->bytes, packet.size()));
    if (FaultAt(Kind::NoTrailer, index) && version_ != 0 && packet.size() >= 4) packet = packet.first(packet.size() - 4);
    if (FaultAt(Kind::BadMarker, index)) {
        // The low byte of the version-0 marker (first block) or of the flags.
        const std::size_t at = version_ == 0 ? 9 : 1;
        if (packet.size() > at) packet[at] = 0x02;
    }
    // The encoder has already moved on, so a dropped packet leaves a hole in the sequence numbers
    // or data offsets.
    if (!FaultAt(Kind::DropPacket, index)) SendPacket(context, packet);

    // The second field reuses the saved header, so both carry the same frame number and tag;
    // packetIndex_ runs on across the two.
    if (encoder_.FrameDone() && secondFieldPending_) {
        FrameHeader second = header_;
        second.fieldFlag = 0;
        encoder_.BeginFrame(secondField_, second);
        secondFieldPending_ = false;
    } else if (encoder_.FrameDone()) {
        sending_ = false;
        gapLeft_ = description_.frameGapCycles;
        extraPending_ = FaultAt(Kind::ExtraData, 0) != nullptr;
    }
}

}  // namespace orva::sim::orvacam

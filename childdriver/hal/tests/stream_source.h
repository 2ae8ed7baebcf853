// The camera side of a stream for the receive-path tests: hand-built packets
// of streaming versions 0, 1 and 2, and a node that sends them on the channel
// the simulated camera was told to stream on.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/fw1394/node.h"
#include "sim/orvacam/camera.h"

namespace hal::testing {

using Bytes = std::vector<std::uint8_t>;

struct HeaderFields {
    std::uint16_t frameNumber = 1;
    std::uint8_t tag = 7;
    std::uint8_t colourPattern = 5;
    std::uint8_t sampleWidthCode = 7;  // above 7: 16-bit samples
    std::uint32_t timeValue = 0x11223344;
};

// The 12-byte frame header of a first field; groupBytes only matters in version 0.
inline Bytes FrameHeader(const HeaderFields& h, std::uint16_t groupBytes = 0) {
    return {static_cast<std::uint8_t>(h.frameNumber >> 8), static_cast<std::uint8_t>(h.frameNumber),
            h.tag, static_cast<std::uint8_t>(h.colourPattern & 0xF),
            static_cast<std::uint8_t>(h.timeValue >> 24), static_cast<std::uint8_t>(h.timeValue >> 16),
            static_cast<std::uint8_t>(h.timeValue >> 8), static_cast<std::uint8_t>(h.timeValue),
            static_cast<std::uint8_t>(h.sampleWidthCode & 0xF), 0x01,
            static_cast<std::uint8_t>(groupBytes >> 8), static_cast<std::uint8_t>(groupBytes)};
}

// Versions 1 and 2: a frame-start packet and data packets of at most chunk
// data bytes, each with its offset and the trailer.
inline std::vector<Bytes> Version1Packets(const HeaderFields& h, const Bytes& data, std::uint8_t frameId,
                                          std::size_t chunk) {
    std::vector<Bytes> packets;
    for (std::size_t at = 0; at < data.size(); at += chunk) {
        const bool start = at == 0;
        Bytes p = {static_cast<std::uint8_t>(start ? 0x02 : 0x00), 0x01, 0x00, frameId, 0x00,
                   static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 8),
                   static_cast<std::uint8_t>(at)};
        if (start) {
            const Bytes header = FrameHeader(h);
            p.insert(p.end(), header.begin(), header.end());
        }
        const std::size_t n = std::min(chunk, data.size() - at);
        p.insert(p.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + n));
        p.insert(p.end(), 4, 0xAA);
        packets.push_back(std::move(p));
    }
    return packets;
}

// Version 0: one block per packet, each block a group of its own (exponent
// 0) carrying groupBytes of data; the first block's marker announces the
// frame header. sequence is the block sequence number, carried across frames.
inline std::vector<Bytes> Version0Packets(const HeaderFields& h, const Bytes& data, std::uint16_t groupBytes,
                                          std::uint8_t& sequence) {
    const std::uint32_t blockQuadlets = (14 + groupBytes + 3) / 4;
    std::vector<Bytes> packets;
    for (std::size_t at = 0; at < data.size(); at += groupBytes) {
        const bool start = at == 0;
        Bytes p = {0x00, static_cast<std::uint8_t>(blockQuadlets), 0x00, sequence++, 0xEE, 0xEE, 0xEE, 0xEE};
        p.push_back(start ? 0x80 : 0x00);
        p.push_back(0x01);
        const Bytes header = start ? FrameHeader(h, groupBytes) : Bytes(12, 0xEE);
        p.insert(p.end(), header.begin(), header.end());
        p.insert(p.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + groupBytes));
        p.resize(8 + blockQuadlets * 4, 0xEE);
        packets.push_back(std::move(p));
    }
    return packets;
}

// Sends one queued packet per cycle, on the channel the camera streams on,
// and an 8-byte filler packet when none is queued. Silent while the camera
// does not stream.
class StreamSource : public orva::sim::fw1394::Node {
public:
    explicit StreamSource(std::shared_ptr<orva::sim::orvacam::Camera> camera)
        : camera_(std::move(camera)),
          rom_(orva::sim::fw1394::ConfigRom::Make(0x00E0A1, 0x00E0A10000000042ull, orva::sim::fw1394::Speed::S400)) {}

    const orva::sim::fw1394::ConfigRom& Rom() const override { return rom_; }

    void Queue(const std::vector<Bytes>& packets) {
        std::lock_guard lock(mutex_);
        queued_.insert(queued_.end(), packets.begin(), packets.end());
    }

    void OnCycle(orva::sim::fw1394::CycleContext& context) override {
        const auto channel = camera_->StreamChannel();
        if (!channel) return;
        std::lock_guard lock(mutex_);
        if (queued_.empty()) {
            static const Bytes kFiller(8, 0);
            context.Send(*channel, 1, 0, kFiller);
            return;
        }
        context.Send(*channel, 1, 0, queued_.front());
        queued_.pop_front();
    }

private:
    std::shared_ptr<orva::sim::orvacam::Camera> camera_;
    orva::sim::fw1394::ConfigRom rom_;
    std::mutex mutex_;
    std::deque<Bytes> queued_;
};

}  // namespace hal::testing

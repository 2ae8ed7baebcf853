// Turns frames into the isochronous packet payloads of streaming versions
// 0, 1 and 2, within a maximum packet size.
//
// Frame header (12 bytes): frame number (BE16), stream tag, colour pattern
// (bits 0-3), time value (BE32), sample width code (bits 0-3), field flag
// (bits 0-3), group payload bytes (BE16, version 0).
//
// Version 0 payload: packet word (BE32: first block sequence number in bits
// 0-7, group exponent e in bits 14-15, block size in quadlets in bits 16-23,
// 0 meaning 256), 4 unused bytes, then whole blocks. A group is 2^e blocks
// and starts at a sequence number that is a multiple of 2^e; its first block
// holds the marker (BE16, low byte 0x01, bit 15 when a frame header follows
// in bytes 2-13), the data from byte 14 on. Each packet carries at most one
// group (fewer blocks when a group does not fit). A frame starts with a new
// group; the blocks left in its last group are not sent.
//
// Versions 1 and 2 payload: flags (BE16: low byte 0x01, bit 9 frame start),
// an unused byte, the frame identifier, an unused byte, the data offset
// (BE24), the frame header on a frame start, the data, the trailer 0xAAAAAAAA.
//
// The encoder takes the frame bytes in the order they go on the wire; the
// caller turns version-2 images by 180 degrees first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orva::sim::orvacam {

inline constexpr std::size_t kFrameHeaderBytes = 12;
inline constexpr std::uint32_t kTrailer = 0xAAAAAAAA;

struct FrameHeader {
    std::uint16_t frameNumber = 0;
    std::uint8_t tag = 0;
    std::uint8_t colourPattern = 0;
    std::uint32_t timeValue = 0;
    std::uint8_t sampleWidthCode = 7;
    std::uint8_t fieldFlag = 1;
    std::uint16_t groupPayloadBytes = 0;

    void Encode(std::uint8_t* out) const;
};

struct EncoderConfig {
    std::uint8_t version = 1;             // 0, 1 or 2
    std::uint32_t maxPacketBytes = 4080;  // payload bytes per packet
    std::uint32_t blockQuadlets = 64;     // version 0: block size (1 to 256)
    std::uint8_t groupExponent = 2;       // version 0: 2^e blocks per group (0 to 3)
};

class PacketEncoder {
public:
    // Smallest packet the encoder works with; smaller sizes count as this.
    static constexpr std::uint32_t kMinPacketBytes = 64;

    // At stream start: the version-0 sequence restarts at 0.
    void Configure(const EncoderConfig& config);
    // Between frames: another packet size; the sequence goes on.
    void Resize(std::uint32_t maxPacketBytes);

    // Starts a frame; the header's group payload bytes are set for version 0.
    // data must stay valid until the frame is done or another one begins.
    void BeginFrame(std::span<const std::uint8_t> data, FrameHeader header);
    bool FrameDone() const { return data_.empty() || sent_ >= data_.size(); }
    std::uint32_t FrameBytesSent() const { return sent_; }

    // The next packet of the frame (empty when the frame is done). The view
    // stays valid until the next call; the caller may change its bytes.
    std::span<std::uint8_t> NextPacket();
    // After a frame: one more packet carrying extra as if the frame went on
    // (versions 1, 2: at the offset past the frame's end).
    std::span<std::uint8_t> ExtraPacket(std::span<const std::uint8_t> extra);
    // A packet between frames that carries no data (version 0: packet word
    // and unused word only; versions 1, 2: flags without the 0x01 marker).
    std::span<std::uint8_t> Filler();

    // Version 0: bytes of data in one group, and the next sequence number.
    std::uint32_t GroupPayloadBytes() const;
    std::uint8_t NextSequence() const { return sequence_; }
    std::uint32_t BlockBytes() const { return blockBytes_; }

private:
    std::span<std::uint8_t> NextVersion0();
    std::span<std::uint8_t> NextVersion1();

    EncoderConfig config_;
    std::uint32_t packetBytes_ = kMinPacketBytes;
    std::uint32_t blockBytes_ = 256;
    std::uint32_t groupBlocks_ = 4;
    std::uint8_t sequence_ = 0;
    std::uint8_t frameId_ = 0;
    bool headerPending_ = false;
    FrameHeader header_;
    std::span<const std::uint8_t> data_;
    std::uint32_t sent_ = 0;
    std::uint32_t offsetBase_ = 0;   // versions 1, 2: added to the data offset
    std::uint32_t groupLeft_ = 0;      // version 0: data bytes the current group still takes
    std::uint32_t groupBlockAt_ = 0;   // version 0: blocks of the current group already sent
    std::vector<std::uint8_t> packet_;
};

}  // namespace orva::sim::orvacam

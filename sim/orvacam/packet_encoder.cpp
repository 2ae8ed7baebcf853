/*
 * Cuts the bytes of a frame into packet payloads and remembers its place in sent_ between calls.
 * Configure or Resize fixes the sizes, BeginFrame stores a view of the data with a pending header,
 * and NextPacket then copies out one piece per call until FrameDone. Version 0 numbers its blocks
 * with a sequence that runs on across frames, while the other versions give each packet a byte
 * offset within the frame. Packets are built in the one buffer packet_, so a view has to be used
 * before the next is made.
 */
#include "sim/orvacam/packet_encoder.h"

#include <algorithm>
#include <cstring>

#include "sim/fw1394/types.h"

namespace orva::sim::orvacam {

using fw1394::StoreBe16;
using fw1394::StoreBe32;

namespace {

constexpr std::uint32_t kMaxPacketBytes = 0xFFFF;
constexpr std::uint32_t kVersion0Header = 8;   // packet word and unused word
constexpr std::uint32_t kVersion1Header = 8;   // flags, identifier, offset
constexpr std::uint32_t kTrailerBytes = 4;
constexpr std::uint32_t kGroupDataStart = 14;  // marker and header area of a group's first block
constexpr std::uint16_t kMarker = 0x0001;
constexpr std::uint16_t kMarkerHeader = 0x8000;
constexpr std::uint16_t kFlagsFrameStart = 0x0200;

}  // namespace

// Writes exactly 12 bytes, for which out must have room; the three 4-bit fields lose their upper
// bits.
void FrameHeader::Encode(std::uint8_t* out) const {
    StoreBe16(out, frameNumber);
    out[2] = tag;
    out[3] = colourPattern & 0xF;
    StoreBe32(out + 4, timeValue);
    out[8] = sampleWidthCode & 0xF;
    out[9] = fieldFlag & 0xF;
    StoreBe16(out + 10, groupPayloadBytes);
}

void PacketEncoder::Configure(const EncoderConfig& config) {
    config_ = config;
    packetBytes_ = std::clamp(config.maxPacketBytes, kMinPacketBytes, kMaxPacketBytes);
    blockBytes_ = std::clamp<std::uint32_t>(config.blockQuadlets, 1, 256) * 4;
    // At least 16 bytes, so that a group's first block holds data after its 14 bytes of marker and
    // header.
    blockBytes_ = std::max(blockBytes_, kGroupDataStart + 2);
    // At least one block per packet: a block too large for the packet shrinks.
    blockBytes_ = std::min(blockBytes_, (packetBytes_ - kVersion0Header) / 4 * 4);
    groupBlocks_ = 1u << std::min<std::uint8_t>(config.groupExponent, 3);
    sequence_ = 0;
    data_ = {};
    sent_ = 0;
    packet_.reserve(packetBytes_);
}

// Sizes are worked out again from the configured block size, so a block shrunk for a small packet
// grows back with a larger one. Configure also drops the current frame and zeroes the sequence,
// hence the save and restore.
void PacketEncoder::Resize(std::uint32_t maxPacketBytes) {
    EncoderConfig config = config_;
    config.maxPacketBytes = maxPacketBytes;
    const std::uint8_t sequence = sequence_;
    Configure(config);
    sequence_ = sequence;
}

// Four blocks of 256 bytes carry 1024 - 14 = 1010 bytes of data.
std::uint32_t PacketEncoder::GroupPayloadBytes() const { return groupBlocks_ * blockBytes_ - kGroupDataStart; }

void PacketEncoder::BeginFrame(std::span<const std::uint8_t> data, FrameHeader header) {
    data_ = data;
    sent_ = 0;
    offsetBase_ = 0;
    header_ = header;
    headerPending_ = true;
    frameId_ = static_cast<std::uint8_t>(header.frameNumber);
    if (config_.version == 0) {
        header_.groupPayloadBytes = static_cast<std::uint16_t>(GroupPayloadBytes());
        // A frame starts with a new group.
        const std::uint32_t into = sequence_ % groupBlocks_;
        // Skips to the next multiple of the group size: with groups of 4, sequence 6 becomes 8.
        // Group sizes divide 256, so the alignment survives the wrap of the 8-bit number.
        if (into != 0) sequence_ = static_cast<std::uint8_t>(sequence_ + groupBlocks_ - into);
        groupBlockAt_ = 0;
        groupLeft_ = 0;
    }
}

std::span<std::uint8_t> PacketEncoder::NextPacket() {
    if (FrameDone()) return {};
    return config_.version == 0 ? NextVersion0() : NextVersion1();
}

std::span<std::uint8_t> PacketEncoder::NextVersion0() {
    const std::uint32_t maxBlocks = (packetBytes_ - kVersion0Header) / blockBytes_;
    // A packet never crosses into the next group. With 2 blocks per packet and 4 per group,
    // groupBlockAt_ carries the group over into a second packet.
    const std::uint32_t blocks = std::min(maxBlocks, groupBlocks_ - groupBlockAt_);
    packet_.assign(kVersion0Header, 0);
    const std::uint32_t sizeCode = blockBytes_ / 4 == 256 ? 0 : blockBytes_ / 4;
    StoreBe32(packet_.data(), sequence_ | (std::uint32_t{config_.groupExponent & 3u} << 14) | (sizeCode << 16));

    for (std::uint32_t i = 0; i < blocks && !FrameDone(); ++i) {
        const std::size_t at = packet_.size();
        // New bytes are zero, which pads a short last block and leaves the header area blank in
        // groups without a header.
        packet_.resize(at + blockBytes_, 0);
        std::uint8_t* block = packet_.data() + at;
        std::uint32_t dataAt = 0;
        if (groupBlockAt_ == 0) {
            StoreBe16(block, static_cast<std::uint16_t>(kMarker | (headerPending_ ? kMarkerHeader : 0)));
            if (headerPending_) header_.Encode(block + 2);
            headerPending_ = false;
            dataAt = kGroupDataStart;
            groupLeft_ = GroupPayloadBytes();
        }
        // Limited by the block, the group and the frame, whichever runs out first.
        const std::uint32_t take =
            std::min({blockBytes_ - dataAt, groupLeft_, static_cast<std::uint32_t>(data_.size() - sent_)});
        std::memcpy(block + dataAt, data_.data() + sent_, take);
        sent_ += take;
        groupLeft_ -= take;
        sequence_ = static_cast<std::uint8_t>(sequence_ + 1);
        if (++groupBlockAt_ == groupBlocks_) groupBlockAt_ = 0;
    }
    return packet_;
}

std::span<std::uint8_t> PacketEncoder::NextVersion1() {
    const bool start = headerPending_;
    const std::uint32_t head = kVersion1Header + (start ? kFrameHeaderBytes : 0);
    // Cannot go below zero: the smallest packet of 64 bytes leaves 64 - 20 - 4 = 40 even with a
    // frame header.
    const std::uint32_t room = packetBytes_ - head - kTrailerBytes;
    const std::uint32_t take = std::min(room, static_cast<std::uint32_t>(data_.size() - sent_));
    packet_.assign(head + take + kTrailerBytes, 0);
    std::uint8_t* p = packet_.data();
    StoreBe16(p, static_cast<std::uint16_t>(kMarker | (start ? kFlagsFrameStart : 0)));
    p[3] = frameId_;
    const std::uint32_t offset = offsetBase_ + sent_;
    p[5] = static_cast<std::uint8_t>(offset >> 16);
    p[6] = static_cast<std::uint8_t>(offset >> 8);
    p[7] = static_cast<std::uint8_t>(offset);
    if (start) header_.Encode(p + kVersion1Header);
    std::memcpy(p + head, data_.data() + sent_, take);
    StoreBe32(p + head + take, kTrailer);
    sent_ += take;
    headerPending_ = false;
    return packet_;
}

std::span<std::uint8_t> PacketEncoder::ExtraPacket(std::span<const std::uint8_t> extra) {
    if (extra.empty()) return {};
    // Moves the base past the data already sent, so after a 1000-byte frame the extra data is
    // marked with offset 1000. Only one packet is made; extra bytes that do not fit are dropped.
    offsetBase_ += sent_;
    data_ = extra;
    sent_ = 0;
    headerPending_ = false;
    const std::span<std::uint8_t> packet = NextPacket();
    data_ = {};
    sent_ = 0;
    return packet;
}

std::span<std::uint8_t> PacketEncoder::Filler() {
    packet_.assign(config_.version == 0 ? kVersion0Header : kVersion1Header + 4, 0);
    // Shows the number the next block will have without using it up, so fillers leave no hole in
    // the sequence.
    if (config_.version == 0) StoreBe32(packet_.data(), sequence_ | (std::uint32_t{config_.groupExponent & 3u} << 14));
    return packet_;
}

}  // namespace orva::sim::orvacam

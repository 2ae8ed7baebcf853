// Writes the seed corpus of the stream assembler's fuzz target: whole frames
// of each streaming version, progressive and interlaced, as the simulated
// camera's packet encoder sends them, and one FireAPI receive request.
#include <cstdint>
#include <string>
#include <vector>

#include "childdriver/stream/fuzz/stream_assembler_fuzz.h"
#include "common/testing/fuzz_input.h"
#include "common/testing/fuzz_seeds.h"
#include "sim/orvacam/packet_encoder.h"

namespace {

using orva::testing::FuzzInputWriter;
namespace cam = orva::sim::orvacam;
namespace fz = orva::stream::fuzz;

constexpr std::uint8_t kTag = 5;
constexpr std::uint16_t kLineBytes = 32;
constexpr std::uint16_t kLines = 8;

// Each byte is 7 above the one before, modulo 256, so neighbours differ: seed 3 gives 3, 10, 17
// and so on.
std::vector<std::uint8_t> Pixels(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return out;
}

// Every packet of one field (or frame) with the given header.
void AddField(FuzzInputWriter& w, cam::PacketEncoder& encoder,
              const std::vector<std::uint8_t>& data, cam::FrameHeader header) {
    encoder.BeginFrame(data, header);
    while (!encoder.FrameDone()) {
        w.U8(fz::kPacket).Run(encoder.NextPacket());
    }
}

std::vector<std::uint8_t> Frames(std::uint8_t version, bool interlaced, std::uint32_t maxPacket) {
    FuzzInputWriter w;
    // The head must follow the order in which the target reads it. 32 and 8 pass its limits
    // unchanged (32 % 1025, 8 % 2049) and give a 256-byte frame buffer.
    w.U8(version).U8(interlaced ? fz::kInterlaced : 0).U8(kTag).U16(kLineBytes).U16(kLines);
    cam::PacketEncoder encoder;
    encoder.Configure({version, maxPacket, 16, 1});
    const std::size_t frameBytes = std::size_t{kLineBytes} * kLines;
    for (std::uint16_t frame = 0; frame < 2; ++frame) {
        cam::FrameHeader header;
        header.frameNumber = frame;
        header.tag = kTag;
        header.timeValue = 1000u * frame;
        if (!interlaced) {
            AddField(w, encoder, Pixels(frameBytes, static_cast<std::uint8_t>(frame)), header);
            continue;
        }
        // Each field carries 128 of the 256 bytes, the expectedBytes FuzzCamera sets for an
        // interlaced frame. Flag 1 has to go first: StartFrame accepts flag 0 only as the
        // continuation of a frame whose stored flag is 1.
        const auto half = Pixels(frameBytes / 2, static_cast<std::uint8_t>(frame));
        header.fieldFlag = 1;
        AddField(w, encoder, half, header);
        header.fieldFlag = 0;
        AddField(w, encoder, half, header);
    }
    w.U8(fz::kPacket).Run(encoder.Filler());
    return w.Data();
}

// One frame of version 1 as a FireAPI request: slots of header quadlet and payload.
std::vector<std::uint8_t> Request() {
    FuzzInputWriter w;
    w.U8(1).U8(0).U8(kTag).U16(kLineBytes).U16(kLines);
    cam::PacketEncoder encoder;
    encoder.Configure({1, 128, 16, 1});
    const auto data = Pixels(std::size_t{kLineBytes} * kLines, 3);
    cam::FrameHeader header;
    header.tag = kTag;
    encoder.BeginFrame(data, header);
    // Header quadlet, 128 bytes, 12 for packet head and trailer and 12 for the frame header: 156
    // in all. The copy below needs packets of at most 152 bytes.
    constexpr std::uint32_t kSlotBytes = 4 + 128 + 12 + 12;
    std::vector<std::uint8_t> slots;
    std::uint8_t count = 0;
    while (!encoder.FrameDone()) {
        const auto packet = encoder.NextPacket();
        std::vector<std::uint8_t> slot(kSlotBytes, 0);
        // The payload length goes high byte first: 140 bytes give 0x00, 0x8C.
        slot[0] = static_cast<std::uint8_t>(packet.size() >> 8);
        slot[1] = static_cast<std::uint8_t>(packet.size());
        std::copy(packet.begin(), packet.end(), slot.begin() + 4);
        slots.insert(slots.end(), slot.begin(), slot.end());
        ++count;
    }
    // The target takes the slot count modulo 16, so count must stay below 16 to be read back
    // unchanged. Writing it twice reports every slot as received.
    w.U8(fz::kFireApiRequest).U16(kSlotBytes).U8(count).U8(count).Run(slots);
    return w.Data();
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    for (std::uint8_t version = 0; version < 3; ++version) {
        for (bool interlaced : {false, true}) {
            const std::string name =
                "v" + std::to_string(version) + (interlaced ? "-interlaced" : "-progressive");
            orva::testing::WriteSeed(folder, name, Frames(version, interlaced, 96));
        }
    }
    auto restarted = Frames(1, false, 200);
    // A restart step is its kind byte alone, so one appended byte is a whole step.
    restarted.push_back(orva::stream::fuzz::kRestart);
    orva::testing::WriteSeed(folder, "v1-restart", restarted);
    orva::testing::WriteSeed(folder, "fireapi-request", Request());
    return 0;
}

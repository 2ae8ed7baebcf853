// Writes the seed corpus of the kernel-driver transport's fuzz target: a
// listing of one camera, and a connection that reads and writes registers and
// receives a buffer holding a whole version-1 frame from the simulated
// camera's packet encoder, each request answered as the driver answers it.
#include <cstdint>
#include <vector>

#include "childdriver/hal/fuzz/kernel_transport_fuzz.h"
#include "childdriver/hal/kernel_driver_contract.h"
#include "common/testing/fuzz_input.h"
#include "common/testing/fuzz_seeds.h"
#include "sim/orvacam/packet_encoder.h"

namespace {

namespace fz = hal::kd::fuzz;
namespace kd = hal::kd;
namespace cam = orva::sim::orvacam;
using orva::testing::FuzzInputWriter;

// The header, the connection answers and the receive buffer all build on these sizes, so the
// geometry the target is told agrees with the frame it later receives.
constexpr std::uint16_t kPayloadBytes = 128;
constexpr std::uint16_t kSlotBytes = kPayloadBytes + kd::kSlotOverheadBytes;
constexpr std::uint8_t kTag = 3;
constexpr std::uint16_t kLineBytes = 32;
constexpr std::uint16_t kLines = 8;

// Lays each word out low byte first, for the driver's answer records: 0x5001 becomes 01 50 00 00.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return out;
}

// Lays each word out high byte first, for register contents and the quadlets of a write:
// 0x000D0000 becomes 00 0D 00 00. Swapping this with Words would reverse the bytes of every
// register value.
std::vector<std::uint8_t> BigEndian(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return out;
}

// Answers are taken in the order the device gets its requests, so each call must follow the step
// that causes the request. The empty default still writes a run, which keeps the input aligned.
void Ok(FuzzInputWriter& w, const std::vector<std::uint8_t>& reply = {}) {
    w.U8(fz::kAnswerOk).Run(reply);
}

// Must come first in every seed. It announces streaming version 1, camera side 0 and 8 lines of 32
// bytes, the 256 pixels that ReceiveBuffer encodes under the same tag.
void Header(FuzzInputWriter& w) {
    w.U16(kSlotBytes).U8(1).U8(0).U8(kTag).U16(kLineBytes).U16(kLines);
}

// The answers of a connection: not in use, then bandwidth, channel and resources.
void ConnectAnswers(FuzzInputWriter& w) {
    Ok(w, Words({0}));
    Ok(w, Words({kSlotBytes, kd::kAllocationKind, 0x5001, 0, 0}));
    Ok(w, Words({kd::kAllocationKind, 7, 0, 0}));
    Ok(w, Words({kd::kAllocationKind, kd::kResourceMode, 7, kSlotBytes, kd::kResourceFlags,
                 kSlotBytes * kd::kSlotsPerBuffer, 0, 0x5002}));
}

// Resources, channel and bandwidth freed, and the request loop stopped.
void DisconnectAnswers(FuzzInputWriter& w) {
    for (int i = 0; i < 4; ++i) Ok(w, Words({0}));
}

// A single listing step consumes all the answers below: a connection, the model register read and
// a disconnection. The model code is the upper half of the quadlet, here 0x000D.
std::vector<std::uint8_t> Listing() {
    FuzzInputWriter w;
    Header(w);
    w.U8(fz::kList).U32(0xD0000010).U32(0xD0000410);
    ConnectAnswers(w);
    Ok(w, BigEndian({0x000D0000}));
    DisconnectAnswers(w);
    return w.Data();
}

// One receive buffer: 30 slots of a version-1 frame (length at byte 2, little-endian).
std::vector<std::uint8_t> ReceiveBuffer() {
    cam::PacketEncoder encoder;
    encoder.Configure({1, kPayloadBytes, 16, 1});
    std::vector<std::uint8_t> pixels(std::size_t{kLineBytes} * kLines);
    // The cast wraps the ramp at 256: pixel 85 is 255 and pixel 86 is 2.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 3);
    cam::FrameHeader header;
    header.tag = kTag;
    encoder.BeginFrame(pixels, header);
    // Zero filling leaves length 0 in the slots after the frame's last packet.
    std::vector<std::uint8_t> buffer(std::size_t{kSlotBytes} * kd::kSlotsPerBuffer, 0);
    for (std::uint32_t s = 0; s < kd::kSlotsPerBuffer && !encoder.FrameDone(); ++s) {
        const auto packet = encoder.NextPacket();
        std::uint8_t* slot = buffer.data() + std::size_t{s} * kSlotBytes;
        slot[kd::kSlotLengthOffset] = static_cast<std::uint8_t>(packet.size());
        slot[kd::kSlotLengthOffset + 1] = static_cast<std::uint8_t>(packet.size() >> 8);
        // The copy is bounded by the packet alone, so a packet must fit in the slot behind its
        // header.
        std::copy(packet.begin(), packet.end(), slot + kd::kSlotHeaderBytes);
    }
    return buffer;
}

// Both variants share every step and differ only in the answer to the register read.
std::vector<std::uint8_t> Session(bool shortRead) {
    FuzzInputWriter w;
    Header(w);
    w.U8(fz::kConnect).U16(kPayloadBytes);
    ConnectAnswers(w);
    w.U8(fz::kRead).U32(0xD0000100).U16(4);
    if (shortRead) {
        // The read asks for 4 quadlets, 16 bytes, but the reply is cut to 6: one whole quadlet and
        // half of the next.
        w.U8(fz::kAnswerShort).U16(6).Run(BigEndian({1, 2, 3, 4}));
    } else {
        Ok(w, BigEndian({0x00020009, 0x000D0000, 0x12345678, 0x9ABCDEF0}));
    }
    w.U8(fz::kWrite).U32(0xD0000804).Run(BigEndian({0x07000001}));
    Ok(w);
    w.U8(fz::kReceive).Run(ReceiveBuffer());
    w.U8(fz::kRealloc).U16(kPayloadBytes);
    // Reallocation takes the four release answers before the three new allocation answers. No
    // in-use answer is repeated, and channel 8 with new handles tells the second allocation from
    // the first.
    DisconnectAnswers(w);
    Ok(w, Words({kSlotBytes, kd::kAllocationKind, 0x5003, 0, 0}));
    Ok(w, Words({kd::kAllocationKind, 8, 0, 0}));
    Ok(w, Words({0, 0, 0, 0, 0, 0, 0, 0x5004}));
    w.U8(fz::kDisconnect);
    DisconnectAnswers(w);
    return w.Data();
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    orva::testing::WriteSeed(folder, "listing", Listing());
    orva::testing::WriteSeed(folder, "session", Session(false));
    orva::testing::WriteSeed(folder, "session-short-read", Session(true));
    return 0;
}

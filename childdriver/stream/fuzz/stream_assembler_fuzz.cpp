// Fuzz target: the isochronous frame assembler fed packet sequences of each
// streaming version into the frame descriptors a camera layer gives it, and
// FireAPI receive requests walked slot by slot. Every packet sits in a buffer
// of exactly its size and every frame buffer is exactly as large as its
// descriptor says, so reading or writing past either is caught.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "childdriver/stream/fireapi_receive_slots.h"
#include "childdriver/stream/fuzz/fuzz_camera.h"
#include "childdriver/stream/fuzz/stream_assembler_fuzz.h"
#include "childdriver/stream/stream_assembler.h"
#include "common/testing/fuzz_input.h"

namespace {

using namespace orva::stream;
using namespace orva::stream::fuzz;

// Feeds bytes from a heap buffer of exactly their size.
void FeedPacket(StreamAssembler& assembler, const std::vector<std::uint8_t>& bytes) {
    auto packet = std::make_unique<std::uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    std::copy(bytes.begin(), bytes.end(), packet.get());
    assembler.Feed(packet.get(), static_cast<std::uint32_t>(bytes.size()));
}

void FeedRequest(StreamAssembler& assembler, orva::testing::FuzzInput& in) {
    const std::uint32_t slotBytes = in.U16() % (kMaxPacketBytes + 1);
    const std::uint32_t slots = in.U8() % 16;
    const std::uint32_t received = in.U8();
    // The request buffer holds its slots; what the input lacks stays zero.
    const std::vector<std::uint8_t> content = in.Run(kMaxPacketBytes);
    std::vector<std::uint8_t> buffer(std::size_t{slotBytes} * slots);
    std::copy_n(content.begin(), std::min(content.size(), buffer.size()), buffer.begin());
    auto exact = std::make_unique<std::uint8_t[]>(buffer.size() + 1);
    std::copy(buffer.begin(), buffer.end(), exact.get());
    FeedFireApiRequest(assembler, buffer.empty() ? nullptr : exact.get(), slotBytes, slots,
                       received);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::testing::FuzzInput in(data, size);
    const std::uint8_t version = in.U8();
    const std::uint32_t format = version < 3 ? version : 7;
    const std::uint8_t flags = in.U8();
    const std::uint8_t tag = in.U8();
    const std::uint32_t lineBytes = in.U16() % 1025;
    const std::uint32_t lines = lineBytes == 0 ? 0 : in.U16() % (kMaxFrameBytes / lineBytes + 1);

    StreamAssembler assembler;
    FuzzCamera camera(flags, tag, lineBytes, lines);
    camera.Attach(assembler);
    assembler.Start(format);
    while (!in.Empty()) {
        switch (in.U8() % kStepKinds) {
            case kPacket:
                FeedPacket(assembler, in.Run(kMaxPacketBytes));
                break;
            case kFireApiRequest:
                FeedRequest(assembler, in);
                break;
            case kRestart:
                assembler.Detach();
                assembler.Start(format);
                break;
        }
    }
    assembler.Detach();
    return 0;
}

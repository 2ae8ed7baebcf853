// Seeds for the bridge reply test: good replies, a status reply with data,
// error replies without data and each malformed kind.
#include <vector>

#include "common/testing/fuzz_seeds.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
// The fuzz input: reply length, type and address of the request, then the reply.
Bytes Input(std::uint16_t replyLen, std::uint8_t type, std::uint8_t address, Bytes reply) {
    Bytes out = {static_cast<std::uint8_t>(replyLen >> 8), static_cast<std::uint8_t>(replyLen),
                 type, address};
    out.insert(out.end(), reply.begin(), reply.end());
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    using orva::testing::WriteSeed;
    WriteSeed(folder, "good", Input(2, 9, 1, {0x23, 0, 5, 9, 0, 1, 0x10, 0x20}));
    WriteSeed(folder, "status1_type9", Input(2, 9, 1, {0x23, 0, 5, 9, 1, 1, 0x10, 0x20}));
    WriteSeed(folder, "status1_short", Input(2, 9, 1, {0x23, 0, 3, 9, 1, 1}));
    WriteSeed(folder, "error_no_data", Input(2, 3, 7, {0x23, 0, 3, 3, 4, 7, 0, 0}));
    WriteSeed(folder, "other_type", Input(2, 9, 1, {0x23, 0, 5, 0x89, 0, 1, 0x10, 0x20}));
    WriteSeed(folder, "other_address", Input(2, 9, 1, {0x23, 0, 5, 9, 0, 0x81, 0x10, 0x20}));
    WriteSeed(folder, "wrong_length", Input(2, 9, 1, {0x23, 0, 6, 9, 0, 1, 0x10, 0x20}));
    WriteSeed(folder, "no_hash", Input(2, 9, 1, {0, 0, 5, 9, 0, 1, 0x10, 0x20}));
    WriteSeed(folder, "truncated", Input(4, 9, 1, {0x23, 0, 7, 9, 0, 1, 0x10}));
    return 0;
}

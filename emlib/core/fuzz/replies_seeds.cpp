// Seeds for the reply decoders: the simulated camera's usual answers and a
// few edge cases (a full chip name, every fault bit, old firmware memory).
#include <algorithm>
#include <string>
#include <vector>

#include "common/testing/fuzz_seeds.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The target picks its decoder by the first byte modulo 10, so which must match its switch. The
// reply is taken by value, leaving the caller's bytes unchanged.
Bytes With(std::uint8_t which, Bytes reply) {
    reply.insert(reply.begin(), which);
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    Bytes info = {0,    1,    0, 180, 3, 0,  2, 0,  0, 0x04, 0xD2, 0, 0x09, 0xC4,
                  0xE0, 0xC0, 0, 16,  0, 16, 0, 16, 0, 16,   3,    8, 3};
    // Fifteen characters follow the 27 fixed bytes with no zero after them; the target aborts if
    // the decoded name has no terminator.
    const std::string chip = "ABCDEFGHIJKLMNO";
    info.insert(info.end(), chip.begin(), chip.end());
    orva::testing::WriteSeed(folder, "info_full_chip_name", With(0, info));
    orva::testing::WriteSeed(folder, "capabilities",
                             With(1, {0xD9, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Only two bytes are given and the target pads the rest with zeros. From 0xFF it presets
    // frameTransfer to 1 and mpp to 3.
    orva::testing::WriteSeed(folder, "capabilities_ft_mpp", With(1, {0xFF, 0xFF}));
    // With every listed bit set, the first table entry wins and the code is 136.
    orva::testing::WriteSeed(folder, "diagnostics_all_bits",
                             With(2, {0, 0, 0xFF, 0xFF, 0x0F, 0xFF}));
    // This bit is masked out of the fault test, so the decoder returns 0.
    orva::testing::WriteSeed(folder, "diagnostics_byte3_bit0", With(2, {0, 0, 0, 1, 0, 0}));
    Bytes name(128, 'n');
    orva::testing::WriteSeed(folder, "subsystem_name_unterminated", With(3, name));
    orva::testing::WriteSeed(folder, "debug_reply", With(4, {'d', 'b', 'g', ':', 'h', 'i', 0}));
    orva::testing::WriteSeed(folder, "geometry", With(5, {0, 2, 4, 0, 3, 5, 0, 48, 0, 64}));
    // Selector 6 has no case of its own and lands in the default branch, where a first byte of 5
    // must decode to 8192.
    orva::testing::WriteSeed(folder, "ccs_memory_old", With(6, {5, 0x10, 0}));
    Bytes alphabet(32, 0);
    // These 28 characters leave four zero bytes at the end; the next seed has no zero at all.
    const std::string none = "xxABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::copy(none.begin(), none.end(), alphabet.begin());
    orva::testing::WriteSeed(folder, "alpha_none", With(7, alphabet));
    orva::testing::WriteSeed(folder, "alpha_full", With(7, Bytes(32, 'A')));
    orva::testing::WriteSeed(folder, "port_dac_max", With(8, {0, 1, 0x13, 0x88}));
    orva::testing::WriteSeed(folder, "port_ttl_all_ones", With(8, {0, 0, 0xFF, 0xFF}));
    orva::testing::WriteSeed(folder, "port_other_type", With(8, {0, 2, 0, 1}));
    orva::testing::WriteSeed(folder, "shutter_fault_bit",
                             With(9, {0, 0, 0, 0, 0, 0, 0, 0x08, 0x20}));
    return 0;
}

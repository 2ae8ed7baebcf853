// Seeds for the controller answers: a controller that answers nothing, a
// consistent camera (speeds, ports, CCD kinds, timing modes, frame, set
// point), descriptions with odd doubles, counts far beyond the lists the
// controller gives, and descriptions wider than the callers' values.
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "common/testing/fuzz_seeds.h"
#include "emlib/plugin/fuzz/controller_answers_input.h"

namespace {

// Field order is the wire order: Encode writes the members one by one as 4 + 4 + 5 * 8 + 4 = 52
// bytes, the record size the target reads. Copying the struct whole could add tail padding and
// shift everything after it. The positional initializers below also rely on this order.
struct Description {
    std::uint32_t count = 1, type = 9;
    double min = 0, max = 0, def = 0, current = 0, increment = 0;
    std::uint32_t access = 2;
};

// A number missing from a map leaves its flag clear, which differs from a stored zero:
// integers[191] = 0 would still be sent as an answer. Numbers outside kAnsweredNumbers are never
// written.
struct Answers {
    std::map<std::uint32_t, Description> described;
    std::map<std::uint32_t, std::int32_t> integers;
    std::map<std::uint32_t, double> doubles;
    std::map<std::uint32_t, std::vector<std::int32_t>> enums;
    std::int32_t width = 0, height = 0, firmware = 0, interfaceKind = 0;
    // The target takes this modulo 4 and setPointStatus modulo 3, so the default 1 arrives
    // unchanged in both.
    std::uint8_t readStatus = 1;
    std::int32_t clearCycles = 0;
    double setPoint = 0;
    std::uint8_t setPointStatus = 1;
    std::int32_t speedValue = 0, speedCode = 0, adcCode = 0;
    std::uint32_t streamBytes = 0;
};

class Writer {
public:
    // The argument's type sets how many bytes are appended, in host byte order, so a changed
    // member type changes the layout.
    template <typename T>
    void Put(T v) {
        std::uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.insert(bytes.end(), b, b + sizeof v);
    }
    std::vector<std::uint8_t> bytes;
};

// Must mirror the target's Arrange step for step; the stream has no markers, so one field of the
// wrong width misreads all later ones.
std::vector<std::uint8_t> Encode(const Answers& a) {
    Writer w;
    for (std::uint32_t n : orva::emlib::fuzz::kAnsweredNumbers) {
        const auto d = a.described.find(n);
        const auto i = a.integers.find(n);
        const auto f = a.doubles.find(n);
        const auto e = a.enums.find(n);
        using namespace orva::emlib::fuzz;
        // The explicit type is needed because the flag expression is an int and would take four
        // bytes. In Consistent, number 95 has a description and a list: flag 1 | 8 = 9, then 52
        // bytes, a 2-byte count and two 4-byte values.
        w.Put<std::uint8_t>(
            (d != a.described.end() ? kDescribed : 0) | (i != a.integers.end() ? kInteger : 0) |
            (f != a.doubles.end() ? kDouble : 0) | (e != a.enums.end() ? kEnumeration : 0));
        if (d != a.described.end()) {
            const Description& x = d->second;
            w.Put(x.count);
            w.Put(x.type);
            for (double v : {x.min, x.max, x.def, x.current, x.increment}) w.Put(v);
            w.Put(x.access);
        }
        if (i != a.integers.end()) w.Put(i->second);
        if (f != a.doubles.end()) w.Put(f->second);
        if (e != a.enums.end()) {
            // The target draws its count below 9, so a list should hold at most 8 values.
            w.Put(static_cast<std::uint16_t>(e->second.size()));
            for (std::int32_t v : e->second) w.Put(v);
        }
    }
    // Same order as the target's entries 135, 136, 192 and 197.
    for (std::int32_t v : {a.width, a.height, a.firmware, a.interfaceKind}) w.Put(v);
    w.Put(a.readStatus);
    w.Put(a.clearCycles);
    w.Put(a.setPoint);
    w.Put(a.setPointStatus);
    for (std::int32_t v : {a.speedValue, a.speedCode, a.adcCode}) w.Put(v);
    w.Put(a.streamBytes);
    return w.bytes;
}

// Each described count matches its list where one is given, such as 4 for number 122. The other
// seeds copy this and change selected answers.
Answers Consistent() {
    Answers a;
    a.described[95] = {2, 9, 0, 1, 0, 1, 1, 2};
    a.enums[95] = {0, 1};
    a.described[247] = {3, 9, 0, 2, 0, 0, 1, 2};
    a.enums[247] = {0, 1, 2};
    a.described[85] = {2, 9, 1, 4, 1, 2, 1, 1};
    a.enums[85] = {2, 4};
    a.described[122] = {4, 9, 0, 30, 0, 1, 1, 2};
    a.enums[122] = {1, 3, 24, 26};
    a.described[224] = {2, 9, 1, 2, 1, 2, 1, 2};
    a.described[139] = {1, 4, -40, 20, 0, -20, 0.5, 2};
    a.described[512] = {1, 6, 0, 255, 1, 7, 1, 2};
    a.described[0x400] = {3, 9, 0, 2, 0, 1, 1, 2};
    a.enums[0x400] = {5, 6, 7};
    a.described[91] = {1, 4, 0, 5, 0, 2.5, 0.1, 2};
    a.integers[191] = 23;
    a.integers[129] = 4;
    a.doubles[40] = -25.5;
    a.doubles[266] = 12.7;
    a.doubles[63] = 0.016;
    a.doubles[62] = 0.016;
    a.width = 101;
    a.height = 101;
    a.firmware = 9;
    a.interfaceKind = 11;
    a.clearCycles = 2;
    a.setPoint = -70;
    a.speedValue = 1;
    a.speedCode = 11;
    a.adcCode = 4;
    // One byte above the 4194304 that acquisition_fuzz.cpp allows a transfer on interface kind 11.
    a.streamBytes = 4194305;
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    // Gives 33 zero flag bytes and a 46-byte tail in which just the two statuses are nonzero.
    orva::testing::WriteSeed(folder, "answers_nothing", Encode(Answers{}));
    orva::testing::WriteSeed(folder, "consistent_camera", Encode(Consistent()));

    Answers odd = Consistent();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    odd.described[139] = {1, 4, nan, inf, -inf, 1e300, nan, 2};
    odd.described[0x20D] = {1, 1, -1e300, 1e300, nan, -inf, 1e20, 2};
    odd.doubles[40] = 1e300;
    odd.doubles[266] = -inf;
    odd.doubles[62] = nan;
    odd.setPoint = -1e300;
    odd.width = -5;
    odd.height = std::numeric_limits<std::int32_t>::max();
    odd.integers[191] = -1;
    orva::testing::WriteSeed(folder, "odd_doubles", Encode(odd));

    Answers counts = Consistent();
    // These numbers are already described, so the index changes the count alone and the lists keep
    // their two to four values.
    for (std::uint32_t n : {85u, 122u, 95u, 247u, 0x400u}) counts.described[n].count = 0xFFFFFFFF;
    orva::testing::WriteSeed(folder, "counts_beyond_lists", Encode(counts));

    Answers wide = Consistent();
    // Replaces the whole description of 0x400 but keeps its enumeration list, so both are still
    // sent.
    for (std::uint32_t n : {0x20Du, 0x20Eu, 0x400u, 317u, 319u, 0x61u, 0x21Cu})
        wide.described[n] = {1, 4, -1e9, 1e9, 3.5, -7.25, 0.5, 2};
    wide.described[214] = {1, 4, 0, 1, 1, 1, 0.25, 1};
    orva::testing::WriteSeed(folder, "wider_than_callers", Encode(wide));
    return 0;
}

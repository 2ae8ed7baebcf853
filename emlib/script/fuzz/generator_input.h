// The layout of one generator fuzz input: a camera record, a request, then
// up to 16 regions and up to 8 I/O actions, all little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "emlib/cvemcam.h"

namespace orva::emlib::fuzzing {

#pragma pack(push, 1)
struct GeneratorHeader {
    u16 serialSize, parallelSize, prescan, postscan, premask, postmask;
    u16 preflash, clearCycles, openDelay, closeDelay;
    i16 clearMode, shutterOpenMode;
    // bit 0 MPP-selectable, 1 frame-transfer capable, 2 FT, 3 MPP, 4 ALT,
    // 5 alternate clear, 6 scripted I/O, 7 continuous
    u8 flags;
    u16 expTotal;
    i16 expMode;
    u32 exposureTime, expResolution, preampOff;
    u16 maxOps;
    u8 regionCount;
};
struct GeneratorAction {
    u8 location;
    u16 address;
    u8 kind;
    i16 state;
};
#pragma pack(pop)

inline constexpr std::size_t kMaxFuzzRegions = 16;
inline constexpr std::size_t kMaxFuzzActions = 8;

inline std::vector<std::uint8_t> EncodeGenerator(const GeneratorHeader& h,
                                                 const std::vector<rgn_type>& regions,
                                                 const std::vector<GeneratorAction>& actions) {
    std::vector<std::uint8_t> out(sizeof h);
    GeneratorHeader header = h;
    header.regionCount = static_cast<u8>(regions.size());
    std::memcpy(out.data(), &header, sizeof header);
    for (const rgn_type& r : regions) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
        out.insert(out.end(), p, p + sizeof r);
    }
    for (const GeneratorAction& a : actions) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&a);
        out.insert(out.end(), p, p + sizeof a);
    }
    return out;
}

}  // namespace orva::emlib::fuzzing

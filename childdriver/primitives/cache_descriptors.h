// CPUID leaf-2 cache descriptors and the cache-size probe that decides when
// large fills and copies bypass the cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace prim {

struct CacheDescriptor {
    std::uint8_t descriptor;
    std::uint8_t sizeCode;  // size = (code >> 4) * 2^((code & 15) + 18) bytes
};

// Second- and third-level caches of 512 KB and more, largest first, so the
// first match is the largest cache the processor lists.
inline constexpr std::array<CacheDescriptor, 25> kCacheDescriptors{{
    {0x4D, 0x16}, {0x4C, 0x34}, {0x4B, 0x15}, {0x47, 0x15}, {0x4A, 0x33},
    {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x25, 0x13}, {0x7D, 0x13},
    {0x85, 0x13}, {0x45, 0x13}, {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12},
    {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0x22, 0x11}, {0x7B, 0x11},
    {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11},
}};

constexpr std::uint64_t CacheBytesOfCode(std::uint8_t code) {
    return static_cast<std::uint64_t>(code >> 4U) << ((code & 15U) + 18U);
}

// The descriptor bytes of CPUID leaf 2: every byte of EAX (but its low count
// byte), EBX, ECX and EDX, leaving out registers whose bit 31 is set. Empty
// when the count byte is not 1.
struct Leaf2Descriptors {
    std::array<std::uint8_t, 15> bytes{};
    std::size_t count = 0;

    bool Contains(std::uint8_t d) const;
};
Leaf2Descriptors ReadLeaf2Descriptors();

// True when a large transfer of `bytes` should bypass the cache: the
// processor reports a cache size S and bytes >= S / divisor. Every level's
// fills and copies call this one out-of-line copy.
bool CacheSaysStream(std::uint64_t bytes, std::uint64_t divisor);

}  // namespace prim

// The probe: the largest listed cache of a "GenuineIntel" processor, in bytes,
// or nothing. Asks the processor afresh on every call.
std::optional<std::uint64_t> prim_probe_cache_size();

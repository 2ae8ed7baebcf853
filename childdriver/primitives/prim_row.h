// Row addressing and unaligned sample access shared by every level.
//
// Rows are addressed in bytes (a step may be odd, zero or negative), so 16-bit
// samples may sit at odd addresses: they are always read and written through
// memcpy, never through a misaligned uint16_t lvalue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "childdriver/primitives/level_ns.h"

namespace prim::ORVA_LEVEL_NS {

template <class T>
inline std::uint8_t* RowBytes(T* base, std::int32_t step, std::int64_t row) {
    return reinterpret_cast<std::uint8_t*>(base) + static_cast<std::ptrdiff_t>(row * step);
}

template <class T>
inline const std::uint8_t* RowBytes(const T* base, std::int32_t step, std::int64_t row) {
    return reinterpret_cast<const std::uint8_t*>(base) + static_cast<std::ptrdiff_t>(row * step);
}

inline std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }

inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Bytes of a region, in 64 bits so no product wraps.
inline std::uint64_t RegionBytes(std::int32_t width, std::int32_t height, std::uint32_t sampleBytes) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * sampleBytes;
}

inline bool IsAligned(const void* p, std::uintptr_t alignment) {
    return (reinterpret_cast<std::uintptr_t>(p) & (alignment - 1)) == 0;
}

// Bytes from p up to the next multiple of alignment (0 when aligned).
inline std::size_t BytesToAlign(const void* p, std::uintptr_t alignment) {
    return static_cast<std::size_t>((alignment - (reinterpret_cast<std::uintptr_t>(p) & (alignment - 1))) &
                                    (alignment - 1));
}

}  // namespace prim::ORVA_LEVEL_NS

// Big-endian bus words converted to host order in place: the receive buffers
// are parsed where they lie, and the converted words stay in the buffer so
// that a later change of the buffer by the controller can be noticed.
#ifndef ORVA_CHILDDRIVER_STREAM_BYTE_ORDER_H
#define ORVA_CHILDDRIVER_STREAM_BYTE_ORDER_H

#include <cstdint>
#include <cstring>

namespace orva::stream {

inline uint16_t ReadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint32_t ReadHost32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void WriteHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Converts the big-endian 16-bit word at p to host order in place; returns it.
inline uint16_t ConvertWordInPlace(uint8_t* p) {
    const uint16_t v = ReadBigEndian16(p);
    std::memcpy(p, &v, sizeof v);
    return v;
}

// Converts the big-endian quadlet at p to host order in place; returns it.
inline uint32_t ConvertQuadletInPlace(uint8_t* p) {
    const uint32_t v = ReadBigEndian32(p);
    WriteHost32(p, v);
    return v;
}

}  // namespace orva::stream

#endif

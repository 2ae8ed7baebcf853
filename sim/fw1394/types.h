// Basic vocabulary of the simulated IEEE 1394 bus: node numbers, speeds,
// transaction results and the big-endian quadlet helpers every node uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orva::sim::fw1394 {

using NodeNumber = std::uint8_t;

// Nodes 0 to 62 are addressable; 63 is the broadcast number.
inline constexpr NodeNumber kMaxNodes = 63;
inline constexpr NodeNumber kBroadcastNode = 63;
inline constexpr unsigned kChannelCount = 64;
// The local bus in a 16-bit node address (bus 0x3FF, node in the low 6 bits).
inline constexpr std::uint16_t kLocalBusMask = 0xFFC0;
// The upper 16 bits of a 48-bit offset into a node's register space.
inline constexpr std::uint16_t kRegisterSpaceHigh = 0xFFFF;

// Speed codes as the bus reports them (S100 = 0 ... S800 = 3).
enum class Speed : std::uint8_t { S100 = 0, S200 = 1, S400 = 2, S800 = 3 };

// Largest asynchronous payload at a speed: 512 bytes at S100, doubling per step.
constexpr std::size_t MaxAsyncPayload(Speed speed) {
    return std::size_t{512} << static_cast<unsigned>(speed);
}

// Largest isochronous payload the bus carries: the 16-bit data-length field.
inline constexpr std::size_t kMaxIsoPayload = 0xFFFF;

// Result of an asynchronous transaction, from the requester's side.
enum class Status : std::uint8_t {
    Ok,             // complete
    NoNode,         // no node answers at that number (no acknowledge)
    Busy,           // the node acknowledged busy every retry
    AddressError,   // the node has nothing at that address or range
    TypeError,      // the node refuses that kind of access (size, read-only)
    DataError,      // the node reported a data error
    ConflictError,  // resource conflict reported by the node
    ShortReply,     // a read response carried fewer bytes than asked
    Timeout,        // the node acknowledged but never responded
    BadRequest,     // the request itself is malformed (length 0, too long for the speed)
};

const char* StatusName(Status status);

enum class Op : std::uint8_t { Read, Write, Lock };

// Lock transactions the bus carries: compare-and-swap of a quadlet or an octlet.
inline constexpr std::size_t kQuadletLock = 4;
inline constexpr std::size_t kOctletLock = 8;

// A 4-byte transaction at a quadlet-aligned offset is a quadlet transaction;
// anything else is a block transaction (an octlet lock counts as a block).
enum class Size : std::uint8_t { Quadlet, Block };

constexpr Size SizeOf(std::uint64_t offset, std::size_t length) {
    return (length == 4 && offset % 4 == 0) ? Size::Quadlet : Size::Block;
}

// Big-endian quadlet access to bus-order byte buffers.
constexpr std::uint32_t LoadBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
constexpr void StoreBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
constexpr std::uint16_t LoadBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr void StoreBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace orva::sim::fw1394

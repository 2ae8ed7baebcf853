// What a device on the simulated bus implements.
//
// The bus answers configuration-ROM reads itself from Rom(); every other
// asynchronous transaction goes to Read() or Write() with the full 48-bit
// offset. Once per 125-microsecond cycle the bus calls OnCycle(), where the
// node may send one isochronous packet. Nodes guard their own state: the bus
// calls them from the requesting thread and from the cycle thread at once.
#pragma once

#include <cstdint>
#include <span>

#include "sim/fw1394/config_rom.h"
#include "sim/fw1394/types.h"

namespace orva::sim::fw1394 {

// One isochronous packet as the bus carries it.
struct IsoPacket {
    std::uint8_t channel = 0;  // 0-63
    std::uint8_t tag = 0;      // 0-3
    std::uint8_t sy = 0;       // 0-15
    NodeNumber source = 0;
    std::uint32_t cycle = 0;   // cycle count at which it was sent (bus cycles since creation)
    std::span<const std::uint8_t> payload;

    // The IEEE 1394 isochronous header quadlet (host order): data length in
    // the upper 16 bits, tag, channel, tcode 0xA, sy.
    std::uint32_t HeaderQuadlet() const {
        return (static_cast<std::uint32_t>(payload.size() & 0xFFFF) << 16) |
               (static_cast<std::uint32_t>(tag & 3) << 14) |
               (static_cast<std::uint32_t>(channel & 63) << 8) | (0xAu << 4) | (sy & 0xFu);
    }
};

// Handed to a node during one cycle; Send() succeeds once per node and cycle.
class CycleContext {
public:
    virtual ~CycleContext() = default;
    // False when the node has sent in this cycle already, the channel is
    // above 63 or the payload is longer than the bus carries.
    virtual bool Send(std::uint8_t channel, std::uint8_t tag, std::uint8_t sy,
                      std::span<const std::uint8_t> payload) = 0;
    virtual std::uint32_t Cycle() const = 0;
};

class Node {
public:
    virtual ~Node() = default;

    virtual const ConfigRom& Rom() const = 0;

    // Outside the configuration ROM. out/data are in bus byte order.
    virtual Status Read(std::uint64_t offset, std::span<std::uint8_t> out, Size size) {
        (void)offset, (void)out, (void)size;
        return Status::AddressError;
    }
    virtual Status Write(std::uint64_t offset, std::span<const std::uint8_t> data, Size size) {
        (void)offset, (void)data, (void)size;
        return Status::AddressError;
    }

    virtual void OnBusReset(std::uint32_t generation) { (void)generation; }
    virtual void OnCycle(CycleContext& context) { (void)context; }
    // Called when the node is taken off the bus (unplugged).
    virtual void OnDetached() {}

    // The bus calls these, with the number of the node that started the
    // transaction (kBroadcastNode when the requester is not known); by
    // default they forward to Read and Write, for nodes that do not care.
    virtual Status ReadFrom(NodeNumber requester, std::uint64_t offset, std::span<std::uint8_t> out,
                            Size size) {
        (void)requester;
        return Read(offset, out, size);
    }
    virtual Status WriteFrom(NodeNumber requester, std::uint64_t offset,
                             std::span<const std::uint8_t> data, Size size) {
        (void)requester;
        return Write(offset, data, size);
    }
    // Compare-and-swap of 4 or 8 bytes (bus order): when the value at offset
    // equals arg it becomes data; old receives the value found either way.
    virtual Status Lock(NodeNumber requester, std::uint64_t offset,
                        std::span<const std::uint8_t> arg, std::span<const std::uint8_t> data,
                        std::span<std::uint8_t> old) {
        (void)requester, (void)offset, (void)arg, (void)data, (void)old;
        return Status::AddressError;
    }

    // True for a node that a kernel driver serves: the FireAPI stand-in and
    // the simulated FireAPI-driver devices leave it alone.
    virtual bool ServedByKernelDriver() const { return false; }
};

// A node with a configuration ROM and nothing else (a host controller's own
// node, a disk, a node of another maker).
class RomOnlyNode final : public Node {
public:
    explicit RomOnlyNode(ConfigRom rom) : rom_(std::move(rom)) {}
    const ConfigRom& Rom() const override { return rom_; }

private:
    ConfigRom rom_;
};

}  // namespace orva::sim::fw1394

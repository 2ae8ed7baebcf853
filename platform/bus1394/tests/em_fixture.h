// A simulated host with one adapter, its own node at 0 and an EM camera at 2,
// a fresh kernel system with the 1394 bus on that adapter and the test
// driver on the camera's PDO, and the IRBs a driver sends.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/bus1394/bus1394.h"
#include "platform/bus1394/tests/test_driver.h"
#include "sim/emcam/setup.h"
#include "sim/fw1394/host_node.h"

namespace orva::bus1394::testing {

namespace fw = fw1394;
using namespace orva::wdm;

inline constexpr fw::NodeNumber kHostNode = 0;
inline constexpr fw::NodeNumber kCameraNode = 2;
// Also the host's unique id, which the host information test expects back byte by byte.
inline constexpr std::uint64_t kAdapterId = 0x0011223344556677ull;

// Kernel memory with an MDL built for non-paged pool over it.
class Buffer {
public:
    // The MDL describes the vector's storage at its present address, so the size is fixed here and
    // must not change later.
    explicit Buffer(std::size_t bytes) : bytes_(bytes, 0) {
        // With no IRP given, the MDL belongs to this object alone and no request frees it; the
        // destructor does.
        mdl_ =
            IoAllocateMdl(bytes_.data(), static_cast<ULONG>(bytes_.size()), FALSE, FALSE, nullptr);
        MmBuildMdlForNonPagedPool(mdl_);
    }
    ~Buffer() { IoFreeMdl(mdl_); }
    // A copy would free the same MDL a second time.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    PMDL Mdl() const { return mdl_; }
    std::uint8_t* Data() { return bytes_.data(); }
    // For reading and writing the contents only: resizing the vector could move its storage away
    // from under the MDL.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    PMDL mdl_;
};

class EmBus {
public:
    // Both nodes are on the bus before the system starts, so the bus driver finds them on its
    // first look and the camera's PDO is there for the test.
    explicit EmBus(sim::emcam::EmCameraDescription d = {}, Settings settings = {}) {
        host = std::make_shared<fw::Host>();
        bus = host->AddAdapter(kAdapterId, fw::Speed::S400);
        fw::AttachHostNode(*bus, kHostNode,
                           fw::ConfigRom::Make(0x00E0A1, kAdapterId, fw::Speed::S400),
                           fw::Speed::S400);
        camera = sim::emcam::AttachEmCamera(*bus, kCameraNode, std::move(d));
        system =
            std::make_unique<ScopedSystem>(std::vector<const DriverRegistration*>{&TestDriver()},
                                           Bus1394::Factories(host, settings));
        // Clears the test driver's removal counts, so a test sees only its own.
        ResetRemovals();
    }
    // Takes the system down first, while the host, bus and camera it uses are still alive.
    ~EmBus() { system.reset(); }

    Bus1394& Bus() { return system->BusAs<Bus1394>(); }
    // Looks the PDO up on each call, since a re-plug brings a new one. With the camera gone it
    // records a failure and returns null.
    PDEVICE_OBJECT Top() {
        PDEVICE_OBJECT pdo = Bus().PdoOf(kCameraNode);
        EXPECT_NE(pdo, nullptr);
        return pdo ? BusDriver::TopOf(pdo) : nullptr;
    }

    ULONG Generation() {
        IRB irb;
        irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
        EXPECT_EQ(SendIrb(Top(), irb), STATUS_SUCCESS);
        return irb.u.GetGenerationCount.GenerationCount;
    }

    // The generation is the caller's, so a test can send a stale one; Read and Write fetch the
    // current one. A block size of 0 leaves the splitting to the bus.
    NTSTATUS Transfer(bool write, std::uint64_t address, Buffer& buffer, ULONG bytes,
                      ULONG generation, ULONG blockSize = 0) {
        IRB irb;
        irb.FunctionNumber = write ? REQUEST_ASYNC_WRITE : REQUEST_ASYNC_READ;
        auto& r = irb.u.AsyncRead;
        // The shift leaves the upper 16 bits and the cast below keeps the lower 32.
        r.DestinationAddress.Off_High = static_cast<USHORT>(address >> 32);
        r.DestinationAddress.Off_Low = static_cast<ULONG>(address);
        r.nNumberOfBytesToRead = bytes;  // the same place as nNumberOfBytesToWrite
        r.nBlockSize = blockSize;
        r.Mdl = buffer.Mdl();
        r.ulGeneration = generation;
        return SendIrb(Top(), irb);
    }
    NTSTATUS Read(std::uint64_t address, Buffer& buffer, ULONG bytes) {
        return Transfer(false, address, buffer, bytes, Generation());
    }
    NTSTATUS Write(std::uint64_t address, Buffer& buffer, ULONG bytes) {
        return Transfer(true, address, buffer, bytes, Generation());
    }
    // If the read fails and leaves the buffer untouched, the result is 0 along with the recorded
    // failure.
    std::uint32_t ReadQuadlet(std::uint64_t address) {
        Buffer b(4);
        EXPECT_EQ(Read(address, b, 4), STATUS_SUCCESS);
        return fw::LoadBe32(b.Data());
    }
    NTSTATUS WriteQuadlets(std::uint64_t address, std::initializer_list<std::uint32_t> values) {
        Buffer b(4 * values.size());
        std::size_t i = 0;
        // Each value is stored in bus order, so callers pass plain numbers: 0xF000D000 goes out as
        // F0 00 D0 00.
        for (std::uint32_t v : values) fw::StoreBe32(b.Data() + 4 * i++, v);
        return Write(address, b, static_cast<ULONG>(4 * values.size()));
    }
    // Compare-and-swap: arguments and data values as the IRB holds them;
    // the IRB comes back for the caller to look at.
    NTSTATUS Lock(std::uint64_t address, ULONG bytes, std::array<ULONG, 2> compare,
                  std::array<ULONG, 2> swap, IRB& irb, std::array<std::uint8_t, 8>& old) {
        // Clears whatever an earlier use left, so one IRB can serve several locks in a test.
        irb = IRB{};
        irb.FunctionNumber = REQUEST_ASYNC_LOCK;
        auto& r = irb.u.AsyncLock;
        r.DestinationAddress.Off_High = static_cast<USHORT>(address >> 32);
        r.DestinationAddress.Off_Low = static_cast<ULONG>(address);
        r.nNumberOfArgBytes = r.nNumberOfDataBytes = bytes;
        r.fulTransactionType = LOCK_TRANSACTION_COMPARE_SWAP;
        r.Arguments[0] = compare[0];
        r.Arguments[1] = compare[1];
        r.DataValues[0] = swap[0];
        r.DataValues[1] = swap[1];
        // Eight bytes, enough for the larger lock; after a 4-byte lock only the first four count.
        r.pBuffer = old.data();
        r.ulGeneration = Generation();
        return SendIrb(Top(), irb);
    }

    std::shared_ptr<fw::Host> host;
    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<sim::emcam::EmCamera> camera;
    std::unique_ptr<ScopedSystem> system;
};

}  // namespace orva::bus1394::testing

// A HAL transport for tests that reaches simulated cameras directly, without
// a bus: the listing reads each camera's model quadlet, register reads and
// writes go to the camera's register space. It counts connections and can
// fail a register read at one address, refuse a connection, or mark a camera
// as held by another process.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "childdriver/hal/hal_transport.h"
#include "sim/fw1394/types.h"
#include "sim/orvacam/camera.h"

namespace CV::testing {

namespace fw = orva::sim::fw1394;
namespace cam = orva::sim::orvacam;

// Owns the simulated cameras and hands out records that point back to them. A record is usable
// only while its entry exists, so clearing the entries invalidates the records listed before. The
// public status members let a test force failures.
class SimCameraTransport : public hal::Transport {
public:
    // The mutex and the condition variable make an entry immovable, so entries live on the heap,
    // and their addresses hold while the list grows.
    struct Entry {
        explicit Entry(cam::CameraDescription d) : camera(std::move(d)) {}
        cam::Camera camera;
        bool heldElsewhere = false;       // listed in use; connections refused
        std::uint32_t transportWord = HAL_TRANSPORT_FIREAPI;
        bool connected = false;
        int connects = 0;
        int disconnects = 0;
        std::uint32_t slotBytesAtConnect = 0;
        // Stored at connect; this class does not call them itself.
        hal::ConnectCallbacks callbacks;
        std::mutex frameMutex;
        std::condition_variable frameCv;
        // Guarded by frameMutex.
        bool frameReady = false;
    };

    Entry& Add(cam::CameraDescription description) {
        entries.push_back(std::make_unique<Entry>(std::move(description)));
        return *entries.back();
    }

    // Appends to the list, so records already in it count towards maxCount and shift the index. A
    // camera that answers at neither model address fails the whole listing, with earlier records
    // left in place.
    HALStatus ListCameras(std::uint32_t modelAddress, std::uint32_t altModelAddress,
                          std::uint32_t maxCount, std::vector<HALCamera>& out) override {
        ++listings;
        if (listStatus != HAL_OK) return listStatus;
        for (auto& e : entries) {
            if (out.size() >= maxCount) break;
            std::uint32_t model = 0;
            if (Read(e->camera, modelAddress, &model, 1) != HAL_OK &&
                Read(e->camera, altModelAddress, &model, 1) != HAL_OK) {
                return HAL_ERR_CONNECT;
            }
            HALCamera record{};
            record.index = static_cast<std::uint32_t>(out.size());
            record.transport = e->transportWord;
            // A camera connected already (by this process too) refuses the
            // listing's connection, as the cameras-in-use table makes it.
            record.inUseElsewhere = e->heldElsewhere || e->connected ? 1 : 0;
            record.modelWord = model;
            // A borrowed pointer, which Of() turns back into the entry on later calls.
            record.transportState = e.get();
            out.push_back(record);
        }
        return HAL_OK;
    }

    HALStatus Connect(HALCamera& camera, std::uint16_t, const hal::ConnectCallbacks& cb) override {
        Entry& e = Of(camera);
        // The in-use check comes before the forced status, so a held camera reports in use even
        // when connectStatus is set. A refused connect changes no counter.
        if (e.heldElsewhere || e.connected) return HAL_ERR_IN_USE;
        if (connectStatus != HAL_OK) return connectStatus;
        e.connected = true;
        ++e.connects;
        e.slotBytesAtConnect = camera.slotBytes;
        e.callbacks = cb;
        return HAL_OK;
    }
    HALStatus Disconnect(HALCamera& camera) override {
        Entry& e = Of(camera);
        // A second disconnect fails and is not counted.
        if (!e.connected) return HAL_ERR_CONNECT;
        e.connected = false;
        ++e.disconnects;
        return HAL_OK;
    }
    HALStatus ReadData(const HALCamera& camera, std::uint32_t address, std::uint32_t* quadlets,
                       std::uint32_t count) override {
        // Counts failed reads too, but not the model reads of a listing, which bypass this method.
        ++reads;
        // Compares the start address only: a block read that starts lower and runs across this
        // address still succeeds.
        if (failReadAt && *failReadAt == address) return failStatus;
        return Read(Of(camera).camera, address, quadlets, count);
    }
    HALStatus WriteData(const HALCamera& camera, std::uint32_t address,
                        const std::uint32_t* quadlets, std::uint32_t count) override {
        std::vector<std::uint8_t> bytes(4 * count);
        // Quadlets travel in big-endian order, whatever the host uses.
        for (std::uint32_t i = 0; i < count; ++i) fw::StoreBe32(bytes.data() + 4 * i, quadlets[i]);
        return Of(camera).camera.Write(Offset(address), bytes, fw::SizeOf(address, bytes.size())) ==
                       fw::Status::Ok
                   ? HAL_OK
                   : HAL_ERR_TRANSFER;
    }
    HALStatus StartStreaming(const HALCamera&, std::uint32_t, std::uint16_t) override {
        return HAL_OK;
    }
    HALStatus StopStreaming(const HALCamera&, std::uint32_t) override { return HAL_OK; }
    // The camera's streaming thread waits here until woken, as on a bus.
    HALStatus WaitingForFrame(const HALCamera& camera) override {
        Entry& e = Of(camera);
        std::unique_lock lock(e.frameMutex);
        // The flag covers spurious wake-ups and a stop that arrives before the wait. It is no
        // counter: two stops before one wait release that wait only once.
        e.frameCv.wait(lock, [&] { return e.frameReady; });
        e.frameReady = false;
        return HAL_OK;
    }
    HALStatus StopWaitingForFrame(const HALCamera& camera) override {
        Entry& e = Of(camera);
        {
            // The inner block releases the mutex before the notify, so a woken thread need not
            // wait for it.
            std::lock_guard lock(e.frameMutex);
            e.frameReady = true;
        }
        e.frameCv.notify_all();
        return HAL_OK;
    }
    HALStatus ReallocateBandwidth(HALCamera&, std::uint16_t, std::uint16_t) override {
        return HAL_OK;
    }

    int Connected() const {
        int n = 0;
        for (const auto& e : entries) n += e->connected ? 1 : 0;
        return n;
    }

    std::vector<std::unique_ptr<Entry>> entries;
    HALStatus listStatus = HAL_OK;
    HALStatus connectStatus = HAL_OK;
    // Empty means that no read is made to fail.
    std::optional<std::uint32_t> failReadAt;
    HALStatus failStatus = HAL_ERR_TRANSFER;
    int listings = 0;
    int reads = 0;

private:
    // The record must come from ListCameras; a default one carries no entry to point to.
    static Entry& Of(const HALCamera& camera) { return *static_cast<Entry*>(camera.transportState); }
    static std::uint64_t Offset(std::uint32_t address) {
        // Widened to 64 bits before the shift, since shifting a 32-bit value by 32 is undefined.
        return (std::uint64_t{fw::kRegisterSpaceHigh} << 32) | address;
    }
    // Fills the quadlets only on success, so the caller's values survive a failure.
    static HALStatus Read(cam::Camera& camera, std::uint32_t address, std::uint32_t* quadlets,
                          std::uint32_t count) {
        std::vector<std::uint8_t> bytes(4 * count);
        if (camera.Read(Offset(address), bytes, fw::SizeOf(address, bytes.size())) !=
            fw::Status::Ok) {
            return HAL_ERR_TRANSFER;
        }
        for (std::uint32_t i = 0; i < count; ++i) quadlets[i] = fw::LoadBe32(bytes.data() + 4 * i);
        return HAL_OK;
    }
};

}  // namespace CV::testing

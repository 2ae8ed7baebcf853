// A simulated camera of the maker on the 1394 bus, built from a
// CameraDescription.
//
// Register space (upper 16 offset bits 0xFFFF):
//   0xD0000000      root directory: version, then the block addresses
//   configuration   read-write (factory access), its version's length
//   control         writes are held as pending; reads answer the pending value
//   command         +4: writing 1 applies every pending control quadlet (the
//                   commit); +8: writing 1 fires a software trigger
//   status          read-only; quadlet 1 bits 0-1 set while the cooling is locked
//   stream          +4: (channel << 24) | 1 starts sending on channel, 0 stops
// A read or write must lie wholly inside one block; anything else is an
// address error. Version quadlets are read-only (type error on write), as are
// the root directory and the status block.
//
// The cooling locks coolingSettleMillis after a commit that left the cooler
// on with a changed cooling quadlet, measured on the process clock.
//
// Once the stream register started it, the camera sends one packet per bus
// cycle on its channel (frame_streamer.h); the pixels come from its scene
// (colour_scene.h). A commit also begins a new colour-wheel cycle at the
// start colour (colour_wheel.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "sim/fw1394/node.h"
#include "sim/orvacam/description.h"
#include "sim/orvacam/frame_streamer.h"

namespace orva::sim::orvacam {

class Camera : public fw1394::Node {
public:
    explicit Camera(CameraDescription description);

    const fw1394::ConfigRom& Rom() const override { return rom_; }
    fw1394::Status Read(std::uint64_t offset, std::span<std::uint8_t> out, fw1394::Size size) override;
    fw1394::Status Write(std::uint64_t offset, std::span<const std::uint8_t> data, fw1394::Size size) override;
    void OnDetached() override;
    // While the stream register has started it: one packet per cycle.
    void OnCycle(fw1394::CycleContext& context) override;

    const CameraDescription& Description() const { return description_; }
    BlockAddresses Addresses() const { return addresses_; }
    std::uint32_t AddressOf(Block block) const;

    // --- what a test observes -------------------------------------------------
    std::uint32_t PendingControl(std::uint32_t quadlet) const;
    std::uint32_t AppliedControl(std::uint32_t quadlet) const;
    std::uint32_t ConfigQuadlet(std::uint32_t quadlet) const;
    // Parameter-set number of the applied settings (control quadlet 1 bits 24-31).
    std::uint8_t AppliedPsn() const;
    std::uint32_t Commits() const;
    std::uint32_t SoftwareTriggers() const;
    // The channel the camera sends on, when the stream register started it.
    std::optional<std::uint8_t> StreamChannel() const;
    // Appends "start CHANNEL" or "stop" to this file at each write of the
    // stream control register (empty: no log).
    void SetStreamLog(std::string path);
    bool CoolingLocked() const;
    // Forces the lock bit on or off; nullopt returns to the timed model.
    void ForceCoolingLock(std::optional<bool> locked);
    // Overwrites quadlets of a block from quadlet `first` on, version quadlet
    // and read-only blocks included, as a damaged or unusual camera would
    // answer. The block keeps its length: quadlets past it are dropped.
    void OverwriteBlock(Block block, std::uint32_t first, std::span<const std::uint32_t> quadlets);

    // --- streaming ------------------------------------------------------------
    // The streaming version the camera reports and sends: configuration
    // quadlet 41 when the block's version is above 2.0, else 0.
    std::uint8_t StreamingVersion() const;
    // An external trigger edge: one frame in the external trigger kinds.
    void ExternalTrigger();
    void InjectFrameFault(const FrameFault& fault);
    // What the camera looks at (colour_scene.h), from the next frame on; the
    // description's scene at first.
    void SetScene(const SceneConfig& scene);
    SceneConfig Scene() const;
    // What an Unplug fault does (AttachCamera makes it take the camera off
    // its bus); called on the cycle thread without the camera's lock.
    void SetUnplugAction(std::function<void()> action);
    std::uint32_t FramesStarted() const;
    // The last frame started, upright (as an assembled frame should read),
    // and the settings it was made with.
    std::vector<std::uint8_t> LastImage() const;
    StreamSettings LastStreamSettings() const;

private:
    struct Region {
        Block block;
        std::uint32_t base;
        std::vector<std::uint32_t>* quadlets;
    };
    // The region holding [address, address + bytes), or null.
    const Region* Find(std::uint32_t address, std::size_t bytes) const;
    std::uint32_t ReadQuadlet(Block block, std::uint32_t index) const REQUIRES(mutex_);
    fw1394::Status WriteQuadlet(Block block, std::uint32_t index, std::uint32_t value)
        REQUIRES(mutex_);
    bool CoolingLockedLocked() const REQUIRES(mutex_);
    std::uint8_t StreamingVersionLocked() const REQUIRES(mutex_);

    mutable sys::CheckedMutex mutex_;

    const CameraDescription description_;
    const fw1394::ConfigRom rom_;
    const BlockAddresses addresses_;

    std::vector<std::uint32_t> root_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> config_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> control_ GUARDED_BY(mutex_);  // pending
    std::vector<std::uint32_t> applied_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> command_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> status_ GUARDED_BY(mutex_);
    std::vector<std::uint32_t> stream_ GUARDED_BY(mutex_);
    // Where each block lies; fixed at construction.
    std::vector<Region> regions_;

    std::uint32_t commits_ GUARDED_BY(mutex_) = 0;
    std::uint32_t triggers_ GUARDED_BY(mutex_) = 0;
    std::optional<std::uint8_t> streamChannel_ GUARDED_BY(mutex_);
    std::string streamLog_ GUARDED_BY(mutex_);
    std::optional<std::uint64_t> coolingSinceMicros_ GUARDED_BY(mutex_);
    std::optional<bool> forcedLock_ GUARDED_BY(mutex_);
    FrameStreamer streamer_ GUARDED_BY(mutex_){description_};
    std::function<void()> unplugAction_ GUARDED_BY(mutex_);
};

}  // namespace orva::sim::orvacam

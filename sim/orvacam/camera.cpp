/*
 * Serves bus reads and writes from six in-memory register blocks and turns writes to the command
 * and stream registers into actions on the frame streamer. An access is reduced to a 32-bit
 * address, matched to one region, then carried out quadlet by quadlet, big-endian on the wire.
 * After construction, control writes reach applied_, the copy the streamer works from, only
 * through a commit. Bus accesses, the cycle callback, triggers and the test accessors share this
 * state under mutex_, which the private helpers expect their caller to hold.
 */
#include "sim/orvacam/camera.h"

#include <fstream>
#include <string>

#include "platform/sys/clock.h"

namespace orva::sim::orvacam {

using fw1394::Size;
using fw1394::Status;

// The initializers of rom_ and addresses_ read description_, not the moved-from parameter, so
// description_ must stay declared before them in the class.
Camera::Camera(CameraDescription description)
    : description_(std::move(description)),
      rom_(fw1394::ConfigRom::Make(description_.companyId, description_.Guid(), description_.speed)),
      addresses_(AddressesFor(description_.layout)) {
    const CameraDescription& d = description_;
    root_.assign(ServedLength(Block::Root, d.root), 0);
    root_[0] = d.root.Quadlet();
    const std::pair<std::uint32_t, std::uint32_t> entries[] = {
        {kRootConfigEntry, addresses_.config}, {kRootControlEntry, addresses_.control},
        {kRootCommandEntry, addresses_.command}, {kRootStatusEntry, addresses_.status},
        {kRootStreamEntry, addresses_.stream},
    };
    // A root block too short for an entry leaves that entry out; its block still gets a region
    // below and answers at its address.
    for (const auto& [index, address] : entries)
        if (index < root_.size()) root_[index] = address;

    config_ = BuildConfigBlock(d);
    auto versioned = [](Block block, BlockVersion version) {
        std::vector<std::uint32_t> q(ServedLength(block, version), 0);
        q[0] = version.Quadlet();
        return q;
    };
    control_ = versioned(Block::Control, d.control);
    // Pending and applied start equal, so a first commit without control writes changes no
    // setting.
    applied_ = control_;
    command_ = versioned(Block::Command, d.command);
    status_ = versioned(Block::Status, d.status);
    stream_ = versioned(Block::Stream, d.stream);

    // The regions point at the member vectors themselves, so a copied or moved camera would still
    // refer to the old object's blocks.
    regions_ = {
        {Block::Root, kRootAddress, &root_},
        {Block::Config, addresses_.config, &config_},
        {Block::Control, addresses_.control, &control_},
        {Block::Command, addresses_.command, &command_},
        {Block::Status, addresses_.status, &status_},
        {Block::Stream, addresses_.stream, &stream_},
    };
}

std::uint32_t Camera::AddressOf(Block block) const {
    for (const Region& r : regions_)
        if (r.block == block) return r.base;
    return 0;
}

// Both ends must fit in the same region, so an access that runs from one block into the next finds
// none even if the two are adjacent.
const Camera::Region* Camera::Find(std::uint32_t address, std::size_t bytes) const {
    for (const Region& r : regions_) {
        // The sums are 64-bit because a 32-bit one could wrap: 0xFFFFFFFC + 8 would become 4 and
        // seem to lie below the end.
        const std::uint64_t end = std::uint64_t{r.base} + 4 * r.quadlets->size();
        if (address >= r.base && std::uint64_t{address} + bytes <= end) return &r;
    }
    return nullptr;
}

namespace {

// Splits a 48-bit offset into the 32-bit camera address; false when the
// access cannot reach the camera's registers at all.
bool CameraAddress(std::uint64_t offset, std::size_t bytes, std::uint32_t& address, Status& status) {
    if ((offset >> 32) != fw1394::kRegisterSpaceHigh) {
        status = Status::AddressError;
        return false;
    }
    // Alignment is tested before the region lookup, so a misaligned access outside the blocks
    // gives a type error, not an address error.
    if (offset % 4 != 0 || bytes % 4 != 0) {
        status = Status::TypeError;
        return false;
    }
    address = static_cast<std::uint32_t>(offset);
    return true;
}

// The cooling quadlet of a control block (0 when the block is too short).
std::uint32_t CoolingQuadlet(const std::vector<std::uint32_t>& control) {
    return control.size() > control::kCooling ? control[control::kCooling] : 0;
}

}  // namespace

Status Camera::Read(std::uint64_t offset, std::span<std::uint8_t> out, Size) {
    std::uint32_t address;
    Status status;
    if (!CameraAddress(offset, out.size(), address, status)) return status;
    // One lock spans the whole read, so a commit or another write cannot change the block between
    // two quadlets of the same answer.
    sys::CheckedLock lock(mutex_);
    const Region* region = Find(address, out.size());
    if (!region) return Status::AddressError;
    // Byte distance to quadlet index: an access 0x10 past the base starts at quadlet 4.
    const std::uint32_t first = (address - region->base) / 4;
    for (std::size_t i = 0; i < out.size() / 4; ++i)
        fw1394::StoreBe32(out.data() + 4 * i, ReadQuadlet(region->block, first + static_cast<std::uint32_t>(i)));
    return Status::Ok;
}

Status Camera::Write(std::uint64_t offset, std::span<const std::uint8_t> data, Size) {
    std::uint32_t address;
    Status status;
    if (!CameraAddress(offset, data.size(), address, status)) return status;
    sys::CheckedLock lock(mutex_);
    const Region* region = Find(address, data.size());
    if (!region) return Status::AddressError;
    const Block block = region->block;
    // These are the two blocks WriteQuadlet refuses. Turning them away here means that a
    // multi-quadlet write does not stop halfway.
    if (block == Block::Root || block == Block::Status) return Status::TypeError;
    const std::uint32_t first = (address - region->base) / 4;
    // Version quadlets are read-only, except in the configuration block,
    // which the factory access rewrites whole.
    if (first == 0 && block != Block::Config) return Status::TypeError;
    // Quadlets take effect in ascending order, so one write covering command +4 and +8 with ones
    // commits first and then triggers with the new settings.
    for (std::size_t i = 0; i < data.size() / 4; ++i) {
        status = WriteQuadlet(block, first + static_cast<std::uint32_t>(i), fw1394::LoadBe32(data.data() + 4 * i));
        if (status != Status::Ok) return status;
    }
    return Status::Ok;
}

// Does no bounds check: the index must come from an access that Find accepted.
std::uint32_t Camera::ReadQuadlet(Block block, std::uint32_t index) const {
    switch (block) {
        case Block::Root: return root_[index];
        case Block::Config: return config_[index];
        case Block::Control: return control_[index];
        case Block::Command:
            // The action registers read as 0.
            return index == 0 ? command_[0] : 0;
        case Block::Status:
            // Worked out at each read from the clock or the forced value; what status_ holds at
            // this index is not returned.
            if (index == kStatusCoolingQuadlet) return CoolingLockedLocked() ? kStatusCoolingLocked : 0;
            return status_[index];
        case Block::Stream: return stream_[index];
    }
    return 0;
}

Status Camera::WriteQuadlet(Block block, std::uint32_t index, std::uint32_t value) {
    switch (block) {
        case Block::Config: config_[index] = value; break;
        case Block::Control: control_[index] = value; break;
        case Block::Command:
            // Only the exact value 1 acts. Other values, and other command offsets, are accepted
            // and dropped, since command_ is not written here.
            if (index * 4 == kCommitOffset && value == 1) {
                // Must be compared before the next line copies control_ over applied_, or a change
                // would never show.
                const bool coolingChanged = CoolingQuadlet(applied_) != CoolingQuadlet(control_);
                applied_ = control_;
                ++commits_;
                streamer_.RestartWheel();
                // Bit 0 is the cooler switch. Off clears the timer; on starts it if the cooling
                // quadlet changed or no timer was running. A commit that alters only other
                // settings keeps the running timer, so a locked cooler stays locked.
                if (!(CoolingQuadlet(applied_) & 1))
                    coolingSinceMicros_.reset();
                else if (coolingChanged || !coolingSinceMicros_)
                    coolingSinceMicros_ = sys::CurrentClock().NowMicros();
            } else if (index * 4 == kSoftwareTriggerOffset && value == 1) {
                ++triggers_;
                streamer_.Trigger();
            }
            break;
        case Block::Stream:
            // Stored first, so a read returns the value last written, whichever branch follows.
            stream_[index] = value;
            if (index * 4 == kStreamControlOffset) {
                if (value & 1) {
                    // Bits 24-29 carry the channel: 0x05000001 starts sending on channel 5.
                    // Writing a start while already sending calls Start again with the new
                    // channel.
                    streamChannel_ = static_cast<std::uint8_t>((value >> 24) & 63);
                    streamer_.Start(*streamChannel_, StreamingVersionLocked());
                } else {
                    streamChannel_.reset();
                    streamer_.Stop();
                }
                if (!streamLog_.empty()) {
                    // Opened in append mode and closed again at each write, so every line is in
                    // the file by the time the bus write returns.
                    std::ofstream log(streamLog_, std::ios::app);
                    log << ((value & 1) ? "start " + std::to_string((value >> 24) & 63)
                                        : std::string("stop"))
                        << '\n';
                }
            }
            break;
        case Block::Root:
        case Block::Status: return Status::TypeError;
    }
    return Status::Ok;
}

void Camera::SetStreamLog(std::string path) {
    sys::CheckedLock lock(mutex_);
    streamLog_ = std::move(path);
}

// Stops sending as a stop write would, but leaves the stream register's value as it was and adds
// no line to the stream log.
void Camera::OnDetached() {
    sys::CheckedLock lock(mutex_);
    streamChannel_.reset();
    streamer_.Stop();
}

void Camera::OnCycle(fw1394::CycleContext& context) {
    // Holds a copy of the action, so the call after the lock is released does not depend on
    // unplugAction_, which SetUnplugAction may replace meanwhile.
    std::function<void()> unplug;
    {
        sys::CheckedLock lock(mutex_);
        // The streamer gets applied_, so control writes not yet committed do not influence the
        // frames.
        streamer_.Cycle(context, applied_);
        if (streamer_.TakeUnplug()) unplug = unplugAction_;
    }
    // Outside the lock: taking the camera off the bus calls back into it.
    if (unplug) unplug();
}

void Camera::SetUnplugAction(std::function<void()> action) {
    sys::CheckedLock lock(mutex_);
    unplugAction_ = std::move(action);
}

std::uint8_t Camera::StreamingVersionLocked() const {
    constexpr std::uint32_t kStreamingVersionQuadlet = 41;
    // The length is checked apart from the version because the version quadlet can be rewritten
    // while the block keeps its length. With version 0x20001 and quadlet 41 holding 0x103, the
    // result is 3.
    if (config_[0] <= 0x20000 || config_.size() <= kStreamingVersionQuadlet) return 0;
    return static_cast<std::uint8_t>(config_[kStreamingVersionQuadlet] & 0xFF);
}

std::uint8_t Camera::StreamingVersion() const {
    sys::CheckedLock lock(mutex_);
    return StreamingVersionLocked();
}

// Reaches the same streamer call as the software trigger register but does not count in
// SoftwareTriggers.
void Camera::ExternalTrigger() {
    sys::CheckedLock lock(mutex_);
    streamer_.Trigger();
}

void Camera::InjectFrameFault(const FrameFault& fault) {
    sys::CheckedLock lock(mutex_);
    streamer_.InjectFault(fault);
}

void Camera::SetScene(const SceneConfig& scene) {
    sys::CheckedLock lock(mutex_);
    streamer_.SetScene(scene);
}

SceneConfig Camera::Scene() const {
    sys::CheckedLock lock(mutex_);
    return streamer_.Scene();
}

std::uint32_t Camera::FramesStarted() const {
    sys::CheckedLock lock(mutex_);
    return streamer_.FramesStarted();
}

// Copies the pixels while the lock is held, so the caller's image stays unchanged when the next
// frame starts.
std::vector<std::uint8_t> Camera::LastImage() const {
    sys::CheckedLock lock(mutex_);
    const auto image = streamer_.LastImage();
    return {image.begin(), image.end()};
}

StreamSettings Camera::LastStreamSettings() const {
    sys::CheckedLock lock(mutex_);
    return streamer_.LastSettings();
}

// A forced value wins over the timer; without either, the cooling counts as unlocked.
bool Camera::CoolingLockedLocked() const {
    if (forcedLock_) return *forcedLock_;
    if (!coolingSinceMicros_) return false;
    // Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, more than 32 bits
    // hold. A settle time of 0 locks at once.
    const std::uint64_t settle = std::uint64_t{description_.coolingSettleMillis} * 1000;
    return sys::CurrentClock().NowMicros() - *coolingSinceMicros_ >= settle;
}

std::uint32_t Camera::PendingControl(std::uint32_t quadlet) const {
    sys::CheckedLock lock(mutex_);
    return quadlet < control_.size() ? control_[quadlet] : 0;
}

std::uint32_t Camera::AppliedControl(std::uint32_t quadlet) const {
    sys::CheckedLock lock(mutex_);
    return quadlet < applied_.size() ? applied_[quadlet] : 0;
}

// Stores straight into the block without WriteQuadlet, so nothing is committed, triggered or
// started. For the control block it changes the pending values; the applied ones follow at the
// next commit.
void Camera::OverwriteBlock(Block block, std::uint32_t first,
                            std::span<const std::uint32_t> quadlets) {
    std::lock_guard lock(mutex_);
    for (const Region& r : regions_) {
        if (r.block != block) continue;
        std::vector<std::uint32_t>& held = *r.quadlets;
        // Starting at the block's last quadlet with three values stores one and drops two.
        for (std::size_t i = 0; i < quadlets.size() && first + i < held.size(); ++i) {
            held[first + i] = quadlets[i];
        }
    }
}

std::uint32_t Camera::ConfigQuadlet(std::uint32_t quadlet) const {
    sys::CheckedLock lock(mutex_);
    return quadlet < config_.size() ? config_[quadlet] : 0;
}

std::uint8_t Camera::AppliedPsn() const {
    sys::CheckedLock lock(mutex_);
    // The top byte of the format quadlet: 0x2A000000 gives 42.
    return applied_.size() > control::kFormat ? static_cast<std::uint8_t>(applied_[control::kFormat] >> 24) : 0;
}

std::uint32_t Camera::Commits() const {
    sys::CheckedLock lock(mutex_);
    return commits_;
}

std::uint32_t Camera::SoftwareTriggers() const {
    sys::CheckedLock lock(mutex_);
    return triggers_;
}

std::optional<std::uint8_t> Camera::StreamChannel() const {
    sys::CheckedLock lock(mutex_);
    return streamChannel_;
}

bool Camera::CoolingLocked() const {
    sys::CheckedLock lock(mutex_);
    return CoolingLockedLocked();
}

// The timer is left alone, so after nullopt the time that passed while forced counts towards
// settling.
void Camera::ForceCoolingLock(std::optional<bool> locked) {
    sys::CheckedLock lock(mutex_);
    forcedLock_ = locked;
}

}  // namespace orva::sim::orvacam

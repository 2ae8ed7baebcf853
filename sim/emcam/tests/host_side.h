// The host side of the command channel for camera tests: a handler of the
// host node with the status and reply ranges, and the register steps a
// driver takes (claim, the three address writes, command, command ready).
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "sim/emcam/setup.h"
#include "sim/fw1394/host_node.h"

namespace orva::sim::emcam::testing {

namespace fw = fw1394;

inline constexpr std::uint64_t kStatusRange = 0xFFFFF000D000ull;
inline constexpr std::uint64_t kReplyRange = 0xFFFFF000E000ull;
inline constexpr std::uint32_t kReplyRangeBytes = 4100;

// What reached the host's status range, in order.
struct StatusEvent {
    bool lock;
    std::uint32_t value;  // the value written, or the new value of a lock
    bool operator==(const StatusEvent&) const = default;
};

class HostRanges : public fw::HostRequestHandler {
public:
    fw::Status HostRead(fw::NodeNumber, std::uint64_t offset,
                        std::span<std::uint8_t> out) override {
        sys::CheckedLock hold(mutex_);
        std::uint8_t* at = Locate(offset, out.size());
        if (!at) return fw::Status::AddressError;
        std::memcpy(out.data(), at, out.size());
        return fw::Status::Ok;
    }
    fw::Status HostWrite(fw::NodeNumber requester, std::uint64_t offset,
                         std::span<const std::uint8_t> data) override {
        {
            sys::CheckedLock hold(mutex_);
            std::uint8_t* at = Locate(offset, data.size());
            if (!at) return fw::Status::AddressError;
            std::memcpy(at, data.data(), data.size());
            writers_.push_back(requester);
            if (offset == kStatusRange) events_.push_back({false, fw::LoadBe32(status_.data())});
        }
        changed_.NotifyAll();
        return fw::Status::Ok;
    }
    fw::Status HostLock(fw::NodeNumber, std::uint64_t offset, std::span<const std::uint8_t> arg,
                        std::span<const std::uint8_t> data, std::span<std::uint8_t> old) override {
        {
            sys::CheckedLock hold(mutex_);
            if (offset != kStatusRange || data.size() != 4) return fw::Status::AddressError;
            std::memcpy(old.data(), status_.data(), 4);
            if (std::memcmp(status_.data(), arg.data(), 4) == 0)
                std::memcpy(status_.data(), data.data(), 4);
            events_.push_back({true, fw::LoadBe32(status_.data())});
        }
        changed_.NotifyAll();
        return fw::Status::Ok;
    }

    std::vector<StatusEvent> Events() {
        sys::CheckedLock hold(mutex_);
        return events_;
    }
    std::vector<fw::NodeNumber> Writers() {
        sys::CheckedLock hold(mutex_);
        return writers_;
    }
    // The reply as the reply range holds it: the length word, then its bytes.
    std::uint32_t ReplyLength() {
        sys::CheckedLock hold(mutex_);
        return fw::LoadBe32(reply_.data());
    }
    std::vector<std::uint8_t> Reply(std::size_t n) {
        sys::CheckedLock hold(mutex_);
        return {reply_.begin() + 4,
                reply_.begin() + 4 + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, 4096))};
    }
    // Zeroes the status quadlet, as a driver does before each command.
    void ClearStatus() {
        sys::CheckedLock hold(mutex_);
        status_.fill(0);
        events_.clear();
    }

private:
    std::uint8_t* Locate(std::uint64_t offset, std::size_t n) REQUIRES(mutex_) {
        if (offset == kStatusRange && n == 4) return status_.data();
        if (offset >= kReplyRange && offset - kReplyRange + n <= kReplyRangeBytes)
            return reply_.data() + (offset - kReplyRange);
        return nullptr;
    }

    sys::CheckedMutex mutex_;
    sys::CheckedCondition changed_;
    std::array<std::uint8_t, 4> status_ GUARDED_BY(mutex_){};
    std::array<std::uint8_t, kReplyRangeBytes> reply_ GUARDED_BY(mutex_){};
    std::vector<StatusEvent> events_ GUARDED_BY(mutex_);
    std::vector<fw::NodeNumber> writers_ GUARDED_BY(mutex_);
};

// A bus with the host's node at 0 (serving HostRanges) and an EM camera.
class HostSide {
public:
    static constexpr fw::NodeNumber kHost = 0;
    static constexpr fw::NodeNumber kCamera = 2;
    static constexpr std::uint64_t kHostId = 0x0011223344556677ull;

    explicit HostSide(EmCameraDescription d = {}) {
        bus = fw::Bus::Create(fw::Speed::S400);
        host = fw::AttachHostNode(
            *bus, kHost, fw::ConfigRom::Make(0x00E0A1, kHostId, fw::Speed::S400), fw::Speed::S400);
        ranges = std::make_shared<HostRanges>();
        host->SetHandler(ranges);
        camera = AttachEmCamera(*bus, kCamera, std::move(d));
    }

    std::uint64_t Reg(std::uint32_t offset) const { return camera->RegisterAddress(offset); }

    fw::Status WriteQuadlets(std::uint64_t address, std::initializer_list<std::uint32_t> values) {
        std::vector<std::uint8_t> bytes(4 * values.size());
        std::size_t i = 0;
        for (std::uint32_t v : values) fw::StoreBe32(bytes.data() + 4 * i++, v);
        return bus->Write(kCamera, address, bytes);
    }

    // The three address writes of a claimed camera.
    void SetUpRanges() {
        WriteQuadlets(Reg(kStatusAddressOffset), {0x0000FFFF, 0xF000D000});
        WriteQuadlets(Reg(kMaxReplyOffset), {4100});
        WriteQuadlets(Reg(kReplyAddressOffset), {0x0000FFFF, 0xF000E000});
    }

    // Writes a command (length word, bytes padded to quadlets) and rings
    // command ready from 0 to 2; returns the old value of command ready.
    std::uint32_t Send(const std::vector<std::uint8_t>& command) {
        ranges->ClearStatus();
        std::vector<std::uint8_t> area(4 + (command.size() + 3) / 4 * 4, 0);
        fw::StoreBe32(area.data(), static_cast<std::uint32_t>(command.size()));
        std::memcpy(area.data() + 4, command.data(), command.size());
        for (std::size_t done = 0; done < area.size(); done += 2048)
            bus->Write(
                kCamera, Reg(kCommandAreaOffset) + done,
                std::span(area).subspan(done, std::min<std::size_t>(2048, area.size() - done)));
        std::array<std::uint8_t, 4> idle{}, ready{}, old{};
        fw::StoreBe32(ready.data(), 2);
        bus->Lock(kCamera, Reg(kCommandReadyOffset), idle, ready, old);
        return fw::LoadBe32(old.data());
    }

    // Sends a command and waits for its answer; the reply bytes.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& command) {
        const std::uint64_t before = camera->CommandsAnswered();
        Send(command);
        camera->WaitAnswered(before + 1);
        return ranges->Reply(ranges->ReplyLength());
    }

    std::shared_ptr<fw::Bus> bus;
    std::shared_ptr<fw::HostNode> host;
    std::shared_ptr<HostRanges> ranges;
    std::shared_ptr<EmCamera> camera;
};

}  // namespace orva::sim::emcam::testing

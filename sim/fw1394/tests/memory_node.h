// A plain register node for bus tests: quadlets of RAM at a base offset.
#pragma once

#include <cstring>
#include <mutex>
#include <vector>

#include "sim/fw1394/node.h"

namespace orva::sim::fw1394::testing {

// Keeps its memory as host-order values and converts at the edge with LoadBe32 and StoreBe32, so
// At returns plain numbers while the bus sees big-endian bytes. One mutex guards the memory and
// the requester list.
class MemoryNode : public Node {
public:
    MemoryNode(std::uint64_t guid, std::uint64_t base, std::size_t quadlets, std::uint32_t company = 0x123456)
        : rom_(ConfigRom::Make(company, guid, Speed::S400)), base_(base), mem_(quadlets, 0) {}

    const ConfigRom& Rom() const override { return rom_; }

    // The Size argument is ignored: quadlet and block accesses are served alike, provided offset
    // and length are multiples of 4. A range that does not fit is refused whole, before a byte is
    // copied.
    Status Read(std::uint64_t offset, std::span<std::uint8_t> out, Size) override {
        std::lock_guard lock(mutex_);
        std::size_t first;
        if (!Locate(offset, out.size(), first)) return Status::AddressError;
        for (std::size_t i = 0; i < out.size() / 4; ++i) StoreBe32(out.data() + 4 * i, mem_[first + i]);
        return Status::Ok;
    }
    Status Write(std::uint64_t offset, std::span<const std::uint8_t> data, Size) override {
        std::lock_guard lock(mutex_);
        std::size_t first;
        if (!Locate(offset, data.size(), first)) return Status::AddressError;
        for (std::size_t i = 0; i < data.size() / 4; ++i) mem_[first + i] = LoadBe32(data.data() + 4 * i);
        return Status::Ok;
    }
    // Keeps the requester of each transaction, then serves it as above.
    Status ReadFrom(NodeNumber requester, std::uint64_t offset, std::span<std::uint8_t> out,
                    Size size) override {
        // Note takes and releases the mutex itself, so it has to run before Read locks it again;
        // std::mutex is not recursive. The requester is recorded even if the access then fails.
        Note(requester);
        return Read(offset, out, size);
    }
    Status WriteFrom(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t> data,
                     Size size) override {
        Note(requester);
        return Write(offset, data, size);
    }
    // Compare-and-swap: data is stored if memory equals arg, and the previous content goes to old
    // in both cases. The status is Ok even without a swap, so the requester learns the outcome by
    // comparing old with arg. Neither arg nor old may be longer than data, whose size sets how
    // much is read from memory.
    Status Lock(NodeNumber requester, std::uint64_t offset, std::span<const std::uint8_t> arg,
                std::span<const std::uint8_t> data, std::span<std::uint8_t> old) override {
        Note(requester);
        std::lock_guard lock(mutex_);
        std::size_t first;
        if (!Locate(offset, data.size(), first)) return Status::AddressError;
        std::vector<std::uint8_t> current(data.size());
        for (std::size_t i = 0; i < data.size() / 4; ++i)
            StoreBe32(current.data() + 4 * i, mem_[first + i]);
        std::memcpy(old.data(), current.data(), old.size());
        if (std::memcmp(current.data(), arg.data(), arg.size()) == 0)
            for (std::size_t i = 0; i < data.size() / 4; ++i)
                mem_[first + i] = LoadBe32(data.data() + 4 * i);
        return Status::Ok;
    }
    bool ServedByKernelDriver() const override { return kernelDriver; }

    std::vector<NodeNumber> Requesters() {
        std::lock_guard lock(mutex_);
        return requesters_;
    }

    void OnBusReset(std::uint32_t generation) override {
        std::lock_guard lock(mutex_);
        resets.push_back(generation);
    }
    void OnDetached() override { detached = true; }

    // Takes a quadlet index, not a byte offset, and does not check it: At(1) is the value at base
    // + 4.
    std::uint32_t At(std::size_t i) {
        std::lock_guard lock(mutex_);
        return mem_[i];
    }

    std::vector<std::uint32_t> resets;
    bool detached = false;
    bool kernelDriver = false;

private:
    void Note(NodeNumber requester) {
        std::lock_guard lock(mutex_);
        requesters_.push_back(requester);
    }
    // Turns a bus offset into an index and checks that the range fits. With 4 quadlets, base + 8
    // gives first = 2, so 8 bytes fit (2 <= 4 - 2) and 12 do not. Comparing with the remaining
    // room, rather than adding length to first, keeps a huge length from wrapping past the check.
    bool Locate(std::uint64_t offset, std::size_t length, std::size_t& first) const {
        if (offset < base_ || offset % 4 || length % 4) return false;
        first = (offset - base_) / 4;
        return first <= mem_.size() && length / 4 <= mem_.size() - first;
    }

    ConfigRom rom_;
    std::uint64_t base_;
    std::mutex mutex_;
    std::vector<std::uint32_t> mem_;
    std::vector<NodeNumber> requesters_;
};

}  // namespace orva::sim::fw1394::testing

#include "platform/wdm/pool.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/internal.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/recycling.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

struct Block {
    ULONG tag;
    std::size_t bytes;
    std::uint64_t serial;
    std::string driver;  // by name: the driver may be unloaded before the report
    Where place;         // formatted only for a report
};

// Block memory by size class: freed blocks of the small classes are kept
// (poisoned) for reuse, so that a steady stream of requests allocates
// nothing; bigger blocks go back to the heap at once. Only blocks handed out
// are pool blocks: a free of a kept block is a bad free, and one never freed
// is a leak, as before.
class BlockMemory {
public:
    static constexpr std::size_t kSmallest = 32;
    static constexpr std::size_t kClasses = 8;  // 32 bytes .. 4 KiB
    static constexpr std::size_t kKept = 16;    // per class

    // The bytes a block of bytes occupies (0: no class, from the heap as is).
    static std::size_t ClassSize(std::size_t bytes) {
        std::size_t size = kSmallest;
        for (std::size_t c = 0; c < kClasses; ++c, size *= 2)
            if (bytes <= size) return size;
        return 0;
    }
    static std::size_t ClassOf(std::size_t size) {
        std::size_t c = 0;
        for (std::size_t s = kSmallest; s < size; s *= 2) ++c;
        return c;
    }

    BlockMemory() {
        for (auto& kept : kept_) kept.reserve(kKept);
    }
    ~BlockMemory() {
        std::size_t size = kSmallest;
        for (auto& kept : kept_) {
            for (void* block : kept) {
                UnpoisonForUse(block, size);
                ::operator delete(block);
            }
            size *= 2;
        }
    }

    // Zero-filled; only its bytes are usable (AddressSanitizer sees the rest
    // of its class as outside it).
    void* Take(std::size_t bytes) {
        const std::size_t size = ClassSize(bytes);
        void* block = nullptr;
        if (size != 0 && !kept_[ClassOf(size)].empty()) {
            block = kept_[ClassOf(size)].back();
            kept_[ClassOf(size)].pop_back();
        }
        // Big blocks come zero-filled from the heap as they are (calloc
        // leaves fresh pages alone).
        if (size == 0) return std::calloc(1, bytes);
        if (block == nullptr) block = ::operator new(size, std::nothrow);
        if (block == nullptr) return nullptr;
        UnpoisonForUse(block, bytes);
        std::memset(block, 0, bytes);
        if (size > bytes) PoisonFreed(static_cast<char*>(block) + bytes, size - bytes);
        return block;
    }
    void Give(void* block, std::size_t bytes) {
        const std::size_t size = ClassSize(bytes);
        if (size != 0 && kept_[ClassOf(size)].size() < kKept) {
            PoisonFreed(block, size);
            kept_[ClassOf(size)].push_back(block);
            return;
        }
        if (size == 0) {
            std::free(block);
            return;
        }
        UnpoisonForUse(block, size);
        ::operator delete(block);
    }

private:
    std::array<std::vector<void*>, kClasses> kept_;
};

class Pool {
public:
    using Blocks = std::map<void*, Block>;

    PVOID Allocate(SIZE_T bytes, ULONG tag, const Where& where) EXCLUDES(mutex_) {
        std::string driver = DriverNameOf(CurrentThread().driver);
        sys::CheckedLock hold(mutex_);
        auto failure = failures_.find(tag);
        if (failure != failures_.end() && --failure->second == 0) {
            failures_.erase(failure);
            return nullptr;
        }
        void* block = memory_.Take(bytes == 0 ? 1 : bytes);
        if (block == nullptr) return nullptr;
        spareNodes_.Insert(blocks_, block, Block{tag, bytes, serial_++, std::move(driver), where});
        return block;
    }

    void Free(PVOID block, const ULONG* tag, const Where& where) EXCLUDES(mutex_) {
        if (block == nullptr) {
            Bugcheck(Check::PoolBadFree, "free of a null pool block", where);
            return;
        }
        sys::CheckedLock hold(mutex_);
        auto it = blocks_.find(block);
        if (it == blocks_.end()) {
            Bugcheck(Check::PoolBadFree, "free of memory that is no pool block", where);
            return;
        }
        if (tag != nullptr && *tag != it->second.tag) {
            Bugcheck(Check::PoolBadFree,
                     "block of tag " + TagName(it->second.tag) + " freed with tag " + TagName(*tag),
                     where);
        }
        const std::size_t bytes = it->second.bytes;
        spareNodes_.Erase(blocks_, it);
        memory_.Give(block, bytes == 0 ? 1 : bytes);
    }

    std::vector<PoolUsage> InUse() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        std::map<std::pair<ULONG, std::string>, std::pair<PoolUsage, std::uint64_t>> sums;
        for (const auto& [ptr, b] : blocks_) {
            auto [it, fresh] = sums.try_emplace(
                {b.tag, b.driver}, PoolUsage{b.tag, b.driver, 0, 0, PlaceOf(b.place)}, b.serial);
            it->second.first.blocks++;
            it->second.first.bytes += b.bytes;
            if (b.serial < it->second.second) {
                it->second.second = b.serial;
                it->second.first.firstPlace = PlaceOf(b.place);
            }
        }
        std::vector<PoolUsage> out;
        for (auto& [key, value] : sums) out.push_back(std::move(value.first));
        return out;
    }

    void Fail(ULONG tag, unsigned n) EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        if (n == 0)
            failures_.erase(tag);
        else
            failures_[tag] = n;
    }

    void ClearFailures() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        failures_.clear();
    }

    void ReleaseAll() EXCLUDES(mutex_) {
        sys::CheckedLock hold(mutex_);
        for (auto& [ptr, b] : blocks_) memory_.Give(ptr, b.bytes == 0 ? 1 : b.bytes);
        blocks_.clear();
    }

private:
    sys::CheckedMutex mutex_;
    Blocks blocks_ GUARDED_BY(mutex_);
    SpareNodes<Blocks> spareNodes_ GUARDED_BY(mutex_){64};
    BlockMemory memory_ GUARDED_BY(mutex_);
    std::map<ULONG, unsigned> failures_ GUARDED_BY(mutex_);
    std::uint64_t serial_ GUARDED_BY(mutex_) = 0;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag, Where where) {
    if (type == PagedPool) RequirePassive(PassiveCall::PagedPool, where);
    return ThePool().Allocate(bytes, tag, where);
}

void ExFreePoolWithTag(PVOID block, ULONG tag, Where where) { ThePool().Free(block, &tag, where); }

void ExFreePool(PVOID block, Where where) { ThePool().Free(block, nullptr, where); }

std::vector<PoolUsage> PoolInUse() { return ThePool().InUse(); }
void FailPoolAllocation(ULONG tag, unsigned n) { ThePool().Fail(tag, n); }
void ClearPoolFailures() { ThePool().ClearFailures(); }
void ReleaseAllPool() { ThePool().ReleaseAll(); }

}  // namespace orva::wdm

#include "platform/wdm/pool.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/sys/checked_mutex.h"
#include "platform/wdm/bugcheck.h"
#include "platform/wdm/internal.h"
#include "platform/wdm/irql.h"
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

class Pool {
public:
    PVOID Allocate(SIZE_T bytes, ULONG tag, const Where& where) EXCLUDES(mutex_) {
        {
            sys::CheckedLock hold(mutex_);
            auto failure = failures_.find(tag);
            if (failure != failures_.end() && --failure->second == 0) {
                failures_.erase(failure);
                return nullptr;
            }
        }
        void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
        if (block == nullptr) return nullptr;
        std::string driver = DriverNameOf(CurrentThread().driver);
        sys::CheckedLock hold(mutex_);
        blocks_.emplace(block, Block{tag, bytes, serial_++, std::move(driver), where});
        return block;
    }

    void Free(PVOID block, const ULONG* tag, const Where& where) EXCLUDES(mutex_) {
        if (block == nullptr) {
            Bugcheck(Check::PoolBadFree, "free of a null pool block", where);
            return;
        }
        {
            sys::CheckedLock hold(mutex_);
            auto it = blocks_.find(block);
            if (it == blocks_.end()) {
                Bugcheck(Check::PoolBadFree, "free of memory that is no pool block", where);
                return;
            }
            if (tag != nullptr && *tag != it->second.tag) {
                Bugcheck(
                    Check::PoolBadFree,
                    "block of tag " + TagName(it->second.tag) + " freed with tag " + TagName(*tag),
                    where);
            }
            blocks_.erase(it);
        }
        std::free(block);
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
        std::map<void*, Block> gone;
        {
            sys::CheckedLock hold(mutex_);
            gone.swap(blocks_);
        }
        for (auto& [ptr, b] : gone) std::free(ptr);
    }

private:
    sys::CheckedMutex mutex_;
    std::map<void*, Block> blocks_ GUARDED_BY(mutex_);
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

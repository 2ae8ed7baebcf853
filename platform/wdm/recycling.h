// Memory kept for reuse on the stand-in's request path, so that a steady
// stream of requests allocates nothing. Not for drivers (process.h includes
// it for its map of user regions).
//
// Memory waiting for reuse is poisoned for AddressSanitizer: a late use of a
// freed record, IRP or pool block is still reported as a use after free.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_WDM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVA_WDM_ASAN 1
#endif

#ifdef ORVA_WDM_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace orva::wdm {

// Marks memory as freed (poisoned) or usable again for AddressSanitizer; no
// effect in other builds.
inline void PoisonFreed(const void* memory, std::size_t bytes) {
#ifdef ORVA_WDM_ASAN
    ASAN_POISON_MEMORY_REGION(memory, bytes);
#else
    static_cast<void>(memory);
    static_cast<void>(bytes);
#endif
}
inline void UnpoisonForUse(const void* memory, std::size_t bytes) {
#ifdef ORVA_WDM_ASAN
    ASAN_UNPOISON_MEMORY_REGION(memory, bytes);
#else
    static_cast<void>(memory);
    static_cast<void>(bytes);
#endif
}

// A few free blocks of one size per thread. A block freed on another thread
// than the one that took it joins the freeing thread's cache; a full cache
// and the cache of an ending thread give their blocks back to the heap.
template <std::size_t Size>
class ThreadBlockCache {
public:
    static void* Take() {
        Blocks& mine = tBlocks;
        if (mine.count == 0) return ::operator new(Size);
        void* block = mine.blocks[--mine.count];
        UnpoisonForUse(block, Size);
        return block;
    }
    static void Give(void* block) {
        Blocks& mine = tBlocks;
        if (mine.closed || mine.count == kKept) {
            ::operator delete(block);
            return;
        }
        if (mine.count == 0 && !mine.reaperSet) {
            mine.reaperSet = true;
            static_cast<void>(TheReaper());  // frees the cache when the thread ends
        }
        PoisonFreed(block, Size);
        mine.blocks[mine.count++] = block;
    }

private:
    static constexpr int kKept = 8;
    // Trivially destructible, so that it stays usable while other
    // thread-local objects are destroyed after the reaper ran.
    struct Blocks {
        void* blocks[kKept];
        int count;
        bool closed;
        bool reaperSet;
    };
    struct Reaper {
        ~Reaper() {
            Blocks& mine = tBlocks;
            mine.closed = true;
            while (mine.count > 0) {
                void* block = mine.blocks[--mine.count];
                UnpoisonForUse(block, Size);
                ::operator delete(block);
            }
        }
    };
    static Reaper& TheReaper() {
        thread_local Reaper reaper;
        return reaper;
    }
    static thread_local Blocks tBlocks;
};

template <std::size_t Size>
thread_local typename ThreadBlockCache<Size>::Blocks ThreadBlockCache<Size>::tBlocks{};

// An allocator of single objects from the thread's block cache (for
// std::allocate_shared: the object and its control block come as one block).
template <typename T>
class RecyclingAllocator {
public:
    using value_type = T;
    RecyclingAllocator() = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U>& /*other*/) {}  // NOLINT: rebinding

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(ThreadBlockCache<sizeof(T)>::Take());
    }
    void deallocate(T* object, std::size_t n) {
        if (n != 1) {
            ::operator delete(object);
            return;
        }
        ThreadBlockCache<sizeof(T)>::Give(object);
    }
    template <typename U>
    bool operator==(const RecyclingAllocator<U>& /*other*/) const {
        return true;
    }
};

// The nodes of entries erased from a std::map, kept for later insertions:
// a map whose entries come and go at a steady rate allocates nothing. The
// caller guards it with the map's lock.
template <typename Map>
class SpareNodes {
public:
    explicit SpareNodes(std::size_t kept) : kept_(kept) { nodes_.reserve(kept); }

    typename Map::iterator Insert(Map& map, const typename Map::key_type& key,
                                  typename Map::mapped_type value) {
        if (nodes_.empty()) return map.insert_or_assign(key, std::move(value)).first;
        typename Map::node_type node = std::move(nodes_.back());
        nodes_.pop_back();
        node.key() = key;
        node.mapped() = std::move(value);
        auto result = map.insert(std::move(node));
        // A key already present keeps its node, with the new value.
        if (!result.inserted) result.position->second = std::move(result.node.mapped());
        if (!result.node.empty()) Keep(std::move(result.node));
        return result.position;
    }
    void Erase(Map& map, typename Map::iterator it) { Keep(map.extract(it)); }

private:
    void Keep(typename Map::node_type node) {
        if (nodes_.size() < kept_) nodes_.push_back(std::move(node));
    }

    std::size_t kept_;
    std::vector<typename Map::node_type> nodes_;
};

}  // namespace orva::wdm

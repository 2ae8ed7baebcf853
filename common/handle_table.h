// Handle tables: 32-bit tokens for objects that cross an API boundary.
//
// A token packs a slot index (low 16 bits, plus one so that 0 is never a
// token) and the slot's generation (high 16 bits). A slot's generation moves
// on each time it is freed, so a stale token never finds the object that
// reuses its slot. Lookups of unknown, stale or made-up tokens return null and
// touch nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orva {

template <typename T>
class HandleTable {
public:
    using Token = std::uint32_t;
    static constexpr std::size_t kMaxSlots = 0xFFFF;

    // Registers obj and returns its token; 0 when the table is full or obj is null.
    Token Add(std::shared_ptr<T> obj) {
        if (!obj) return 0;
        std::lock_guard lock(mutex_);
        std::size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= kMaxSlots) return 0;
            index = slots_.size();
            slots_.push_back(Slot{});
        }
        slots_[index].object = std::move(obj);
        return MakeToken(index, slots_[index].generation);
    }

    // The object of token, or null for 0, unknown and stale tokens.
    std::shared_ptr<T> Find(Token token) const {
        std::lock_guard lock(mutex_);
        const Slot* slot = SlotOf(token);
        return slot ? slot->object : nullptr;
    }

    // The token under which obj is registered, 0 when it is not.
    Token TokenOf(const T* obj) const {
        if (obj == nullptr) return 0;
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].object.get() == obj) return MakeToken(i, slots_[i].generation);
        }
        return 0;
    }

    // Frees token's slot; false when the token is not live.
    bool Remove(Token token) {
        std::shared_ptr<T> released;  // destroyed outside the lock
        {
            std::lock_guard lock(mutex_);
            Slot* slot = const_cast<Slot*>(SlotOf(token));
            if (slot == nullptr) return false;
            released = std::move(slot->object);
            Retire(static_cast<std::size_t>((token & 0xFFFF) - 1));
        }
        return true;
    }

    // Frees the slot of every object for which pred is true.
    template <typename Pred>
    void RemoveIf(Pred pred) {
        std::vector<std::shared_ptr<T>> released;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                if (slots_[i].object && pred(slots_[i].object)) {
                    released.push_back(std::move(slots_[i].object));
                    Retire(i);
                }
            }
        }
    }

    // Frees every slot; tokens handed out before stay stale forever after.
    void Clear() {
        RemoveIf([](const std::shared_ptr<T>&) { return true; });
    }

    std::size_t Size() const {
        std::lock_guard lock(mutex_);
        return slots_.size() - free_.size();
    }

private:
    struct Slot {
        std::shared_ptr<T> object;
        std::uint16_t generation = 1;
    };

    static Token MakeToken(std::size_t index, std::uint16_t generation) {
        return (static_cast<Token>(generation) << 16) | static_cast<Token>(index + 1);
    }

    const Slot* SlotOf(Token token) const {
        const std::uint32_t low = token & 0xFFFF;
        if (low == 0 || low > slots_.size()) return nullptr;
        const Slot& slot = slots_[low - 1];
        if (!slot.object || slot.generation != (token >> 16)) return nullptr;
        return &slot;
    }

    void Retire(std::size_t index) {
        std::uint16_t& g = slots_[index].generation;
        g = static_cast<std::uint16_t>(g + 1);
        if (g == 0) g = 1;
        free_.push_back(index);
    }

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
};

}  // namespace orva

// A first-in first-out queue over one array that keeps its room: once it has
// grown to the most it held, pushing and popping allocate nothing (a
// std::deque allocates and frees a block every few elements). Not
// thread-safe: its owner's lock guards it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace orva::sys {

template <typename T>
class Ring {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void reserve(std::size_t n) {
        if (n > slots_.size()) Regrow(n);
    }

    T& front() { return slots_[head_]; }
    T& operator[](std::size_t i) { return slots_[(head_ + i) % slots_.size()]; }

    void push_back(T value) {
        if (size_ == slots_.size()) Regrow(std::max<std::size_t>(16, 2 * size_));
        slots_[(head_ + size_) % slots_.size()] = std::move(value);
        ++size_;
    }
    // The front element, moved out.
    T take_front() {
        T value = std::move(slots_[head_]);
        slots_[head_] = T{};
        head_ = (head_ + 1) % slots_.size();
        --size_;
        return value;
    }
    void pop_front() { take_front(); }
    // Removes the first element that matches; true when there was one.
    template <typename Predicate>
    bool erase_first(Predicate matches) {
        for (std::size_t i = 0; i < size_; ++i) {
            if (!matches((*this)[i])) continue;
            if (i == 0) {
                pop_front();
                return true;
            }
            for (std::size_t j = i; j + 1 < size_; ++j) (*this)[j] = std::move((*this)[j + 1]);
            (*this)[size_ - 1] = T{};
            --size_;
            return true;
        }
        return false;
    }

private:
    void Regrow(std::size_t room) {
        std::vector<T> larger(room);
        for (std::size_t i = 0; i < size_; ++i) larger[i] = std::move((*this)[i]);
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace orva::sys

// Reads a fuzz input as a stream of small fields: numbers, booleans, choices
// and byte runs. Reads past the end give zeros and empty runs, so every input
// decodes to something and a target never checks lengths itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orva::testing {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    std::size_t Remaining() const { return size_ - pos_; }

    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return U16() | (std::uint32_t{U16()} << 16); }
    std::uint64_t U64() { return U32() | (std::uint64_t{U32()} << 32); }
    bool Bool() { return (U8() & 1) != 0; }
    // A value in [0, count).
    std::uint32_t Below(std::uint32_t count) { return count == 0 ? 0 : U16() % count; }
    // One element of a table.
    template <typename T, std::size_t N>
    const T& Pick(const T (&table)[N]) {
        return table[Below(static_cast<std::uint32_t>(N))];
    }

    // Up to n bytes (fewer at the end of the input).
    std::span<const std::uint8_t> Bytes(std::size_t n) {
        n = std::min(n, Remaining());
        std::span<const std::uint8_t> out(data_ + pos_, n);
        pos_ += n;
        return out;
    }
    // A run whose length (at most max) comes first, as a 16-bit number.
    std::vector<std::uint8_t> Run(std::size_t max) {
        const std::size_t n = U16() % (max + 1);
        const auto bytes = Bytes(n);
        return {bytes.begin(), bytes.end()};
    }
    std::string Text(std::size_t max) {
        const auto bytes = Run(max);
        return {bytes.begin(), bytes.end()};
    }
    // Everything left.
    std::span<const std::uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Builds inputs in the layout FuzzInput reads (seed corpora).
class FuzzInputWriter {
public:
    FuzzInputWriter& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    FuzzInputWriter& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    FuzzInputWriter& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    FuzzInputWriter& U64(std::uint64_t v) { return U32(v & 0xFFFFFFFFu).U32(v >> 32); }
    FuzzInputWriter& Bool(bool v) { return U8(v ? 1 : 0); }
    FuzzInputWriter& Bytes(std::span<const std::uint8_t> v) {
        bytes_.insert(bytes_.end(), v.begin(), v.end());
        return *this;
    }
    FuzzInputWriter& Run(std::span<const std::uint8_t> v) {
        U16(static_cast<std::uint16_t>(v.size()));
        return Bytes(v);
    }
    FuzzInputWriter& Text(const std::string& v) {
        return Run({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
    }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace orva::testing

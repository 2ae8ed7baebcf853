// Feeds the pixel-stream decoder arbitrary decode groups, streams and buffer
// maps, as a decode runs: the buffer check first, then the copy into the
// exposure's pixel blocks. Every block is allocated to its exact size, so a
// write outside one shows under the address sanitizer.
//
// Input: bit-depth code, image count (1 to 8), group count (up to 8); per
// image rows and columns (1 to 255); per group repeat, entry count (up to 8)
// and per entry region and width; the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emlib/buf/buf_internal.h"

using namespace orva::emlib;

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Take(std::uint8_t& out) {
        if (size_ == 0) return false;
        out = *data_++;
        --size_;
        return true;
    }
    const std::uint8_t* Rest() const { return data_; }
    std::size_t Left() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    std::uint8_t bits = 0, images = 0, groupCount = 0;
    if (!in.Take(bits) || !in.Take(images) || !in.Take(groupCount)) return 0;
    images = static_cast<std::uint8_t>(images % 8 + 1);
    groupCount = static_cast<std::uint8_t>(groupCount % 9);
    std::vector<ImageMapEntry> map(images);
    for (ImageMapEntry& e : map) {
        std::uint8_t rows = 0, columns = 0;
        if (!in.Take(rows) || !in.Take(columns)) return 0;
        e = ImageMapEntry{rows, columns, 1, 1, 0, 0};
    }
    std::vector<std::vector<ScriptGroupEntry>> entries(groupCount);
    std::vector<ScriptGroup> groups(groupCount);
    for (std::size_t g = 0; g < groupCount; ++g) {
        std::uint8_t repeat = 0, count = 0;
        if (!in.Take(repeat) || !in.Take(count)) return 0;
        count = static_cast<std::uint8_t>(count % 9);
        for (std::uint8_t i = 0; i < count; ++i) {
            std::uint8_t region = 0, width = 0;
            if (!in.Take(region) || !in.Take(width)) return 0;
            entries[g].push_back({static_cast<u16>(region % 16), width});
        }
        groups[g] = ScriptGroup{repeat, count, entries[g].data(),
                                g + 1 < groupCount ? &groups[g + 1] : nullptr};
    }
    const ScriptGroup* chain = groupCount > 0 ? groups.data() : nullptr;

    ImageBuffer* buffer = nullptr;
    if (pv_buf_alloc(&buffer, 1, static_cast<i16>(bits % 7), images, map.data()) == 0) return 0;
    // A decode takes a whole frame: the stream must hold what the groups read.
    const std::uint64_t pixels = buf::GroupPixels(chain);
    if (buf::GroupsFitBuffer(chain, *buffer) == 0 && pixels * 2 <= in.Left()) {
        std::vector<u16> stream(pixels);
        if (pixels > 0) std::memcpy(stream.data(), in.Rest(), pixels * 2);
        std::vector<u16*> blocks(images);
        for (std::size_t i = 0; i < images; ++i)
            blocks[i] = static_cast<u16*>(buffer->exposures[0]->slots[i].pixels);
        buf::DecodeGroups(chain, stream.data(), blocks.data());
    }
    pv_buf_free(buffer);
    return 0;
}
